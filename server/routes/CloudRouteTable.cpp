/*
 * Finds the handler for a request and checks the caller before running it. The constructor builds
 * the route list and, in step with it, a list of split patterns; match() walks the two by the same
 * index and collects the variable segments, and call() weighs the caller against the route found.
 * A path has to go through segments() before match(), since both sides are compared segment by
 * segment. After construction the table is not changed by the code here, which keeps the route
 * pointer inside a Match valid for as long as the table lives.
 */
#include "CloudRouteTable.h"

#include "AccountRoutes.h"
#include "CatalogueRoutes.h"
#include "ComputerRoutes.h"
#include "HealthRoutes.h"
#include "SyncRoutes.h"
#include "TokenRoutes.h"

#include <QUrl>

namespace norvy::server {

namespace {

// The catalogue's item kinds: the route's word and the table behind it. Nothing outside this
// list ever reaches SQL as a table name.
struct ItemKind {
    const char *word;
    const char *table;
};
// One entry yields three routes. "vehicle-types" gives POST /owner/places/{id}/vehicle-types, then
// PATCH and DELETE /owner/vehicle-types/{id}, and all three work on the table vehicle_types.
constexpr ItemKind kItemKinds[] = {{"services", "services"},
                                   {"extras", "extras"},
                                   {"employees", "employees"},
                                   {"vehicle-types", "vehicle_types"}};

// Compared with a whole segment, so a pattern segment such as "x{id}" would be plain text and not
// a variable.
const QString kAny = QStringLiteral("{id}");

} // namespace

CloudRouteTable::CloudRouteTable(bool withClosings) {
    using C = Callers;
    // Handlers read their variables by position: in /owner/places/{id}/computers/{id}, args 0 is
    // the place and args 1 the computer.
    m_routes = {
        {"GET", "/readyz", C::Anyone, &HealthRoutes::ready},
        {"POST", "/auth/register", C::Anyone, &AccountRoutes::registerOwner, true},
        {"POST", "/auth/login", C::Anyone, &AccountRoutes::signIn, true},
        {"POST", "/auth/logout", C::Signed, &TokenRoutes::logout},
        {"POST", "/places/link", C::Anyone, &AccountRoutes::linkPlace},
        {"GET", "/places/current", C::Signed, &TokenRoutes::currentPlace},
        {"POST", "/sync/activities", C::Signed, &SyncRoutes::pushWashes},
        {"GET", "/sync/activities", C::Signed, &SyncRoutes::pullWashes},
        // Upgraded to a WebSocket by the server once the token is checked; else 426.
        {"GET", "/sync/live", C::Signed, &SyncRoutes::liveWithoutUpgrade},
        {"GET", "/owner/bootstrap", C::Owner, &CatalogueRoutes::bootstrap},
        {"POST", "/owner/companies", C::Owner, &CatalogueRoutes::createCompany},
        {"POST", "/owner/companies/{id}/places", C::Owner, &CatalogueRoutes::createPlace},
        {"PATCH", "/owner/places/{id}", C::Owner, &CatalogueRoutes::renamePlace},
        {"POST", "/owner/places/{id}/code", C::Owner, &CatalogueRoutes::renewPlaceCode},
        {"GET", "/owner/places/{id}/computers", C::Owner, &ComputerRoutes::list},
        {"DELETE", "/owner/places/{id}/computers/{id}", C::Owner, &ComputerRoutes::withdraw},
    };
    if (withClosings) {
        m_routes.append({"POST", "/sync/closings", C::Signed, &SyncRoutes::pushClosings});
        m_routes.append({"GET", "/sync/closings", C::Signed, &SyncRoutes::pullClosings});
    }
    for (const ItemKind &kind : kItemKinds) {
        const QString word = QString::fromLatin1(kind.word);
        const QString table = QString::fromLatin1(kind.table);
        // The lambdas copy the table name, because the handlers outlive this loop's local string.
        m_routes.append(
            {"POST", QStringLiteral("/owner/places/{id}/") + word, C::Owner,
             [table](const RouteCall &c) { return CatalogueRoutes::createItem(c, table); }});
        m_routes.append(
            {"PATCH", QStringLiteral("/owner/") + word + QStringLiteral("/{id}"), C::Owner,
             [table](const RouteCall &c) { return CatalogueRoutes::updateItem(c, table); }});
        m_routes.append(
            {"DELETE", QStringLiteral("/owner/") + word + QStringLiteral("/{id}"), C::Owner,
             [table](const RouteCall &c) { return CatalogueRoutes::deleteItem(c, table); }});
    }
    // Runs after the last append, so that m_segments has one entry for each route at the same
    // index; match() relies on it. "/owner/places/{id}" becomes owner, places, {id}.
    for (const Route &route : m_routes) {
        m_segments.append(route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    }
}

QStringList CloudRouteTable::segments(const QString &encodedPath) {
    QStringList path;
    // Empty parts are dropped, so "/readyz/" and "//readyz" name the same route as "/readyz".
    for (const QString &part : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // "a%2Fb" becomes the one segment "a/b", which can fill an {id} whole.
        path << QUrl::fromPercentEncoding(part.toUtf8());
    }
    return path;
}

std::optional<CloudRouteTable::Match> CloudRouteTable::match(const QByteArray &method,
                                                             const QStringList &path) const {
    for (qsizetype i = 0; i < m_routes.size(); ++i) {
        const QStringList &segments = m_segments.at(i);
        // A known path with another method is passed over like an unknown path, so it ends as no
        // match too.
        if (m_routes.at(i).method != method || segments.size() != path.size()) {
            continue;
        }
        QStringList args;
        bool matches = true;
        for (qsizetype s = 0; s < segments.size() && matches; ++s) {
            if (segments.at(s) == kAny) {
                args.append(path.at(s));
            } else {
                matches = segments.at(s) == path.at(s);
            }
        }
        if (matches) {
            return Match{&m_routes.at(i), args};
        }
    }
    return std::nullopt;
}

Reply CloudRouteTable::call(const Match &match, const RouteCall &call) {
    const Callers callers = match.route->callers;
    // Tested before the owner rule: a caller without a valid token gets 401 even on an owner's
    // route, and 403 is left for a known caller of the wrong kind.
    if (callers != Callers::Anyone && call.caller.kind == Caller::Kind::Nobody) {
        return Reply::invalidToken();
    }
    if (callers == Callers::Owner && !call.caller.isOwner()) {
        return Reply::forbidden();
    }
    return match.route->handler(call);
}

} // namespace norvy::server
