#pragma once

#include "RouteCall.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace norvy::server {

// Every request the cloud answers: method, path pattern, who may call, and the handler. A
// request that matches no line is answered 404; one that needs a caller it does not have, 401
// (no valid token) or 403 (a station on an owner's route).
class CloudRouteTable {
public:
    enum class Callers { Anyone, Signed, Owner };
    using Handler = std::function<Reply(const RouteCall &)>;
    struct Route {
        QByteArray method;
        // Segments; "{id}" stands for any one segment, handed to the handler in order.
        QString pattern;
        Callers callers;
        Handler handler;
        // Hashes a password: answered on the server's hashing threads, so that sign-ins
        // under way never take every request worker.
        bool hashesPassword = false;
    };
    struct Match {
        const Route *route;
        QStringList args;
    };

    // withClosings off: /sync/closings is not listed, as on a cloud that does not take
    // closings yet.
    explicit CloudRouteTable(bool withClosings = true);

    const QList<Route> &routes() const { return m_routes; }
    // The route a method and decoded path segments name, with the path's {id} segments.
    std::optional<Match> match(const QByteArray &method, const QStringList &path) const;
    // A path as the table matches it: split first, each segment decoded after, so that an
    // encoded "/" never makes a new segment.
    static QStringList segments(const QString &encodedPath);
    // The answer to a matched request: the caller checked against the route first.
    static Reply call(const Match &match, const RouteCall &call);

private:
    QList<Route> m_routes;
    QList<QStringList> m_segments; // each route's pattern, split
};

} // namespace norvy::server
