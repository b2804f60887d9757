#pragma once

#include "Payloads.h"
#include "rows.h"

namespace norvy {

// The push form of one wash, members in the order the cloud expects.
Json activityWire(const Activity &row, const QString &placeServerId);

} // namespace norvy
