// The station's money on the journal of bench_statistics (1,000,000 washes over 20 places and
// three years, a third of them paid by mobile money), each figure beside a baseline measured
// in the same run:
//   - each report read with the revenue split by payment method, beside the same read with
//     the summary of before the split (target: at most 20 % more);
//   - the performance table of a week and of a month of all places, beside the table of all
//     time (target: at most 20 ms);
//   - the CSV export of every wash, beside one plain pass over the rows it reads (target: at
//     most 10 s and 100 MB of peak memory above the idle program).
//
//   build/bench/bench/bench_export [washes]

#include "AppContext.h"
#include "BenchJournal.h"
#include "ExportJob.h"
#include "FigureRollups.h"
#include "LocalDb.h"
#include "LogExportModel.h"
#include "Statistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace norvy;
using norvy::bench::kNow;

namespace {

using bench::run;

double timeMs(const std::function<void()> &fn, int repeats = 5) {
    return bench::bestMs(fn, repeats);
}

void onWorker(LocalDb &db, std::function<void(SqlConnection &)> fn) {
    auto work = [fn](SqlConnection &c) { fn(c); };
    QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(work)); }());
}

// The reads of a report with the summary of before the split, over the same sums by day the
// reports read; the rest as the report does, in one visit to the worker as the report.
void reportWithoutSplit(LocalDb &db, const std::optional<qint64> &place, const QVariantList &range,
                        const QStringList &others) {
    onWorker(db, [&](SqlConnection &c) {
        figureRollupsReady(c); // asked by the report too: only the split differs
        QString where =
            QStringLiteral("place_id IN (SELECT id FROM places) AND day >= $1 AND day < $2");
        QVariantList values = range;
        if (place) {
            where = QStringLiteral("place_id = $1 AND day >= $2 AND day < $3");
            values.prepend(*place);
        }
        c.select(QStringLiteral("SELECT COALESCE(SUM(washes), 0) AS count, COALESCE(SUM(revenue), "
                                "0) AS revenue, COALESCE(SUM(commissions), 0) AS commissions, "
                                "COALESCE(SUM(net), 0) AS net FROM figures_day WHERE ") +
                     where,
                 values);
        for (const QString &sql : others) {
            c.select(sql.arg(where), values);
        }
    });
}

