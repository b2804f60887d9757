#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace norvy {

// Work that was started and is not awaited (a push started by a screen, a navigation, a
// screen's action). It belongs to the context that started it: the context drains it before
// anything that work may touch is destroyed, so nothing resumes into a dead context.
class BackgroundWork : public QObject {
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<void>()>;

    explicit BackgroundWork(QObject *parent = nullptr);
    ~BackgroundWork() override;

    // Calls action() at once and follows the task it returns until it ends; a failure it
    // lets escape is logged under `what`, never thrown.
    void start(Action action, const char *what);

    int running() const { return m_running; }

    // Runs the event loop until every started task has ended (at most timeoutMs). The caller
    // first makes pending waits end promptly (the cloud client's close()).
    bool drain(int timeoutMs);

Q_SIGNALS:
    void idle();

private:
    static QCoro::Task<void> follow(BackgroundWork *self, Action *action, const char *what);

    int m_running = 0;
};

} // namespace norvy
