// Home figures and reports on a journal of 1,000,000 washes over 20 places and three years,
// each timed beside the plain full-scan substr() form of the same queries (same run, same
// file); the three reports and the employee table beside one full pass over the journal
// (SELECT count(*)); and the median time of recording one wash.
//
//   build/dev/bench/bench_statistics [washes]

#include "ActivityJournal.h"
#include "AppContext.h"
#include "BenchJournal.h"
#include "LocalDb.h"
#include "Statistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace norvy;
using norvy::bench::kNow;
using norvy::bench::kPlaces;

namespace {

using bench::run;

// Joins the bench::run brought in above, so tasks with and without a result are run by the same
// name. It blocks until the task ends.
void run(QCoro::Task<void> task) {
    QCoro::waitFor(std::move(task));
}

// The baseline: the same figures with the window written as substr() comparisons.
struct Baseline {
    LocalDb &db;
    // Empty means every place; run() then adds no place condition.
    std::optional<qint64> place;
    // Its placeholders must count from $1 in the order of values, since run() numbers the place
    // after them.
    QString dayCondition; // over substr(performed_at, ...)
    QVariantList values;

    // Runs each select in turn in a single worker call, with the same condition and values, and
    // blocks until the last is done. The time measured around it is therefore the sum of all the
    // scans.
    void run(const QStringList &selects) {
        QString where = dayCondition;
        QVariantList all = values;
        // The place gets the next free number and is appended last, so number and position agree.
        // A window of two values gives "place_id = $3 AND substr(...) BETWEEN $1 AND $2"; a month,
        // with one value, makes the place $2.
        if (place) {
            where = QStringLiteral("place_id = $%1 AND ").arg(values.size() + 1) + where;
            all << *place;
        }
        // Captures copies, so the work handed to the worker does not lean on this function's
        // locals.
        auto work = [selects, where, all](SqlConnection &c) {
            qint64 sum = 0;
            for (const QString &sql : selects) {
                sum += c.select(sql.arg(where), all).size();
            }
            return sum;
        };
        QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(work)); }());
    }
};

// The lists below pick from this one by position: 0 is the totals, 3 the top service, 4 the top
// employee. A query inserted in the middle would silently change what the reports are compared
// with. Each select needs its %1, where run() puts the condition.
const QStringList kHomeQueries = {"SELECT COUNT(*), SUM(amount), SUM(commission_amount), "
                                  "SUM(amount_after_commission) FROM activities WHERE %1",
                                  "SELECT COUNT(DISTINCT plate) FROM activities WHERE %1",
                                  "SELECT COUNT(*) FROM (SELECT plate FROM activities WHERE %1 "
                                  "GROUP BY plate HAVING COUNT(*) > 1)",
                                  "SELECT service_name, COUNT(*) AS n FROM activities WHERE %1 "
                                  "GROUP BY service_name ORDER BY n DESC LIMIT 1",
                                  "SELECT employee_name, COUNT(*) AS n FROM activities WHERE %1 "
                                  "GROUP BY employee_name ORDER BY n DESC LIMIT 1",
                                  "SELECT COUNT(*) FROM activities WHERE %1 AND extras_json IS NOT "
                                  "NULL AND trim(extras_json) <> '' AND extras_json <> '[]'"};
// Built from the list above at program start, so it must stay below it in this file: globals of
// one file are initialized in the order they are written.
const QStringList kDailyQueries = {kHomeQueries.at(0), kHomeQueries.at(3), kHomeQueries.at(4)};
const QStringList kWeeklyQueries = {kHomeQueries.at(0),
                                    "SELECT substr(performed_at, 1, 10) AS d, COUNT(*) AS n FROM "
                                    "activities WHERE %1 GROUP BY d ORDER BY n DESC LIMIT 1",
                                    kHomeQueries.at(4)};
// Takes the busiest-day query from the weekly list, so it must come after both lists.
const QStringList kMonthlyQueries = {kHomeQueries.at(0), kHomeQueries.at(3), kHomeQueries.at(4),
                                     kWeeklyQueries.at(1)};