qint64 kilobytes(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Forgets the peak resident size so far (Linux): the export's peak is measured on its own.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int washes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    AppContext context(dir.filePath(QStringLiteral("com.norvy.app")));
    context.setClock([] { return kNow; });
    LocalDb &db = *run(getLocalDb(context));
    QElapsedTimer fillTimer;
    fillTimer.start();
    bench::fillJournal(db, washes);
    onWorker(db, [](SqlConnection &c) {
        c.execute(QStringLiteral(
            "UPDATE activities SET payment_method = 'mobile_money' WHERE id % 3 = 0"));
    });
    std::printf("journal: %d washes, built in %.1f s\n\n", washes, fillTimer.elapsed() / 1000.0);

    Statistics stats(db, [] { return kNow; });
    const QString day = QStringLiteral("2026-12-15");
    const QString weekStart = QStringLiteral("2026-12-09");
    const QString month = QStringLiteral("2026-12");
    // The other reads of a report, over the sums; %1 is the report's filter.
    const auto most = [](const char *kind) {
        return QStringLiteral("SELECT name AS v, SUM(washes) AS n FROM figures_name WHERE kind = "
                              "'%1' AND %2 GROUP BY name ORDER BY n DESC LIMIT 1")
            .arg(QLatin1String(kind), QStringLiteral("%1"));
    };
    const QString employee = QStringLiteral(
        "SELECT employee_id, name, SUM(washes) AS n FROM figures_washer_day WHERE %1 GROUP BY "
        "employee_id, name ORDER BY n DESC LIMIT 1");
    const QString busiest = QStringLiteral("SELECT day AS v, SUM(washes) AS n FROM figures_day "
                                           "WHERE %1 GROUP BY day ORDER BY n DESC LIMIT 1");
    const QString days = QStringLiteral("SELECT day, SUM(washes) AS n, SUM(revenue) AS revenue "
                                        "FROM figures_day WHERE %1 GROUP BY day ORDER BY day");
    for (const auto &scope : {std::make_pair("one place", std::optional<qint64>(7)),
                              std::make_pair("all places", std::optional<qint64>())}) {
        const std::optional<qint64> place = scope.second;
        struct Line {
            const char *what;
            std::function<void()> ours;
            QVariantList range;
            QStringList others;
        };
        const QList<Line> lines = {
            {"daily report",
             [&] { run(stats.getDailyReport(place, day)); },
             Statistics::windowValues({day, day}),
             {most("s"), employee}},
            {"weekly report",
             [&] { run(stats.getWeeklyReport(place, day)); },
             Statistics::windowValues({weekStart, day}),
             {busiest, employee, days}},
            {"monthly report",
             [&] { run(stats.getMonthlyReport(place, month)); },
             Statistics::monthValues(month),
             {most("s"), employee, busiest, days}},
        };
        for (const Line &line : lines) {
            // Fractions of a millisecond: the best of many runs, taken in turns.
            double ours = 1e18;
            double before = 1e18;
            for (int round = 0; round < 6; ++round) {
                ours = std::min(ours, timeMs(line.ours));
                before = std::min(before, timeMs([&] {
                                      reportWithoutSplit(db, place, line.range, line.others);
                                  }));
            }
            std::printf("%-16s %-10s with split %8.2f ms   without %8.2f ms   +%5.1f %% "
                        "(target <= 20 %%)\n",
                        line.what, scope.first, ours, before,
                        100.0 * (ours - before) / std::max(before, 1e-6));
        }
    }

    std::printf("\n");
    const std::optional<qint64> all;
    const double allTime = timeMs([&] { run(stats.getEmployeePerformance(all, QString())); }, 3);
    const double week = timeMs([&] { run(stats.getWeeklyPerformance(all, day)); });
    const double monthly = timeMs([&] { run(stats.getMonthlyPerformance(all, month)); });
    std::printf("performance week  all places %8.2f ms (target <= 20 ms)   all time %8.2f ms   "
                "%.3f of it\n",
                week, allTime, week / std::max(allTime, 1e-6));
    std::printf("performance month all places %8.2f ms (target <= 20 ms)   all time %8.2f ms   "
                "%.3f of it\n",
                monthly, allTime, monthly / std::max(allTime, 1e-6));

    // The export: every wash of the three years, all places.
    const double pass = timeMs(
        [&] {
            onWorker(db, [](SqlConnection &c) {
                c.select(QStringLiteral("SELECT count(*), sum(length(plate)), "
                                        "sum(length(performed_at)) FROM activities"));
            });
        },
        3);
    LogExportModel exporter(context);
    exporter.setFromDay(QStringLiteral("2023-01-01"));
    exporter.setToDay(day);
    const QString path = dir.filePath(QStringLiteral("journal.csv"));
    QThread::msleep(200);
    const qint64 idle = kilobytes("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    exporter.exportCsv(path);
    while (exporter.job()->running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double exportMs = timer.nsecsElapsed() / 1e6;
    const qint64 peak = kilobytes("VmHWM:");
    std::printf("\nCSV export of %d washes: %.2f s (target <= 10 s), %.1f MB file, peak memory "
                "%.1f MB above idle (target <= 100 MB); one pass over the rows %.2f s, %.1fx "
                "of it\n%s\n",
                washes, exportMs / 1000.0, QFile(path).size() / 1e6, (peak - idle) / 1024.0,
                pass / 1000.0, exportMs / std::max(pass, 1e-6),
                qPrintable(exporter.job()->errorLine() + exporter.job()->doneLine()));
    return 0;
}
