#pragma once

#include "RouteCall.h"

namespace norvy::server {

class CloudStorage;

// What a token does with itself: its holder withdraws it (an owner's logout), a station reads
// its own place and catalogue with it instead of linking again.
class TokenRoutes {
public:
    static Reply logout(const RouteCall &call);
    static Reply currentPlace(const RouteCall &call);

    // A place and its catalogue as a station's link gives them, with the station's token.
    static Json placeAnswer(CloudStorage &store, const QString &placeId, const QString &token);
};

} // namespace norvy::server
