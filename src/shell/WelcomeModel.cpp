#include "WelcomeModel.h"

#include "AppContext.h"
#include "LocalDb.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"

#include <QLoggingCategory>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcWelcome, "norvy.welcome")
const QString kSeen = QStringLiteral("1");
} // namespace

WelcomeModel::WelcomeModel(QObject *parent)
    : WelcomeModel(*AppContext::program(), parent) {}

WelcomeModel::WelcomeModel(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context) {}

QCoro::Task<void> WelcomeModel::whenShown() {
    AppContext &context = m_context; // outlives this screen
    if (!context.session().hydrated()) {
        co_await context.session().hydrate();
    }
    const std::optional<QString> seen =
        co_await getSetting(context.localDb(), SettingKey::WelcomeSeen);
    if (seen && *seen == kSeen) {
        const QString start = co_await context.router().initialRedirect();
        co_await context.router().navigate(start, true);
    }
}

QCoro::Task<void> WelcomeModel::commence() {
    AppContext &context = m_context; // outlives this screen
    if (!context.session().hydrated()) {
        co_await context.session().hydrate();
    }
    co_await setSetting(context.localDb(), SettingKey::WelcomeSeen, kSeen);
    const QString start = co_await context.router().initialRedirect();
    co_await context.router().navigate(start, true);
}

void WelcomeModel::shown() {
    [](WelcomeModel *self) -> QCoro::Task<void> {
        try {
            co_await self->whenShown();
        } catch (const std::exception &error) {
            qCWarning(lcWelcome) << "welcome check failed:" << error.what();
        }
    }(this);
}

void WelcomeModel::start() {
    [](WelcomeModel *self) -> QCoro::Task<void> {
        try {
            co_await self->commence();
        } catch (const std::exception &error) {
            qCWarning(lcWelcome) << "welcome not recorded:" << error.what();
        }
    }(this);
}

} // namespace norvy
