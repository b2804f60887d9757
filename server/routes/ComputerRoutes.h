#pragma once

#include "RouteCall.h"

namespace norvy::server {

// A place's linked computers in its owner's hands: each station token is a computer, named by
// the till name it gave when it linked, which the owner lists and may withdraw.
class ComputerRoutes {
public:
    // GET /owner/places/{id}/computers → {"computers":[{id, tillName, linkedAt, lastSeenAt}]}
    static Reply list(const RouteCall &call);
    // DELETE /owner/places/{id}/computers/{computerId} → 204; its token ends at once.
    static Reply withdraw(const RouteCall &call);
};

} // namespace norvy::server
