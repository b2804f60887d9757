#pragma once

#include "Payloads.h"
#include "rows.h"

namespace norvy {

// The push form of one wash, members in the order the cloud expects.
Json activityWire(const Activity &row, const QString &placeServerId);

// An instant re-written in the UTC millisecond form (2025-03-03T13:05:00.000Z); text that
// cannot be read as a date-time is sent as it is.
QString toWireInstant(const QString &stored);

} // namespace norvy
