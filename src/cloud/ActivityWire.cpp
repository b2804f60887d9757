#include "ActivityWire.h"

#include "JsonText.h"

#include <QDateTime>

namespace norvy {

QString toWireInstant(const QString &stored) {
    const QDateTime parsed = QDateTime::fromString(stored.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return stored;
    }
    return parsed.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

Json activityWire(const Activity &row, const QString &placeServerId) {
    Json wire = Json::object();
    wire["clientLocalId"] = row.clientLocalId.toStdString();
    wire["placeId"] = placeServerId.toStdString();
    wire["plate"] = row.plate.toStdString();
    if (!row.vehicleType.isEmpty()) {
        wire["vehicleType"] = row.vehicleType.toStdString();
    }
    wire["serviceName"] = row.serviceName.toStdString();
    wire["servicePrice"] = row.servicePrice;
    wire["extras"] = parseJsonList(row.extrasJson);
    wire["amount"] = row.amount;
    if (!row.commissionLabel.isEmpty()) {
        wire["commissionLabel"] = row.commissionLabel.toStdString();
    }
    wire["commissionAmount"] = row.commissionAmount; // a NULL column reads as 0
    // 0 means "not computed": the net is then the amount.
    wire["amountAfterCommission"] =
        row.amountAfterCommission == 0 ? row.amount : row.amountAfterCommission;
    wire["paymentMethod"] = row.paymentMethod.toStdString();
    wire["employeeName"] = row.employeeName.toStdString();
    if (!row.employeeServerId.isEmpty()) {
        wire["employeeServerId"] = row.employeeServerId.toStdString();
    }
    wire["performedAt"] = toWireInstant(row.performedAt).toStdString();
    wire["updatedAt"] = toWireInstant(row.clientUpdatedAt).toStdString();
    return wire;
}

} // namespace norvy
