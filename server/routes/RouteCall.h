#pragma once

#include "AccessRules.h"
#include "Caller.h"
#include "LiveHint.h"
#include "RateGate.h"
#include "Reply.h"

#include <QStringList>

#include <optional>

namespace norvy::server {

class CloudStorage;
class LiveHub;

// What a route's handler is given: who calls, the path's variable segments in order, the
// query, the body (an object, empty when none was sent), the storage of the worker that
// answers, the client's address (behind a trusted proxy, the one it names), the rate limits
// and the live channel.
struct RouteCall {
    const Caller &caller;
    const QStringList &args;
    const QString &query;
    const Json &body;
    CloudStorage &store;
    QString client = {};
    RateLimits limits = {};
    // Where changes are told to the live channel; none where nobody listens (a test's).
    LiveHub *live = nullptr;

    // Tells the place's listeners that something of this kind changed there.
    void hint(LiveHint::Type type, const QString &placeId, const QString &receivedAt) const;
    // The same for a change of the place's catalogue, stamped now.
    void catalogueChanged(const QString &placeId) const;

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
