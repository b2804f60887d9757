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
    // The till it was recorded at; empty: none (recorded before tills, or pulled from a cloud
    // that drops them).
    QString tillId;
    QString tillName;
};

// One closing of a place's till. Written once and never edited: a correction is a new closing.
struct TillClosing {
    qint64 id = 0;
    qint64 placeId = 0;
    QString clientLocalId;
    QString closedAt; // UTC, ISO 8601 with milliseconds
    qint64 countedAmount = 0;
    // The cash the journal held for the closing's period when it was confirmed: what the
    // person counting saw. Kept as it was, pushed to the cloud.
    qint64 expectedAmount = 0;
    qint64 expectedWashes = 0;
    QString employeeName;
    QString employeeServerId;
    QString note;
    QString clientUpdatedAt;
    QString serverId;
    QString syncStatus = QStringLiteral("pending");
    QString syncError;
    // The same cash as the journal knows it now (washes synced late from another computer,
    // a closing of the same place confirmed meanwhile elsewhere): local, kept by the store.
    qint64 journalAmount = 0;
    qint64 journalWashes = 0;
    // The till it closes; empty: the whole place (closings from before tills).
    QString tillId;
    QString tillName;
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
