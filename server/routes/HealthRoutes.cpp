/*
 * Answers the readiness check by asking the answering worker's own storage, with 200 or 503.
 */
#include "HealthRoutes.h"

#include "CloudStorage.h"

namespace norvy::server {

Reply HealthRoutes::ready(const RouteCall &call) {
    if (call.store.isReady()) {
        return {200, Json{{"status", "ok"}}};
    }
    return {503, Json{{"status", "unavailable"}}};
}

} // namespace norvy::server
