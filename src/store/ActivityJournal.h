#pragma once

#include "Payloads.h"
#include "rows.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>
#include <vector>

namespace norvy {

class LocalDb;
class SqlConnection;

// What the journal holds of one plate at one place: how many washes, and the latest.
struct PlateVisits {
    qint64 visits = 0;
    QString lastAt; // performed_at of the latest
    QString lastService;
    qint64 lastAmount = 0;
    QString lastVehicleType; // empty when none was recorded
};

// The journal of washes: the record of each place, the queue of washes still to reach the
// cloud, and the landing place of washes pulled from it.
class ActivityJournal {
public:
    static inline const QString Pending = QStringLiteral("pending");
    static inline const QString Synced = QStringLiteral("synced");
    static inline const QString Failed = QStringLiteral("error");

    explicit ActivityJournal(LocalDb &db)
        : m_db(db) {}

    // Writes place_id … client_updated_at of the row as given; status pending.
    QCoro::Task<void> insertPendingActivity(const Activity &row);
    // The latest washes by performed_at; every place when placeId is none or 0.
    QCoro::Task<QList<Activity>> listRecentActivities(std::optional<qint64> placeId,
                                                      int limit = 50);
    QCoro::Task<qint64> countActivities();
    // The washes of the car of a plate at a place, whatever the plate's spelling in each
    // (by its key, PlateKey.h); none for a plate without a letter or digit. Through the
    // place-and-key index, whatever the journal's length.
    QCoro::Task<PlateVisits> plateVisits(qint64 placeId, const QString &plate);
    // Every wash of a car, by the key its washes store (RegularCustomer::plateKey), latest
    // first, at one place or (none) at every place; at most `limit`. Through the same index.
    QCoro::Task<QList<Activity>> listCarActivities(std::optional<qint64> placeId,
                                                   const QString &plateKey, int limit = 500);
    // Pending and failed washes, oldest local id first.
    QCoro::Task<QList<Activity>> listUnsyncedActivities();
    // Whether one wash still waits to be sent (pending or error); none when no wash of that
    // place has that client id. One row through the unique key, whatever the queue's length.
    QCoro::Task<std::optional<bool>> isWaiting(qint64 placeId, const QString &clientLocalId);
    QCoro::Task<void> markActivitySynced(qint64 id, const QString &serverId);
    QCoro::Task<void> markActivityError(qint64 id, const QString &reason);
    // Several marks in one transaction (the answer to one push): all of them, or none.
    struct SyncMark {
        qint64 id = 0;
        QString serverId; // set: synced with this id; empty: error with `reason`
        QString reason;
    };
    QCoro::Task<void> applySyncMarks(const QList<SyncMark> &marks);
    QCoro::Task<void> upsertActivityFromCloud(qint64 placeId, const PulledActivity &wash);
    // Merges a whole pulled page in one transaction: all of it lands, or none.
    QCoro::Task<void> upsertActivitiesFromCloud(qint64 placeId,
                                                const std::vector<PulledActivity> &washes);

    // Before a pull: when none of the pulled places (those with a server id, only the listed
    // ones when a list is given) holds a wash and the rest of the journal is small, drops the
    // read indexes and the figures' triggers (JournalIndexes.h), which buildReadIndexes() then
    // builds once over the merged journal. True when they were dropped. A run cut in between
    // leaves them to the next start.
    QCoro::Task<bool> deferReadIndexesForPull(const std::optional<QStringList> &placeServerIds);
    QCoro::Task<void> buildReadIndexes();
    // Rebuilding the read indexes over more washes than this costs more than keeping them.
    static constexpr qint64 kDeferLimit = 100000;

    // The merge rule on a connection (worker thread only).
    static void upsertActivityFromCloudOn(SqlConnection &c, qint64 placeId,
                                          const PulledActivity &wash);

private:
    LocalDb &m_db;
};

} // namespace norvy
