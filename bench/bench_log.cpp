// The activity log on a journal of 1,000,000 washes over 20 places and three years: the read
// of the latest 250 washes of one place and of every place, each beside a full count(*) scan
// of the journal timed in the same run (target: at most 1/50 of it), with the query plans;
// then the search and the day filter over 250 loaded rows, per keystroke (target < 1 ms).
//
//   build/dev/bench/bench_log [washes]

#include "ActivityJournal.h"
#include "ActivityLogFilter.h"
#include "ActivityLogModel.h"
#include "AppContext.h"
#include "BenchJournal.h"
#include "LocalDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace norvy;

namespace {

using bench::run;

using bench::bestMs;

void printPlan(LocalDb &db, const QString &sql, const QVariantList &values) {
    const QString explain = QStringLiteral("EXPLAIN QUERY PLAN ") + sql;
    for (const SqlRow &row : run(db.select(explain, values))) {
        std::printf("    plan: %s\n", qPrintable(row.value(QStringLiteral("detail")).toString()));
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int washes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    AppContext context(dir.filePath(QStringLiteral("com.norvy.app")));
    context.setClock([] { return bench::kNow; });
    LocalDb &db = *run(getLocalDb(context));

    QElapsedTimer fillTimer;
    fillTimer.start();
    bench::fillJournal(db, washes);
    std::printf("journal: %d washes over %d places, built in %.1f s\n\n", washes, bench::kPlaces,
                fillTimer.elapsed() / 1000.0);

    // SQLite answers a bare count(*) by counting the cells of the smallest index, without
    // reading a row: the second baseline reads a column of every row.
    const QString count = QStringLiteral("SELECT count(*) AS c FROM activities");
    const double scan = bestMs([&] { run(db.select(count)); }, 5);
    std::printf("baseline: SELECT count(*) %.2f ms\n", scan);
    printPlan(db, count, {});
    const QString rowCount = QStringLiteral("SELECT count(plate) AS c FROM activities");
    const double rowScan = bestMs([&] { run(db.select(rowCount)); }, 5);
    std::printf("baseline: count(plate), every row read %.2f ms\n", rowScan);
    printPlan(db, rowCount, {});

    ActivityJournal journal(db);
    const int limit = ActivityLogModel::limit;
    QList<Activity> loaded;
    for (const auto &[scope, place] : {std::make_pair("one place", std::optional<qint64>(7)),
                                       std::make_pair("all places", std::optional<qint64>())}) {
        const double ours =
            bestMs([&] { loaded = run(journal.listRecentActivities(place, limit)); }, 20);
        const QString where = place ? QStringLiteral("WHERE place_id = $1 ") : QString();
        const QString order = place ? QStringLiteral("ORDER BY performed_at DESC LIMIT $2")
                                    : QStringLiteral("ORDER BY performed_at DESC LIMIT $1");
        const QVariantList values = place ? QVariantList{*place, limit} : QVariantList{limit};
        // The statement alone: the same walk, only the ids read back.
        const QString ids = QStringLiteral("SELECT id FROM activities ") + where + order;
        const double walk = bestMs([&] { run(db.select(ids, values)); }, 20);
        std::printf("\nlog, %-10s %d rows in %.3f ms: count(*)/log %.2fx, every-row scan/log "
                    "%.1fx (target >= 50x); the index walk alone %.3f ms\n",
                    scope, int(loaded.size()), ours, scan / std::max(ours, 1e-6),
                    rowScan / std::max(ours, 1e-6), walk);
        printPlan(db, QStringLiteral("SELECT * FROM activities ") + where + order, values);
    }

    // What the log of every place cost before idx_activities_performed: the same read with
    // the index kept out of the ordering, which sorts the whole journal.
    const QString sorted =
        QStringLiteral("SELECT * FROM activities ORDER BY +performed_at DESC LIMIT $1");
    const QVariantList sortedValues{limit};
    const double sorting = bestMs([&] { run(db.select(sorted, sortedValues)); }, 3);
    std::printf("\nwithout the index, all places: %.3f ms\n", sorting);
    printPlan(db, sorted, sortedValues);

    // The search typed a letter at a time, then erased, over the last 250 rows loaded; then
    // the day set and cleared.
    ActivityLogModel rows;
    ActivityLogFilter filter(&rows);
    QElapsedTimer buildTimer;
    buildTimer.start();
    rows.setActivities(loaded);
    const double buildMs = buildTimer.nsecsElapsed() / 1e6;
    const QString typed = QStringLiteral("lavage complet koffi 350");
    QList<double> keystrokes;
    const auto keystroke = [&](const std::function<void()> &change) {
        QElapsedTimer timer;
        timer.start();
        change();
        keystrokes << timer.nsecsElapsed() / 1e6;
    };
    for (int round = 0; round < 20; ++round) {
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            keystroke([&] { filter.setSearchText(typed.left(n)); });
        }
        for (qsizetype n = typed.size() - 1; n >= 0; --n) {
            keystroke([&] { filter.setSearchText(typed.left(n)); });
        }
        const QString day =
            loaded.isEmpty() ? QString() : loaded.at(round % 5).performedAt.left(10);
        keystroke([&] { filter.setDay(day); });
        keystroke([&] { filter.clearDay(); });
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    const double median = keystrokes.at(keystrokes.size() / 2);
    const double p99 = keystrokes.at(keystrokes.size() * 99 / 100);
    const double worst = keystrokes.last();
    std::printf("\nfilter over %d rows (entries built in %.3f ms): %d keystrokes, median %.4f "
                "ms, 99th percentile %.4f ms, worst %.4f ms (target < 1 ms)\n",
                int(rows.count()), buildMs, int(keystrokes.size()), median, p99, worst);
    return 0;
}
