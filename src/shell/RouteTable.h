#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvy {

struct Route {
    QString pattern; // a segment ":name" is a parameter
    QString screen;  // the QML file's name; empty: no screen of its own
    bool needsOnline = false;
    QString workspace; // "owner", "employee" or empty
};

struct Location {
    QString path;
    QList<std::pair<QString, QString>> query;

    static Location parse(const QString &text);
    QString toString() const;
    QString queryValue(const QString &name) const;
    bool operator==(const Location &other) const = default;
};

struct RouteMatch {
    const Route *route = nullptr;
    QVariantMap params;
};

// The screen of routes whose own screen is not built yet.
inline const QString kPlaceholderScreen = QStringLiteral("ScreenPlaceholder");

// The map of every screen, in the order routes are tried: the first match wins.
const QList<Route> &routeTable();
RouteMatch matchRoute(const QString &path);

// What the guard knows of a navigation.
struct GuardState {
    QString mode = QStringLiteral("unset");
    bool hasAccessToken = false;
    bool hasPlaceToken = false;
    bool onboardingComplete = false;
    bool online = true;
};

// The navigation guard (the hydration of the first navigation aside): none to go on,
// otherwise the location to go to instead.
std::optional<Location> guardRedirect(const Location &target, const GuardState &state);
// /employee/stats stands for the employee home; applied before the guard.
Location applyRouteRedirect(const Location &target);
// Where a run starts.
QString startRoute(bool welcomeSeen, const GuardState &state);

} // namespace norvy
