/*
 * Parses location text, matches paths against the route table and decides from the session's state
 * where a navigation ends. Router::navigate parses the text, passes it through applyRouteRedirect,
 * then asks guardRedirect again after each redirect, up to a limit, because one answer may need
 * another. Then matchRoute gives the route and its parameters. startRoute picks the first location
 * of a run and leaves the online check to that same guard.
 */
#include "RouteTable.h"

#include "Routes.h"

#include <QStringList>
#include <QUrl>

namespace norvy {

namespace {
// Compared as plain text with both Route::workspace and GuardState::mode. The default mode "unset"
// equals neither, so it opens neither workspace.
const QString kOwner = QStringLiteral("owner");
const QString kEmployee = QStringLiteral("employee");
} // namespace

// "/mode?offline=1&x" gives the path "/mode" and the pairs (offline, 1) and (x, empty). The path
// itself is not percent-decoded.
Location Location::parse(const QString &text) {
    Location location;
    const qsizetype mark = text.indexOf(QLatin1Char('?'));
    location.path = mark < 0 ? text : text.left(mark);
    if (mark >= 0) {
        for (const QString &pair : text.mid(mark + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? pair : pair.left(equals);
            const QString value = equals < 0 ? QString() : pair.mid(equals + 1);
            // Decoding comes after splitting, so an encoded "%26" or "%3D" inside a value is not
            // taken for a separator.
            location.query.append({QUrl::fromPercentEncoding(name.toUtf8()),
                                   QUrl::fromPercentEncoding(value.toUtf8())});
        }
    }
    return location;
}

// A bare name comes back with an equals sign: "x" is written as "x=", which parses to an equal
// Location.
QString Location::toString() const {
    QStringList pairs;
    for (const auto &[name, value] : query) {
        pairs << QString::fromUtf8(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                     QString::fromUtf8(QUrl::toPercentEncoding(value));
    }
    return pairs.isEmpty() ? path : path + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

// A repeated name gives its first value, while Router::currentQuery keeps the last. A missing name
// and an empty value look the same.
QString Location::queryValue(const QString &name) const {
    for (const auto &[key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

const QList<Route> &routeTable() {
    using namespace routes;
    // Built on the first call and kept until exit, so the Route pointers that matchRoute hands out
    // stay valid.
    static const QList<Route> table = {
        {Root, QStringLiteral("RootRedirect"), false, {}},
        {Welcome, QStringLiteral("WelcomeView"), false, {}},
        {Mode, QStringLiteral("ModeSelectView"), true, {}},
        {OwnerRegister, QStringLiteral("OnboardingRegisterView"), true, kOwner},
        {OwnerCompany, QStringLiteral("OnboardingCompanyView"), true, kOwner},
        {OwnerPlacesCount, QStringLiteral("OnboardingPlaceCountView"), false, kOwner},
        {OwnerPlaceWizard, QStringLiteral("OnboardingPlaceWizardView"), true, kOwner},
        {OwnerRecap, QStringLiteral("OnboardingRecapView"), true, kOwner},
        {OwnerHome, QStringLiteral("OwnerHomeView"), false, kOwner},
        {OwnerRecord, QStringLiteral("OwnerRecordView"), false, kOwner},
        {OwnerLog, QStringLiteral("OwnerLogView"), false, kOwner},
        {OwnerReports, QStringLiteral("OwnerReportsView"), false, kOwner},
        {OwnerPerformance, QStringLiteral("OwnerPerformanceView"), false, kOwner},
        {OwnerCustomers, QStringLiteral("OwnerCustomersView"), false, kOwner},
        {OwnerClosing, QStringLiteral("OwnerClosingView"), false, kOwner},
        {OwnerClosings, QStringLiteral("OwnerClosingsView"), false, kOwner},
        {OwnerStations, QStringLiteral("OwnerStationsView"), false, kOwner},
        {OwnerSettings, QStringLiteral("OwnerSettingsView"), true, kOwner},
        {OwnerServices, QStringLiteral("OwnerServicesView"), true, kOwner},
        {OwnerEmployees, QStringLiteral("OwnerEmployeesView"), true, kOwner},
        {OwnerVehicleTypes, QStringLiteral("OwnerVehicleTypesView"), true, kOwner},
        {OwnerPlaces, QStringLiteral("OwnerPlacesView"), true, kOwner},
        {EmployeeCode, QStringLiteral("EmployeeCodeView"), true, kEmployee},
        {EmployeeWho, QStringLiteral("EmployeeWhoView"), false, kEmployee},
        {EmployeeHome, QStringLiteral("EmployeeHomeView"), false, kEmployee},
        {EmployeeRecord, QStringLiteral("EmployeeRecordView"), false, kEmployee},
        {EmployeeClosing, QStringLiteral("EmployeeClosingView"), false, kEmployee},
        {EmployeeStats, {}, false, {}},
        {EmployeeLog, QStringLiteral("EmployeeLogView"), false, kEmployee},
        {EmployeeServices, QStringLiteral("EmployeeServicesReadonlyView"), false, kEmployee},
        {EmployeeEmployees, QStringLiteral("EmployeeEmployeesReadonlyView"), false, kEmployee},
        {EmployeeSettings, QStringLiteral("EmployeeSettingsView"), false, kEmployee},
    };
    return table;
}

// Empty segments are dropped on both sides, so "/owner/home/" matches "/owner/home", and "/"
// matches by having no segments at all.
RouteMatch matchRoute(const QString &path) {
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Route &route : routeTable()) {
        const QStringList pattern = route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pattern.size() != segments.size()) {
            continue;
        }
        QVariantMap params;
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            if (pattern.at(i).startsWith(QLatin1Char(':'))) {
                // "/owner/onboarding/place/2" gives the parameter index = "2", as text.
                params.insert(pattern.at(i).mid(1), segments.at(i));
            } else {
                matches = pattern.at(i) == segments.at(i);
            }
        }
        if (matches) {
            return {&route, params};
        }
    }
    return {};
}

// Has to run before each guard call: the stats route has an empty workspace, so the guard would
// not hold it to employee mode.
Location applyRouteRedirect(const Location &target) {
    if (target.path == routes::EmployeeStats) {
        return Location{routes::EmployeeHome, target.query};
    }
    return target;
}

std::optional<Location> guardRedirect(const Location &target, const GuardState &state) {
    const RouteMatch match = matchRoute(target.path);
    const Route *route = match.route;
    const QString &path = target.path;
    // The mode screen needs the network itself; without this exception an offline run would be
    // redirected from it to itself.
    const bool offlineMode =
        path == routes::Mode && target.queryValue(QStringLiteral("offline")) == QStringLiteral("1");
    if (route && route->needsOnline && !state.online && !offlineMode) {
        return Location{routes::Mode, {{QStringLiteral("offline"), QStringLiteral("1")}}};
    }
    // Mode belongs to no workspace, so the target of this redirect passes both workspace checks on
    // the next round.
    if (route && route->workspace == kOwner && state.mode != kOwner) {
        return Location{routes::Mode, {}};
    }
    if (route && route->workspace == kEmployee && state.mode != kEmployee) {
        return Location{routes::Mode, {}};
    }
    // Offline and without a place token, "/employee/home" becomes "/employee/code", then
    // "/mode?offline=1", which is listed here and so ends the chain.
    if (state.mode == kEmployee && !state.hasPlaceToken &&
        !QStringList{routes::EmployeeCode, routes::Mode, routes::Welcome, routes::Root}.contains(
            path)) {
        return Location{routes::EmployeeCode, {}};
    }
    // Registration is left out because it is the target for a missing access token and would
    // otherwise redirect to itself.
    if (path.startsWith(QStringLiteral("/owner/")) && path != routes::OwnerRegister &&
        state.mode == kOwner) {
        if (!state.hasAccessToken) {
            return Location{routes::OwnerRegister, {}};
        }
        // The company step lies under the onboarding prefix, so this redirect does not repeat.
        // Finished onboarding does not close those paths.
        if (!state.onboardingComplete && !path.startsWith(QStringLiteral("/owner/onboarding/"))) {
            return Location{routes::OwnerCompany, {}};
        }
    }
    return std::nullopt;
}

QString startRoute(bool welcomeSeen, const GuardState &state) {
    if (!welcomeSeen) {
        return routes::Welcome;
    }
    // Token first, then onboarding, as in the guard, so the guard lets the result through when
    // online.
    if (state.mode == kOwner) {
        if (!state.hasAccessToken) {
            return routes::OwnerRegister;
        }
        return state.onboardingComplete ? routes::OwnerHome : routes::OwnerCompany;
    }
    if (state.mode == kEmployee) {
        return state.hasPlaceToken ? routes::EmployeeHome : routes::EmployeeCode;
    }
    return routes::Mode;
}

} // namespace norvy
