/*
 * Ends a token, or uses it to read its own place. The answer of currentPlace() is built by
 * placeAnswer(), which takes the token as an argument and hands it back in the JSON.
 */
#include "TokenRoutes.h"

#include "CloudStorage.h"
#include "LiveHub.h"

namespace norvy::server {

Reply TokenRoutes::logout(const RouteCall &call) {
    call.store.withdrawToken(call.caller.token);
    // The storage forgets the token first, so that a channel closed here cannot be opened again
    // with it.
    if (call.live) {
        call.live->withdraw(call.caller.token);
    }
    return {204};
}

Reply TokenRoutes::currentPlace(const RouteCall &call) {
    // An owner is signed in but has no single current place, hence 403 and not 401.
    if (!call.caller.isPlace()) {
        return Reply::forbidden();
    }
    const QString &placeId = call.caller.placeId;
    if (call.store.placeJson(placeId, false).is_null()) {
        return Reply::invalidToken(); // a token of a place that is no more opens nothing
    }
    return {200, placeAnswer(call.store, placeId, call.caller.token)};
}

Json TokenRoutes::placeAnswer(CloudStorage &store, const QString &placeId, const QString &token) {
    return Json{{"token", token.toStdString()},
                {"place", store.placeJson(placeId, true)},
                {"services", store.itemsOfPlace("services", placeId, false)},
                {"extras", store.itemsOfPlace("extras", placeId, false)},
                {"employees", store.itemsOfPlace("employees", placeId, false)},
                {"vehicleTypes", store.itemsOfPlace("vehicle_types", placeId, false)}};
}

} // namespace norvy::server
