/*
 * Tests the owner's table of washes per employee against a temporary local database, with the
 * clock fixed at noon UTC on 5 March 2025. A test fills the journal through Device, sets place,
 * period or search on an OwnerPerformanceModel, waits for its background reads to end, then
 * compares the rows as text. For the cases where two reads overlap, a replacement reader holds one
 * back behind a Gate, so that an older read ends after a newer one. The row formatting is also
 * checked directly, without a database.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "Error.h"
#include "OwnerPerformanceModel.h"
#include "TestSupport.h"

#include <QCoroSignal>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// The "today" of these tests. The defaults checked below follow from it: the week ends on
// 2025-03-05, the month is 2025-03, and a day period chosen without a day takes 2025-03-05.
// Changing it changes the expected rows of those cases too.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

// A temporary database with three places: two that the tests put washes in and one that stays
// without any. The ids come from the inserts, so tests use these fields and not fixed numbers.
struct Device {
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;
    qint64 empty = 0;
    // Counts the washes added, so that each gets its own local id and plate: w1 with LT-1, then w2
    // with LT-2.
    int washes = 0;
    // The clock is set here, before a test builds its model, so that the defaults the model shows
    // at once are already those of kNow.
    Device() {
        t.context->setClock([] { return kNow; });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", QStringLiteral("Lavage"), "Akwa", "A-1"));
        deido = await(repo.insertPlace("p2", "c1", QStringLiteral("Lavage"), "Deido", "D-2"));
        empty = await(repo.insertPlace("p3", "c1", QStringLiteral("Lavage"), "Bonaberi", "B-3"));
    }
    // Adds one pending wash. The commission is a tenth in whole numbers and the net is the rest,
    // so the two always add up to the amount: 2500 gives 250 and 2250. The time is passed as UTC
    // text with milliseconds, which lets a test sit exactly on a day's edge.
    void wash(qint64 placeId, const QString &employee, const QString &at, qint64 amount = 1000) {
        Activity a;
        a.placeId = placeId;
        a.clientLocalId = QStringLiteral("w%1").arg(++washes);
        a.plate = QStringLiteral("LT-%1").arg(washes);
        a.serviceName = QStringLiteral("Lavage complet");
        a.amount = amount;
        a.commissionAmount = amount / 10;
        a.amountAfterCommission = amount - amount / 10;
        a.employeeName = employee;
        a.performedAt = at;
        a.clientUpdatedAt = at;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
    // A journal of three employees over several days, one of them renamed.
    void fill() {
        // This wash and the next lie near the two ends of the same UTC day, so Marie has 2 washes
        // and 3500 on 5 March at Akwa. The one of 2024 brings her to 3 and 4500 over all time.
        wash(akwa, QStringLiteral("Marie"), QStringLiteral("2025-03-05T00:10:00.000Z"));
        wash(akwa, QStringLiteral("Marie"), QStringLiteral("2025-03-05T23:50:00.000Z"), 2500);
        wash(akwa, QStringLiteral("Marie"), QStringLiteral("2024-01-02T08:00:00.000Z"));
        // One minute before 5 March begins: it must count for the 4th alone.
        wash(akwa, QStringLiteral("Koffi"), QStringLiteral("2025-03-04T23:59:00.000Z"));
        wash(akwa, QStringLiteral("Jean"), QStringLiteral("2023-06-01T08:00:00.000Z"));
        wash(akwa, QStringLiteral("Jean-Paul"), QStringLiteral("2025-03-05T10:00:00.000Z"));
        wash(deido, QStringLiteral("Marie"), QStringLiteral("2025-03-05T10:00:00.000Z"));
        // Midnight opens 6 March, so a filter on the 5th must leave this wash out. It shows up
        // only when no day is set.
        wash(deido, QStringLiteral("?"), QStringLiteral("2025-03-06T00:00:00.000Z"));
    }
};

// The rows shown, as "name count revenue".
QStringList shown(const OwnerPerformanceModel &model) {
    // Count and revenue are compared as the formatted text of the row, so the expected strings
    // need the narrow no-break space (U+202F) between thousands.
    QStringList rows;
    for (const QVariantMap &row : model.rows()->records()) {
        rows << QStringLiteral("%1 %2 %3")
                    .arg(row.value("name").toString(), row.value("count").toString(),
                         row.value("revenue").toString());
    }
    return rows;
}

// Spins the event loop until no background work is left. It can't be used while a Gate holds a
// read, since the count would not reach zero before the timeout.
void waitForReads(OwnerPerformanceModel &model) {
    QTRY_COMPARE_WITH_TIMEOUT(model.context().background().running(), 0, 10000);
}

class Gate : public QObject {
    Q_OBJECT
public:
    // Remembers that the gate was opened. A read that starts after open() would otherwise wait for
    // a signal that has already been sent.
    bool isOpen = false;
    void open() {
        // Set before the signal, so that code resumed by it already finds the gate open.
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Does the real read, but first waits for the gate if one is given and still closed. A null gate
// means no wait, which is how the tests let the other reads pass.
QCoro::Task<QList<EmployeePerformance>> readAfter(Gate *gate, AppContext &context,
                                                  const PerformanceRequest &request) {
    if (gate && !gate->isOpen) {
        co_await qCoro(gate, &Gate::opened);
    }
    co_return co_await readPerformance(context, request);
}

} // namespace

class TestOwnerPerformance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // All time, one UTC day, all places; a renamed employee keeps one row per name.
    void rowsByPlaceAndDay_data() {
        QTest::addColumn<bool>("allPlaces");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("rows");
        QTest::addRow("one place, all time")
            << false << ""
            << QStringList{"Marie 3 4\u202F500 F CFA", "Jean 1 1\u202F000 F CFA",
                           "Jean-Paul 1 1\u202F000 F CFA", "Koffi 1 1\u202F000 F CFA"};
        // Marie's wash of 2024 drops out: 1000 + 2500 leaves 3500. Koffi (4 March) and Jean (2023)
        // have no row at all.
        QTest::addRow("one place, one UTC day")
            << false << "2025-03-05"
            << QStringList{"Marie 2 3\u202F500 F CFA", "Jean-Paul 1 1\u202F000 F CFA"};
        QTest::addRow("day typed with blanks")
            << false << " 2025-03-04 " << QStringList{"Koffi 1 1\u202F000 F CFA"};
        // A day without its leading zeros is not accepted as a day, and the result is the same as
        // with an empty field. The blanks around a well-formed day, as in the case above, do no
        // harm.
        QTest::addRow("not a day: all time")
            << false << "2025-3-5"
            << QStringList{"Marie 3 4\u202F500 F CFA", "Jean 1 1\u202F000 F CFA",
                           "Jean-Paul 1 1\u202F000 F CFA", "Koffi 1 1\u202F000 F CFA"};
        // Marie's washes at both places go into one row: two at Akwa and one at Deido, 3500 +
        // 1000.
        QTest::addRow("all places, one day")
            << true << "2025-03-05"
            << QStringList{"Marie 3 4\u202F500 F CFA", "Jean-Paul 1 1\u202F000 F CFA"};
        QTest::addRow("all places, all time")
            << true << ""
            << QStringList{"Marie 4 5\u202F500 F CFA", "? 1 1\u202F000 F CFA",
                           "Jean 1 1\u202F000 F CFA", "Jean-Paul 1 1\u202F000 F CFA",
                           "Koffi 1 1\u202F000 F CFA"};
    }
    void rowsByPlaceAndDay() {
        QFETCH(bool, allPlaces);
        QFETCH(QString, day);
        QFETCH(QStringList, rows);
        Device d;
        d.fill();
        OwnerPerformanceModel performance(*d.t.context);
        performance.setDay(day);
        // An invalid QVariant stands for all places; a place is given by its local id.
        performance.setPlace(allPlaces ? QVariant() : QVariant(d.akwa));
        waitForReads(performance);
        QStringList got = shown(performance);
        // Rows of equal counts come in no fixed order: compare the first, then the rest sorted.
        QCOMPARE(got.first(), rows.first());
        got.removeFirst();
        rows.removeFirst();
        got.sort();
        rows.sort();
        QCOMPARE(got, rows);
        QCOMPARE(performance.emptyLine(), QString());
    }

    // Seven days ending on a day (across a month end and a leap day) and a month, as the
    // reports read them; the day field keeps its own rule; all time is all time again.
    void periods_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("field"); // the week end, the month or the day typed
        QTest::addColumn<QStringList>("rows");
        // The week runs from 23 February to 1 March. Awa's wash at 00:00 on the 23rd counts and
        // the one a millisecond earlier doesn't, so she has 1000 + 2000.
        QTest::addRow("week across a month end")
            << "week"
            << "2025-03-01" << QStringList{"Awa 2 3\u202F000 F CFA", "Koffi 1 1\u202F000 F CFA"};
        // With 29 February in it, the week starts on 24 February 2024. Marie's wash of the 24th
        // counts and that of the 23rd doesn't; in a year without a leap day the same week would
        // start on the 23rd.
        QTest::addRow("week across a leap day")
            << "week"
            << "2024-03-01" << QStringList{"Bintou 2 2\u202F000 F CFA", "Marie 1 500 F CFA"};
        // An empty week end falls back to today, so the week is 27 February to 5 March: Awa's 2000
        // of the 28th and Jean's wash of 2 March.
        QTest::addRow("week ending today by default")
            << "week"
            << "" << QStringList{"Awa 1 2\u202F000 F CFA", "Jean 1 1\u202F000 F CFA"};
        QTest::addRow("month") << "month"
                               << "2025-02"
                               << QStringList{"Awa 3 4\u202F000 F CFA", "Koffi 1 1\u202F000 F CFA"};
        QTest::addRow("leap month")
            << "month"
            << "2024-02" << QStringList{"Bintou 1 1\u202F000 F CFA", "Marie 2 1\u202F000 F CFA"};
        // A month without its leading zero is replaced by the current month, March 2025, where
        // Jean has the one wash. It does not widen to all time, as a malformed day does.
        QTest::addRow("month not a key: this month")
            << "month"
            << "2025-2" << QStringList{"Jean 1 1\u202F000 F CFA"};
        QTest::addRow("day field") << "day"
                                   << "2025-02-28" << QStringList{"Awa 1 2\u202F000 F CFA"};
        QTest::addRow("all time") << "all"
                                  << ""
                                  << QStringList{
                                         "Awa 3 4\u202F000 F CFA", "Bintou 2 2\u202F000 F CFA",
                                         "Marie 2 1\u202F000 F CFA", "Jean 1 1\u202F000 F CFA",
                                         "Koffi 1 1\u202F000 F CFA"};
    }
    void periods() {
        QFETCH(QString, period);
        QFETCH(QString, field);
        QFETCH(QStringList, rows);
        Device d; // today: 2025-03-05
        d.wash(d.akwa, QStringLiteral("Awa"), QStringLiteral("2025-02-22T23:59:59.999Z"));
        d.wash(d.akwa, QStringLiteral("Awa"), QStringLiteral("2025-02-23T00:00:00.000Z"));
        d.wash(d.akwa, QStringLiteral("Awa"), QStringLiteral("2025-02-28T23:30:00.000Z"), 2000);
        d.wash(d.akwa, QStringLiteral("Koffi"), QStringLiteral("2025-02-24T10:00:00.000Z"));
        d.wash(d.akwa, QStringLiteral("Jean"), QStringLiteral("2025-03-02T00:00:00.000Z"));
        d.wash(d.akwa, QStringLiteral("Marie"), QStringLiteral("2024-02-23T23:00:00.000Z"), 500);
        d.wash(d.akwa, QStringLiteral("Marie"), QStringLiteral("2024-02-24T08:00:00.000Z"), 500);
        d.wash(d.akwa, QStringLiteral("Bintou"), QStringLiteral("2024-02-29T08:00:00.000Z"));
        d.wash(d.akwa, QStringLiteral("Bintou"), QStringLiteral("2024-03-01T23:59:00.000Z"));
        // Falls inside several of the periods but at another place, so a read that lost the place
        // filter would show a Zoé row.
        d.wash(d.deido, QStringLiteral("Zoé"), QStringLiteral("2025-02-28T10:00:00.000Z"));
        OwnerPerformanceModel performance(*d.t.context);
        QCOMPARE(performance.period(), QStringLiteral("all"));
        QCOMPARE(performance.weekEnd(), QStringLiteral("2025-03-05"));
        QCOMPARE(performance.month(), QStringLiteral("2025-03"));
        performance.setPlace(d.akwa);
        if (period == "day") {
            performance.setDay(field); // typing a day chooses the day period
            QCOMPARE(performance.period(), QStringLiteral("day"));
        } else {
            // Choosing "day" fills in today's date. Leaving it must empty that date again, or the
            // week, month or all-time period would still carry a day.
            performance.setPeriod(QStringLiteral("day")); // then away: the day is emptied
            performance.setPeriod(period);
            QCOMPARE(performance.day(), QString());
            if (period == "week") {
                performance.setWeekEnd(field);
            } else if (period == "month") {
                performance.setMonth(field);
            }
        }
        waitForReads(performance);
        QStringList got = shown(performance);
        got.sort();
        rows.sort();
        QCOMPARE(got, rows);
    }

    // The period switch: a day chosen without a day takes today's; emptying the day goes back
    // to all time; the entries are those of the switch "Période".
    void periodSwitch() {
        Device d;
        d.fill();
        OwnerPerformanceModel performance(*d.t.context);
        QStringList labels;
        for (const QVariant &entry : OwnerPerformanceModel::periods()) {
            labels << entry.toMap().value("label").toString();
        }
        QCOMPARE(labels, QStringList({"Tout", "Jour", "Semaine", "Mois"}));
        performance.setPlace(d.akwa);
        performance.setPeriod(QStringLiteral("day"));
        QCOMPARE(performance.day(), QStringLiteral("2025-03-05"));
        waitForReads(performance);
        QCOMPARE(performance.rows()->count(), 2); // Marie twice and Jean-Paul on 5 March
        performance.setDay(QString());            // "Toutes les dates"
        QCOMPARE(performance.period(), QStringLiteral("all"));
        waitForReads(performance);
        // Four names have washes at Akwa: Marie, Jean, Jean-Paul and Koffi.
        QCOMPARE(performance.rows()->count(), 4);
    }

    // The latest period wins even when the read of an earlier one ends later.
    void latestPeriodWins() {
        Device d;
        d.fill();
        OwnerPerformanceModel performance(*d.t.context);
        Gate gate;
        // Numbers the reads in the order they start: 1 is all time, 2 the month, which is held
        // back, and 3 the day.
        int calls = 0;
        performance.setReader(
            [&gate, &calls](AppContext &context, const PerformanceRequest &request) {
                return readAfter(++calls == 2 ? &gate : nullptr, context, request);
            });
        performance.setPlace(d.akwa);
        waitForReads(performance);
        QCOMPARE(performance.rows()->count(), 4);       // all time
        performance.setPeriod(QStringLiteral("month")); // held back: March, three rows
        performance.setPeriod(QStringLiteral("day"));   // today: two rows
        // Polls the row count because the month's read is still waiting at the gate, so the
        // background work can't come to rest yet.
        QTRY_COMPARE(performance.rows()->count(), 2);
        gate.open();
        // Now the month's read ends last. Had its result been taken, the table would show three
        // rows: Marie, Koffi and Jean-Paul.
        waitForReads(performance);
        QCOMPARE(performance.rows()->count(), 2);
        QCOMPARE(calls, 3);
    }

    // The search keeps the rows whose name holds it, in any case, without reading again.
    void search() {
        Device d;
        d.fill();
        OwnerPerformanceModel performance(*d.t.context);
        performance.setPlace(d.akwa);
        waitForReads(performance);
        performance.setSearch(QStringLiteral("  marie "));
        QCOMPARE(shown(performance), QStringList{"Marie 3 4\u202F500 F CFA"});
        performance.setSearch(QStringLiteral("JEAN"));
        QCOMPARE(performance.rows()->count(), 2);
        // Checked straight after the change of search, with no event loop run in between: a search
        // that started a read would leave work running here.
        QCOMPARE(performance.context().background().running(), 0);
        performance.setSearch(QStringLiteral("zoé"));
        QCOMPARE(performance.rows()->count(), 0);
        QCOMPARE(performance.emptyLine(),
                 QStringLiteral("Aucun employé ne correspond à la recherche."));
        // A change of place keeps the search and the day, and reads again.
        performance.setDay(QStringLiteral("2025-03-05"));
        performance.setSearch(QStringLiteral("mar"));
        performance.setPlace(d.deido);
        waitForReads(performance);
        QCOMPARE(performance.search(), QStringLiteral("mar"));
        QCOMPARE(performance.day(), QStringLiteral("2025-03-05"));
        // Day, search and place act together: at Deido on 5 March there is only Marie's wash, as
        // the "?" one is on the 6th. That is also why clearing the search still leaves one row.
        QCOMPARE(shown(performance), QStringList{"Marie 1 1\u202F000 F CFA"});
        performance.setSearch(QString());
        QCOMPARE(performance.rows()->count(), 1);
    }

    // A place without washes: no row, the header still there, "Aucune donnée" under it.
    void placeWithoutWashes() {
        Device d;
        d.fill();
        OwnerPerformanceModel performance(*d.t.context);
        performance.setSearch(QStringLiteral("marie"));
        performance.setPlace(d.empty);
        waitForReads(performance);
        QCOMPARE(performance.rows()->count(), 0);
        // A search is set, yet the line speaks of missing data: the text about the search is for
        // rows that exist but were filtered out.
        QCOMPARE(performance.emptyLine(), QStringLiteral("Aucune donnée"));
        QStringList headers;
        for (const QVariant &column : OwnerPerformanceModel::columns()) {
            headers << column.toMap().value("label").toString();
        }
        // The label has an ordinary space in "F CFA", while the caption checked below has a
        // no-break one (U+00A0). The two look alike in an editor but don't compare equal.
        QCOMPARE(headers, QStringList({"Employé", "Véhicules lavés", "Chiffre d’affaires (F CFA)",
                                       "Commissions (F CFA)", "Net après commission (F CFA)"}));
        // What a narrow column draws wraps before the unit, never inside it.
        QCOMPARE(OwnerPerformanceModel::columns().at(2).toMap().value("caption").toString(),
                 QStringLiteral("Chiffre d’affaires (F\u00A0CFA)"));
        QCOMPARE(OwnerPerformanceModel::columns().at(0).toMap().value("caption").toString(),
                 QStringLiteral("Employé"));
    }

    // Counts are grouped like every figure of the table; amounts carry their currency.
    void formattedRow() {
        const QList<QVariantMap> rows = performanceRows(
            {EmployeePerformance{QStringLiteral("Awa"), QString(), 1234, 1234567, 0, 1234567}},
            QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("count").toString(), QStringLiteral("1\u202F234"));
        QCOMPARE(rows.first().value("revenue").toString(),
                 QStringLiteral("1\u202F234\u202F567 F CFA"));
        QCOMPARE(rows.first().value("commissions").toString(), QStringLiteral("0 F CFA"));
        QCOMPARE(rows.first().value("net").toString(), QStringLiteral("1\u202F234\u202F567 F CFA"));
    }

    // The table is that of the latest place and day, even when an older read ends later; a
    // failed read leaves it as it was.
    void latestReadWins() {
        Device d;
        d.fill();
        OwnerPerformanceModel performance(*d.t.context);
        Gate gate;
        int calls = 0;
        performance.setReader(
            [&gate, &calls](AppContext &context, const PerformanceRequest &request) {
                return readAfter(++calls == 1 ? &gate : nullptr, context, request);
            });
        performance.setPlace(QVariant()); // held back: all places
        performance.setPlace(d.deido);
        // Deido has two names, Marie and "?", while all places together have five, so the count
        // tells which read filled the table.
        QTRY_COMPARE(performance.rows()->count(), 2);
        gate.open();
        waitForReads(performance);
        QCOMPARE(performance.rows()->count(), 2);

        performance.setReader(
            [](AppContext &,
               const PerformanceRequest &) -> QCoro::Task<QList<EmployeePerformance>> {
                throw LocalDbError(QStringLiteral("disk I/O error"), 10);
                // Never reached, but co_return is what makes this lambda a coroutine. Without it
                // the exception would leave the call itself and not come out of the awaited task.
                co_return QList<EmployeePerformance>();
            });
        performance.setPlace(d.akwa);
        waitForReads(performance);
        // Akwa would give four rows; the two of Deido stay. The failed read also leaves the error
        // line empty.
        QCOMPARE(performance.rows()->count(), 2);
        QCOMPARE(performance.error(), QString());
    }
};

QTEST_GUILESS_MAIN(TestOwnerPerformance)
#include "tst_owner_performance.moc"
