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
// Each computer is a till, and each closing closes one (or, from before tills, the whole
// place). A wash belongs to the first closing at or after its own moment, by moment and then
// client id, that is of its own till or of no till; a wash without a till to the first of any
// till (periodCash in ClosingBook.cpp says it in full). Two closings confirmed at the same
// moment both stay, and the later one in that order counts from the earlier one. Each closing keeps
// the cash it was confirmed with (`expectedAmount`) and the cash of its period as the journal knows
// it now (`journalAmount`), which the store keeps current as washes and closings of the place
// arrive, in the same transaction.
class ClosingBook {
public:
    static inline const QString Pending = QStringLiteral("pending");
    static inline const QString Synced = QStringLiteral("synced");
    static inline const QString Failed = QStringLiteral("error");

    static constexpr qint64 kMaxCounted = kMaxCountedFrancs;

    explicit ClosingBook(LocalDb &db)
        : m_db(db) {}

    // The cash washes of a place's till since the till's last closing (all of them when none);
    // tillId empty: as a closing of no till counts them.
    struct CashSince {
        qint64 amount = 0;
        qint64 washes = 0;
        QString lastClosedAt; // empty: no closing yet
        QString lastEmployeeName;
    };
    QCoro::Task<CashSince> cashSinceLastClosing(qint64 placeId, const QString &tillId = QString());

    struct NewClosing {
        qint64 placeId = 0;
        QString clientLocalId;
        QString closedAt; // UTC, ISO 8601 with milliseconds
        qint64 countedAmount = 0;
        QString employeeName;
        QString employeeServerId;
        QString note;
        QString tillId; // empty: a closing of the whole place
        QString tillName;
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
    // The days from … to on which a place's till recorded washes and whose washes no closing
    // of that till (or of no till) followed before its next day of washes (a closing after
    // midnight closes the day before). Washes without a till count as today: any closing of
    // the place closes their day. Of one place or of every place.
    struct OpenDay {
        qint64 placeId = 0;
        QString day;
        QString tillId; // empty: washes without a till
        QString tillName;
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
