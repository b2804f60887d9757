#pragma once

#include "RouteCall.h"

namespace norvy::server {

// Washes and closings, pushed by stations and owners and pulled by page or since a receive
// stamp.
class SyncRoutes {
public:
    static Reply pushWashes(const RouteCall &call);
    static Reply pullWashes(const RouteCall &call);
    static Reply pushClosings(const RouteCall &call);
    static Reply pullClosings(const RouteCall &call);
    // GET /sync/live without a valid WebSocket upgrade: 426.
    static Reply liveWithoutUpgrade(const RouteCall &call);
};

} // namespace norvy::server
