/*
 * Holds the state of the mode choice and carries out what the user picks. select() records a mode,
 * and continueSelected() starts the owner or employee path, which stores the mode, restores tokens
 * and navigates according to what the session holds. These paths use only the context after they
 * first suspend, while the reset reaches the screen through a guard. Each change of the screen's
 * state emits changed(), on which all its properties are read again.
 */
#include "ModeSelectModel.h"

#include "AppContext.h"
#include "Connectivity.h"
#include "OwnerAccount.h"
#include "Router.h"
#include "Routes.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {
const QString kOfflineOne = QStringLiteral("1");
const QString kEmpty = QStringLiteral("");

// Treats an absent setting and one of blanks alike: " abc " gives "abc", "   " gives a null
// string.
QString trimmedOrNull(const std::optional<QString> &value) {
    return value && !value->trimmed().isEmpty() ? value->trimmed() : QString();
}
} // namespace

// Dereferences the program's context, so setProgram() must have been called before QML creates
// this model.
ModeSelectModel::ModeSelectModel(QObject *parent)
    : ModeSelectModel(*AppContext::program(), parent) {}

ModeSelectModel::ModeSelectModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    // The network coming back clears the offline state; losing it again does not set it.
    connect(&context.connectivity(), &Connectivity::onlineChanged, this, [this] {
        if (this->context().connectivity().online() && m_offline) {
            m_offline = false;
            Q_EMIT changed();
        }
    });
}

QString ModeSelectModel::description() const {
    if (m_selection == Session::Owner) {
        return catalogueText("modeOwnerDescription");
    }
    if (m_selection == Session::Employee) {
        return catalogueText("modeEmployeeDescription");
    }
    return {};
}

void ModeSelectModel::shown(const QString &offlineQuery) {
    // Worked out anew on each call, so a query other than "1" ends the offline state if the
    // network is up. The selection is left as it was.
    m_offline = offlineQuery == kOfflineOne || !context().connectivity().online();
    Q_EMIT changed();
}

void ModeSelectModel::select(const QString &mode) {
    // Keeps m_selection to three values: empty, Owner or Employee. continueWithSelection() relies
    // on this.
    if (!active() || (mode != Session::Owner && mode != Session::Employee)) {
        return;
    }
    m_selection = mode;
    Q_EMIT changed();
}

// Settings fill only the gaps: a token the session already holds wins over the stored one. Both
// are then set together, and one found in neither place is passed as empty.
QCoro::Task<void> ModeSelectModel::keepTokens(AppContext &context) {
    Session &session = context.session();
    QString access = session.accessToken();
    if (access.isEmpty()) {
        access = trimmedOrNull(co_await getSetting(context.localDb(), SettingKey::AccessToken));
    }
    QString place = session.placeToken();
    if (place.isEmpty()) {
        place = trimmedOrNull(co_await getSetting(context.localDb(), SettingKey::PlaceToken));
    }
    co_await session.setTokens(access, place);
}

// The choices work on the context alone: the screen may be gone by the time they resume.
QCoro::Task<void> ModeSelectModel::continueAsOwner() {
    AppContext &context = this->context();
    // Asked of the network again, because losing it does not set m_offline and the choice may
    // still look available.
    if (!context.connectivity().online()) {
        co_return;
    }
    Session &session = context.session();
    co_await session.hydrate();
    co_await session.setMode(Session::Owner);
    co_await setSetting(context.localDb(), SettingKey::EmployeeSelfName, kEmpty);
    co_await setSetting(context.localDb(), SettingKey::EmployeeServerId, kEmpty);
    co_await keepTokens(context);
    // Decided after keepTokens(), so that a token found only in the settings can count. No access
    // token leads to registration; a token with onboarding unfinished leads to the company step,
    // otherwise home.
    const QString target = !session.hasAccessToken()      ? routes::OwnerRegister
                           : session.onboardingComplete() ? routes::OwnerHome
                                                          : routes::OwnerCompany;
    co_await context.router().navigate(target, false);
}

QCoro::Task<void> ModeSelectModel::continueAsEmployee() {
    AppContext &context = this->context();
    if (!context.connectivity().online()) {
        co_return;
    }
    Session &session = context.session();
    co_await session.hydrate();
    co_await session.setMode(Session::Employee);
    co_await keepTokens(context);
    // A station that already has its place token returns here, before the employee's stored name
    // and server id are cleared. Only one that must enter a code again loses them.
    if (session.hasPlaceToken()) {
        co_await context.router().navigate(routes::EmployeeHome, false);
        co_return;
    }
    co_await setSetting(context.localDb(), SettingKey::EmployeeSelfName, kEmpty);
    co_await setSetting(context.localDb(), SettingKey::EmployeeServerId, kEmpty);
    co_await context.router().navigate(routes::EmployeeCode, false);
}

QCoro::Task<void> ModeSelectModel::continueWithSelection() {
    if (m_selection == Session::Owner) {
        co_await continueAsOwner();
    } else {
        // Also taken for an empty selection, which continueSelected() rules out through
        // canContinue().
        co_await continueAsEmployee();
    }
}

void ModeSelectModel::continueSelected() {
    if (canContinue()) {
        run(&ModeSelectModel::continueWithSelection, "mode choice");
    }
}

void ModeSelectModel::openReset() {
    setError(QString());
    m_resetDialogOpen = true;
    Q_EMIT changed();
}

void ModeSelectModel::cancelReset() {
    m_resetDialogOpen = false;
    Q_EMIT changed();
}

QCoro::Task<void> ModeSelectModel::runReset() {
    // A second confirmation during a running reset stops here, before it touches the dialog or the
    // error.
    if (busy()) {
        co_return;
    }
    // Made before the first suspension, since after it the model may be reached only through this
    // guard.
    ScreenGuard screen(this);
    m_resetDialogOpen = false;
    setError(QString());
    Q_EMIT changed();
    screen.holdBusy();
    try {
        co_await screen.context().ownerAccount().performAppReset();
    } catch (const std::exception &error) {
        screen.fail(error);
        // A failed reset keeps the selection and does not navigate.
        co_return;
    }
    if (screen) {
        m_selection.clear();
        Q_EMIT changed();
    }
    screen.done();
    // Outside the check above: the route changes even if this screen has gone.
    co_await screen.context().router().navigate(routes::Mode, true);
}

void ModeSelectModel::confirmReset() {
    run(&ModeSelectModel::runReset, "reset");
}

} // namespace norvy
