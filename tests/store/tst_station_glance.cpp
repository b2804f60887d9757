/*
 * Compares the per-place table read by StationGlance with the same table worked out in plain loops
 * over generated data. The Fixture keeps every wash and closing in its own lists while it records
 * them through ActivityJournal and ClosingBook, so plain() needs no SQL. Each window is read
 * twice, once with the figure sums kept by triggers and once with the triggers dropped, and both
 * must agree with plain(). A second test reads SQLite's query plans, to keep the queries on an
 * index or a key.
 */
#include "ActivityJournal.h"
#include "CatalogRepository.h"
#include "ClosingBook.h"
#include "FigureRollups.h"
#include "LocalDb.h"
#include "Settings.h"
#include "StationGlance.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <map>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// A fixed clock at noon: the usual-days count looks at 09:00 to 12:00 on earlier days, and the
// generated dates stop on this one.
const QDateTime kNow = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);

// Gives texts of one width, in UTC, so that comparing them as strings orders them in time. The
// closings' cash in plain() relies on that.
QString at(const QDate &day, int hour, int minute) {
    return QDateTime(day, QTime(hour, minute), Qt::UTC).toString(Qt::ISODateWithMs);
}

struct Wash {
    qint64 place;
    QString at;
    qint64 amount;
    bool cash;
};
struct Closing {
    qint64 place;
    QString clientId;
    QString at;
    qint64 counted;
};

// Three places over the fortnight before kNow: Akwa washes every day around noon, Deido on
// some days only, in the evening, and Bonaberi never (nor has it a cloud id). Closings most
// evenings at Akwa, twice at Deido; a few washes land after the closings that cover them (a
// late push), so that the closings' cash must follow. Akwa's washes reached the cloud; Deido's
// mark is older.
struct Fixture {
    TempContext t;
    QList<qint64> places;
    QList<Wash> washes;
    QList<Closing> closings;

