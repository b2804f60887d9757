#pragma once

#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace norvy {

class AppContext;

// Brings a run from nothing to the open window: the database opened and migrated, then
// the window and its interface. Nothing is shown unless every step before succeeded.
class Startup {
public:
    explicit Startup(AppContext &context);
    ~Startup();

    // Returns the cause of the failure, or an empty string once the window is shown.
    QString start();

    QQuickWindow *window() const { return m_window; }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }

private:
    QString openDatabase();
    QString openWindow();

    AppContext &m_context;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

// The whole program: start-up, then the event loop until the window closes.
int runNorvy(int argc, char **argv);

} // namespace norvy
