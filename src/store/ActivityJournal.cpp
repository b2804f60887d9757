/*
 * Keeps washes in the activities table: local ones enter as pending, the answers to a push mark
 * them synced or error, and pulled ones are merged in. One-statement methods go straight through
 * LocalDb; work that needs several statements is packed in a lambda that gets a single connection.
 * The single and the page merge share mergeWash, and the page merge adds an index read before the
 * first write and kept up to date after each. For a large pull, deferReadIndexesForPull runs
 * before the merges and buildReadIndexes after them.
 */
#include "ActivityJournal.h"

#include "Francs.h"
#include "JournalIndexes.h"
#include "JsonText.h"
#include "LocalDb.h"
#include "PlateKey.h"
#include "RowReaders.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace norvy {

namespace {

// The placeholders follow the order of the value list in insertPendingActivity, so a new column
// must be added to both at the same position. The status is fixed in the text, whatever the given
// row says.
const QString kInsertPending = QStringLiteral(
    "INSERT INTO activities (place_id, client_local_id, plate, vehicle_type, service_name, "
    "service_price, extras_json, amount, commission_label, commission_amount, "
    "amount_after_commission, payment_method, employee_name, employee_server_id, performed_at, "
    "client_updated_at, plate_key, till_id, till_name, sync_status) VALUES ($1, $2, $3, $4, $5, "
    "$6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, 'pending')");
const QString kRecentOfPlace = QStringLiteral(
    "SELECT * FROM activities WHERE place_id = $1 ORDER BY performed_at DESC LIMIT $2");
const QString kRecentOfAll =
    QStringLiteral("SELECT * FROM activities ORDER BY performed_at DESC LIMIT $1");
const QString kCount = QStringLiteral("SELECT COUNT(*) AS c FROM activities");
// A wash in error stays in this list beside the pending ones, so it is offered again until
// something marks it synced.
const QString kUnsynced = QStringLiteral(
    "SELECT * FROM activities WHERE sync_status IN ('pending', 'error') ORDER BY id");
const QString kWaiting =
    QStringLiteral("SELECT sync_status IN ('pending', 'error') AS waiting FROM activities "
                   "WHERE place_id = $1 AND client_local_id = $2");
// Clears sync_error too, so that a wash that failed before it went through does not keep its old
// reason.
const QString kMarkSynced = QStringLiteral("UPDATE activities SET server_id = $2, sync_status = "
                                           "'synced', sync_error = NULL WHERE id = $1");
const QString kMarkError =
    QStringLiteral("UPDATE activities SET sync_status = 'error', sync_error = $2 WHERE id = $1");

// Takes the lowest local id if several rows share a server id, the same choice as MIN(id) in
// kPageByServerId, so that a single merge and a page merge land on the same row.
const QString kByServerId =
    QStringLiteral("SELECT id FROM activities WHERE server_id = $1 ORDER BY id LIMIT 1");
const QString kByClientId =
    QStringLiteral("SELECT id, sync_status, client_updated_at FROM activities "
                   "WHERE place_id = $1 AND client_local_id = $2");
// $1 is the row's id and $2 to $21 are the values of kInsertMerged in the same order. COALESCE
// keeps the stored till when NULL is bound; the other columns are overwritten as pulled, even with
// NULL.
const QString kUpdateMerged = QStringLiteral(
    "UPDATE activities SET place_id = $2, client_local_id = $3, plate = $4, vehicle_type = $5, "
    "service_name = $6, service_price = $7, extras_json = $8, amount = $9, commission_label = $10, "
    "commission_amount = $11, amount_after_commission = $12, payment_method = $13, "
    "employee_name = $14, employee_server_id = $15, performed_at = $16, client_updated_at = $17, "
    "server_id = $18, plate_key = $19, till_id = COALESCE($20, till_id), "
    "till_name = COALESCE($21, till_name), sync_status = 'synced', sync_error = NULL WHERE id = "
    "$1");
const QString kInsertMerged = QStringLiteral(
    "INSERT INTO activities (place_id, client_local_id, plate, vehicle_type, service_name, "
    "service_price, extras_json, amount, commission_label, commission_amount, "
    "amount_after_commission, payment_method, employee_name, employee_server_id, performed_at, "
    "client_updated_at, server_id, plate_key, till_id, till_name, sync_status, sync_error) VALUES "
    "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, "
    "'synced', NULL)");

// A null string becomes SQL NULL, while an empty one that is not null stays empty text.
QVariant nullable(const QString &text) {
    return text.isNull() ? QVariant() : QVariant(text);
}

// Stricter than nullable(): text that is missing, empty or only spaces becomes NULL, and " SUV "
// is stored as "SUV".
QVariant trimmedOrNull(const std::optional<QString> &text) {
    if (!text) {
        return {};
    }
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

// Parsed so that two stamps compare as moments and not as text: 10:00Z and 11:00+01:00 on the same
// day are equal. Text that is not an ISO date gives none, which mergeWash takes as no ground to
// keep the local row.
std::optional<QDateTime> instant(const QString &text) {
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

// The plate key is worked out here and not taken from the row, since plateVisits and
// listCarActivities find a wash by that key alone. Null extras are stored as an empty list. A till
// name is stored only along with a till id; without the id both columns are NULL.
QCoro::Task<void> ActivityJournal::insertPendingActivity(const Activity &row) {
    const QVariantList values{row.placeId,
                              row.clientLocalId,
                              row.plate,
                              nullable(row.vehicleType),
                              row.serviceName,
                              row.servicePrice,
                              row.extrasJson.isNull() ? QStringLiteral("[]") : row.extrasJson,
                              row.amount,
                              nullable(row.commissionLabel),
                              row.commissionAmount,
                              row.amountAfterCommission,
                              row.paymentMethod,
                              row.employeeName,
                              nullable(row.employeeServerId),
                              row.performedAt,
                              row.clientUpdatedAt,
                              washPlateKey(row.plate, row.clientLocalId),
                              row.tillId.isEmpty() ? QVariant() : QVariant(row.tillId),
                              row.tillId.isEmpty() ? QVariant() : QVariant(row.tillName)};
    co_await m_db.execute(kInsertPending, values);
}

QCoro::Task<QList<Activity>> ActivityJournal::listRecentActivities(std::optional<qint64> placeId,
                                                                   int limit) {
    // The limit is $2 when a place is given and $1 when none is, so the values and the query must
    // be chosen by the same test.
    const bool onePlace = placeId && *placeId != 0;
    const QVariantList values =
        onePlace ? QVariantList{*placeId, limit} : QVariantList{QVariant(limit)};
    const auto rows = co_await m_db.select(onePlace ? kRecentOfPlace : kRecentOfAll, values);
    co_return readActivities(rows);
}

QCoro::Task<qint64> ActivityJournal::countActivities() {
    const auto rows = co_await m_db.select(kCount);
    // COUNT gives one row even for an empty table, so first() has something to read.
    co_return rows.first().value(QStringLiteral("c")).toLongLong();
}

QCoro::Task<QList<Activity>> ActivityJournal::listUnsyncedActivities() {
    const auto rows = co_await m_db.select(kUnsynced);
    co_return readActivities(rows);
}

QCoro::Task<QList<Activity>> ActivityJournal::listCarActivities(std::optional<qint64> placeId,
                                                                const QString &plateKey,
                                                                int limit) {
    const bool onePlace = placeId && *placeId != 0;
    // Every place: one walk of the place-and-key index per place, not of the journal.
    const QString sql =
        onePlace ? QStringLiteral("SELECT * FROM activities WHERE place_id = $1 AND plate_key = $2 "
                                  "ORDER BY performed_at DESC, id DESC LIMIT $3")
                 : QStringLiteral("SELECT * FROM activities WHERE place_id IN (SELECT id FROM "
                                  "places) AND plate_key = $1 ORDER BY performed_at DESC, id DESC "
                                  "LIMIT $2");
    // The key is $2 for one place but $1 for every place: these lists go with the two queries
    // above.
    const QVariantList values =
        onePlace ? QVariantList{*placeId, plateKey, limit} : QVariantList{plateKey, limit};
    const auto rows = co_await m_db.select(sql, values);
    co_return readActivities(rows);
}

QCoro::Task<PlateVisits> ActivityJournal::plateVisits(qint64 placeId, const QString &plate) {
    const QString key = plateKey(plate);
    if (key.isEmpty()) {
        co_return PlateVisits{}; // no letter or digit yet: no car to recognise
    }
    // The count and the latest wash are read in one job on one connection. The job copies the
    // place and the key, as it runs on the worker.
    auto work = [placeId, key](SqlConnection &c) {
        PlateVisits found;
        const QVariantList values{placeId, key};
        const QList<SqlRow> count = c.select(
            QStringLiteral(
                "SELECT COUNT(*) AS n FROM activities WHERE place_id = $1 AND plate_key = $2"),
            values);
        found.visits = count.isEmpty() ? 0 : count.first().value(QStringLiteral("n")).toLongLong();
        // A car never seen at this place: the defaults of PlateVisits are the answer, and the
        // second query is spared.
        if (found.visits == 0) {
            return found;
        }
        // The id settles a tie: of two washes with the same performed_at, the one inserted last is
        // taken as the latest.
        const QList<SqlRow> last =
            c.select(QStringLiteral("SELECT performed_at, service_name, amount, vehicle_type FROM "
                                    "activities WHERE place_id = $1 AND plate_key = $2 ORDER BY "
                                    "performed_at DESC, id DESC LIMIT 1"),
                     values);
        if (!last.isEmpty()) {
            const SqlRow &row = last.first();
            found.lastAt = row.value(QStringLiteral("performed_at")).toString();
            found.lastService = row.value(QStringLiteral("service_name")).toString();
            found.lastAmount = row.value(QStringLiteral("amount")).toLongLong();
            found.lastVehicleType = row.value(QStringLiteral("vehicle_type")).toString();
        }
        return found;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<std::optional<bool>> ActivityJournal::isWaiting(qint64 placeId,
                                                            const QString &clientLocalId) {
    const QVariantList values{placeId, clientLocalId};
    const auto rows = co_await m_db.select(kWaiting, values);
    // No row is a different answer from false: false means that the wash is there and no longer
    // waits.
    if (rows.isEmpty()) {
        co_return std::nullopt;
    }
    co_return rows.first().value(QStringLiteral("waiting")).toBool();
}

QCoro::Task<void> ActivityJournal::markActivitySynced(qint64 id, const QString &serverId) {
    const QVariantList values{id, serverId};
    co_await m_db.execute(kMarkSynced, values);
}

QCoro::Task<void> ActivityJournal::markActivityError(qint64 id, const QString &reason) {
    const QVariantList values{id, reason};
    co_await m_db.execute(kMarkError, values);
}

// Marks are applied in list order, so if an id comes twice the last mark stands.
QCoro::Task<void> ActivityJournal::applySyncMarks(const QList<SyncMark> &marks) {
    auto work = [marks](SqlConnection &c) {
        for (const SyncMark &mark : marks) {
            if (mark.serverId.isEmpty()) {
                c.execute(kMarkError, {mark.id, mark.reason});
            } else {
                c.execute(kMarkSynced, {mark.id, mark.serverId});
            }
        }
    };
    co_await m_db.transaction(std::move(work));
}

namespace {

// The local row a pulled wash may land on.
struct LocalMatch {
    qint64 id = 0;
    QString syncStatus;
    // Weighed against the pulled updatedAt only while the row is pending.
    QString clientUpdatedAt;
};

// What a page of pulled washes already has in the journal, read with two queries for the
// whole page instead of two per wash.
struct PageIndex {
    QHash<QString, LocalMatch> byClientId; // of the place
    QHash<QString, qint64> byServerId;     // lowest local id per server id
    QSet<qint64> written;                  // rows changed by this page: look them up afresh
};

// json_each turns one bound JSON array into rows, so the statement keeps two parameters however
// many washes the page holds.
const QString kPageByClientId =
    QStringLiteral("SELECT id, client_local_id, sync_status, client_updated_at FROM activities "
                   "WHERE place_id = $1 AND client_local_id IN (SELECT value FROM json_each($2))");
// Not limited to a place, unlike the search by client id: a server id is looked up in the whole
// journal.
const QString kPageByServerId =
    QStringLiteral("SELECT server_id, MIN(id) AS id FROM activities "
                   "WHERE server_id IN (SELECT value FROM json_each($1)) GROUP BY server_id");

// Must run before the page's first write, since it records the journal as the page found it;
// mergeWash then keeps the index in step. An empty page binds "[]" to both queries, and they match
// nothing.
PageIndex indexPage(SqlConnection &c, qint64 placeId, const std::vector<PulledActivity> &washes) {
    Json clientIds = Json::array();
    Json serverIds = Json::array();
    for (const PulledActivity &w : washes) {
        clientIds.push_back(w.clientLocalId.toStdString());
        serverIds.push_back(w.serverId.toStdString());
    }
    PageIndex index;
    const QString clientList = QString::fromStdString(clientIds.dump());
    for (const SqlRow &row : c.select(kPageByClientId, {placeId, clientList})) {
        index.byClientId.insert(row.value(QStringLiteral("client_local_id")).toString(),
                                {row.value(QStringLiteral("id")).toLongLong(),
                                 row.value(QStringLiteral("sync_status")).toString(),
                                 row.value(QStringLiteral("client_updated_at")).toString()});
    }
    const QString serverList = QString::fromStdString(serverIds.dump());
    for (const SqlRow &row : c.select(kPageByServerId, {serverList})) {
        index.byServerId.insert(row.value(QStringLiteral("server_id")).toString(),
                                row.value(QStringLiteral("id")).toLongLong());
    }
    return index;
}

// This and lookUpByServerId read the table as it is now, for a merge without an index or with an
// entry that can no longer be relied on.
std::optional<LocalMatch> lookUpByClientId(SqlConnection &c, qint64 placeId, const QString &id) {
    const auto rows = c.select(kByClientId, {placeId, id});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return LocalMatch{rows.first().value(QStringLiteral("id")).toLongLong(),
                      rows.first().value(QStringLiteral("sync_status")).toString(),
                      rows.first().value(QStringLiteral("client_updated_at")).toString()};
}

std::optional<qint64> lookUpByServerId(SqlConnection &c, const QString &id) {
    const auto rows = c.select(kByServerId, {id});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first().value(QStringLiteral("id")).toLongLong();
}

// The merge rule for one wash; `index` (when given) holds the page's prior look-ups.
void mergeWash(SqlConnection &c, qint64 placeId, const PulledActivity &w, PageIndex *index) {
    // A wash can match by client id, by server id, by both or by neither, and the two matches may
    // be different rows, so they are kept apart until the target is chosen.
    std::optional<LocalMatch> local;
    std::optional<qint64> byServer;
    if (index) {
        if (const auto it = index->byClientId.constFind(w.clientLocalId);
            it != index->byClientId.constEnd()) {
            local = *it;
        }
        if (const auto it = index->byServerId.constFind(w.serverId);
            it != index->byServerId.constEnd()) {
            byServer = *it;
        }
    }
    // A row this page already changed may no longer be what the page's look-up saw (a
    // repeated id in one page, or a row moved to another client id): ask the table.
    const bool stale = index && ((local && index->written.contains(local->id)) ||
                                 (byServer && index->written.contains(*byServer)));
    // Both are read again even if only one is stale. Say row 5 holds client id A and server id S,
    // and the page brings (B, S), then (A, T). The first wash moves row 5 to B. For the second the
    // index still says A is row 5, but row 5 is in `written`, so the table is asked, A is not
    // found there, and the wash does not overwrite row 5.
    if (!index || stale) {
        local = lookUpByClientId(c, placeId, w.clientLocalId);
        byServer = lookUpByServerId(c, w.serverId);
    }

    // Only a strictly later local change wins. A pending row changed at 10:05 is left alone by a
    // cloud version of 10:03; at 10:03 on both sides, or when either stamp cannot be read, the
    // cloud version is written and the row becomes synced.
    if (local && local->syncStatus == ActivityJournal::Pending) {
        const auto localInstant = instant(local->clientUpdatedAt);
        const auto cloudInstant = instant(w.updatedAt);
        if (localInstant && cloudInstant && *localInstant > *cloudInstant) {
            return; // the local change has not reached the cloud yet: it wins
        }
    }
    // The server id decides first. The client id serves for a wash made here that the cloud holds
    // but that was not marked synced yet: it is updated in place instead of being entered a second
    // time.
    std::optional<qint64> target = byServer;
    if (!target && local) {
        target = local->id;
    }

    // Neither figure goes below zero. With an amount of 5000, a commission of 750 and no net
    // given, the net is 4250; a commission of -50 counts as 0 and leaves 5000; a commission of
    // 6000 leaves 0, not -1000.
    const qint64 commission = std::max<qint64>(0, roundFrancs(w.commissionAmount.value_or(0)));
    const qint64 net =
        std::max<qint64>(0, roundFrancs(w.amountAfterCommission ? *w.amountAfterCommission
                                                                : w.amount - double(commission)));
    // Extras that are not a JSON array are stored as an empty list, so the column holds a list in
    // both cases.
    const QString extras = w.extras.is_array() ? compactJsonList(w.extras) : QStringLiteral("[]");
    // A payment method other than mobile_money, an empty or unknown one included, is stored as
    // cash.
    const QString payment = w.paymentMethod == QStringLiteral("mobile_money")
                                ? QStringLiteral("mobile_money")
                                : QStringLiteral("cash");
    // In the order of $1 to $20 in kInsertMerged; the update uses the same list with the row's id
    // put in front.
    QVariantList values{placeId, w.clientLocalId, w.plate, trimmedOrNull(w.vehicleType),
                        w.serviceName, roundFrancs(w.servicePrice), extras, roundFrancs(w.amount),
                        trimmedOrNull(w.commissionLabel), commission, net, payment, w.employeeName,
                        trimmedOrNull(w.employeeServerId), w.performedAt, w.updatedAt, w.serverId,
                        washPlateKey(w.plate, w.clientLocalId),
                        // A wash's till never changes: one pulled without (a cloud that drops
                        // it) keeps the till this computer knows.
                        w.tillId.isEmpty() ? QVariant() : QVariant(w.tillId),
                        w.tillId.isEmpty() ? QVariant() : QVariant(w.tillName)};
    qint64 written = 0;
    if (target) {
        // Shifts the other values by one place, so that place_id, $1 of the insert, becomes $2 of
        // the update.
        values.prepend(*target);
        c.execute(kUpdateMerged, values);
        written = *target;
    } else {
        written = c.execute(kInsertMerged, values).lastInsertId;
    }
    if (index) {
        // Marks the row as changed, so that a later wash of this page that meets it through the
        // index goes back to the table.
        index->written.insert(written);
        index->byClientId.insert(w.clientLocalId, {written, ActivityJournal::Synced, w.updatedAt});
        // An entry already there stays. If this page has changed its row, `written` sends the next
        // look-up to the table anyway.
        if (!index->byServerId.contains(w.serverId)) {
            index->byServerId.insert(w.serverId, written);
        }
    }
}

} // namespace

QCoro::Task<bool>
ActivityJournal::deferReadIndexesForPull(const std::optional<QStringList> &placeServerIds) {
    auto work = [placeServerIds](SqlConnection &c) {
        for (const SqlRow &place : c.select(QStringLiteral("SELECT id, server_id FROM places"))) {
            const QString serverId = place.value(QStringLiteral("server_id")).toString();
            // A place without a server id has nothing to pull. Without a list, every other place
            // counts as pulled; with an empty list, none does.
            if (serverId.trimmed().isEmpty() ||
                (placeServerIds && !placeServerIds->contains(serverId))) {
                continue; // not pulled
            }
            // LIMIT 1 stops at the first wash found: whether there is one matters here, not how
            // many.
            if (!c.select(QStringLiteral("SELECT 1 FROM activities WHERE place_id = $1 LIMIT 1"),
                          {place.value(QStringLiteral("id"))})
                     .isEmpty()) {
                return false;
            }
        }
        // No pulled place has a wash at this point, so the total of the table is the washes of the
        // other places.
        const qint64 others = c.select(QStringLiteral("SELECT COUNT(*) AS n FROM activities"))
                                  .first()
                                  .value(QStringLiteral("n"))
                                  .toLongLong();
        // The limit itself still allows the drop: 100000 washes pass, 100001 keep their indexes.
        if (others > kDeferLimit) {
            return false;
        }
        // Done in the same transaction as the checks, so that what they found still holds when the
        // structures go.
        dropJournalReadStructures(c);
        return true;
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> ActivityJournal::buildReadIndexes() {
    auto work = [](SqlConnection &c) { ensureJournalReadStructures(c); };
    co_await m_db.transaction(std::move(work));
}

void ActivityJournal::upsertActivityFromCloudOn(SqlConnection &c, qint64 placeId,
                                                const PulledActivity &w) {
    // Without a page index mergeWash asks the table for both matches, at two queries a wash.
    mergeWash(c, placeId, w, nullptr);
}

QCoro::Task<void> ActivityJournal::upsertActivityFromCloud(qint64 placeId,
                                                           const PulledActivity &wash) {
    auto work = [placeId, wash](SqlConnection &c) { upsertActivityFromCloudOn(c, placeId, wash); };
    // No explicit transaction is needed for one wash: after its look-ups, mergeWash makes a single
    // write at most.
    co_await m_db.onWorker(std::move(work));
}

QCoro::Task<void>
ActivityJournal::upsertActivitiesFromCloud(qint64 placeId,
                                           const std::vector<PulledActivity> &washes) {
    // The washes are captured by reference to spare a copy of the page. The caller's vector must
    // stay alive and unchanged until this task has finished.
    auto work = [placeId, &washes](SqlConnection &c) {
        // Read inside the transaction, so that the index and the merges work from the same
        // journal.
        PageIndex index = indexPage(c, placeId, washes);
        for (const PulledActivity &wash : washes) {
            mergeWash(c, placeId, wash, &index);
        }
    };
    co_await m_db.transaction(std::move(work));
}

} // namespace norvy
