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
};

} // namespace norvy::server
