/*
 * Lists a place's linked computers and withdraws one of them. Both handlers first ask the access
 * rules about the place in args 0 and return the refusal before the storage is read or changed for
 * it.
 */
#include "ComputerRoutes.h"

#include "CloudStorage.h"
#include "LiveHub.h"

#include <QDateTime>

namespace norvy::server {

namespace {

// UTC with milliseconds: 0 becomes 1970-01-01T00:00:00.000Z.
std::string instantText(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

} // namespace

Reply ComputerRoutes::list(const RouteCall &call) {
    const QString &placeId = call.args.at(0);
    if (auto refused = call.refusal(call.access().place(call.caller, placeId))) {
        return *refused;
    }
    Json computers = Json::array();
    for (const CloudStorage::Computer &computer : call.store.computersOfPlace(placeId)) {
        computers.push_back(Json{{"id", computer.id.toStdString()},
                                 {"tillName", computer.tillName.toStdString()},
                                 {"linkedAt", instantText(computer.linkedAtMs)},
                                 {"lastSeenAt", instantText(computer.lastSeenMs)}});
    }
    return {200, Json{{"computers", computers}}};
}

Reply ComputerRoutes::withdraw(const RouteCall &call) {
    const QString &placeId = call.args.at(0);
    if (auto refused = call.refusal(call.access().place(call.caller, placeId))) {
        return *refused;
    }
    // The place goes along with the computer's id, as the access check above covered the place
    // alone. No digest back means nothing to withdraw, hence 404.
    const auto digest = call.store.withdrawComputer(placeId, call.args.at(1));
    if (!digest) {
        return Reply::notFound();
    }
    // Its live channel ends now, as a logout's does.
    if (call.live) {
        // Done after the storage call, which is what supplies the digest.
        call.live->withdrawDigests({*digest});
    }
    return {204};
}

} // namespace norvy::server