double timeMs(const std::function<void()> &fn, int repeats = 3) {
    return bench::bestMs(fn, repeats);
}

// One full pass over the journal: the yardstick of the reads that must not walk it all.
void countAll(LocalDb &db) {
    auto work = [](SqlConnection &c) {
        return c.select(QStringLiteral("SELECT count(*) AS n FROM activities")).size();
    };
    QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(work)); }());
}

// Prints our time as a fraction of the scan, so smaller is better: 5 ms against 100 ms shows
// 0.050. No target is judged here. The floor under the scan time keeps the division from meeting
// zero.
void versusScan(const char *what, const char *scope, double ours, double scan) {
    std::printf("%-26s %-10s ours %9.2f ms   count(*) scan %9.2f ms   %6.3f of a scan\n", what,
                scope, ours, scan, ours / std::max(scan, 1e-6));
}

// Every figure a screen shows must come within one frame, and at least 50 times faster than
// the plain scan.
void report(const char *what, const char *scope, double ours, double baseline) {
    // Both limits must hold: 10 ms against 600 ms is 60x and met, while 10 ms against 400 ms is
    // only 40x and missed, though well within a frame.
    const double ratio = baseline / std::max(ours, 1e-6);
    std::printf("%-22s %-10s ours %9.2f ms   substr scan %9.2f ms   ratio %7.1fx   "
                "(target <= 16 ms, >= 50x: %s)\n",
                what, scope, ours, baseline, ratio,
                ours <= 16.0 && ratio >= 50.0 ? "met" : "MISSED");
}

// A home figure (its three reads, as a refresh of the home reads them) must come within half
// a frame: a minutely refresh never costs one.
void reportHome(const char *what, const char *scope, double ours, double baseline) {
    // The ratio is printed for information; only the 8 ms limit decides the verdict.
    const double ratio = baseline / std::max(ours, 1e-6);
    std::printf("%-22s %-10s ours %9.2f ms   substr scan %9.2f ms   ratio %7.1fx   "
                "(home target <= 8 ms: %s)\n",
                what, scope, ours, baseline, ratio, ours <= 8.0 ? "met" : "MISSED");
}

} // namespace

