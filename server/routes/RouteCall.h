#pragma once

#include "AccessRules.h"
#include "Caller.h"
#include "Reply.h"

#include <QStringList>

#include <optional>

namespace norvy::server {

class CloudStorage;

// What a route's handler is given: who calls, the path's variable segments in order, the
// query, the body (an object, empty when none was sent) and the storage of the worker that
// answers.
struct RouteCall {
    const Caller &caller;
    const QStringList &args;
    const QString &query;
    const Json &body;
    CloudStorage &store;

    AccessRules access() const { return AccessRules(store); }
    // The answer to a refused access (404 unknown, 403 another's); none when allowed.
    static std::optional<Reply> refusal(AccessRules::Verdict verdict) {
        if (verdict == AccessRules::Verdict::Allowed) {
            return std::nullopt;
        }
        return verdict == AccessRules::Verdict::Unknown ? Reply::notFound() : Reply::forbidden();
    }
};

} // namespace norvy::server
