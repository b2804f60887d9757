// The till closings on a journal of 1,000,000 washes over 20 places and three years, each
// place closing every evening of the last year (and one place never):
//  - the cash expected since the last closing, as the closing form reads it, beside a plain
//    scan of the same washes (same run, same file): after yesterday's closing, and for a
//    place's first closing ever (its whole history);
//  - the owner's closings table of a year over every place (the closings and the days without
//    one), beside the same table worked out from the washes themselves.
//
//   build/bench/bench/bench_closings [washes]

#include "AppContext.h"
#include "BenchJournal.h"
#include "ClosingBook.h"
#include "DayKeys.h"
#include "LocalDb.h"
#include "SqlConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace norvy;
using norvy::bench::kNow;
using norvy::bench::kPlaces;

namespace {

template <typename F> auto onWorker(LocalDb &db, F work) {
    using R = std::invoke_result_t<F, SqlConnection &>;
    std::optional<R> result;
    QCoro::waitFor([&]() -> QCoro::Task<void> { result.emplace(co_await db.onWorker(work)); }());
    return *result;
}

// The baseline: the cash washes of a place after a moment, summed from the washes.
qint64 scanCash(SqlConnection &c, qint64 place, const QString &after, const QString &upTo) {
    return c
        .select(QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS a FROM activities WHERE "
                               "place_id = $1 AND performed_at > $2 AND performed_at <= $3 AND "
                               "payment_method = 'cash'"),
                {place, after, upTo})
        .first()
        .value(QStringLiteral("a"))
        .toLongLong();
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

    // Every place but the last closes at 21:00 each evening of the year before the clock.
    ClosingBook book(db);
    const QString firstDay = shiftIsoDate(todayDayKey(kNow), -365);
    const QString yesterday = shiftIsoDate(todayDayKey(kNow), -1);
    int closings = 0;
    for (int day = 0; day < 365; ++day) {
        const QString dayKey = shiftIsoDate(firstDay, day);
        for (qint64 place = 1; place < kPlaces; ++place) {
            ClosingBook::NewClosing closing;
            closing.placeId = place;
            closing.clientLocalId = QStringLiteral("c-%1-%2").arg(place).arg(dayKey);
            closing.closedAt = dayKey + QStringLiteral("T21:00:00.000Z");
            closing.countedAmount = 50000;
            closing.employeeName = QStringLiteral("Awa");
            bench::run(book.recordClosing(closing));
            ++closings;
        }
    }
    std::printf("journal: %d washes over %d places, %d closings, built in %.1f s\n\n", washes,
                kPlaces, closings, fill.elapsed() / 1000.0);

    struct Case {
        const char *name;
        qint64 place;
        QString after;
    };
    const Case cases[] = {
        {"after yesterday's closing", 7, yesterday + QStringLiteral("T21:00:00.000Z")},
        {"first closing ever (the whole history)", kPlaces, QStringLiteral("0")},
    };
    for (const Case &one : cases) {
        ClosingBook::CashSince since;
        const double ours =
            bench::bestMs([&] { since = bench::run(book.cashSinceLastClosing(one.place)); }, 7);
        qint64 scanned = 0;
        const double scan = bench::bestMs(
            [&] {
                scanned = onWorker(db, [&](SqlConnection &c) {
                    return scanCash(c, one.place, one.after, QStringLiteral("9999"));
                });
            },
            3);
        if (scanned != since.amount) {
            std::fprintf(stderr, "bench_closings: %s: %lld expected, %lld scanned\n", one.name,
                         since.amount, scanned);
            return 1;
        }
        std::printf("cash expected since the last closing, %s (%lld washes): %.3f ms   plain "
                    "scan %.2f ms   ratio %.1fx   (target <= 5 ms: %s)\n",
                    one.name, since.washes, ours, scan, scan / std::max(ours, 1e-6),
                    ours <= 5.0 ? "met" : "MISSED");
    }

    // The owner's table of the year, every place: the closings and the days without one.
    qsizetype listed = 0;
    qsizetype open = 0;
    const double list = bench::bestMs(
        [&] {
            listed = bench::run(book.listClosings(std::nullopt, firstDay, yesterday,
                                                  ClosingBook::Fields::Shown))
                         .size();
        },
        5);
    const double days = bench::bestMs(
        [&] {
            open = bench::run(book.daysWithoutClosing(std::nullopt, firstDay, yesterday)).size();
        },
        5);
    const double table = list + days;
    const double plain = bench::bestMs(
        [&] {
            onWorker(db, [&](SqlConnection &c) {
                // Each closing's cash summed from the washes of its period.
                const QList<SqlRow> rows = c.select(
                    QStringLiteral("SELECT place_id, closed_at FROM till_closings WHERE closed_at "
                                   ">= $1 ORDER BY place_id, closed_at"),
                    {firstDay});
                qint64 total = 0;
                QString previous;
                qint64 previousPlace = -1;
                for (const SqlRow &row : rows) {
                    const qint64 place = row.value(QStringLiteral("place_id")).toLongLong();
                    const QString closedAt = row.value(QStringLiteral("closed_at")).toString();
                    total +=
                        scanCash(c, place, place == previousPlace ? previous : QString(), closedAt);
                    previous = closedAt;
                    previousPlace = place;
                }
                return total;
            });
        },
        1);
    std::printf("closings table of a year, all places (%lld closings, %lld days without one): "
                "%.2f ms (closings %.2f, days %.2f)   from the washes %.1f ms   ratio %.1fx   "
                "(target <= 16 ms: %s)\n",
                qint64(listed), qint64(open), table, list, days, plain,
                plain / std::max(table, 1e-6), table <= 16.0 ? "met" : "MISSED");
    return 0;
}
