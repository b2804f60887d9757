/*
 * Keeps a screen's busy flag and error line, with a signal only on a real change, and lets
 * coroutines reach them through a ScreenGuard. The guard's destructor calls done(), so busy also
 * ends when the coroutine throws.
 */
#include "ScreenModel.h"

#include "CloudErrors.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcScreen, "norvy.screen")
}

std::optional<qint64> placeIdFrom(const QVariant &placeId) {
    bool ok = false;
    const qint64 id = placeId.toLongLong(&ok);
    // Text such as "12" gives 12; zero, negative numbers and unreadable text give none.
    return placeId.isValid() && !placeId.isNull() && ok && id > 0 ? std::optional(id)
                                                                  : std::nullopt;
}

// Dereferences program(), so AppContext::setProgram has to come first, as Startup::openWindow
// does.
ScreenModel::ScreenModel(QObject *parent)
    : ScreenModel(*AppContext::program(), parent) {}

ScreenModel::ScreenModel(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context) {}

void ScreenModel::setBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        Q_EMIT busyChanged();
    }
}

void ScreenModel::setError(const QString &error) {
    if (error != m_error) {
        m_error = error;
        Q_EMIT errorChanged();
    }
}

ScreenGuard::ScreenGuard(ScreenModel *model)
    : m_model(model)
    , m_context(model->context()) {}

ScreenGuard::~ScreenGuard() {
    done();
}

void ScreenGuard::holdBusy() {
    m_holdsBusy = true;
    if (m_model) {
        m_model->setBusy(true);
    }
}

void ScreenGuard::done() {
    if (m_holdsBusy && m_model) {
        m_model->setBusy(false);
    }
    // Makes a second call do nothing, such as the destructor's after an explicit done().
    m_holdsBusy = false;
}

void ScreenGuard::fail(const std::exception &error) {
    qCWarning(lcScreen) << (m_model ? m_model->metaObject()->className() : "a closed screen")
                        << "action failed:" << error.what();
    fail(failureText(error));
}

void ScreenGuard::fail(const QString &text) {
    if (m_model) {
        m_model->setError(text);
    }
}

} // namespace norvy
