#pragma once

#include "AppContext.h"
#include "Startup.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace norvy::test {

// The real program's window on a fresh configuration folder, offscreen, talking to the cloud
// at baseUrl; with the look-ups and clicks a person would make.
struct Program {
    QTemporaryDir folder;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<Startup> startup;

    explicit Program(const QString &baseUrl);
    ~Program();

    // Opens the window again on the same folder (a restart).
    void open(const QString &baseUrl);
    void close();

    QQuickWindow *window() const { return startup->window(); }
    QString path() const;

    // Every visible item that matches, depth first (popups, in the overlay, come last).
    QList<QQuickItem *> findAll(const std::function<bool(QQuickItem *)> &match) const;
    QQuickItem *find(const std::function<bool(QQuickItem *)> &match) const;
    // A visible button whose text is label; the last one drawn when several match.
    QQuickItem *button(const QString &label) const;
    // A visible text showing exactly this.
    QQuickItem *shownText(const QString &value) const;
    QQuickItem *named(const QString &objectName) const;
    bool click(QQuickItem *target) const;
    bool clickButton(const QString &label) const;
    // Types into the field of that object name; '\r' presses Enter.
    bool type(const QString &objectName, const QString &value) const;
    QString setting(const QString &key) const;
    // Builds the current screen again, as when it is first shown (a navigation to the route
    // already shown keeps the screen).
    void reloadScreen() const;
};

} // namespace norvy::test