    // Records the data in an order that matters: places, then triggers dropped if wanted, then
    // washes and closings. With sums false the triggers go before the first wash, so nothing feeds
    // the sums and the figures have to come from the journal.
    explicit Fixture(bool sums) {
        CatalogRepository repo(t.db());
        // The order of insertion fixes the indexes: places[0] is Akwa, [1] Deido, [2] Bonaberi,
        // and the table read back is compared in that same order.
        places << await(repo.insertPlace("s-akwa", "c1", "Lavage", "Akwa", "A-1"))
               << await(repo.insertPlace("s-deido", "c1", "Lavage", "Deido", "D-2"))
               << await(repo.insertPlace("", "c1", "Lavage", "Bonaberi", "B-3"));
        if (!sums) {
            await(t.db().onWorker([](SqlConnection &c) { dropFigureRollupTriggers(c); }));
        }
        // A constant seed gives the same washes on each run, which the exact usualDays checks
        // need.
        QRandomGenerator random(48);
        for (QDate day(2026, 11, 26); day <= kNow.date(); day = day.addDays(1)) {
            // Two to five washes a day, at 09:00 to 12:59, so on the last day some may lie after
            // kNow. They still count in the day's figures, since a window compares dates and not
            // the clock.
            const int akwa = 2 + int(random.bounded(4));
            for (int i = 0; i < akwa; ++i) {
                washes << Wash{places[0],
                               at(day, 9 + int(random.bounded(4)), int(random.bounded(60))),
                               1000 * (1 + random.bounded(5)), random.bounded(3) != 0};
            }
            // In this range that is 27 and 30 November and 3, 6 and 9 December. One cash wash and
            // one late wash paid otherwise: only the first may enter a closing's expected cash.
            if (day.day() % 3 == 0) {
                washes << Wash{places[1], at(day, 18, int(random.bounded(60))), 2500, true}
                       << Wash{places[1], at(day, 23, 59), 4000, false};
            }
            // Evenings whose date divides by four have no closing, so the next one covers two
            // days: the closing of 5 December takes the cash of the 4th too.
            if (day < kNow.date() && day.day() % 4 != 0) {
                closings << Closing{places[0], QStringLiteral("a-") + day.toString(Qt::ISODate),
                                    at(day, 20, 0), 3000 * qint64(random.bounded(4))};
            }
        }
        // By plain(), d-1 expects 3 × 2500 = 7500 in cash (27 and 30 November, 3 December) against
        // 5000 counted. d-2 expects the 2500 of 6 December against 0. The washes of 9 December
        // have no closing after them.
        closings << Closing{places[1], QStringLiteral("d-1"), at(QDate(2026, 12, 3), 23, 59), 5000}
                 << Closing{places[1], QStringLiteral("d-2"), at(QDate(2026, 12, 7), 21, 0), 0};
        // Most washes first, then the closings, then the rest (arriving after their closing).
        const qsizetype early = washes.size() * 2 / 3;
        ActivityJournal journal(t.db());
        const auto insert = [&](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const Wash &w = washes.at(i);
                Activity a;
                a.placeId = w.place;
                // The id comes from the index in the whole list, so the two calls of insert cannot
                // give the same one twice.
                a.clientLocalId = QStringLiteral("w-%1").arg(i);
                a.plate = QStringLiteral("LT-%1").arg(i % 7);
                a.serviceName = QStringLiteral("Complet");
                a.servicePrice = w.amount;
                a.amount = w.amount;
                a.amountAfterCommission = w.amount;
                a.paymentMethod = w.cash ? QStringLiteral("cash") : QStringLiteral("mobile_money");
                a.employeeName = QStringLiteral("Awa");
                a.performedAt = w.at;
                a.clientUpdatedAt = w.at;
                await(journal.insertPendingActivity(a));
            }
        };
        insert(0, early);
        ClosingBook book(t.db());
        for (const Closing &c : closings) {
            ClosingBook::NewClosing closing;
            closing.placeId = c.place;
            closing.clientLocalId = c.clientId;
            closing.closedAt = c.at;
            closing.countedAmount = c.counted;
            closing.employeeName = QStringLiteral("Moussa");
            await(book.recordClosing(closing));
        }
        insert(early, washes.size());
        await(setSetting(t.db(), SettingKey::pullSinceOf(QStringLiteral("s-akwa")),
                         QStringLiteral("2026-12-10T11:48:00.000Z")));
        await(setSetting(t.db(), SettingKey::pullSinceOf(QStringLiteral("s-deido")),
                         QStringLiteral("2026-12-09T23:59:30.000Z")));
    }

    // The table worked out the slow way, wash by wash and closing by closing.
    QList<StationFigures> plain(const DayWindow &window) const {
        QList<StationFigures> table;
        for (const qint64 place : places) {
            StationFigures f;
            f.placeId = place;
            for (const Wash &w : washes) {
                // The first ten characters are the UTC day, and both ends of the window are
                // included.
                const QString day = w.at.left(10);
                if (w.place == place && day >= window.fromKey && day <= window.toKey) {
                    ++f.washes;
                    f.revenue += w.amount;
                }
            }
            // Each closing's cash: the cash washes since the place's previous closing.
            QList<Closing> own;
            for (const Closing &c : closings) {
                if (c.place == place) {
                    own << c;
                }
            }
            // Closings chain by time, with the client id to settle a tie, so that the order does
            // not depend on how they were recorded.
            std::sort(own.begin(), own.end(), [](const Closing &a, const Closing &b) {
                return std::pair(a.at, a.clientId) < std::pair(b.at, b.clientId);
            });
            // Empty text sorts before any date, so a place's first closing takes all its earlier
            // cash.
            QString previous;
            for (const Closing &c : own) {
                qint64 cash = 0;
                for (const Wash &w : washes) {
                    // Open at the previous closing and closed at this one: a wash at the very
                    // instant of a closing belongs to that closing and not to the next.
                    if (w.place == place && w.cash && w.at > previous && w.at <= c.at) {
                        cash += w.amount;
                    }
                }
                // Moves on for closings outside the window too. Otherwise the first closing inside
                // it would also claim the cash of those before.
                previous = c.at;
                const QString day = c.at.left(10);
                if (day >= window.fromKey && day <= window.toKey) {
                    ++f.closings;
                    f.counted += c.counted;
                    f.expected += cash;
                }
            }
            // For each of the seven days before kNow, asks whether the place had a wash in the
            // three hours up to the same clock time. For one day back that is 9 December from
            // 09:00 up to, not including, 12:00. A day adds at most one, however many washes it
            // has.
            for (int back = 1; back <= 7; ++back) {
                const QDateTime end = kNow.addDays(-back);
                const QDateTime start = end.addSecs(-3 * 3600);
                f.usualDays += std::any_of(washes.begin(), washes.end(), [&](const Wash &w) {
                    const QDateTime moment = QDateTime::fromString(w.at, Qt::ISODateWithMs);
                    return w.place == place && moment >= start && moment < end;
                });
            }
            table << f;
        }
        return table;
    }
};

