#pragma once

#include "RouteCall.h"

namespace norvy::server {

// The doors without a token: an owner's registration and sign-in, a station's link by its
// place's code. Each gives a token.
class AccountRoutes {
public:
    static Reply registerOwner(const RouteCall &call);
    static Reply signIn(const RouteCall &call);
    static Reply linkPlace(const RouteCall &call);
};

} // namespace norvy::server
