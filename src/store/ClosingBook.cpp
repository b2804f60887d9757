#include "ClosingBook.h"

#include "DayKeys.h"
#include "Error.h"
#include "FigureRollups.h"
#include "LocalDb.h"

#include <QDateTime>

namespace norvy {

namespace {

const QString kClosingColumns = QStringLiteral(
    "id, place_id, client_local_id, closed_at, counted_amount, expected_amount, "
    "expected_washes, employee_name, employee_server_id, note, client_updated_at, server_id, "
    "sync_status, sync_error, journal_amount, journal_washes, till_id, till_name");

const QString kInsertClosing = QStringLiteral(
    "INSERT INTO till_closings (place_id, client_local_id, closed_at, counted_amount, "
    "expected_amount, expected_washes, employee_name, employee_server_id, note, "
    "client_updated_at, server_id, sync_status, sync_error, till_id, till_name) VALUES ($1, $2, "
    "$3, $4, $5, $6, $7, $8, $9, $10, $11, $12, NULL, $13, $14)");
const QString kClosingSetJournal =
    QStringLiteral("UPDATE till_closings SET journal_amount = $2, journal_washes = $3, "
                   "closes_day = $4 WHERE id = $1");
const QString kClosingSynced =
    QStringLiteral("UPDATE till_closings SET server_id = $2, "
                   "sync_status = 'synced', sync_error = NULL WHERE id = $1");
const QString kClosingFailed =
    QStringLiteral("UPDATE till_closings SET sync_status = 'error', sync_error = $2 WHERE id = $1");
const QString kClosingWaiting = QStringLiteral(
    "UPDATE till_closings SET sync_status = 'pending', sync_error = $2 WHERE id = $1 AND "
    "sync_status <> 'synced'");

// The place's closing just before a moment (and client id) in the closings' order, among those
// a wash of till $4 belongs to: of that till or of none; of any till for $4 NULL (a wash
// without till). And every closing after it, whose periods may start from it.
const QString kClosingBefore = QStringLiteral(
    "SELECT closed_at, employee_name FROM till_closings WHERE place_id = $1 AND (closed_at < $2 "
    "OR (closed_at = $2 AND client_local_id < $3)) AND ($4 IS NULL OR till_id IS NULL OR "
    "till_id = $4) ORDER BY closed_at DESC, client_local_id DESC LIMIT 1");
const QString kClosingsAfter = QStringLiteral(
    "SELECT id, closed_at, client_local_id, till_id FROM till_closings WHERE place_id = $1 AND "
    "(closed_at > $2 OR (closed_at = $2 AND client_local_id > $3)) ORDER BY closed_at, "
    "client_local_id");
const QString kClosingLast = QStringLiteral(
    "SELECT closed_at, employee_name FROM till_closings WHERE place_id = $1 AND ($2 IS NULL OR "
    "till_id IS NULL OR till_id = $2) ORDER BY closed_at DESC, client_local_id DESC LIMIT 1");

QVariant closingTextOrNull(const QString &text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

qint64 closingLong(const SqlRow &row, const char *column) {
    return row.value(QLatin1String(column)).toLongLong();
}
QString closingText(const SqlRow &row, const char *column) {
    return row.value(QLatin1String(column)).toString();
}

TillClosing closingOf(const SqlRow &row) {
    TillClosing closing;
    closing.id = closingLong(row, "id");
    closing.placeId = closingLong(row, "place_id");
    closing.clientLocalId = closingText(row, "client_local_id");
    closing.closedAt = closingText(row, "closed_at");
    closing.countedAmount = closingLong(row, "counted_amount");
    closing.expectedAmount = closingLong(row, "expected_amount");
    closing.expectedWashes = closingLong(row, "expected_washes");
    closing.employeeName = closingText(row, "employee_name");
    closing.employeeServerId = closingText(row, "employee_server_id");
    closing.note = closingText(row, "note");
    closing.clientUpdatedAt = closingText(row, "client_updated_at");
    closing.serverId = closingText(row, "server_id");
    closing.syncStatus = closingText(row, "sync_status");
    closing.syncError = closingText(row, "sync_error");
    closing.journalAmount = closingLong(row, "journal_amount");
    closing.journalWashes = closingLong(row, "journal_washes");
    closing.tillId = closingText(row, "till_id");
    closing.tillName = closingText(row, "till_name");
    return closing;
}

// The closings list's columns: every one, or those a screen shows.
const QString kShownColumns =
    QStringLiteral("id, place_id, client_local_id, closed_at, counted_amount, expected_amount, "
                   "expected_washes, employee_name, note, sync_status, sync_error, "
                   "journal_amount, journal_washes, till_id, till_name");

// The closings of a table read with some of the columns: each field from its column when read.
QList<TillClosing> closingsOfTable(const SqlTable &table) {
    auto index = [&](const char *name) { return table.columns.indexOf(QLatin1String(name)); };
    const qsizetype id = index("id"), place = index("place_id"), client = index("client_local_id"),
                    closedAt = index("closed_at"), counted = index("counted_amount"),
                    expected = index("expected_amount"), washes = index("expected_washes"),
                    employee = index("employee_name"), employeeId = index("employee_server_id"),
                    note = index("note"), updated = index("client_updated_at"),
                    server = index("server_id"), status = index("sync_status"),
                    error = index("sync_error"), journal = index("journal_amount"),
                    journalWashes = index("journal_washes"), till = index("till_id"),
                    tillName = index("till_name");
    QList<TillClosing> closings;
    closings.reserve(table.rowCount());
    for (qsizetype row = 0; row < table.rowCount(); ++row) {
        auto number = [&](qsizetype column) {
            return column < 0 ? 0 : table.at(row, column).toLongLong();
        };
        auto text = [&](qsizetype column) {
            return column < 0 ? QString() : table.at(row, column).toString();
        };
        TillClosing closing;
        closing.id = number(id);
        closing.placeId = number(place);
        closing.clientLocalId = text(client);
        closing.closedAt = text(closedAt);
        closing.countedAmount = number(counted);
        closing.expectedAmount = number(expected);
        closing.expectedWashes = number(washes);
        closing.employeeName = text(employee);
        closing.employeeServerId = text(employeeId);
        closing.note = text(note);
        closing.clientUpdatedAt = text(updated);
        closing.serverId = text(server);
        closing.syncStatus = text(status);
        closing.syncError = text(error);
        closing.journalAmount = number(journal);
        closing.journalWashes = number(journalWashes);
        closing.tillId = text(till);
        closing.tillName = text(tillName);
        closings.append(closing);
    }
    return closings;
}

QList<TillClosing> closingsOf(const QList<SqlRow> &rows) {
    QList<TillClosing> closings;
    closings.reserve(rows.size());
    for (const SqlRow &row : rows) {
        closings.append(closingOf(row));
    }
    return closings;
}

struct ClosingCash {
    qint64 amount = 0;
    qint64 washes = 0;
    QString lastDay; // the day of the latest wash of any method, empty when none
};

// The cash washes of a place with performed_at in (after, upTo]; an empty bound is open. The
// washes of whole days come from the sums by day when they are kept, so a period of years
// costs a few hundred rows; the days at either end are read through the place's index.
ClosingCash closingCashBetween(SqlConnection &c, qint64 placeId, const QString &after,
                               const QString &upTo) {
    ClosingCash sum;
    auto scan = [&](const QString &from, const QString &to, bool toIncluded) {
        QString sql = QStringLiteral(
            "SELECT COALESCE(SUM(CASE WHEN payment_method = 'cash' THEN amount END), 0) AS a, "
            "COALESCE(SUM(payment_method = 'cash'), 0) AS n, max(performed_at) AS last "
            "FROM activities WHERE place_id = $1");
        QVariantList values{placeId};
        if (!from.isEmpty()) {
            values.append(from);
            sql += QStringLiteral(" AND performed_at > $%1").arg(values.size());
        }
        if (!to.isEmpty()) {
            values.append(to);
            sql += QStringLiteral(" AND performed_at %1 $%2")
                       .arg(toIncluded ? QStringLiteral("<=") : QStringLiteral("<"))
                       .arg(values.size());
        }
        const SqlRow row = c.select(sql, values).value(0);
        sum.amount += closingLong(row, "a");
        sum.washes += closingLong(row, "n");
        const QString last = closingText(row, "last").left(10);
        if (last > sum.lastDay) {
            sum.lastDay = last;
        }
    };
    if (!figureRollupsReady(c)) {
        scan(after, upTo, true);
        return sum;
    }
    // Whole days strictly between the first day (read from `after` on) and the last (read up
    // to `upTo`); day keys compare as the instants they start.
    const QString firstWholeDay = after.isEmpty() ? QString() : shiftIsoDate(after.left(10), 1);
    const QString lastDay = upTo.isEmpty() ? QString() : upTo.left(10);
    if (!after.isEmpty()) {
        const QString end = lastDay.isEmpty() || firstWholeDay <= lastDay ? firstWholeDay : upTo;
        scan(after, end, end == upTo);
    }
    if (!lastDay.isEmpty() && (firstWholeDay.isEmpty() || firstWholeDay <= lastDay)) {
        // From lastDay's midnight: every instant of that day sorts after its day key.
        scan(lastDay, upTo, true);
    }
    QString sql = QStringLiteral(
        "SELECT COALESCE(SUM(CASE WHEN payment_method = 'cash' THEN revenue END), 0) AS a, "
        "COALESCE(SUM(CASE WHEN payment_method = 'cash' THEN washes END), 0) AS n, max(day) AS "
        "last FROM figures_day WHERE place_id = $1");
    QVariantList values{placeId};
    if (!firstWholeDay.isEmpty()) {
        values.append(firstWholeDay);
        sql += QStringLiteral(" AND day >= $%1").arg(values.size());
    }
    if (!lastDay.isEmpty()) {
        values.append(lastDay);
        sql += QStringLiteral(" AND day < $%1").arg(values.size());
    }
    if (firstWholeDay.isEmpty() || lastDay.isEmpty() || firstWholeDay < lastDay) {
        const SqlRow row = c.select(sql, values).value(0);
        sum.amount += closingLong(row, "a");
        sum.washes += closingLong(row, "n");
        const QString last = closingText(row, "last");
        if (last > sum.lastDay) {
            sum.lastDay = last;
        }
    }
    return sum;
}

// The cash of the washes of one till (`till`; empty: the washes without a till) of a place
// with performed_at in (after, upTo]; an empty bound is open. Read from the journal through the
// place's till index: the sums by day know no tills.
ClosingCash tillCashBetween(SqlConnection &c, qint64 placeId, const QString &till,
                            const QString &after, const QString &upTo) {
    QString sql = QStringLiteral(
        "SELECT COALESCE(SUM(CASE WHEN payment_method = 'cash' THEN amount END), 0) AS a, "
        "COALESCE(SUM(payment_method = 'cash'), 0) AS n, max(performed_at) AS last "
        "FROM activities WHERE place_id = $1 AND ");
    QVariantList values{placeId};
    if (till.isEmpty()) {
        sql += QStringLiteral("till_id IS NULL");
    } else {
        values.append(till);
        sql += QStringLiteral("till_id = $2");
    }
    if (!after.isEmpty()) {
        values.append(after);
        sql += QStringLiteral(" AND performed_at > $%1").arg(values.size());
    }
    if (!upTo.isEmpty()) {
        values.append(upTo);
        sql += QStringLiteral(" AND performed_at <= $%1").arg(values.size());
    }
    const SqlRow row = c.select(sql, values).value(0);
    return {closingLong(row, "a"), closingLong(row, "n"), closingText(row, "last").left(10)};
}

// A closing's moment in the closings' order; none: after every closing (the cash still open).
struct ClosingPoint {
    QString closedAt;
    QString clientLocalId;
};

// The closed_at of the closing just before `at` that a wash of `washTill` belongs to (empty:
// a wash without till, which belongs to closings of every till); empty when there is none.
QString closedBefore(SqlConnection &c, qint64 placeId, const QString &washTill,
                     const std::optional<ClosingPoint> &at) {
    const QVariant till = washTill.isEmpty() ? QVariant() : QVariant(washTill);
    const SqlRow row =
        at ? c.select(kClosingBefore, {placeId, at->closedAt, at->clientLocalId, till}).value(0)
           : c.select(kClosingLast, {placeId, till}).value(0);
    return closingText(row, "closed_at");
}

// The cash of a closing's period (or, at none, of what is still open) for a closing of till
// `till` (empty: a closing of no till, from before tills or through a cloud that drops them).
//
// The rule: a wash belongs to the first closing at or after its own moment that is of its own
// till or of no till; a wash without a till to the first closing of any till. A till's closing
// therefore counts the cash of its own washes since its own last closing, and the washes
// without a till since the place's last closing; a closing without a till counts every till's
// washes since that till's last closing. At a place whose washes have no till (one computer
// before tills, or a cloud that drops them) this is the place's cash since its last closing,
// as ever, read from the sums by day.
ClosingCash periodCash(SqlConnection &c, qint64 placeId, const QString &till,
                       const std::optional<ClosingPoint> &at) {
    const QString upTo = at ? at->closedAt : QString();
    const QString sincePlace = closedBefore(c, placeId, QString(), at);
    if (c.select(QStringLiteral("SELECT 1 FROM activities WHERE place_id = $1 AND till_id IS NOT "
                                "NULL LIMIT 1"),
                 {placeId})
            .isEmpty()) {
        return closingCashBetween(c, placeId, sincePlace, upTo);
    }
    QStringList tills;
    if (!till.isEmpty()) {
        tills << till;
    } else {
        for (const SqlRow &row :
             c.select(QStringLiteral("SELECT DISTINCT till_id FROM activities WHERE place_id = $1 "
                                     "AND till_id IS NOT NULL"),
                      {placeId})) {
            tills << closingText(row, "till_id");
        }
    }
    ClosingCash sum = tillCashBetween(c, placeId, QString(), sincePlace, upTo);
    for (const QString &one : tills) {
        const ClosingCash own =
            tillCashBetween(c, placeId, one, closedBefore(c, placeId, one, at), upTo);
        sum.amount += own.amount;
        sum.washes += own.washes;
        sum.lastDay = qMax(sum.lastDay, own.lastDay);
    }
    return sum;
}

// Sets a closing's journal figures from its period.
void settleClosingJournal(SqlConnection &c, qint64 id, qint64 placeId, const QString &closedAt,
                          const QString &clientLocalId, const QString &till) {
    const ClosingCash sum = periodCash(c, placeId, till, ClosingPoint{closedAt, clientLocalId});
    c.execute(kClosingSetJournal, {id, sum.amount, sum.washes, closingTextOrNull(sum.lastDay)});
}

// After a closing lands between others, the periods of those after it may start from it (its
// till's, and those of the washes without a till).
void settleClosingsAfter(SqlConnection &c, qint64 placeId, const QString &closedAt,
                         const QString &clientLocalId) {
    for (const SqlRow &row : c.select(kClosingsAfter, {placeId, closedAt, clientLocalId})) {
        settleClosingJournal(c, closingLong(row, "id"), placeId, closingText(row, "closed_at"),
                             closingText(row, "client_local_id"), closingText(row, "till_id"));
    }
}

bool isClosingInstant(const QString &text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs).isValid();
}

} // namespace

QCoro::Task<ClosingBook::CashSince> ClosingBook::cashSinceLastClosing(qint64 placeId,
                                                                      const QString &tillId) {
    auto work = [placeId, tillId](SqlConnection &c) {
        CashSince since;
        // The till's own last closing (or the place's last closing of no till).
        const QList<SqlRow> last =
            c.select(kClosingLast, {placeId, tillId.isEmpty() ? QVariant() : QVariant(tillId)});
        if (!last.isEmpty()) {
            since.lastClosedAt = closingText(last.first(), "closed_at");
            since.lastEmployeeName = closingText(last.first(), "employee_name");
        }
        const ClosingCash sum = periodCash(c, placeId, tillId, std::nullopt);
        since.amount = sum.amount;
        since.washes = sum.washes;
        return since;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<TillClosing> ClosingBook::recordClosing(const NewClosing &closing) {
    if (closing.countedAmount < 0 || closing.countedAmount > kMaxCounted) {
        throw Error(QStringLiteral("Montant compté hors limites : %1").arg(closing.countedAmount));
    }
    if (closing.employeeName.trimmed().isEmpty()) {
        throw Error(QStringLiteral("Clôture sans personne qui compte"));
    }
    if (closing.clientLocalId.isEmpty() || !isClosingInstant(closing.closedAt)) {
        throw Error(QStringLiteral("Clôture sans identifiant ou sans moment"));
    }
    auto work = [closing](SqlConnection &c) {
        if (c.select(QStringLiteral("SELECT 1 FROM places WHERE id = $1"), {closing.placeId})
                .isEmpty()) {
            throw Error(QStringLiteral("Lieu inconnu : %1").arg(closing.placeId));
        }
        const ClosingCash sum = periodCash(c, closing.placeId, closing.tillId,
                                           ClosingPoint{closing.closedAt, closing.clientLocalId});
        const ExecResult inserted = c.execute(
            kInsertClosing,
            {closing.placeId, closing.clientLocalId, closing.closedAt, closing.countedAmount,
             sum.amount, sum.washes, closing.employeeName.trimmed(),
             closingTextOrNull(closing.employeeServerId), closing.note.trimmed(), closing.closedAt,
             QVariant(), Pending, closingTextOrNull(closing.tillId),
             closing.tillId.isEmpty() ? QVariant() : QVariant(closing.tillName)});
        c.execute(kClosingSetJournal,
                  {inserted.lastInsertId, sum.amount, sum.washes, closingTextOrNull(sum.lastDay)});
        settleClosingsAfter(c, closing.placeId, closing.closedAt, closing.clientLocalId);
        return closingOf(
            c.select(
                 QStringLiteral("SELECT %1 FROM till_closings WHERE id = $1").arg(kClosingColumns),
                 {inserted.lastInsertId})
                .value(0));
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<QList<TillClosing>> ClosingBook::listClosings(std::optional<qint64> placeId,
                                                          const QString &fromDay,
                                                          const QString &toDay, Fields fields) {
    const bool onePlace = placeId && *placeId != 0;
    const QString dayAfter = shiftIsoDate(toDay, 1);
    const QString columns = fields == Fields::Shown ? kShownColumns : kClosingColumns;
    const QString sql =
        onePlace ? QStringLiteral("SELECT %1 FROM till_closings WHERE place_id = $1 AND "
                                  "closed_at >= $2 AND closed_at < $3 ORDER BY closed_at, "
                                  "client_local_id")
                       .arg(columns)
                 : QStringLiteral("SELECT %1 FROM till_closings WHERE closed_at >= $1 AND "
                                  "closed_at < $2 ORDER BY closed_at, client_local_id, place_id")
                       .arg(columns);
    const QVariantList values =
        onePlace ? QVariantList{*placeId, fromDay, dayAfter} : QVariantList{fromDay, dayAfter};
    // Read as one table, not a map per row.
    auto work = [sql, values](SqlConnection &c) {
        return closingsOfTable(c.selectTable(sql, values));
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<ClosingBook::OpenDay>>
ClosingBook::daysWithoutClosing(std::optional<qint64> placeId, const QString &fromDay,
                                const QString &toDay) {
    const bool onePlace = placeId && *placeId != 0;
    const qint64 place = onePlace ? *placeId : 0;
    auto work = [onePlace, place, fromDay, toDay](SqlConnection &c) {
        QList<OpenDay> days;
        // Days of washes of each till, where tills are: read from the journal, the sums by day
        // know no tills.
        {
            QVariantList values{fromDay, shiftIsoDate(toDay, 1)};
            // Asked place by place as a range of the index of place, till and moment (a till id
            // is never empty, so "> ''" is every till): a journal without tills answers at once
            // instead of walking the period's washes.
            QString tilled = QStringLiteral(
                "SELECT 1 FROM places p WHERE EXISTS (SELECT 1 FROM activities a WHERE "
                "a.place_id = p.id AND a.till_id > '' AND a.performed_at >= $1 AND "
                "a.performed_at < $2)");
            if (onePlace) {
                values.append(place);
                tilled += QStringLiteral(" AND p.id = $3");
            }
            if (!c.select(tilled + QStringLiteral(" LIMIT 1"), values).isEmpty()) {
                const QString sql =
                    QStringLiteral(
                        "SELECT w.place_id AS place_id, w.day AS day, w.till_id AS till_id, "
                        "w.till_name AS till_name FROM (SELECT place_id, substr(performed_at, 1, "
                        "10) AS day, till_id, max(till_name) AS till_name FROM activities WHERE "
                        "performed_at >= $1 AND performed_at < $2%1 GROUP BY place_id, day, "
                        "till_id) w WHERE w.place_id IN (SELECT id FROM places) AND NOT EXISTS "
                        "(SELECT 1 FROM till_closings t WHERE t.place_id = w.place_id AND "
                        "t.closes_day = w.day AND (w.till_id IS NULL OR t.till_id IS NULL OR "
                        "t.till_id = w.till_id)) ORDER BY w.place_id, w.day, w.till_name")
                        .arg(onePlace ? QStringLiteral(" AND place_id = $3") : QString());
                const SqlTable table = c.selectTable(sql, values);
                for (qsizetype row = 0; row < table.rowCount(); ++row) {
                    days.append({table.at(row, 0).toLongLong(), table.at(row, 1).toString(),
                                 table.at(row, 2).toString(), table.at(row, 3).toString()});
                }
                return days;
            }
        }
        // A day of washes is one of the sums' rows; without the sums, the journal's own days.
        const bool sums = figureRollupsReady(c);
        QVariantList values{fromDay, sums ? toDay : shiftIsoDate(toDay, 1)};
        QString washDays =
            sums ? QStringLiteral("SELECT DISTINCT place_id, day FROM figures_day WHERE place_id "
                                  "IN (SELECT id FROM places) AND day >= $1 AND day <= $2")
                 : QStringLiteral("SELECT DISTINCT place_id, substr(performed_at, 1, 10) AS day "
                                  "FROM activities WHERE performed_at >= $1 AND performed_at < $2");
        if (onePlace) {
            values.append(place);
            washDays += QStringLiteral(" AND place_id = $3");
        }
        const QString sql =
            QStringLiteral("SELECT w.place_id AS place_id, w.day AS day FROM (%1) w WHERE "
                           "w.place_id IN (SELECT id FROM places) AND NOT EXISTS (SELECT 1 FROM "
                           "till_closings t WHERE t.place_id = w.place_id AND t.closes_day = "
                           "w.day) ORDER BY w.place_id, w.day")
                .arg(washDays);
        const SqlTable table = c.selectTable(sql, values);
        for (qsizetype row = 0; row < table.rowCount(); ++row) {
            days.append(
                {table.at(row, 0).toLongLong(), table.at(row, 1).toString(), QString(), QString()});
        }
        return days;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<TillClosing>> ClosingBook::listUnsyncedClosings() {
    const auto rows = co_await m_db.select(
        QStringLiteral("SELECT %1 FROM till_closings WHERE sync_status IN ('pending', 'error') "
                       "ORDER BY id")
            .arg(kClosingColumns));
    co_return closingsOf(rows);
}

QCoro::Task<void> ClosingBook::applySyncMarks(const QList<SyncMark> &marks) {
    auto work = [marks](SqlConnection &c) {
        for (const SyncMark &mark : marks) {
            if (mark.serverId.isEmpty()) {
                c.execute(kClosingFailed, {mark.id, mark.reason});
            } else {
                c.execute(kClosingSynced, {mark.id, mark.serverId});
            }
        }
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> ClosingBook::noteWaiting(const QList<qint64> &ids, const QString &reason) {
    auto work = [ids, reason](SqlConnection &c) {
        for (qint64 id : ids) {
            c.execute(kClosingWaiting, {id, reason});
        }
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> ClosingBook::upsertClosingsFromCloud(qint64 placeId,
                                                       const std::vector<PulledClosing> &closings) {
    auto work = [placeId, closings](SqlConnection &c) {
        for (const PulledClosing &pulled : closings) {
            // What the cloud hands back is checked as a typed amount would be: a closing that
            // is not whole, in range and dated is not one of ours to keep.
            if (pulled.clientLocalId.isEmpty() || !isClosingInstant(pulled.closedAt) ||
                pulled.countedAmount < 0 || pulled.countedAmount > kMaxCounted ||
                pulled.expectedAmount < 0 || pulled.expectedWashes < 0 ||
                pulled.employeeName.trimmed().isEmpty()) {
                continue;
            }
            const QList<SqlRow> known = c.select(
                QStringLiteral("SELECT id, sync_status FROM till_closings WHERE place_id = $1 "
                               "AND client_local_id = $2"),
                {placeId, pulled.clientLocalId});
            if (!known.isEmpty()) {
                // Never edited: the cloud's copy only tells this one arrived.
                if (closingText(known.first(), "sync_status") != Synced &&
                    !pulled.serverId.isEmpty()) {
                    c.execute(kClosingSynced, {closingLong(known.first(), "id"), pulled.serverId});
                }
                continue;
            }
            const ExecResult inserted = c.execute(
                kInsertClosing,
                {placeId, pulled.clientLocalId, pulled.closedAt, pulled.countedAmount,
                 pulled.expectedAmount, pulled.expectedWashes, pulled.employeeName.trimmed(),
                 closingTextOrNull(pulled.employeeServerId.value_or(QString())), pulled.note,
                 pulled.updatedAt.isEmpty() ? pulled.closedAt : pulled.updatedAt,
                 closingTextOrNull(pulled.serverId), Synced, closingTextOrNull(pulled.tillId),
                 pulled.tillId.isEmpty() ? QVariant() : QVariant(pulled.tillName)});
            settleClosingJournal(c, inserted.lastInsertId, placeId, pulled.closedAt,
                                 pulled.clientLocalId, pulled.tillId);
            settleClosingsAfter(c, placeId, pulled.closedAt, pulled.clientLocalId);
        }
    };
    co_await m_db.transaction(std::move(work));
}

void ClosingBook::settleJournalsOn(SqlConnection &c) {
    const QList<SqlRow> rows = c.select(QStringLiteral(
        "SELECT id, place_id, closed_at, client_local_id, till_id FROM till_closings ORDER BY id"));
    for (const SqlRow &row : rows) {
        settleClosingJournal(c, closingLong(row, "id"), closingLong(row, "place_id"),
                             closingText(row, "closed_at"), closingText(row, "client_local_id"),
                             closingText(row, "till_id"));
    }
}

QCoro::Task<qint64> ClosingBook::countClosings() {
    const auto rows =
        co_await m_db.select(QStringLiteral("SELECT COUNT(*) AS c FROM till_closings"));
    co_return rows.first().value(QStringLiteral("c")).toLongLong();
}

} // namespace norvy
