/*
 * Runs the dialog by which staff leave the place session: open and cancel only switch it, while
 * confirm starts the logout and, once that succeeds, the move to the mode screen.
 */
#include "EmployeeSettingsModel.h"

#include "AppContext.h"
#include "Connectivity.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcLeave, "norvy.employee")
}

EmployeeSettingsModel::EmployeeSettingsModel(QObject *parent)
    : EmployeeSettingsModel(*AppContext::program(), parent) {}

EmployeeSettingsModel::EmployeeSettingsModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {}

void EmployeeSettingsModel::open() {
    // While a logout runs the dialog cannot be opened again.
    if (busy()) {
        return;
    }
    m_dialogOpen = true;
    Q_EMIT changed();
}

void EmployeeSettingsModel::cancel() {
    m_dialogOpen = false;
    Q_EMIT changed();
}

QCoro::Task<void> EmployeeSettingsModel::leave() {
    if (busy()) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // The dialog closes before the logout is awaited, and a second confirm meanwhile stops at the
    // busy test above.
    m_dialogOpen = false;
    Q_EMIT changed();
    screen.holdBusy();
    try {
        co_await context.session().logoutEmployeePlace();
    } catch (const std::exception &failure) {
        // Nothing is shown: the screen stays, its button active again.
        qCWarning(lcLeave) << "leaving the place session failed:" << failure.what();
        co_return;
    }
    // Reached only after a successful logout; a failed one changes neither the sync state nor the
    // route.
    context.connectivity().setSyncState(Connectivity::Synced);
    screen.done();
    co_await context.router().navigate(routes::Mode, true);
}

void EmployeeSettingsModel::confirm() {
    run(&EmployeeSettingsModel::leave, "leaving the place session");
}

} // namespace norvy
