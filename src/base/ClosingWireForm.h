#pragma once

#include "WireFields.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvy {

// A till closing on the wire, both ways. A closing is written once and never edited: the
// cloud keeps the first version it receives of each (place, clientLocalId).
//
// Push form (POST /sync/closings, body {"closings":[…]}), members in this order:
//   clientLocalId    text, the computer's own id of the closing
//   placeId          text, the place's cloud id
//   closedAt         wire instant
//   countedAmount    whole francs, 0 … kMaxCountedFrancs
//   expectedAmount   whole francs, 0 … kMaxCountedFrancs
//   expectedWashes   whole number, 0 … WireLimits::kMaxClosingWashes
//   employeeName     non-empty text
//   employeeServerId text or null
//   note             text (may be empty)
//   updatedAt        wire instant
//   tillId, tillName the till it closes (both left out when none: then it closes the place)
// Pull form (GET /sync/closings → {"closings":[…]}): the same members with serverId (text)
// and receivedAt (the cloud's own instant of its store; stamps only grow).
//
// Read alike by the cloud (a push) and the program (a pull): an element that is not a whole
// closing is refused on its own, never the list around it.
struct ClosingWireForm {
    enum class Form { Push, Pull };

    QString clientLocalId;
    QString placeId;  // required in a push; in a pull, empty when the cloud sent none
    QString serverId; // required in a pull
    QString closedAt; // the wire form, whatever ISO 8601 form was read
    qint64 countedAmount = 0;
    qint64 expectedAmount = 0;
    qint64 expectedWashes = 0;
    QString employeeName; // trimmed
    std::optional<QString> employeeServerId;
    QString note;
    QString updatedAt;
    QString receivedAt; // empty when the cloud gave none, or not an instant
    QString tillId;     // empty: a closing of the whole place
    QString tillName;

    // The push form; serverId and receivedAt follow when set.
    nlohmann::ordered_json toJson() const;

    // One element read: none, with `refusal` naming every member at fault, when a member is
    // missing or of the wrong kind, an amount is not whole francs within bounds, an instant
    // is not one, or a text is longer than WireLimits allows. A missing updatedAt is
    // closedAt. Members this form does not know are dropped.
    static std::optional<ClosingWireForm> fromJson(const nlohmann::ordered_json &element, Form form,
                                                   WireRefusal *refusal = nullptr);
};

} // namespace norvy
