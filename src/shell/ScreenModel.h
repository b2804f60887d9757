#pragma once

#include "AppContext.h"
#include "BackgroundWork.h"
#include "FailureText.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace norvy {

// The place a screen was handed by QML: a positive local id, or none for "every place"
// (null, undefined, or anything that is not a place id).
std::optional<qint64> placeIdFrom(const QVariant &placeId);

// Base of every screen's view-model: the busy flag and the error line, the program's or a
// test's context, and safe starts of the screen's coroutines. A screen's model is destroyed
// when its screen is left, possibly while one of its coroutines waits: such a coroutine
// holds a ScreenGuard and touches its model only while the guard says the screen exists.
class ScreenModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    AppContext &context() const { return m_context; }

Q_SIGNALS:
    void busyChanged();
    void errorChanged();

protected:
    explicit ScreenModel(QObject *parent); // the running program's context
    ScreenModel(AppContext &context, QObject *parent);

    void setBusy(bool busy);
    void setError(const QString &error);

    // Starts (model->*action)() without awaiting it. The task belongs to the context, which
    // drains it before dying; a failure it lets escape is logged under `what`.
    template <typename Model> void run(QCoro::Task<void> (Model::*action)(), const char *what) {
        Model *model = static_cast<Model *>(this);
        run(BackgroundWork::Action([model, action] { return (model->*action)(); }), what);
    }
    // The same for a call with arguments: the lambda holds them (by value) for the whole task.
    void run(BackgroundWork::Action action, const char *what) {
        m_context.background().start(std::move(action), what);
    }

private:
    friend class ScreenGuard;

    AppContext &m_context;
    bool m_busy = false;
    QString m_error;
};

// Held in a screen coroutine's frame (a named local, never a temporary). Knows whether the
// screen still exists after an await, keeps the context the coroutine may still use when it
// does not, ends busy when the coroutine ends, and reports failures on the error line.
class ScreenGuard {
public:
    explicit ScreenGuard(ScreenModel *model);
    ~ScreenGuard();
    ScreenGuard(const ScreenGuard &) = delete;
    ScreenGuard &operator=(const ScreenGuard &) = delete;

    // The screen still exists.
    explicit operator bool() const { return !m_model.isNull(); }
    bool gone() const { return m_model.isNull(); }
    AppContext &context() const { return m_context; }

    // Sets busy now and clears it when the guard ends (or at done()).
    void holdBusy();
    void done();
    // The failure's text on the error line (when the screen still exists); logged either way.
    void fail(const std::exception &error);
    void fail(const QString &text);

private:
    QPointer<ScreenModel> m_model;
    AppContext &m_context;
    bool m_holdsBusy = false;
};

} // namespace norvy
