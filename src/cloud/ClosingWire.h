#pragma once

#include "Payloads.h"
#include "rows.h"

#include <QStringList>

#include <vector>

// A till closing between the local ClosingBook and the cloud; the wire form itself is
// ClosingWireForm.
namespace norvy {

// The push form of one closing.
Json closingWire(const TillClosing &row, const QString &placeServerId);

// One pulled closing, checked: an element ClosingWireForm refuses, or one whose placeId names
// another place than `placeServerId`, is refused with a BadResponseError saying what.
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
