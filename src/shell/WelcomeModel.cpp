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
    if (!m_context.session().hydrated()) {
        co_await m_context.session().hydrate();
    }
    const std::optional<QString> seen =
        co_await getSetting(m_context.localDb(), SettingKey::WelcomeSeen);
    if (seen && *seen == kSeen) {
        const QString start = co_await m_context.router().initialRedirect();
        co_await m_context.router().navigate(start, true);
    }
}

QCoro::Task<void> WelcomeModel::commence() {
    if (!m_context.session().hydrated()) {
        co_await m_context.session().hydrate();
    }
    co_await setSetting(m_context.localDb(), SettingKey::WelcomeSeen, kSeen);
    const QString start = co_await m_context.router().initialRedirect();
    co_await m_context.router().navigate(start, true);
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
