#include "RouteTable.h"

#include <QStringList>
#include <QUrl>

namespace norvy {

namespace {
const QString kOwner = QStringLiteral("owner");
const QString kEmployee = QStringLiteral("employee");
} // namespace

Location Location::parse(const QString &text) {
    Location location;
    const qsizetype mark = text.indexOf(QLatin1Char('?'));
    location.path = mark < 0 ? text : text.left(mark);
    if (mark >= 0) {
        for (const QString &pair : text.mid(mark + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? pair : pair.left(equals);
            const QString value = equals < 0 ? QString() : pair.mid(equals + 1);
            location.query.append({QUrl::fromPercentEncoding(name.toUtf8()),
                                   QUrl::fromPercentEncoding(value.toUtf8())});
        }
    }
    return location;
}

QString Location::toString() const {
    QStringList pairs;
    for (const auto &[name, value] : query) {
        pairs << QString::fromUtf8(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                     QString::fromUtf8(QUrl::toPercentEncoding(value));
    }
    return pairs.isEmpty() ? path : path + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

QString Location::queryValue(const QString &name) const {
    for (const auto &[key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

const QList<Route> &routeTable() {
    static const QList<Route> table = {
        {"/", "root", "RootRedirect", "shell", false, {}},
        {"/welcome", "welcome", "WelcomeView", "shell", false, {}},
        {"/mode", "mode", "ModeSelectView", "shell", true, {}},
        {"/owner/onboarding/register", {}, "OnboardingRegisterView", "onboarding", true, kOwner},
        {"/owner/onboarding/company", {}, "OnboardingCompanyView", "onboarding", true, kOwner},
        {"/owner/onboarding/places-count",
         {},
         "OnboardingPlaceCountView",
         "onboarding",
         false,
         kOwner},
        {"/owner/onboarding/place/:index",
         {},
         "OnboardingPlaceWizardView",
         "onboarding",
         true,
         kOwner},
        {"/owner/onboarding/recap", {}, "OnboardingRecapView", "onboarding", true, kOwner},
        {"/owner/home", {}, "OwnerHomeView", "owner", false, kOwner},
        {"/owner/record", {}, "OwnerRecordView", "owner", false, kOwner},
        {"/owner/log", {}, "OwnerLogView", "owner", false, kOwner},
        {"/owner/reports", {}, "OwnerReportsView", "owner", false, kOwner},
        {"/owner/performance", {}, "OwnerPerformanceView", "owner", false, kOwner},
        {"/owner/settings", {}, "OwnerSettingsView", "owner", true, kOwner},
        {"/owner/services", {}, "OwnerServicesView", "owner", true, kOwner},
        {"/owner/employees", {}, "OwnerEmployeesView", "owner", true, kOwner},
        {"/owner/vehicle-types", {}, "OwnerVehicleTypesView", "owner", true, kOwner},
        {"/owner/places", {}, "OwnerPlacesView", "owner", true, kOwner},
        {"/employee/code", {}, "EmployeeCodeView", "employee", true, kEmployee},
        {"/employee/who", {}, "EmployeeWhoView", "employee", false, kEmployee},
        {"/employee/home", {}, "EmployeeHomeView", "employee", false, kEmployee},
        {"/employee/record", {}, "EmployeeRecordView", "employee", false, kEmployee},
        {"/employee/stats", {}, {}, {}, false, {}},
        {"/employee/log", {}, "EmployeeLogView", "employee", false, kEmployee},
        {"/employee/services", {}, "EmployeeServicesReadonlyView", "employee", false, kEmployee},
        {"/employee/employees", {}, "EmployeeEmployeesReadonlyView", "employee", false, kEmployee},
        {"/employee/settings", {}, "EmployeeSettingsView", "employee", false, kEmployee},
    };
    return table;
}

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

Location applyRouteRedirect(const Location &target) {
    if (target.path == QStringLiteral("/employee/stats")) {
        return Location{QStringLiteral("/employee/home"), target.query};
    }
    return target;
}

std::optional<Location> guardRedirect(const Location &target, const GuardState &state) {
    const RouteMatch match = matchRoute(target.path);
    const Route *route = match.route;
    const QString &path = target.path;
    const bool offlineMode = path == QStringLiteral("/mode") &&
                             target.queryValue(QStringLiteral("offline")) == QStringLiteral("1");
    if (route && route->needsOnline && !state.online && !offlineMode) {
        return Location{QStringLiteral("/mode"),
                        {{QStringLiteral("offline"), QStringLiteral("1")}}};
    }
    if (route && route->workspace == kOwner && state.mode != kOwner) {
        return Location{QStringLiteral("/mode"), {}};
    }
    if (route && route->workspace == kEmployee && state.mode != kEmployee) {
        return Location{QStringLiteral("/mode"), {}};
    }
    if (state.mode == kEmployee && !state.hasPlaceToken &&
        !QStringList{"/employee/code", "/mode", "/welcome", "/"}.contains(path)) {
        return Location{QStringLiteral("/employee/code"), {}};
    }
    if (path.startsWith(QStringLiteral("/owner/")) &&
        path != QStringLiteral("/owner/onboarding/register") && state.mode == kOwner) {
        if (!state.hasAccessToken) {
            return Location{QStringLiteral("/owner/onboarding/register"), {}};
        }
        if (!state.onboardingComplete && !path.startsWith(QStringLiteral("/owner/onboarding/"))) {
            return Location{QStringLiteral("/owner/onboarding/company"), {}};
        }
    }
    return std::nullopt;
}

QString startRoute(bool welcomeSeen, const GuardState &state) {
    if (!welcomeSeen) {
        return QStringLiteral("/welcome");
    }
    if (state.mode == kOwner) {
        if (!state.hasAccessToken) {
            return QStringLiteral("/owner/onboarding/register");
        }
        return state.onboardingComplete ? QStringLiteral("/owner/home")
                                        : QStringLiteral("/owner/onboarding/company");
    }
    if (state.mode == kEmployee) {
        return state.hasPlaceToken ? QStringLiteral("/employee/home")
                                   : QStringLiteral("/employee/code");
    }
    return QStringLiteral("/mode");
}

} // namespace norvy
