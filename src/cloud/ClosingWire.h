#pragma once

#include "Payloads.h"
#include "rows.h"

#include <QStringList>

#include <optional>
#include <vector>

// The wire form of a till closing, both ways. A closing is written once and never edited:
// the cloud keeps the first version it receives of each (place, clientLocalId).
//
// Push form (POST /sync/closings, body {"closings":[…]}), members in this order:
//   clientLocalId   text, the computer's own id of the closing
//   placeId         text, the place's cloud id
//   closedAt        UTC instant, 2025-03-03T19:05:00.000Z
//   countedAmount   whole francs, 0 … ClosingBook::kMaxCounted
//   expectedAmount  whole francs, 0 … ClosingBook::kMaxCounted
//   expectedWashes  whole number ≥ 0
//   employeeName    non-empty text
//   employeeServerId text or null
//   note            text (may be empty)
//   updatedAt       UTC instant
// Pull form (GET /sync/closings → {"closings":[…]}): the same members with serverId (text) and
// receivedAt (the cloud's own instant of its store; stamps only grow).
namespace norvy {

// The most cash washes one closing may count on the wire: far above any real period.
inline constexpr qint64 kMaxClosingWashes = 10'000'000;

// The push form of one closing.
Json closingWire(const TillClosing &row, const QString &placeServerId);

// A whole number of francs in 0 … ClosingBook::kMaxCounted (a JSON integer, or a number
// without fraction); none for anything else (text, fraction, negative, too large, not finite).
std::optional<qint64> wireWholeAmount(const Json &value, qint64 most);

// One pulled closing, checked: a member missing or of the wrong kind, an amount that is not
// whole francs within bounds, an instant that is not one, or a placeId naming another place
// than `placeServerId` is refused with a BadResponseError saying what.
PulledClosing readPulledClosing(const Json &element, const QString &placeServerId);

// One page of a pull as read: the closings that passed, and how many elements the cloud
// listed (read or not), so that paging goes on past a refused element.
struct PulledClosingPage {
    std::vector<PulledClosing> closings;
    qsizetype listed = 0;
    QStringList refused; // why each refused element was refused
};
// The answer {"closings":[…]}: missing or null "closings" is an empty page; anything but a list
// (or an answer that is not an object) is a BadResponseError. Each bad element is skipped.
PulledClosingPage readPulledClosingPage(const Json &body, const QString &placeServerId);

} // namespace norvy
