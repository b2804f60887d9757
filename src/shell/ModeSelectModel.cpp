#include "ModeSelectModel.h"

#include "AppContext.h"
#include "Connectivity.h"
#include "OwnerAccount.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>
#include <QPointer>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcMode, "norvy.mode")
const QString kOne = QStringLiteral("1");
const QString kEmpty = QStringLiteral("");
const QString kOwnerHome = QStringLiteral("/owner/home");
const QString kCompany = QStringLiteral("/owner/onboarding/company");
const QString kRegister = QStringLiteral("/owner/onboarding/register");
const QString kEmployeeHome = QStringLiteral("/employee/home");
const QString kEmployeeCode = QStringLiteral("/employee/code");
const QString kMode = QStringLiteral("/mode");

QString trimmedOrNull(const std::optional<QString> &value) {
    return value && !value->trimmed().isEmpty() ? value->trimmed() : QString();
}
} // namespace

ModeSelectModel::ModeSelectModel(QObject *parent)
    : ModeSelectModel(*AppContext::program(), parent) {}

ModeSelectModel::ModeSelectModel(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context) {
    // The network coming back clears the offline state; losing it again does not set it.
    connect(&m_context.connectivity(), &Connectivity::onlineChanged, this, [this] {
        if (m_context.connectivity().online() && m_offline) {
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
    m_offline = offlineQuery == kOne || !m_context.connectivity().online();
    Q_EMIT changed();
}

void ModeSelectModel::select(const QString &mode) {
    if (!active() || (mode != Session::Owner && mode != Session::Employee)) {
        return;
    }
    m_selection = mode;
    Q_EMIT changed();
}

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

QCoro::Task<void> ModeSelectModel::continueAsOwner() {
    AppContext &context = m_context; // outlives this screen
    if (!context.connectivity().online()) {
        co_return;
    }
    Session &session = context.session();
    co_await session.hydrate();
    co_await session.setMode(Session::Owner);
    co_await setSetting(context.localDb(), SettingKey::EmployeeSelfName, kEmpty);
    co_await setSetting(context.localDb(), SettingKey::EmployeeServerId, kEmpty);
    co_await keepTokens(context);
    const QString target = !session.hasAccessToken()      ? kRegister
                           : session.onboardingComplete() ? kOwnerHome
                                                          : kCompany;
    co_await context.router().navigate(target, false);
}

QCoro::Task<void> ModeSelectModel::continueAsEmployee() {
    AppContext &context = m_context; // outlives this screen
    if (!context.connectivity().online()) {
        co_return;
    }
    Session &session = context.session();
    co_await session.hydrate();
    co_await session.setMode(Session::Employee);
    co_await keepTokens(context);
    if (session.hasPlaceToken()) {
        co_await context.router().navigate(kEmployeeHome, false);
        co_return;
    }
    co_await setSetting(context.localDb(), SettingKey::EmployeeSelfName, kEmpty);
    co_await setSetting(context.localDb(), SettingKey::EmployeeServerId, kEmpty);
    co_await context.router().navigate(kEmployeeCode, false);
}

void ModeSelectModel::continueSelected() {
    if (!canContinue()) {
        return;
    }
    [](ModeSelectModel *self, bool owner) -> QCoro::Task<void> {
        try {
            if (owner) {
                co_await self->continueAsOwner();
            } else {
                co_await self->continueAsEmployee();
            }
        } catch (const std::exception &error) {
            qCWarning(lcMode) << "mode choice failed:" << error.what();
        }
    }(this, m_selection == Session::Owner);
}

void ModeSelectModel::openReset() {
    m_resetError.clear();
    m_resetDialogOpen = true;
    Q_EMIT changed();
}

void ModeSelectModel::cancelReset() {
    m_resetDialogOpen = false;
    Q_EMIT changed();
}

QCoro::Task<void> ModeSelectModel::runReset() {
    if (m_resetRunning) {
        co_return;
    }
    AppContext &context = m_context;
    const QPointer<ModeSelectModel> self(this);
    m_resetDialogOpen = false;
    m_resetError.clear();
    m_resetRunning = true;
    Q_EMIT changed();
    QString failure;
    bool failed = false;
    try {
        co_await context.ownerAccount().performAppReset();
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        m_resetError = failure.isEmpty() ? catalogueText("errorGeneric") : failure;
    } else {
        m_selection.clear();
    }
    m_resetRunning = false;
    Q_EMIT changed();
    if (!failed) {
        co_await context.router().navigate(kMode, true);
    }
}

void ModeSelectModel::confirmReset() {
    [](ModeSelectModel *self) -> QCoro::Task<void> {
        try {
            co_await self->runReset();
        } catch (const std::exception &error) {
            qCWarning(lcMode) << "reset failed:" << error.what();
        }
    }(this);
}

} // namespace norvy
