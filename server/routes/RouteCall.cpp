#include "RouteCall.h"

#include "LiveHub.h"

#include <QDateTime>

#include <cstdio>

namespace norvy::server {

void RouteCall::hint(LiveHint::Type type, const QString &placeId, const QString &receivedAt) const {
    if (!live || placeId.isEmpty()) {
        return;
    }
    try {
        live->publish(store, LiveHint{type, placeId, receivedAt});
    } catch (const std::exception &e) {
        // The change is stored and answered; a hint lost costs the listeners one polling
        // interval, never the change.
        std::fprintf(stderr, "norvy-cloud: live hint not sent: %s\n", e.what());
    }
}

void RouteCall::catalogueChanged(const QString &placeId) const {
    hint(LiveHint::Type::Catalogue, placeId,
         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
}

} // namespace norvy::server
