/*
 * Leads the owner from the logout button through the confirmation to the sign-out. open() shows
 * the dialog only while an access token is held, and confirm() starts logout(), which signs out
 * through the owner account and then navigates to the mode choice. A failed sign-out is reported
 * and skips the navigation.
 */
#include "OwnerLogoutModel.h"

#include "AppContext.h"
#include "OwnerAccount.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"

namespace norvy {

OwnerLogoutModel::OwnerLogoutModel(QObject *parent)
    : OwnerLogoutModel(*AppContext::program(), parent) {}

OwnerLogoutModel::OwnerLogoutModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    // available() is computed from the session's token, so a token change must be signalled as a
    // change of this model.
    connect(&context.session(), &Session::accessTokenChanged, this, &OwnerLogoutModel::changed);
}

bool OwnerLogoutModel::available() const {
    return !context().session().accessToken().trimmed().isEmpty();
}

void OwnerLogoutModel::open() {
    if (!available()) {
        return;
    }
    m_dialogOpen = true;
    Q_EMIT changed();
}

void OwnerLogoutModel::cancel() {
    if (busy()) {
        return;
    }
    m_dialogOpen = false;
    Q_EMIT changed();
}

QCoro::Task<void> OwnerLogoutModel::logout() {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    // The dialog closes before busy is held, because cancel() does nothing while busy.
    m_dialogOpen = false;
    Q_EMIT changed();
    screen.holdBusy();
    try {
        co_await screen.context().ownerAccount().logoutOwner();
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    screen.done();
    co_await screen.context().router().navigate(routes::Mode, true);
}

void OwnerLogoutModel::confirm() {
    run(&OwnerLogoutModel::logout, "owner logout");
}

} // namespace norvy
