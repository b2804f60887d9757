#pragma once

#include "Payloads.h"
#include "rows.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace norvy {

class LocalDb;
class SqlConnection;

struct BootstrapStats {
    qint64 placesInserted = 0;
    qint64 servicesInserted = 0;
    qint64 servicesSkippedNoPlace = 0;
    qint64 extrasInserted = 0;
    qint64 extrasSkippedNoPlace = 0;
    qint64 employeesInserted = 0;
    qint64 employeesSkippedNoPlace = 0;
    qint64 vehicleTypesInserted = 0;
    qint64 vehicleTypesSkippedNoPlace = 0;
    QStringList orphanServicePlaceIds;
    QStringList orphanExtraPlaceIds;
    QStringList orphanEmployeePlaceIds;
    QStringList orphanVehicleTypePlaceIds;
};

// What following the cloud's catalogue of a linked place did.
struct CatalogueFollowed {
    qint64 placeId = 0; // the place's local id
    qint64 changes = 0; // rows added, changed or removed; 0 when the catalogue was current
};

struct BootstrapInsertResult {
    QHash<QString, qint64> localPlaceIds; // cloud place id → local place id
    BootstrapStats stats;
};

// The local copy of the owner's catalogue: places, services, extras, employees and vehicle
// types. The only code that writes those tables.
class CatalogRepository {
public:
    explicit CatalogRepository(LocalDb &db)
        : m_db(db) {}

    QCoro::Task<QList<Place>> listPlaces();
    // Returns the new local id (0 when the row cannot be read back).
    QCoro::Task<qint64> insertPlace(const QString &serverId, const QString &companyId,
                                    const QString &companyName, const QString &name,
                                    const QString &code);
    QCoro::Task<void> updatePlaceByServerId(const QString &serverId, const QString &name,
                                            const QString &code);
    QCoro::Task<std::optional<QString>> getPlaceServerId(qint64 localId);
    QCoro::Task<RowCounts> countLocalRows();

    QCoro::Task<QList<Service>> listServicesByPlace(qint64 placeId);
    QCoro::Task<QList<Extra>> listExtrasByPlace(qint64 placeId);
    QCoro::Task<QList<Employee>> listEmployeesByPlace(qint64 placeId);
    QCoro::Task<QList<VehicleType>> listVehicleTypesByPlace(qint64 placeId);

    QCoro::Task<void> insertService(qint64 placeId, const QString &serverId, const QString &name,
                                    double price, const Json &vehiclePrices,
                                    const Json &commissionOptions);
    QCoro::Task<void> updateServiceByServerId(const QString &serverId, const QString &name,
                                              double price, const Json &vehiclePrices,
                                              const Json &commissionOptions);
    QCoro::Task<void> deleteServiceByServerId(const QString &serverId);
    QCoro::Task<void> insertExtra(qint64 placeId, const QString &serverId, const QString &name,
                                  double price);
    QCoro::Task<void> updateExtraByServerId(const QString &serverId, const QString &name,
                                            double price);
    QCoro::Task<void> deleteExtraByServerId(const QString &serverId);
    QCoro::Task<void> insertEmployee(qint64 placeId, const QString &serverId, const QString &name);
    QCoro::Task<void> updateEmployeeByServerId(const QString &serverId, const QString &name);
    QCoro::Task<void> deleteEmployeeByServerId(const QString &serverId);
    QCoro::Task<void> insertVehicleType(qint64 placeId, const QString &serverId,
                                        const QString &name);
    QCoro::Task<void> updateVehicleTypeByServerId(const QString &serverId, const QString &name);
    QCoro::Task<void> deleteVehicleTypeByServerId(const QString &serverId);

    // Bulk operations; each runs as one transaction, so a failure leaves every table as it was.
    QCoro::Task<void> clearCatalog();
    QCoro::Task<void> wipeAllLocalData();
    QCoro::Task<BootstrapInsertResult> insertBootstrapCatalogRows(const BootstrapPayload &payload);
    // Replaces the catalogue by the payload's and carries the washes over to the new place ids.
    QCoro::Task<void> upsertCatalogFromBootstrap(const BootstrapPayload &payload);
    // Writes the linked place and its catalogue; other places and every wash stay.
    QCoro::Task<qint64> applyEmployeeCatalog(const PlaceLinkPayload &payload);
    // The same, saying what changed. In one transaction: the catalogue is the old one or the
    // new one. Rows the cloud still has keep their local ids; washes are never touched.
    QCoro::Task<CatalogueFollowed> followLinkedPlace(const PlaceLinkPayload &payload);
    // The owner's catalogue made the cloud's by cloud id, in one transaction, without
    // touching a wash: places are updated or added (a place the cloud no longer lists stays,
    // with its washes and catalogue), and each listed place's items follow as above. Gives
    // how many rows changed.
    QCoro::Task<qint64> followOwnerCatalogue(const BootstrapPayload &payload);

    // The same steps on a connection already inside a transaction (worker thread only).
    static void clearCatalogOn(SqlConnection &c);
    static BootstrapInsertResult insertBootstrapCatalogRowsOn(SqlConnection &c,
                                                              const BootstrapPayload &payload);
    static void upsertCatalogFromBootstrapOn(SqlConnection &c, const BootstrapPayload &payload);

private:
    LocalDb &m_db;
};

} // namespace norvy
