/*
 * Decides whether the welcome screen stays up. The check made when it is shown leaves at once if
 * the stored setting says it was seen; the start action writes that setting, then leaves by the
 * same route. Both hydrate the session first when needed, before they ask the router for its
 * initial redirect.
 */
#include "WelcomeModel.h"

#include "AppContext.h"
#include "LocalDb.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"

namespace norvy {

namespace {
const QString kSeen = QStringLiteral("1");
} // namespace

WelcomeModel::WelcomeModel(QObject *parent)
    : ScreenModel(parent) {}

WelcomeModel::WelcomeModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {}

// Both work on the context alone: the screen may be gone by the time they resume.
QCoro::Task<void> WelcomeModel::whenShown() {
    AppContext &context = this->context();
    if (!context.session().hydrated()) {
        co_await context.session().hydrate();
    }
    const std::optional<QString> seen =
        co_await getSetting(context.localDb(), SettingKey::WelcomeSeen);
    // No stored value, or one other than "1", leaves the welcome on screen.
    if (seen && *seen == kSeen) {
        const QString start = co_await context.router().initialRedirect();
        co_await context.router().navigate(start, true);
    }
}

QCoro::Task<void> WelcomeModel::commence() {
    AppContext &context = this->context();
    if (!context.session().hydrated()) {
        co_await context.session().hydrate();
    }
    // Written before the navigation, so that the next check finds it.
    co_await setSetting(context.localDb(), SettingKey::WelcomeSeen, kSeen);
    const QString start = co_await context.router().initialRedirect();
    co_await context.router().navigate(start, true);
}

void WelcomeModel::shown() {
    run(&WelcomeModel::whenShown, "welcome check");
}

void WelcomeModel::start() {
    run(&WelcomeModel::commence, "welcome");
}

} // namespace norvy
