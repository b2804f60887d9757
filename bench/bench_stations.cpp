// The owner's table of every station on a journal of 1,000,000 washes over 20 places and three
// years, with each place's evening closings of the month and its pull mark: a day, a week and a
// month of every place, each timed beside the plain full-scan substr() form of the same table
// (washes and revenue by place, closings by place) measured in the same run on the same file.
//
//   build/bench/bench/bench_stations [washes]

#include "AppContext.h"
#include "BenchJournal.h"
#include "ClosingBook.h"
#include "LocalDb.h"
#include "Settings.h"
#include "StationGlance.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace norvy;
using norvy::bench::kNow;
using norvy::bench::kPlaces;

namespace {

using bench::run;

// The baseline: the same table with the window written as substr() comparisons, which no
// index serves.
void plainTable(LocalDb &db, const QString &dayCondition, const QVariantList &values) {
    auto work = [dayCondition, values](SqlConnection &c) {
        qint64 rows = 0;
        rows += c.select(QStringLiteral("SELECT place_id, COUNT(*), SUM(amount) FROM activities "
                                        "WHERE %1 GROUP BY place_id")
                             .arg(dayCondition),
                         values)
                    .size();
        rows += c.select(QStringLiteral("SELECT place_id, COUNT(*), SUM(counted_amount), "
                                        "SUM(journal_amount) FROM till_closings WHERE %1 GROUP "
                                        "BY place_id")
                             .arg(QString(dayCondition)
                                      .replace(QStringLiteral("performed_at"),
                                               QStringLiteral("closed_at"))),
                         values)
                    .size();
        return rows;
    };
    QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(work)); }());
}

void report(const char *what, double ours, double baseline) {
    const double ratio = baseline / std::max(ours, 1e-6);
    std::printf("%-22s ours %9.2f ms   substr scan %9.2f ms   ratio %7.1fx   "
                "(target <= 16 ms: %s)\n",
                what, ours, baseline, ratio, ours <= 16.0 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int washes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    AppContext context(dir.filePath(QStringLiteral("com.norvy.app")));
    context.setClock([] { return kNow; });
    LocalDb &db = *run(getLocalDb(context));
    bench::fillJournal(db, washes);

    // Every place closes its till each evening of the month so far, and was heard from lately.
    ClosingBook book(db);
    for (qint64 place = 1; place <= kPlaces; ++place) {
        for (int day = 1; day < kNow.date().day(); ++day) {
            ClosingBook::NewClosing closing;
            closing.placeId = place;
            closing.clientLocalId = QStringLiteral("bench-%1-%2").arg(place).arg(day);
            closing.closedAt = QDateTime(QDate(kNow.date().year(), kNow.date().month(), day),
                                         QTime(21, 0), Qt::UTC)
                                   .toString(Qt::ISODateWithMs);
            closing.countedAmount = 50000;
            closing.employeeName = QStringLiteral("Awa");
            run(book.recordClosing(closing));
        }
    }
    auto marks = [](SqlConnection &c) {
        c.execute(
            QStringLiteral("INSERT OR REPLACE INTO local_settings (key, value) SELECT $1 || "
                           "trim(server_id), $2 FROM places"),
            {SettingKey::pullSinceOf(QString()), kNow.addSecs(-600).toString(Qt::ISODateWithMs)});
    };
    QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(marks)); }());
    std::printf("journal: %d washes over %d places, %d closings each\n\n", washes, kPlaces,
                kNow.date().day() - 1);

    StationGlance glance(db);
    const QString today = kNow.date().toString(Qt::ISODate);
    const QString month = today.left(7);
    const QString weekStart = kNow.date().addDays(-6).toString(Qt::ISODate);
    const QString between = QStringLiteral("substr(performed_at, 1, 10) BETWEEN $1 AND $2");
    const auto table = [&](const DayWindow &window) {
        return bench::bestMs([&] { run(glance.read(window, kNow)); }, 9);
    };
    report("stations, a day", table({today, today}),
           bench::bestMs(
               [&] {
                   plainTable(db, between, {today, today});
               },
               3));
    report("stations, a week", table({weekStart, today}),
           bench::bestMs(
               [&] {
                   plainTable(db, between, {weekStart, today});
               },
               3));
    report("stations, a month",
           table({month + QStringLiteral("-01"), month + QStringLiteral("-31")}),
           bench::bestMs(
               [&] { plainTable(db, QStringLiteral("substr(performed_at, 1, 7) = $1"), {month}); },
               3));
    return 0;
}
