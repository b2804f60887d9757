#include "Router.h"

#include "BackgroundWork.h"
#include "Connectivity.h"
#include "LocalDb.h"
#include "Session.h"
#include "Settings.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcRouter, "norvy.router")
constexpr int kMaxRedirects = 10;
const QString kRouterOne = QStringLiteral("1");
} // namespace

Router::Router(Session &session, Connectivity &connectivity, LocalDb &db, BackgroundWork &work,
               QObject *parent)
    : QObject(parent)
    , m_work(work)
    , m_session(session)
    , m_connectivity(connectivity)
    , m_db(db) {}

QVariantMap Router::currentQuery() const {
    QVariantMap query;
    for (const auto &[name, value] : m_current.query) {
        query.insert(name, value);
    }
    return query;
}

QUrl Router::screenUrl(const Route &route) {
    if (route.screen.isEmpty()) {
        return {};
    }
    const QString resource = QStringLiteral(":/Norvy/%1.qml").arg(route.screen);
    if (QFile::exists(resource)) {
        return QUrl(QStringLiteral("qrc") + resource);
    }
    // A misspelt screen name in the route table: say so, and show the placeholder.
    qCWarning(lcRouter) << "no screen file" << resource << "for" << route.pattern;
    return QUrl(QStringLiteral("qrc:/Norvy/%1.qml").arg(kPlaceholderScreen));
}

GuardState Router::guardState() const {
    return GuardState{m_session.mode(), m_session.hasAccessToken(), m_session.hasPlaceToken(),
                      m_session.onboardingComplete(), m_connectivity.online()};
}

// Screens call these from their own handlers (a Loader completing, a click): the navigation
// starts on the next turn of the event loop, never inside the caller's change.
void Router::push(const QString &location) {
    QTimer::singleShot(0, this, [this, location] { startNavigation(location, false); });
}

void Router::replace(const QString &location) {
    QTimer::singleShot(0, this, [this, location] { startNavigation(location, true); });
}

void Router::startNavigation(const QString &location, bool replaceCurrent) {
    BackgroundWork::Action go = [this, location, replaceCurrent] {
        return navigate(location, replaceCurrent);
    };
    m_work.start(std::move(go), "navigation");
}

void Router::redirectFromRoot() {
    QTimer::singleShot(0, this, [this] {
        BackgroundWork::Action go = [this] { return showRoot(); };
        m_work.start(std::move(go), "start route");
    });
}

QCoro::Task<void> Router::navigate(const QString &location, bool replaceCurrent) {
    // The first navigation of a run reads the session; later ones (and one arriving while
    // that read runs) go on with what the store holds.
    if (!m_session.hydrated() && !m_hydrating) {
        m_hydrating = true;
        co_await m_session.hydrate();
        m_hydrating = false;
    }
    Location target = applyRouteRedirect(Location::parse(location));
    for (int i = 0; i < kMaxRedirects; ++i) {
        const std::optional<Location> redirect = guardRedirect(target, guardState());
        if (!redirect) {
            break;
        }
        target = applyRouteRedirect(*redirect);
    }
    const RouteMatch match = matchRoute(target.path);
    m_current = target;
    m_params = match.params;
    m_screen = match.route ? match.route->screen : QString();
    m_screenUrl = match.route ? screenUrl(*match.route) : QUrl();
    if (replaceCurrent && !m_history.isEmpty()) {
        m_history.last() = target.toString();
    } else {
        m_history.append(target.toString());
    }
    Q_EMIT currentChanged();
}

QCoro::Task<QString> Router::initialRedirect() {
    bool welcomeSeen = false;
    try {
        const std::optional<QString> welcome = co_await getSetting(m_db, SettingKey::WelcomeSeen);
        welcomeSeen = welcome && *welcome == kRouterOne;
    } catch (const std::exception &error) {
        // Never a dead end: an unreadable setting starts from the welcome screen.
        qCWarning(lcRouter) << "welcome_seen unreadable:" << error.what();
    }
    co_return startRoute(welcomeSeen, guardState());
}

QCoro::Task<void> Router::showRoot() {
    co_await m_session.hydrate();
    const QString start = co_await initialRedirect();
    co_await navigate(start, true);
}

} // namespace norvy
