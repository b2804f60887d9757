#pragma once

#include "WireFields.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvy {

// One hint of the live channel (GET /sync/live, upgraded to a WebSocket, the bearer token in
// the upgrade request): something changed on the cloud for a place. A hint carries no data,
// only what to ask for; the pull by receive stamp stays the truth, so a lost hint costs one
// polling interval and never a wash. Sent by the cloud as one text message each:
//   type        "washes", "closings" or "catalogue"
//   placeId     text, the place's cloud id
//   receivedAt  wire instant: the newest receive stamp the change gave (washes, closings),
//               or when the catalogue changed
// An owner token hears every place of its companies; a place token only its place.
struct LiveHint {
    enum class Type { Washes, Closings, Catalogue };

    Type type = Type::Washes;
    QString placeId;
    QString receivedAt;

    nlohmann::ordered_json toJson() const;
    // The message's text, as sent.
    QByteArray toText() const;

    // A hint read: none, with `refusal` naming the members at fault, when the type is not one
    // of the three, the place is not an identifier or the stamp not an instant. Members this
    // form does not know are dropped.
    static std::optional<LiveHint> fromJson(const nlohmann::ordered_json &element,
                                            WireRefusal *refusal = nullptr);
    // A message's text read; none when it is not a JSON object or not a hint.
    static std::optional<LiveHint> fromText(const QByteArray &text, WireRefusal *refusal = nullptr);

    static QString typeName(Type type);

    // No hint is longer; a longer message is not read.
    static constexpr qsizetype kMaxTextBytes = 1024;

    bool operator==(const LiveHint &) const = default;
};

} // namespace norvy
