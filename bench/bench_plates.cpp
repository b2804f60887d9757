// The record form's plate look-up on a journal of 1,000,000 washes over 20 places and three
// years: each keystroke of a plate (its prefixes, then the whole plate) read as the form reads
// it, beside the same counts over a walk of the place's washes (same run, same file); and the
// median time of recording one wash with the look-up's index in place; and the walk of the
// upgrade that gives every wash its plate's key.
//
//   build/bench/bench/bench_plates [washes]

#include "ActivityJournal.h"
#include "AppContext.h"
#include "BenchJournal.h"
#include "JournalIndexes.h"
#include "LocalDb.h"
#include "PlateKey.h"
#include "SqlConnection.h"
#include "Statistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norvy;
using norvy::bench::kNow;
using norvy::bench::kPlaces;

namespace {

void runTask(QCoro::Task<void> task) {
    QCoro::waitFor(std::move(task));
}

// The baseline: the place's washes walked through its own index, the plate's key compared on
// each.
qint64 scanPlace(LocalDb &db, qint64 place, const QString &plate) {
    auto work = [place, key = plateKey(plate)](SqlConnection &c) {
        const QList<SqlRow> rows = c.select(
            QStringLiteral("SELECT COUNT(*) AS n, MAX(performed_at) AS last FROM activities "
                           "INDEXED BY idx_activities_place_performed WHERE place_id = $1 AND "
                           "plate_key = $2"),
            {place, key});
        return rows.first().value(QStringLiteral("n")).toLongLong();
    };
    qint64 count = 0;
    QCoro::waitFor([&]() -> QCoro::Task<void> { count = co_await db.onWorker(std::move(work)); }());
    return count;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int washes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    AppContext context(dir.filePath(QStringLiteral("com.norvy.app")));
    context.setClock([] { return kNow; });
    LocalDb &db = *bench::run(getLocalDb(context));
    QElapsedTimer fill;
    fill.start();
    bench::fillJournal(db, washes);
    std::printf("journal: %d washes over %d places, built in %.1f s\n\n", washes, kPlaces,
                fill.elapsed() / 1000.0);

    const qint64 place = 7;
    ActivityJournal journal(db);
    // A plate the place knows: every keystroke of it is one look-up.
    const QString plate = QStringLiteral("LT-12345");
    std::vector<double> ours;
    std::vector<double> scans;
    qint64 visits = 0;
    for (qsizetype typed = 1; typed <= plate.size(); ++typed) {
        const QString prefix = plate.left(typed);
        ours.push_back(bench::bestMs(
            [&] { visits = bench::run(journal.plateVisits(place, prefix)).visits; }, 5));
        qint64 scanned = 0;
        scans.push_back(bench::bestMs([&] { scanned = scanPlace(db, place, prefix); }, 3));
        if (scanned != visits) {
            std::fprintf(stderr, "bench_plates: %s: %lld visits read, %lld scanned\n",
                         qPrintable(prefix), visits, scanned);
            return 1;
        }
    }
    const double worst = *std::max_element(ours.begin(), ours.end());
    const double scan = *std::min_element(scans.begin(), scans.end());
    const double ratio = scan / std::max(worst, 1e-6);
    std::printf("plate look-up, %lld keystrokes (%lld visits of %s): slowest %.3f ms   place scan "
                "%.2f ms   ratio %.1fx   (target <= 2 ms, >= 50x: %s)\n",
                qint64(plate.size()), visits, qPrintable(plate), worst, scan, ratio,
                worst <= 2.0 && ratio >= 50.0 ? "met" : "MISSED");

    // The regular customers of a month over every place, beside the plain grouping of the
    // month's washes by car (the same rows, without the most frequent service).
    Statistics stats(db, [] { return kNow; });
    const QString month = QStringLiteral("2026-11");
    qsizetype listed = 0;
    const double customers = bench::bestMs(
        [&] { listed = bench::run(stats.getRegularCustomers(std::nullopt, month)).size(); }, 5);
    const double grouping = bench::bestMs(
        [&] {
            auto work = [month](SqlConnection &c) {
                return c
                    .select(QStringLiteral("SELECT plate_key, COUNT(*) AS n, SUM(amount) AS s "
                                           "FROM activities WHERE substr(performed_at, 1, 7) = "
                                           "$1 GROUP BY plate_key ORDER BY n DESC LIMIT 100"),
                            {month})
                    .size();
            };
            QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(work)); }());
        },
        3);
    std::printf("regular customers of %s, all places (%lld plates): %.2f ms   plain grouping "
                "%.2f ms   ratio %.1fx   (target <= 16 ms: %s)\n",
                qPrintable(month), qint64(listed), customers, grouping, grouping / customers,
                customers <= 16.0 ? "met" : "MISSED");

    // The upgrade that keys the plates: its one walk of the whole journal, as a file of an
    // earlier build meets it (no index or trigger reads the new column yet), beside the same
    // walk writing a built-in function's value, and over the first half of the journal (a
    // ratio near 2 for the whole: linear). Rolled back: the journal stays as it was.
    auto timedFill = [&db](const QString &value, const QString &where) {
        auto work = [value, where](SqlConnection &c) {
            c.execute(QStringLiteral("BEGIN IMMEDIATE"));
            dropJournalReadStructures(c);
            QElapsedTimer timer;
            timer.start();
            c.execute(
                QStringLiteral("UPDATE activities SET plate_key = %1 WHERE %2").arg(value, where));
            const double ms = timer.nsecsElapsed() / 1e6;
            c.execute(QStringLiteral("ROLLBACK"));
            return ms;
        };
        double ms = 0;
        QCoro::waitFor(
            [&]() -> QCoro::Task<void> { ms = co_await db.onWorker(std::move(work)); }());
        return ms;
    };
    const QString keyFunction = QStringLiteral("norvy_plate_key(plate, client_local_id)");
    const double keyed = timedFill(keyFunction, QStringLiteral("1"));
    const double half = timedFill(keyFunction, QStringLiteral("id <= %1").arg(washes / 2));
    const double builtIn = timedFill(QStringLiteral("lower(plate)"), QStringLiteral("1"));
    std::printf("plate keys' upgrade over %d washes: %.0f ms   built-in lower() walk %.0f ms   "
                "ratio %.1fx   whole / half %.2f (linear: about 2)\n",
                washes, keyed, builtIn, keyed / std::max(builtIn, 1e-6),
                keyed / std::max(half, 1e-6));

    const double median = bench::medianInsertMs(db);
    std::printf("insertPendingActivity with the look-up's index: median %.3f ms over 201 washes "
                "(target < 2 ms: %s)\n",
                median, median < 2.0 ? "met" : "MISSED");
    return 0;
}
