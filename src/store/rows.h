#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One record per row of the local tables, every field as stored. Optional text fields are
// null QStrings when the column holds NULL.
namespace norvy {

struct Place {
    qint64 id = 0;
    QString serverId;
    QString companyId;
    QString companyName;
    QString name;
    QString code;
};

struct Service {
    qint64 id = 0;
    QString serverId;
    qint64 placeId = 0;
    QString name;
    qint64 price = 0;
    QString vehiclePricesJson = QStringLiteral("[]");
    QString commissionOptionsJson = QStringLiteral("[]");
};

struct Extra {
    qint64 id = 0;
    QString serverId;
    qint64 placeId = 0;
    QString name;
    qint64 price = 0;
};

struct Employee {
    qint64 id = 0;
    QString serverId;
    qint64 placeId = 0;
    QString name;
};

struct VehicleType {
    qint64 id = 0;
    QString serverId;
    qint64 placeId = 0;
    QString name;
};

struct Activity {
    qint64 id = 0;
    qint64 placeId = 0;
    QString clientLocalId;
    QString plate;
    QString vehicleType;
    QString serviceName;
    qint64 servicePrice = 0;
    QString extrasJson = QStringLiteral("[]");
    qint64 amount = 0;
    QString paymentMethod = QStringLiteral("cash");
    QString employeeName;
    QString employeeServerId;
    QString performedAt;
    QString clientUpdatedAt;
    QString serverId;
    QString syncStatus = QStringLiteral("pending");
    QString syncError;
    QString commissionLabel;
    qint64 commissionAmount = 0;
    qint64 amountAfterCommission = 0;
};

struct RowCounts {
    qint64 places = 0;
    qint64 services = 0;
    qint64 extras = 0;
    qint64 employees = 0;
    qint64 vehicleTypes = 0;
    qint64 activities = 0;
};

} // namespace norvy
