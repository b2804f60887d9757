/*
 * Fills a journal database with a repeatable history of washes and times short operations. The
 * fill is one job on the database's worker, inside one transaction, and the timings are meant for
 * a journal filled that way. Both the fill and the insert timing block on their coroutines through
 * QCoro::waitFor, so callers need no coroutine of their own. The insert timing leaves its rows in
 * the journal, so whatever is measured after it reads them too.
 */
#include "BenchJournal.h"

#include "ActivityJournal.h"
#include "JournalIndexes.h"
#include "LocalDb.h"
#include "PlateKey.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <vector>

namespace norvy::bench {

void fillJournal(LocalDb &db, int washes) {
    auto work = [washes](SqlConnection &c) {
        // One transaction holds the drop, the rows and the rebuild, so there is a single commit
        // instead of one per wash.
        c.inTransaction([&] {
            // Built as a first pull builds it: the read indexes and figures once at the end.
            dropJournalReadStructures(c);
            for (int p = 1; p <= kPlaces; ++p) {
                c.execute(QStringLiteral("INSERT INTO places (server_id, name) VALUES ($1, $2)"),
                          {QStringLiteral("p%1").arg(p), QStringLiteral("Station %1").arg(p)});
            }
            // The fixed seed repeats the journal only while the draws keep their number and order:
            // adding or moving one changes the washes that follow.
            QRandomGenerator rng(20261215);
            const QStringList services = {"Lavage complet", "Aspiration", "Lavage moteur",
                                          "Express", "Lustrage"};
            const QStringList employees = {"Koffi", "Awa", "Jean", "Paul", "Fatou", "?"};
            // A journal grows in time order: washes are recorded as they happen.
            const qint64 span = 3LL * 365 * 24 * 3600;
            std::vector<qint64> offsets(washes);
            for (qint64 &offset : offsets) {
                offset = qint64(rng.bounded(quint64(span)));
            }
            // Offsets are subtracted from kNow, so the largest comes first to give the oldest
            // wash.
            std::sort(offsets.begin(), offsets.end(), std::greater<>());
            for (int i = 0; i < washes; ++i) {
                const QDateTime at = kNow.addSecs(-offsets[i]);
                const QString stamp = at.toString(Qt::ISODateWithMs);
                // 1000 to 4500 in steps of 500; a draw of 7 gives 4500, split below into 450 and
                // 4050.
                const qint64 amount = 1000 + 500 * rng.bounded(8);
                const int place = 1 + int(rng.bounded(kPlaces));
                const QString plate = QStringLiteral("LT-%1").arg(rng.bounded(40000));
                // $10 is bound once and fills both performed_at and client_updated_at.
                c.execute(QStringLiteral(
                              "INSERT INTO activities (place_id, client_local_id, plate, "
                              "service_name, amount, commission_amount, amount_after_commission, "
                              "employee_name, extras_json, performed_at, client_updated_at, "
                              "plate_key, sync_status) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, "
                              "$9, $10, $10, $11, 'synced')"),
                          {place, QString::number(i), plate,
                           services.at(int(rng.bounded(services.size()))), amount, amount / 10,
                           amount - amount / 10, employees.at(int(rng.bounded(employees.size()))),
                           rng.bounded(4) == 0 ? QStringLiteral(R"([{"name":"Cire","price":500}])")
                                               : QStringLiteral("[]"),
                           stamp, washPlateKey(plate, QString::number(i))});
            }
            ensureJournalReadStructures(c);
        });
    };
    // The temporary lambda lives until waitFor returns, which keeps its captured references valid
    // while the coroutine is suspended.
    QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(work)); }());
}

double medianInsertMs(LocalDb &db) {
    ActivityJournal journal(db);
    std::vector<double> inserts;
    for (int i = 0; i < 201; ++i) {
        Activity a;
        a.placeId = 1 + i % kPlaces;
        a.clientLocalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        a.plate = QStringLiteral("NEW-%1").arg(i);
        a.serviceName = QStringLiteral("Lavage complet");
        a.amount = 3500;
        a.amountAfterCommission = 3500;
        a.employeeName = QStringLiteral("Koffi");
        a.performedAt = kNow.toString(Qt::ISODateWithMs);
        a.clientUpdatedAt = a.performedAt;
        // Started after the wash is built, so the insert alone is timed.
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(journal.insertPendingActivity(a));
        inserts.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Puts the 101st smallest time at index 100, with 100 on each side. The index is tied to the
    // 201 rounds above.
    std::nth_element(inserts.begin(), inserts.begin() + 100, inserts.end());
    return inserts[100];
}

// The minimum leaves out runs slowed by other work on the machine. With no repeats the result is
// the initial 1e18.
double bestMs(const std::function<void()> &fn, int repeats) {
    double best = 1e18;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace norvy::bench
