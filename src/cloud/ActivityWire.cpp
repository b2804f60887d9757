/*
 * Turns one stored wash row into the JSON pushed to the cloud by filling a WashWire field by field
 * and letting it serialise itself, with the cloud's id of the place handed in by the caller.
 */
#include "ActivityWire.h"

#include "JsonText.h"
#include "WashWire.h"
#include "WireInstant.h"

namespace norvy {

Json activityWire(const Activity &row, const QString &placeServerId) {
    WashWire wire;
    wire.clientLocalId = row.clientLocalId;
    wire.placeId = placeServerId;
    wire.plate = row.plate;
    wire.vehicleType = row.vehicleType;
    wire.serviceName = row.serviceName;
    wire.servicePrice = double(row.servicePrice);
    wire.extras = parseJsonList(row.extrasJson);
    wire.amount = double(row.amount);
    wire.commissionLabel = row.commissionLabel;
    wire.commissionAmount = double(row.commissionAmount); // a NULL column reads as 0
    // 0 means "not computed": the net is then the amount.
    wire.amountAfterCommission =
        double(row.amountAfterCommission == 0 ? row.amount : row.amountAfterCommission);
    wire.paymentMethod = row.paymentMethod;
    wire.employeeName = row.employeeName;
    wire.employeeServerId = row.employeeServerId;
    wire.performedAt = WireInstant::fromStored(row.performedAt);
    wire.updatedAt = WireInstant::fromStored(row.clientUpdatedAt);
    wire.tillId = row.tillId;
    wire.tillName = row.tillName;
    return wire.toJson();
}

} // namespace norvy
