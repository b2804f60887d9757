#include "OwnerLogoutModel.h"

#include "AppContext.h"
#include "OwnerAccount.h"
#include "Router.h"
#include "Session.h"

#include <QLoggingCategory>
#include <QPointer>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcLogout, "norvy.logout")
const QString kMode = QStringLiteral("/mode");
} // namespace

OwnerLogoutModel::OwnerLogoutModel(QObject *parent)
    : OwnerLogoutModel(*AppContext::program(), parent) {}

OwnerLogoutModel::OwnerLogoutModel(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context) {
    connect(&m_context.session(), &Session::accessTokenChanged, this, &OwnerLogoutModel::changed);
}

bool OwnerLogoutModel::available() const {
    return !m_context.session().accessToken().trimmed().isEmpty();
}

void OwnerLogoutModel::open() {
    if (!available()) {
        return;
    }
    m_dialogOpen = true;
    Q_EMIT changed();
}

void OwnerLogoutModel::cancel() {
    if (m_busy) {
        return;
    }
    m_dialogOpen = false;
    Q_EMIT changed();
}

QCoro::Task<void> OwnerLogoutModel::logout() {
    if (m_busy) {
        co_return;
    }
    AppContext &context = m_context;
    const QPointer<OwnerLogoutModel> self(this);
    m_dialogOpen = false;
    m_busy = true;
    Q_EMIT changed();
    bool done = false;
    try {
        co_await context.ownerAccount().logoutOwner();
        done = true;
    } catch (const std::exception &error) {
        qCWarning(lcLogout) << "owner logout failed:" << error.what();
    }
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
    if (done) {
        co_await context.router().navigate(kMode, true);
    }
}

void OwnerLogoutModel::confirm() {
    [](OwnerLogoutModel *self) -> QCoro::Task<void> {
        try {
            co_await self->logout();
        } catch (const std::exception &error) {
            qCWarning(lcLogout) << "owner logout failed:" << error.what();
        }
    }(this);
}

} // namespace norvy
