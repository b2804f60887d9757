/*
 * Keeps the local copy of the cloud's catalogue: places and their services, extras, employees and
 * vehicle types. Single rows are edited by their cloud id. A whole catalogue arrives in one of two
 * ways: upsertCatalogFromBootstrap empties the tables, fills them again and carries washes and
 * till closings across, while followLinkedPlace and followOwnerCatalogue compare row by row and
 * write just the differences, so that matched rows keep their local ids. The functions whose names
 * end in On work on a connection they are given, which lets a caller join them in one transaction;
 * the coroutines wrap them.
 */
#include "CatalogRepository.h"

#include "ClosingBook.h"
#include "DataLoadLog.h"
#include "Error.h"
#include "Francs.h"
#include "JsonText.h"
#include "LocalDb.h"
#include "PlateKey.h"
#include "RowReaders.h"

#include <QSet>

namespace norvy {

namespace {

using Json = nlohmann::ordered_json;

const QString kListPlaces = QStringLiteral(
    "SELECT id, server_id, company_id, company_name, name, code FROM places ORDER BY id");
const QString kInsertPlace =
    QStringLiteral("INSERT INTO places (server_id, company_id, company_name, name, code) "
                   "VALUES ($1, $2, $3, $4, $5)");
const QString kPlaceIdByServerId = QStringLiteral("SELECT id FROM places WHERE server_id = $1");
// Leaves the company columns alone. kUpdateLinkedPlace writes those too, and finds its row by
// local id.
const QString kUpdatePlace =
    QStringLiteral("UPDATE places SET name = $2, code = $3 WHERE server_id = $1");
const QString kPlaceServerId = QStringLiteral("SELECT server_id FROM places WHERE id = $1");

const QString kListServices = QStringLiteral(
    "SELECT id, server_id, place_id, name, price, vehicle_prices_json, commission_options_json "
    "FROM services WHERE place_id = $1 ORDER BY id");
const QString kListExtras = QStringLiteral(
    "SELECT id, server_id, place_id, name, price FROM extras WHERE place_id = $1 ORDER BY id");
const QString kListEmployees = QStringLiteral(
    "SELECT id, server_id, place_id, name FROM employees WHERE place_id = $1 ORDER BY id");
const QString kListVehicleTypes = QStringLiteral(
    "SELECT id, server_id, place_id, name FROM vehicle_types WHERE place_id = $1 ORDER BY id");

const QString kInsertService =
    QStringLiteral("INSERT INTO services (place_id, server_id, name, price, vehicle_prices_json, "
                   "commission_options_json) VALUES ($1, $2, $3, $4, $5, $6)");
const QString kUpdateService =
    QStringLiteral("UPDATE services SET name = $2, price = $3, vehicle_prices_json = $4, "
                   "commission_options_json = $5 WHERE server_id = $1");
const QString kDeleteService = QStringLiteral("DELETE FROM services WHERE server_id = $1");
const QString kInsertExtra =
    QStringLiteral("INSERT INTO extras (place_id, server_id, name, price) VALUES ($1, $2, $3, $4)");
const QString kUpdateExtra =
    QStringLiteral("UPDATE extras SET name = $2, price = $3 WHERE server_id = $1");
const QString kDeleteExtra = QStringLiteral("DELETE FROM extras WHERE server_id = $1");
const QString kInsertEmployee =
    QStringLiteral("INSERT INTO employees (place_id, server_id, name) VALUES ($1, $2, $3)");
const QString kUpdateEmployee =
    QStringLiteral("UPDATE employees SET name = $2 WHERE server_id = $1");
const QString kDeleteEmployee = QStringLiteral("DELETE FROM employees WHERE server_id = $1");
const QString kInsertVehicleType =
    QStringLiteral("INSERT INTO vehicle_types (place_id, server_id, name) VALUES ($1, $2, $3)");
const QString kUpdateVehicleType =
    QStringLiteral("UPDATE vehicle_types SET name = $2 WHERE server_id = $1");
const QString kDeleteVehicleType = QStringLiteral("DELETE FROM vehicle_types WHERE server_id = $1");

// LEFT JOIN, so that a wash whose place row is missing is still read, with NULL for the place. The
// place columns need aliases because a.* already brings a server_id of its own. The order by id
// lets the washes go back in the order they were first written.
const QString kWashesWithPlace = QStringLiteral(
    "SELECT a.*, p.server_id AS place_server_id, p.company_id AS place_company_id, "
    "p.company_name AS place_company_name, p.name AS place_name, p.code AS place_code "
    "FROM activities a LEFT JOIN places p ON p.id = a.place_id ORDER BY a.id");
// Carries no id, so a wash gets a new local id at each reload. The status and its error stand
// before the plate key here, unlike the order of the journal's own inserts.
const QString kReinsertWash = QStringLiteral(
    "INSERT INTO activities (place_id, client_local_id, plate, vehicle_type, service_name, "
    "service_price, extras_json, amount, commission_label, commission_amount, "
    "amount_after_commission, payment_method, employee_name, employee_server_id, performed_at, "
    "client_updated_at, server_id, sync_status, sync_error, plate_key, till_id, till_name) VALUES "
    "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, "
    "$21, $22)");
// Uses the same aliases as kWashesWithPlace, so that one piece of code can sort both kinds of rows
// by place.
const QString kClosingsWithPlace =
    QStringLiteral("SELECT t.*, p.server_id AS place_server_id, p.company_id AS place_company_id, "
                   "p.company_name AS place_company_name, p.name AS place_name, p.code AS "
                   "place_code FROM till_closings t LEFT JOIN places p ON p.id = t.place_id "
                   "ORDER BY t.id");
// Every column of a closing that a reload keeps as it was, after place_id.
const char *const kClosingCarried[] = {
    "client_local_id",   "closed_at",     "counted_amount",     "expected_amount",
    "expected_washes",   "employee_name", "employee_server_id", "note",
    "client_updated_at", "server_id",     "sync_status",        "sync_error",
    "till_id",           "till_name"};
// $1 is the place and $2 to $15 are the 14 columns of kClosingCarried in array order. A column
// added to one must be added to the other at the same position, or values land in the wrong
// columns.
const QString kReinsertClosing = QStringLiteral(
    "INSERT INTO till_closings (place_id, client_local_id, closed_at, counted_amount, "
    "expected_amount, expected_washes, employee_name, employee_server_id, note, "
    "client_updated_at, server_id, sync_status, sync_error, till_id, till_name) VALUES ($1, $2, "
    "$3, "
    "$4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)");
// Gives the id explicitly: a kept place must return under the local id that its unsent washes and
// closings still carry.
const QString kReinsertPlace =
    QStringLiteral("INSERT INTO places (id, server_id, company_id, company_name, name, code) "
                   "VALUES ($1, $2, $3, $4, $5, $6)");
const QString kUpdateLinkedPlace = QStringLiteral(
    "UPDATE places SET company_id = $2, company_name = $3, name = $4, code = $5 WHERE id = $1");

// Bounds the lists in the log, not the counters: 40 skipped services spread over 15 unknown places
// are counted as 40, but 12 place ids are listed.
constexpr int kMaxOrphanIds = 12;

// Keeps empty text as it is; only a null string becomes NULL.
QVariant textOrNull(const QString &text) {
    return text.isNull() ? QVariant() : QVariant(text);
}

// Trimmed text, or NULL when nothing is left.
QVariant trimmedOrNull(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

// The bridge from cloud ids to local ones. None means that no place row has that cloud id.
std::optional<qint64> placeIdByServerId(SqlConnection &c, const QString &serverId) {
    const auto rows = c.select(kPlaceIdByServerId, {serverId});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first().value(QStringLiteral("id")).toLongLong();
}

void insertServiceOn(SqlConnection &c, qint64 placeId, const ServiceRecord &s) {
    c.execute(kInsertService,
              {placeId, s.id, s.name, roundFrancs(s.price), compactJsonList(s.vehiclePrices),
               compactJsonList(s.commissionOptions)});
}

void insertExtraOn(SqlConnection &c, qint64 placeId, const ExtraRecord &e) {
    c.execute(kInsertExtra, {placeId, e.id, e.name, roundFrancs(e.price)});
}

// Notes each unknown place once, in the order met, until the list is full.
void addOrphan(QStringList &list, const QString &placeId) {
    if (list.size() < kMaxOrphanIds && !list.contains(placeId)) {
        list.append(placeId);
    }
}

Json toJson(const QStringList &list) {
    Json array = Json::array();
    for (const QString &item : list) {
        array.push_back(item.toStdString());
    }
    return array;
}

Json statsJson(const BootstrapStats &s) {
    return Json{{"placesInserted", s.placesInserted},
                {"servicesInserted", s.servicesInserted},
                {"servicesSkippedNoPlace", s.servicesSkippedNoPlace},
                {"extrasInserted", s.extrasInserted},
                {"extrasSkippedNoPlace", s.extrasSkippedNoPlace},
                {"employeesInserted", s.employeesInserted},
                {"employeesSkippedNoPlace", s.employeesSkippedNoPlace},
                {"vehicleTypesInserted", s.vehicleTypesInserted},
                {"vehicleTypesSkippedNoPlace", s.vehicleTypesSkippedNoPlace},
                {"orphanServicePlaceIds", toJson(s.orphanServicePlaceIds)},
                {"orphanExtraPlaceIds", toJson(s.orphanExtraPlaceIds)},
                {"orphanEmployeePlaceIds", toJson(s.orphanEmployeePlaceIds)},
                {"orphanVehicleTypePlaceIds", toJson(s.orphanVehicleTypePlaceIds)}};
}

} // namespace

// ---- places ----

QCoro::Task<QList<Place>> CatalogRepository::listPlaces() {
    const auto rows = co_await m_db.select(kListPlaces);
    co_return readPlaces(rows);
}

QCoro::Task<qint64> CatalogRepository::insertPlace(const QString &serverId,
                                                   const QString &companyId,
                                                   const QString &companyName, const QString &name,
                                                   const QString &code) {
    auto work = [serverId, companyId, companyName, name, code](SqlConnection &c) {
        c.execute(kInsertPlace,
                  {serverId, companyId, trimmedOrNull(companyName), name, textOrNull(code)});
        // The local id is read back by cloud id on the same connection. 0 stands for a row that
        // was not found.
        return placeIdByServerId(c, serverId).value_or(0);
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<void> CatalogRepository::updatePlaceByServerId(const QString &serverId,
                                                           const QString &name,
                                                           const QString &code) {
    // A null code is written as empty text here, where insertPlace writes NULL.
    const QVariantList values{serverId, name, code.isNull() ? QStringLiteral("") : code};
    co_await m_db.execute(kUpdatePlace, values);
}

QCoro::Task<std::optional<QString>> CatalogRepository::getPlaceServerId(qint64 localId) {
    const QVariantList values{localId};
    const auto rows = co_await m_db.select(kPlaceServerId, values);
    // An unknown place and a place without a cloud id get the same answer, so a caller cannot tell
    // them apart from this result.
    if (rows.isEmpty() || rows.first().value(QStringLiteral("server_id")).isNull()) {
        co_return std::nullopt;
    }
    co_return rows.first().value(QStringLiteral("server_id")).toString();
}

QCoro::Task<RowCounts> CatalogRepository::countLocalRows() {
    auto work = [](SqlConnection &c) {
        // SQLite cannot bind a table name as a parameter, so it is put into the text. The names
        // must stay literals like those below.
        auto count = [&c](const char *table) {
            return c
                .select(QStringLiteral("SELECT COUNT(*) AS c FROM %1").arg(QLatin1String(table)))
                .first()
                .value(QStringLiteral("c"))
                .toLongLong();
        };
        RowCounts counts;
        counts.places = count("places");
        counts.services = count("services");
        counts.extras = count("extras");
        counts.employees = count("employees");
        counts.vehicleTypes = count("vehicle_types");
        counts.activities = count("activities");
        return counts;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

// ---- catalogue of one place ----

QCoro::Task<QList<Service>> CatalogRepository::listServicesByPlace(qint64 placeId) {
    // placeId is the local id. A place that does not exist gives an empty list and no error, here
    // and in the three lists that follow.
    const QVariantList values{placeId};
    const auto rows = co_await m_db.select(kListServices, values);
    co_return readServices(rows);
}

QCoro::Task<QList<Extra>> CatalogRepository::listExtrasByPlace(qint64 placeId) {
    const QVariantList values{placeId};
    const auto rows = co_await m_db.select(kListExtras, values);
    co_return readExtras(rows);
}

QCoro::Task<QList<Employee>> CatalogRepository::listEmployeesByPlace(qint64 placeId) {
    const QVariantList values{placeId};
    const auto rows = co_await m_db.select(kListEmployees, values);
    co_return readNamedRows<Employee>(rows);
}

QCoro::Task<QList<VehicleType>> CatalogRepository::listVehicleTypesByPlace(qint64 placeId) {
    const QVariantList values{placeId};
    const auto rows = co_await m_db.select(kListVehicleTypes, values);
    co_return readNamedRows<VehicleType>(rows);
}

// Takes both kinds of id: the place by its local one, the service by its cloud one, which is what
// the update and the delete look for later. The price is rounded to francs before it is stored.
QCoro::Task<void> CatalogRepository::insertService(qint64 placeId, const QString &serverId,
                                                   const QString &name, double price,
                                                   const Json &vehiclePrices,
                                                   const Json &commissionOptions) {
    const QVariantList values{placeId,
                              serverId,
                              name,
                              roundFrancs(price),
                              compactJsonList(vehiclePrices),
                              compactJsonList(commissionOptions)};
    co_await m_db.execute(kInsertService, values);
}

// Replaces all four values, so the caller must pass those that did not change as well. A cloud id
// that no row has changes nothing.
QCoro::Task<void> CatalogRepository::updateServiceByServerId(const QString &serverId,
                                                             const QString &name, double price,
                                                             const Json &vehiclePrices,
                                                             const Json &commissionOptions) {
    const QVariantList values{serverId, name, roundFrancs(price), compactJsonList(vehiclePrices),
                              compactJsonList(commissionOptions)};
    co_await m_db.execute(kUpdateService, values);
}

// Washes already recorded carry their own copy of the service's name and price, so the journal
// reads the same after this.
QCoro::Task<void> CatalogRepository::deleteServiceByServerId(const QString &serverId) {
    const QVariantList values{serverId};
    co_await m_db.execute(kDeleteService, values);
}

QCoro::Task<void> CatalogRepository::insertExtra(qint64 placeId, const QString &serverId,
                                                 const QString &name, double price) {
    const QVariantList values{placeId, serverId, name, roundFrancs(price)};
    co_await m_db.execute(kInsertExtra, values);
}

QCoro::Task<void> CatalogRepository::updateExtraByServerId(const QString &serverId,
                                                           const QString &name, double price) {
    const QVariantList values{serverId, name, roundFrancs(price)};
    co_await m_db.execute(kUpdateExtra, values);
}

QCoro::Task<void> CatalogRepository::deleteExtraByServerId(const QString &serverId) {
    const QVariantList values{serverId};
    co_await m_db.execute(kDeleteExtra, values);
}

QCoro::Task<void> CatalogRepository::insertEmployee(qint64 placeId, const QString &serverId,
                                                    const QString &name) {
    const QVariantList values{placeId, serverId, name};
    co_await m_db.execute(kInsertEmployee, values);
}

// Changes the catalogue row alone: washes and closings hold the employee's name as it was written
// on them.
QCoro::Task<void> CatalogRepository::updateEmployeeByServerId(const QString &serverId,
                                                              const QString &name) {
    const QVariantList values{serverId, name};
    co_await m_db.execute(kUpdateEmployee, values);
}

QCoro::Task<void> CatalogRepository::deleteEmployeeByServerId(const QString &serverId) {
    const QVariantList values{serverId};
    co_await m_db.execute(kDeleteEmployee, values);
}

QCoro::Task<void> CatalogRepository::insertVehicleType(qint64 placeId, const QString &serverId,
                                                       const QString &name) {
    const QVariantList values{placeId, serverId, name};
    co_await m_db.execute(kInsertVehicleType, values);
}

// Renames the catalogue row alone; washes store their vehicle type as text of their own.
QCoro::Task<void> CatalogRepository::updateVehicleTypeByServerId(const QString &serverId,
                                                                 const QString &name) {
    const QVariantList values{serverId, name};
    co_await m_db.execute(kUpdateVehicleType, values);
}

QCoro::Task<void> CatalogRepository::deleteVehicleTypeByServerId(const QString &serverId) {
    const QVariantList values{serverId};
    co_await m_db.execute(kDeleteVehicleType, values);
}

// ---- bulk operations ----

void CatalogRepository::clearCatalogOn(SqlConnection &c) {
    // Places go last, after the rows that refer to them. Washes and closings are deleted as well,
    // so a caller that wants to keep them must read them first, as upsertCatalogFromBootstrapOn
    // does. The settings are left alone.
    for (const char *table : {"till_closings", "activities", "vehicle_types", "employees", "extras",
                              "services", "places"}) {
        c.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
}

QCoro::Task<void> CatalogRepository::clearCatalog() {
    auto work = [](SqlConnection &c) { clearCatalogOn(c); };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> CatalogRepository::wipeAllLocalData() {
    // DELETE, not DROP: the autoincrement counters go on above every id ever given.
    auto work = [](SqlConnection &c) {
        // The list of clearCatalogOn with local_settings and items added, so stored settings are
        // lost too.
        for (const char *table : {"till_closings", "activities", "vehicle_types", "employees",
                                  "extras", "services", "places", "local_settings", "items"}) {
            c.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
    };
    co_await m_db.transaction(std::move(work));
}

// Places go first, because the other rows need the local id that the insertion gives. The map from
// cloud id to local id is also returned, for the caller to attach washes with. A row whose place
// is not in the payload is skipped and counted; it does not stop the load. Rows are inserted
// without a search for existing ones, so this expects tables that do not hold the payload's rows
// yet.
BootstrapInsertResult
CatalogRepository::insertBootstrapCatalogRowsOn(SqlConnection &c, const BootstrapPayload &payload) {
    BootstrapInsertResult result;
    BootstrapStats &stats = result.stats;

    QHash<QString, QString> companyNames;
    for (const CompanyRecord &company : payload.companies) {
        const QString name = company.name.trimmed();
        // A company without id names no place (a place without companyId must not match it).
        if (!company.id.isEmpty() && !name.isEmpty()) {
            companyNames.insert(company.id, name);
        }
    }

    for (const PlaceRecord &place : payload.places) {
        // A company that is unknown or has a blank name gives a null string here, which is stored
        // as NULL.
        const QString companyName = companyNames.value(place.companyId);
        c.execute(kInsertPlace, {place.id, place.companyId, textOrNull(companyName), place.name,
                                 textOrNull(place.code)});
        const auto localId = placeIdByServerId(c, place.id);
        // Stops the load: without the local id, all the rows of this place would be skipped below
        // as if the payload did not list it.
        if (!localId) {
            throw Error(
                QStringLiteral("SQLite: id de lieu introuvable après insertion (server_id=%1).")
                    .arg(place.id));
        }
        result.localPlaceIds.insert(place.id, *localId);
        ++stats.placesInserted;
    }

    const auto &places = result.localPlaceIds;
    for (const ServiceRecord &service : payload.services) {
        // With places p1 and p2 in the payload, two services of p9 are both left out: the counter
        // goes to 2 and p9 is noted once. The three loops below apply the same rule.
        if (!places.contains(service.placeId)) {
            ++stats.servicesSkippedNoPlace;
            addOrphan(stats.orphanServicePlaceIds, service.placeId);
            continue;
        }
        insertServiceOn(c, places.value(service.placeId), service);
        ++stats.servicesInserted;
    }
    for (const ExtraRecord &extra : payload.extras) {
        if (!places.contains(extra.placeId)) {
            ++stats.extrasSkippedNoPlace;
            addOrphan(stats.orphanExtraPlaceIds, extra.placeId);
            continue;
        }
        insertExtraOn(c, places.value(extra.placeId), extra);
        ++stats.extrasInserted;
    }
    for (const NamedRecord &employee : payload.employees) {
        if (!places.contains(employee.placeId)) {
            ++stats.employeesSkippedNoPlace;
            addOrphan(stats.orphanEmployeePlaceIds, employee.placeId);
            continue;
        }
        c.execute(kInsertEmployee, {places.value(employee.placeId), employee.id, employee.name});
        ++stats.employeesInserted;
    }
    for (const NamedRecord &type : payload.vehicleTypes) {
        if (!places.contains(type.placeId)) {
            ++stats.vehicleTypesSkippedNoPlace;
            addOrphan(stats.orphanVehicleTypePlaceIds, type.placeId);
            continue;
        }
        c.execute(kInsertVehicleType, {places.value(type.placeId), type.id, type.name});
        ++stats.vehicleTypesInserted;
    }

    logDataLoad("insertBootstrapCatalogRows: stats", statsJson(stats));
    // The figures are logged at every load; this warning comes only when something was skipped,
    // and puts the inserted place ids beside the unknown ones so that they can be compared.
    if (stats.servicesSkippedNoPlace + stats.extrasSkippedNoPlace + stats.employeesSkippedNoPlace +
            stats.vehicleTypesSkippedNoPlace >
        0) {
        QStringList inserted;
        for (const PlaceRecord &place : payload.places) {
            inserted << place.id;
        }
        warnDataLoad("insertBootstrapCatalogRows: lignes ignorées (placeId absent des lieux du "
                     "bootstrap)",
                     Json{{"insertedPlaceIds", toJson(inserted)},
                          {"orphanServicePlaceIds", toJson(stats.orphanServicePlaceIds)},
                          {"orphanExtraPlaceIds", toJson(stats.orphanExtraPlaceIds)},
                          {"orphanEmployeePlaceIds", toJson(stats.orphanEmployeePlaceIds)},
                          {"orphanVehicleTypePlaceIds", toJson(stats.orphanVehicleTypePlaceIds)}});
    }
    return result;
}

QCoro::Task<BootstrapInsertResult>
CatalogRepository::insertBootstrapCatalogRows(const BootstrapPayload &payload) {
    auto work = [payload](SqlConnection &c) { return insertBootstrapCatalogRowsOn(c, payload); };
    co_return co_await m_db.transaction(std::move(work));
}

// Replaces the whole catalogue without losing unsent work. It reads washes and closings with their
// place, finds the places that must survive, empties the tables, inserts the payload, puts the
// surviving places back and then the washes and closings. From the clearing until they are back,
// these rows exist only in memory, so the steps must share one transaction and the reads must stay
// ahead of the clearing.
void CatalogRepository::upsertCatalogFromBootstrapOn(SqlConnection &c,
                                                     const BootstrapPayload &payload) {
    const QList<SqlRow> washes = c.select(kWashesWithPlace);
    logDataLoad("upsertCatalogFromBootstrap: lavages locaux sauvegardés avant clear",
                Json{{"count", washes.size()}});
    // The till closings go and come back with the washes, by the same rules.
    const QList<SqlRow> closings = c.select(kClosingsWithPlace);
    logDataLoad("upsertCatalogFromBootstrap: payload API",
                Json{{"companies", payload.companies.size()},
                     {"places", payload.places.size()},
                     {"services", payload.services.size()},
                     {"extras", payload.extras.size()},
                     {"employees", payload.employees.size()},
                     {"vehicleTypes", payload.vehicleTypes.size()}});

    // Cloud ids, because local ones do not survive the reload: a place that was row 3 may come
    // back as row 8.
    QSet<QString> payloadPlaceIds;
    for (const PlaceRecord &place : payload.places) {
        payloadPlaceIds.insert(place.id);
    }
    // Whether a wash or closing can go to a place that the payload brings. A blank cloud id is
    // refused outright, so that a place the cloud never knew is not matched to a payload place
    // with a blank id.
    auto attachable = [&payloadPlaceIds](const SqlRow &wash) {
        const QString serverId = wash.value(QStringLiteral("place_server_id")).toString();
        return !serverId.trimmed().isEmpty() && payloadPlaceIds.contains(serverId);
    };

    // Unsent washes of places the cloud does not list cannot be re-attached; keep them with
    // their place row so that they stay in the journal and in the queue.
    QList<qint64> keptPlaceIds;
    QHash<qint64, int> keptWashCounts;
    QHash<qint64, SqlRow> keptPlaceRows;
    for (const QList<SqlRow> *rows : {&washes, &closings}) {
        for (const SqlRow &row : *rows) {
            // Passes over the rows that need no kept place: those of a listed place get its new
            // row, and synced ones of an unlisted place are dropped further down. What remains is
            // unsent, pending or in error.
            if (attachable(row) ||
                row.value(QStringLiteral("sync_status")).toString() == QStringLiteral("synced")) {
                continue;
            }
            const qint64 placeId = row.value(QStringLiteral("place_id")).toLongLong();
            // The first row met supplies the place's columns. The others of that place would give
            // the same ones, since they come from the same joined row.
            if (!keptPlaceRows.contains(placeId)) {
                keptPlaceIds.append(placeId);
                keptPlaceRows.insert(placeId, row);
            }
            // Closings can keep a place too but are not counted, so the warning below may report 0
            // washes for a place kept by a closing alone.
            if (rows == &washes) {
                ++keptWashCounts[placeId];
            }
        }
    }

    clearCatalogOn(c);
    const BootstrapInsertResult inserted = insertBootstrapCatalogRowsOn(c, payload);

    // These return under their old ids. The clearing uses DELETE, so the autoincrement counter
    // goes on and the payload's places, inserted just before, took ids above the old ones.
    for (qint64 placeId : std::as_const(keptPlaceIds)) {
        const SqlRow &row = keptPlaceRows.value(placeId);
        c.execute(kReinsertPlace, {placeId, row.value(QStringLiteral("place_server_id")),
                                   row.value(QStringLiteral("place_company_id")),
                                   row.value(QStringLiteral("place_company_name")),
                                   row.value(QStringLiteral("place_name")),
                                   row.value(QStringLiteral("place_code"))});
        warnDataLoad(
            "upsertCatalogFromBootstrap: lavages non envoyés conservés (lieu absent du "
            "bootstrap)",
            Json{{"placeId", placeId},
                 {"placeServerId",
                  row.value(QStringLiteral("place_server_id")).toString().toStdString()},
                 {"placeName", row.value(QStringLiteral("place_name")).toString().toStdString()},
                 {"washes", keptWashCounts.value(placeId)}});
    }

    // Goes in the order of the old ids, so the new ids keep that order and the queue of unsent
    // washes, which is read by id, stays in sequence.
    for (const SqlRow &wash : washes) {
        qint64 placeId = 0;
        if (attachable(wash)) {
            // The new local id of the same cloud place; the old place_id no longer names it.
            placeId = inserted.localPlaceIds.value(
                wash.value(QStringLiteral("place_server_id")).toString());
        } else if (wash.value(QStringLiteral("sync_status")).toString() ==
                   QStringLiteral("synced")) {
            continue; // the cloud holds it
        } else {
            // The old id is right here, since the place was put back under it.
            placeId = wash.value(QStringLiteral("place_id")).toLongLong();
        }
        // A wash without an error goes back with empty text in this column, where the journal's
        // synced mark writes NULL, so code that reads it has to take both as no error.
        const QVariant syncError = wash.value(QStringLiteral("sync_error"));
        c.execute(
            kReinsertWash,
            {placeId, wash.value(QStringLiteral("client_local_id")),
             wash.value(QStringLiteral("plate")), wash.value(QStringLiteral("vehicle_type")),
             wash.value(QStringLiteral("service_name")),
             wash.value(QStringLiteral("service_price")), wash.value(QStringLiteral("extras_json")),
             wash.value(QStringLiteral("amount")), wash.value(QStringLiteral("commission_label")),
             wash.value(QStringLiteral("commission_amount")),
             wash.value(QStringLiteral("amount_after_commission")),
             wash.value(QStringLiteral("payment_method")),
             wash.value(QStringLiteral("employee_name")),
             wash.value(QStringLiteral("employee_server_id")),
             wash.value(QStringLiteral("performed_at")),
             wash.value(QStringLiteral("client_updated_at")),
             wash.value(QStringLiteral("server_id")), wash.value(QStringLiteral("sync_status")),
             syncError.isNull() ? QVariant(QStringLiteral("")) : syncError,
             // Worked out again rather than carried: a row written by hand without one gets it.
             washPlateKey(wash.value(QStringLiteral("plate")).toString(),
                          wash.value(QStringLiteral("client_local_id")).toString()),
             wash.value(QStringLiteral("till_id")), wash.value(QStringLiteral("till_name"))});
    }

    // The same three outcomes as for the washes: moved to the new place row, dropped when synced
    // and unlisted, or kept on the old place.
    for (const SqlRow &closing : closings) {
        qint64 placeId = 0;
        if (attachable(closing)) {
            placeId = inserted.localPlaceIds.value(
                closing.value(QStringLiteral("place_server_id")).toString());
        } else if (closing.value(QStringLiteral("sync_status")).toString() ==
                   QStringLiteral("synced")) {
            continue; // the cloud holds it
        } else {
            placeId = closing.value(QStringLiteral("place_id")).toLongLong();
        }
        // The place is $1 and may have changed; the columns after it go back exactly as they were
        // read.
        QVariantList values{placeId};
        for (const char *column : kClosingCarried) {
            values.append(closing.value(QLatin1String(column)));
        }
        c.execute(kReinsertClosing, values);
    }
    // Called once, when both the washes and the closings are back in their tables, and not at all
    // if there was no closing.
    if (!closings.isEmpty()) {
        ClosingBook::settleJournalsOn(c);
    }
}

QCoro::Task<void> CatalogRepository::upsertCatalogFromBootstrap(const BootstrapPayload &payload) {
    // Copies the payload into the job, so the caller's own need not outlive the call.
    auto work = [payload](SqlConnection &c) { upsertCatalogFromBootstrapOn(c, payload); };
    co_await m_db.transaction(std::move(work));
}

namespace {

// One catalogue row as the cloud has it: matched to the local row by its cloud id (by its
// values when it has none), in the table's column order.
struct WantedRow {
    QString serverId;
    // Paired by position with FollowedTable::columns, both in the comparison and in the
    // statements, so the two must have the same length and order.
    QVariantList values;
};

// The names go into the SQL text as they are, so an entry must be built from constants, like the
// four below.
struct FollowedTable {
    const char *table;
    QStringList columns; // written after place_id and server_id
};

// The order of these columns is that of the values in wantedService; a change to one needs the
// same change in the other.
const FollowedTable kFollowServices{"services",
                                    {QStringLiteral("name"), QStringLiteral("price"),
                                     QStringLiteral("vehicle_prices_json"),
                                     QStringLiteral("commission_options_json")}};
const FollowedTable kFollowExtras{"extras", {QStringLiteral("name"), QStringLiteral("price")}};
const FollowedTable kFollowEmployees{"employees", {QStringLiteral("name")}};
const FollowedTable kFollowVehicleTypes{"vehicle_types", {QStringLiteral("name")}};

// Compares as text, so a stored 1500 equals a wanted 1500 whatever number type each side has. NULL
// and empty text count as equal here, and a JSON list counts as changed as soon as its text
// differs.
bool sameValues(const SqlRow &row, const FollowedTable &table, const QVariantList &values) {
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (row.value(table.columns.at(i)).toString() != values.at(i).toString()) {
            return false;
        }
    }
    return true;
}

// Makes one place's rows of a table those of the cloud: a row the cloud still has keeps its
// local id (a form that picked it keeps its pick), a changed one is updated in place, a new
// one added, one the cloud no longer has removed. Gives how many rows changed.
qint64 followTableRows(SqlConnection &c, const FollowedTable &table, qint64 placeId,
                       const std::vector<WantedRow> &wanted) {
    const QString name = QLatin1String(table.table);
    const QString columns = table.columns.join(QStringLiteral(", "));
    const QList<SqlRow> existing =
        c.select(QStringLiteral("SELECT id, server_id, %1 FROM %2 WHERE place_id = $1 ORDER BY id")
                     .arg(columns, name),
                 {placeId});
    // If two local rows share a cloud id, the lowest local id is the one matched; the other is
    // never marked as kept and is deleted at the end.
    QHash<QString, qsizetype> byServerId;
    for (qsizetype i = 0; i < existing.size(); ++i) {
        const QString serverId = existing.at(i).value(QStringLiteral("server_id")).toString();
        if (!serverId.isEmpty() && !byServerId.contains(serverId)) {
            byServerId.insert(serverId, i);
        }
    }
    // One flag per existing row, set when a wanted row claims it. Rows still false after the loop
    // are deleted.
    QList<bool> kept(existing.size(), false);
    qint64 changes = 0;
    QStringList assignments;
    QStringList placeholders;
    // The numbers start after the fixed parameters: $1 is the id in the update, $1 and $2 are the
    // place and the cloud id in the insert. For extras this gives "name = $2, price = $3" and "$3,
    // $4".
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        assignments << QStringLiteral("%1 = $%2").arg(table.columns.at(i)).arg(i + 2);
        placeholders << QStringLiteral("$%1").arg(i + 3);
    }
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE id = $1")
                               .arg(name, assignments.join(QStringLiteral(", ")));
    const QString insert =
        QStringLiteral("INSERT INTO %1 (place_id, server_id, %2) VALUES ($1, $2, %3)")
            .arg(name, columns, placeholders.join(QStringLiteral(", ")));
    QSet<QString> seen;
    // Say the place has a, b and c, and the cloud sends a as it was, b with a new price, and d.
    // Then a is left alone, b is updated, d is inserted and c is deleted at the end, which makes 3
    // changes.
    for (const WantedRow &row : wanted) {
        std::optional<qsizetype> match;
        if (!row.serverId.isEmpty()) {
            if (seen.contains(row.serverId)) {
                continue; // the cloud's list names it twice: one row
            }
            seen.insert(row.serverId);
            if (const auto found = byServerId.constFind(row.serverId);
                found != byServerId.constEnd()) {
                match = found.value();
            }
        } else {
            // Without a cloud id the values are the identity: the first free local row that also
            // has no cloud id and holds the same values is taken. Testing `kept` lets two
            // identical wanted rows claim two local rows instead of the same one twice. A row of
            // this kind whose values changed finds no match, so it is added anew and the old one
            // is removed.
            for (qsizetype i = 0; i < existing.size(); ++i) {
                if (!kept.at(i) &&
                    existing.at(i).value(QStringLiteral("server_id")).toString().isEmpty() &&
                    sameValues(existing.at(i), table, row.values)) {
                    match = i;
                    break;
                }
            }
        }
        if (match) {
            kept[*match] = true;
            const SqlRow &local = existing.at(*match);
            // Writes nothing when the values agree, so a second run with the same list gives 0
            // changes.
            if (!sameValues(local, table, row.values)) {
                QVariantList values{local.value(QStringLiteral("id"))};
                values << row.values;
                c.execute(update, values);
                ++changes;
            }
            continue;
        }
        // A null cloud id is stored as NULL, and such a row is matched by its values on the next
        // run.
        QVariantList values{placeId, textOrNull(row.serverId)};
        values << row.values;
        c.execute(insert, values);
        ++changes;
    }
    // An empty list from the cloud reaches this point with nothing kept, and removes all the rows
    // of this place from the table.
    for (qsizetype i = 0; i < existing.size(); ++i) {
        if (!kept.at(i)) {
            c.execute(QStringLiteral("DELETE FROM %1 WHERE id = $1").arg(name),
                      {existing.at(i).value(QStringLiteral("id"))});
            ++changes;
        }
    }
    return changes;
}

// Rounds the price and writes the JSON exactly as the inserts do. In another form, sameValues
// would find a difference at each run and update rows that had not changed.
WantedRow wantedService(const ServiceRecord &s) {
    return {s.id,
            {s.name, roundFrancs(s.price), compactJsonList(s.vehiclePrices),
             compactJsonList(s.commissionOptions)}};
}

WantedRow wantedExtra(const ExtraRecord &e) {
    return {e.id, {e.name, roundFrancs(e.price)}};
}

// Serves employees and vehicle types alike, as the name is the one column followed in both tables.
WantedRow wantedNamed(const NamedRecord &n) {
    return {n.id, {n.name}};
}

// One place's catalogue as the cloud gave it.
struct WantedCatalogue {
    std::vector<WantedRow> services;
    std::vector<WantedRow> extras;
    std::vector<WantedRow> employees;
    std::vector<WantedRow> vehicleTypes;
};

// C++ does not fix the order in which the terms of a sum are evaluated. That does no harm here, as
// each call reads and writes a table of its own.
qint64 followPlaceCatalogue(SqlConnection &c, qint64 placeId, const WantedCatalogue &wanted) {
    return followTableRows(c, kFollowServices, placeId, wanted.services) +
           followTableRows(c, kFollowExtras, placeId, wanted.extras) +
           followTableRows(c, kFollowEmployees, placeId, wanted.employees) +
           followTableRows(c, kFollowVehicleTypes, placeId, wanted.vehicleTypes);
}

// Updates the place row of a cloud id when its values differ; gives whether it did.
bool followPlaceRow(SqlConnection &c, qint64 placeId, const PlaceRecord &place,
                    const QVariant &companyName) {
    // Both callers pass an id they have just read from this table on the same connection, so the
    // row is expected to be there.
    const QList<SqlRow> rows = c.select(
        QStringLiteral("SELECT company_id, company_name, name, code FROM places WHERE id = $1"),
        {placeId});
    const QVariantList values{place.companyId, companyName, place.name, textOrNull(place.code)};
    if (!rows.isEmpty()) {
        const SqlRow &row = rows.first();
        const QVariantList stored{
            row.value(QStringLiteral("company_id")), row.value(QStringLiteral("company_name")),
            row.value(QStringLiteral("name")), row.value(QStringLiteral("code"))};
        bool same = true;
        for (qsizetype i = 0; i < values.size(); ++i) {
            // Stricter than sameValues: NULL and empty text differ here, so a code that goes from
            // NULL to empty is written and counted as a change.
            same = same && values.at(i).isNull() == stored.at(i).isNull() &&
                   values.at(i).toString() == stored.at(i).toString();
        }
        if (same) {
            return false;
        }
    }
    // kUpdateLinkedPlace takes the id as $1 and the four compared values as $2 to $5, in the order
    // in which they were compared.
    QVariantList bound{placeId};
    bound << values;
    c.execute(kUpdateLinkedPlace, bound);
    return true;
}

} // namespace

// Brings one place and its catalogue in line with the cloud and leaves other places, washes and
// closings as they are. All of it runs in one transaction, and the result gives the place's local
// id with the number of rows changed.
QCoro::Task<CatalogueFollowed>
CatalogRepository::followLinkedPlace(const PlaceLinkPayload &payload) {
    auto work = [payload](SqlConnection &c) {
        const PlaceRecord &place = payload.place;
        logDataLoad("applyEmployeeCatalog: réponse POST /places/link",
                    Json{{"placeId", place.id.toStdString()},
                         {"name", place.name.toStdString()},
                         {"services", payload.services.size()},
                         {"extras", payload.extras.size()},
                         {"employees", payload.employees.size()},
                         {"vehicleTypes", payload.vehicleTypes.size()}});
        // The company's name comes with the place itself here, not from a list of companies as in
        // a bootstrap, so it is trimmed at this point.
        const QVariant companyName = trimmedOrNull(place.companyName);
        CatalogueFollowed result;
        // A known place keeps its local id, so the washes and closings that refer to it stay
        // attached.
        if (const auto existing = placeIdByServerId(c, place.id)) {
            result.placeId = *existing;
            result.changes += followPlaceRow(c, *existing, place, companyName) ? 1 : 0;
        } else {
            c.execute(kInsertPlace,
                      {place.id, place.companyId, companyName, place.name, textOrNull(place.code)});
            const auto inserted = placeIdByServerId(c, place.id);
            // The catalogue below is written under the local id, so the work cannot go on without
            // it.
            if (!inserted) {
                throw Error(QStringLiteral("SQLite: id de lieu introuvable après insertion employé "
                                           "(server_id=%1).")
                                .arg(place.id));
            }
            result.placeId = *inserted;
            ++result.changes;
        }
        // The payload is about a single place, so its rows are taken without a look at their own
        // placeId; followOwnerCatalogue has to sort them by it.
        WantedCatalogue wanted;
        for (const ServiceRecord &service : payload.services) {
            wanted.services.push_back(wantedService(service));
        }
        for (const ExtraRecord &extra : payload.extras) {
            wanted.extras.push_back(wantedExtra(extra));
        }
        for (const NamedRecord &employee : payload.employees) {
            wanted.employees.push_back(wantedNamed(employee));
        }
        for (const NamedRecord &type : payload.vehicleTypes) {
            wanted.vehicleTypes.push_back(wantedNamed(type));
        }
        // Comes after the place row exists, since its local id is needed. A new place with 3
        // services and 2 employees gives 1 + 5 = 6 changes.
        result.changes += followPlaceCatalogue(c, result.placeId, wanted);
        logDataLoad("applyEmployeeCatalog: catalogue du lieu suivi",
                    Json{{"placeId", result.placeId}, {"changes", result.changes}});
        return result;
    };
    co_return co_await m_db.transaction(std::move(work));
}

// The same work as followLinkedPlace, for a caller that needs the local id and not the number of
// changes.
QCoro::Task<qint64> CatalogRepository::applyEmployeeCatalog(const PlaceLinkPayload &payload) {
    const CatalogueFollowed followed = co_await followLinkedPlace(payload);
    co_return followed.placeId;
}

// Follows all the places of the payload without clearing anything. A local place that the payload
// does not list is left as it is, with its rows, where upsertCatalogFromBootstrap would drop it
// unless it held unsent work.
QCoro::Task<qint64> CatalogRepository::followOwnerCatalogue(const BootstrapPayload &payload) {
    auto work = [payload](SqlConnection &c) {
        QHash<QString, QString> companyNames;
        for (const CompanyRecord &company : payload.companies) {
            const QString name = company.name.trimmed();
            if (!company.id.isEmpty() && !name.isEmpty()) {
                companyNames.insert(company.id, name);
            }
        }
        qint64 changes = 0;
        QHash<QString, qint64> localIds;
        QHash<QString, WantedCatalogue> wanted;
        for (const PlaceRecord &place : payload.places) {
            // A place without a cloud id could not be found again at the next run. If an id comes
            // twice, the first entry counts.
            if (place.id.isEmpty() || localIds.contains(place.id)) {
                continue;
            }
            const QVariant companyName = textOrNull(companyNames.value(place.companyId));
            // The place rows are settled in this loop and their catalogues in the last one, when
            // the rows of each place have been gathered.
            if (const auto existing = placeIdByServerId(c, place.id)) {
                localIds.insert(place.id, *existing);
                changes += followPlaceRow(c, *existing, place, companyName) ? 1 : 0;
            } else {
                c.execute(kInsertPlace, {place.id, place.companyId, companyName, place.name,
                                         textOrNull(place.code)});
                const auto inserted = placeIdByServerId(c, place.id);
                if (!inserted) {
                    throw Error(QStringLiteral("SQLite: id de lieu introuvable après insertion "
                                               "(server_id=%1).")
                                    .arg(place.id));
                }
                localIds.insert(place.id, *inserted);
                ++changes;
            }
            // Entered even if no row follows: a listed place with an empty catalogue must still
            // reach followPlaceCatalogue, which then removes its local rows.
            wanted.insert(place.id, WantedCatalogue{});
        }
        // Rows of a place the payload does not list are not the cloud's word on any place.
        for (const ServiceRecord &service : payload.services) {
            if (wanted.contains(service.placeId)) {
                wanted[service.placeId].services.push_back(wantedService(service));
            }
        }
        for (const ExtraRecord &extra : payload.extras) {
            if (wanted.contains(extra.placeId)) {
                wanted[extra.placeId].extras.push_back(wantedExtra(extra));
            }
        }
        for (const NamedRecord &employee : payload.employees) {
            if (wanted.contains(employee.placeId)) {
                wanted[employee.placeId].employees.push_back(wantedNamed(employee));
            }
        }
        for (const NamedRecord &type : payload.vehicleTypes) {
            if (wanted.contains(type.placeId)) {
                wanted[type.placeId].vehicleTypes.push_back(wantedNamed(type));
            }
        }
        // A hash gives its places in no set order, which does not matter, as each pass touches the
        // rows of one place.
        for (auto place = wanted.cbegin(); place != wanted.cend(); ++place) {
            changes += followPlaceCatalogue(c, localIds.value(place.key()), place.value());
        }
        // 0 means that the local rows of the listed places already agreed with the payload and
        // nothing was written.
        return changes;
    };
    co_return co_await m_db.transaction(std::move(work));
}

} // namespace norvy
