#pragma once

#include "RouteCall.h"

namespace norvy::server {

// Readiness, for the proxy and the operator's checks (liveness is answered by the event loop
// itself, before any worker).
class HealthRoutes {
public:
    // GET /readyz: 200 while the database answers, else 503.
    static Reply ready(const RouteCall &call);
};

} // namespace norvy::server
