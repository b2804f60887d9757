/*
 * Starts coroutines that nobody awaits and counts them, so that their owner can wait for the count
 * to fall to zero. start() hands the action to follow(), which raises the count, awaits the task,
 * logs an exception that escapes it and emits idle() when the last one ends. drain() runs a local
 * event loop until that signal or the timeout.
 */
#include "BackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <memory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcWork, "norvy.work")
}

BackgroundWork::BackgroundWork(QObject *parent)
    : QObject(parent) {}

BackgroundWork::~BackgroundWork() {
    if (m_running > 0) {
        qCWarning(lcWork) << m_running << "background tasks still running at exit";
    }
}

void BackgroundWork::start(Action action, const char *what) {
    // The action lives on the heap for the whole task: the coroutine takes only pointers.
    follow(this, new Action(std::move(action)), what);
}

QCoro::Task<void> BackgroundWork::follow(BackgroundWork *self, Action *action, const char *what) {
    // The coroutine frame owns the action, so what a lambda captured outlives the suspensions of
    // the task it returned.
    const std::unique_ptr<Action> owned(action);
    ++self->m_running;
    try {
        QCoro::Task<void> task = (*owned)();
        co_await task;
    } catch (const std::exception &error) {
        qCWarning(lcWork) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcWork) << what << "failed";
    }
    if (--self->m_running == 0) {
        Q_EMIT self->idle();
    }
}

bool BackgroundWork::drain(int timeoutMs) {
    // Must come before the loop: with nothing running, idle() would not be emitted and the wait
    // would last the whole timeout.
    if (m_running == 0) {
        return true;
    }
    if (!QCoreApplication::instance()) {
        return false;
    }
    QEventLoop loop;
    connect(this, &BackgroundWork::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Deferred deletions of what the finished tasks left (replies, watchers) happen here too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_running > 0) {
        qCWarning(lcWork) << m_running << "background tasks did not end in time";
        return false;
    }
    return true;
}

} // namespace norvy
