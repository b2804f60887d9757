#pragma once

#include "Francs.h"
#include "Payloads.h"
#include "rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace norvy {

class LocalDb;
class SqlConnection;

// The closings of each place's till: the cash counted against the cash the journal holds,
// the queue of closings still to reach the cloud, and the landing place of pulled ones.
//
// A closing's period runs from the place's previous closing (excluded) to its own moment
// (included), closings ordered by moment and then client id: two closings confirmed at the
// same moment on two computers both stay, and the later one in that order counts from the
// earlier one. Each closing keeps the cash it was confirmed with (`expectedAmount`) and the
// cash of its period as the journal knows it now (`journalAmount`), which the store keeps
// current as washes and closings of the place arrive, in the same transaction.
class ClosingBook {
public:
    static inline const QString Pending = QStringLiteral("pending");
    static inline const QString Synced = QStringLiteral("synced");
    static inline const QString Failed = QStringLiteral("error");

    static constexpr qint64 kMaxCounted = kMaxCountedFrancs;

    explicit ClosingBook(LocalDb &db)
        : m_db(db) {}

    // The cash washes of a place since its last closing (all of them when none).
    struct CashSince {
        qint64 amount = 0;
        qint64 washes = 0;
        QString lastClosedAt; // empty: no closing yet
        QString lastEmployeeName;
    };
    QCoro::Task<CashSince> cashSinceLastClosing(qint64 placeId);

    struct NewClosing {
        qint64 placeId = 0;
        QString clientLocalId;
        QString closedAt; // UTC, ISO 8601 with milliseconds
        qint64 countedAmount = 0;
        QString employeeName;
        QString employeeServerId;
        QString note;
    };
    // Stores a closing, pending, with the cash expected computed in the same transaction (the
    // washes since the place's previous closing up to closedAt). Refuses (norvy::Error) a
    // counted amount outside 0 … kMaxCounted, an empty employee name or an unknown place.
    QCoro::Task<TillClosing> recordClosing(const NewClosing &closing);

    // The closings whose moment falls on the UTC days from … to (both included), of one place
    // or (none) of every place, in order of moment. `Shown` leaves out what only the sync
    // reads (serverId, employeeServerId, clientUpdatedAt stay empty): a screen's table of a
    // year of every place is thousands of rows, and each column read costs.
    enum class Fields { Every, Shown };
    QCoro::Task<QList<TillClosing>> listClosings(std::optional<qint64> placeId,
                                                 const QString &fromDay, const QString &toDay,
                                                 Fields fields = Fields::Every);
    // The days from … to on which a place recorded washes and whose washes no closing
    // followed before the place's next day of washes (a closing after midnight closes the
    // day before). Of one place or of every place.
    struct OpenDay {
        qint64 placeId = 0;
        QString day;
    };
    QCoro::Task<QList<OpenDay>> daysWithoutClosing(std::optional<qint64> placeId,
                                                   const QString &fromDay, const QString &toDay);

    // Pending and failed closings, oldest local id first.
    QCoro::Task<QList<TillClosing>> listUnsyncedClosings();
    struct SyncMark {
        qint64 id = 0;
        QString serverId; // set: synced with this id; empty: error with `reason`
        QString reason;
    };
    // The answer to one push, in one transaction.
    QCoro::Task<void> applySyncMarks(const QList<SyncMark> &marks);
    // Closings that stay pending (a cloud that does not take closings yet) with why.
    QCoro::Task<void> noteWaiting(const QList<qint64> &ids, const QString &reason);
    // Merges pulled closings of a place in one transaction: an unknown one is added as synced, a
    // known one takes the cloud's id and the synced status; amounts are never changed.
    QCoro::Task<void> upsertClosingsFromCloud(qint64 placeId,
                                              const std::vector<PulledClosing> &closings);
    QCoro::Task<qint64> countClosings();

    // Works out every closing's journal figures again (worker thread, inside the caller's
    // transaction): after closings were written back beside washes written back.
    static void settleJournalsOn(SqlConnection &c);

private:
    LocalDb &m_db;
};

} // namespace norvy