// Puts the figures into one text so that a failed comparison prints the whole row. Name and last
// received mark are not in it and have their own checks.
QString describe(const StationFigures &f) {
    return QStringLiteral("place %1: %2 washes, %3 F, %4 closings, counted %5, expected %6, "
                          "usual %7")
        .arg(f.placeId)
        .arg(f.washes)
        .arg(f.revenue)
        .arg(f.closings)
        .arg(f.counted)
        .arg(f.expected)
        .arg(f.usualDays);
}

} // namespace

class TestStationGlance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void againstPlainComputation_data() {
        QTest::addColumn<bool>("sums");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const bool sums : {true, false}) {
            const char *kind = sums ? "sums" : "journal";
            QTest::addRow("%s, a day", kind) << sums << "2026-12-03"
                                             << "2026-12-03";
            QTest::addRow("%s, today", kind) << sums << "2026-12-10"
                                             << "2026-12-10";
            QTest::addRow("%s, seven days", kind) << sums << "2026-12-01"
                                                  << "2026-12-07";
            QTest::addRow("%s, a month", kind) << sums << "2026-12-01"
                                               << "2026-12-31";
            QTest::addRow("%s, across months", kind) << sums << "2026-11-28"
                                                     << "2026-12-04";
            QTest::addRow("%s, nothing", kind) << sums << "2026-10-01"
                                               << "2026-10-31";
        }
    }
    void againstPlainComputation() {
        QFETCH(bool, sums);
        QFETCH(QString, from);
        QFETCH(QString, to);
        Fixture f(sums);
        const DayWindow window{from, to};
        // The StationGlance is a temporary; it lives to the end of this statement, so the await
        // has to stand in the same one.
        const QList<StationFigures> read = await(StationGlance(f.t.db()).read(window, kNow));
        const QList<StationFigures> plain = f.plain(window);
        // A place without washes or closings still has its row of zeros, as Bonaberi does in
        // plain().
        QCOMPARE(read.size(), plain.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            QCOMPARE(describe(read.at(i)), describe(plain.at(i)));
        }
        QCOMPARE(read.at(0).name, QStringLiteral("Akwa"));
        // The marks by each place's cloud id; none for a place without one.
        QCOMPARE(read.at(0).lastReceivedAt, QStringLiteral("2026-12-10T11:48:00.000Z"));
        QCOMPARE(read.at(1).lastReceivedAt, QStringLiteral("2026-12-09T23:59:30.000Z"));
        QCOMPARE(read.at(2).lastReceivedAt, QString());
        // The fixture means something: Akwa works every day at this hour, Deido never.
        QCOMPARE(read.at(0).usualDays, 7);
        QCOMPARE(read.at(1).usualDays, 0);
    }

    // Each read goes through an index (or the sums' key): none walks the whole journal, the
    // sums or the closings.
    void plansUseIndexes_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        const QVariantList month = Statistics::windowValues({"2026-12-01", "2026-12-31"});
        QTest::addRow("washes, sums") << StationGlance::washesSql(true) << month;
        QTest::addRow("washes, journal") << StationGlance::washesSql(false) << month;
        // The closings query is given its bounds directly: for December the upper one is the first
        // day of January.
        QTest::addRow("closings") << StationGlance::closingsSql()
                                  << QVariantList{"2026-12-01", "2027-01-01"};
        QTest::addRow("usual days")
            << StationGlance::usualSql() << StationGlance::usualValues(kNow);
    }
    void plansUseIndexes() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        Fixture f(true);
        // Captures sql and values by copy, so the worker has its own. EXPLAIN QUERY PLAN returns
        // the steps SQLite would take and does not run the query.
        const QString plan = await(f.t.db().onWorker([sql, values](SqlConnection &c) {
            QStringList lines;
            for (const SqlRow &row :
                 c.select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values)) {
                lines << row.value(QStringLiteral("detail")).toString();
            }
            return lines.join(QLatin1Char('\n'));
        }));
        for (const QString &line : plan.split(QLatin1Char('\n'))) {
            for (const char *table : {"activities", "figures_day", "till_closings"}) {
                // A scan passes only when SQLite answers it from a covering index without touching
                // the table. The check after the loop still demands at least one SEARCH.
                const bool scan =
                    line.startsWith(QStringLiteral("SCAN %1").arg(QLatin1String(table)));
                QVERIFY2(!scan || line.contains(QStringLiteral("COVERING INDEX")),
                         qPrintable(plan));
            }
        }
        // A range of a key or an index, not a pass over every row.
        QVERIFY2(plan.contains(QStringLiteral("SEARCH ")), qPrintable(plan));
    }
};

QTEST_GUILESS_MAIN(TestStationGlance)
#include "tst_station_glance.moc"