// Fills one journal, then times every read on it twice over: first against the substr() form of
// the same figures, then against a bare count(*). Recording washes is timed last.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int washes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    AppContext context(dir.filePath(QStringLiteral("com.norvy.app")));
    // The clock is pinned here and again for Statistics below, so "today", "week" and "month" mean
    // the same days whenever the bench is run.
    context.setClock([] { return kNow; });
    LocalDb &db = *run(getLocalDb(context));

    QElapsedTimer fillTimer;
    fillTimer.start();
    bench::fillJournal(db, washes);
    std::printf("journal: %d washes over %d places, built in %.1f s\n\n", washes, kPlaces,
                fillTimer.elapsed() / 1000.0);

    Statistics stats(db, [] { return kNow; });
    // Typed as an optional, not a plain number, so that both pairs in the loops below have the
    // same type, which a braced list needs.
    const std::optional<qint64> one = 7;
    for (const auto &scope : {std::make_pair("one place", one),
                              std::make_pair("all places", std::optional<qint64>())}) {
        for (const QString period : {"today", "week", "month"}) {
            // The same window feeds the baseline below, so both sides cover the same days. Its two
            // keys are both included, as BETWEEN takes in its ends.
            const DayWindow w = Statistics::periodWindow(period, kNow);
            // Best of more runs than the reports: a read of a millisecond or two is easily
            // caught by another process's time slice on a loaded machine.
            const double ours = timeMs(
                [&] {
                    run(stats.getPeriodSummary(scope.second, period));
                    run(stats.getPlateStats(scope.second, period));
                    run(stats.getPeriodHighlights(scope.second, period));
                },
                9);
            // The first ten characters of an ISO time are its date, so comparing them as text
            // follows the calendar.
            Baseline base{db,
                          scope.second,
                          QStringLiteral("substr(performed_at, 1, 10) BETWEEN $1 AND $2"),
                          {w.fromKey, w.toKey}};
            // Six scans stand against the three calls above, here with the default best of three
            // runs.
            const double baseline = timeMs([&] { base.run(kHomeQueries); });
            reportHome(qPrintable(QStringLiteral("home %1").arg(period)), scope.first, ours,
                       baseline);
        }
        // Written out rather than derived from kNow: moving kNow would leave the reports on this
        // day.
        const QString today = QStringLiteral("2026-12-15");
        Baseline daily{db,
                       scope.second,
                       QStringLiteral("substr(performed_at, 1, 10) BETWEEN $1 AND $2"),
                       {today, today}};
        report("daily report", scope.first,
               timeMs([&] { run(stats.getDailyReport(scope.second, today)); }),
               timeMs([&] { daily.run(kDailyQueries); }));
        // From the 9th to the 15th, both included, makes seven days, ending on the day given to
        // getWeeklyReport.
        Baseline weekly{db,
                        scope.second,
                        QStringLiteral("substr(performed_at, 1, 10) BETWEEN $1 AND $2"),
                        {QStringLiteral("2026-12-09"), today}};
        report("weekly report", scope.first,
               timeMs([&] { run(stats.getWeeklyReport(scope.second, today)); }),
               timeMs([&] { weekly.run(kWeeklyQueries); }));
        // Seven characters keep year and month, so one value is enough to pick out the month.
        Baseline monthly{db,
                         scope.second,
                         QStringLiteral("substr(performed_at, 1, 7) = $1"),
                         {QStringLiteral("2026-12")}};
        report("monthly report", scope.first, timeMs([&] {
                   run(stats.getMonthlyReport(scope.second, QStringLiteral("2026-12")));
               }),
               timeMs([&] { monthly.run(kMonthlyQueries); }));
        const QStringList table = {"SELECT employee_name, COUNT(*) AS n, SUM(amount), "
                                   "SUM(commission_amount), SUM(amount_after_commission) FROM "
                                   "activities WHERE %1 GROUP BY employee_name ORDER BY n DESC"};
        // The condition "1" is true for every row and needs no values. For one place it becomes
        // "place_id = $1 AND 1".
        Baseline allTime{db, scope.second, QStringLiteral("1"), {}};
        report("performance all time", scope.first,
               timeMs([&] { run(stats.getEmployeePerformance(scope.second, QString())); }),
               timeMs([&] { allTime.run(table); }));
        // Uses the daily baseline again with the employee query: the window is the same single
        // day.
        report("performance one day", scope.first,
               timeMs([&] { run(stats.getEmployeePerformance(scope.second, today)); }),
               timeMs([&] { daily.run(table); }));
    }

    std::printf("\n");
    const QString day = QStringLiteral("2026-12-15");
    for (const auto &scope : {std::make_pair("one place", one),
                              std::make_pair("all places", std::optional<qint64>())}) {
        const std::optional<qint64> place = scope.second;
        // Measured once for each scope and shared by the five lines below. It counts the whole
        // journal even when the reads are for one place.
        const double scan = timeMs([&] { countAll(db); });
        versusScan("daily report", scope.first,
                   timeMs([&] { run(stats.getDailyReport(place, day)); }), scan);
        versusScan("weekly report", scope.first,
                   timeMs([&] { run(stats.getWeeklyReport(place, day)); }), scan);
        versusScan("monthly report", scope.first,
                   timeMs([&] { run(stats.getMonthlyReport(place, QStringLiteral("2026-12"))); }),
                   scan);
        versusScan("performance all time", scope.first,
                   timeMs([&] { run(stats.getEmployeePerformance(place, QString())); }), scan);
        versusScan("performance one day", scope.first,
                   timeMs([&] { run(stats.getEmployeePerformance(place, day)); }), scan);
    }

    // Comes after all the reads, so the washes it records cannot alter the journal they were timed
    // on.
    const double median = bench::medianInsertMs(db);
    std::printf("\ninsertPendingActivity: median %.3f ms over 201 washes (target < 2 ms)\n",
                median);
    // A missed target shows only in the printed lines; the exit code is 0 either way.
    return 0;
}
