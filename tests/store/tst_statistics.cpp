/*
 * Checks the figures of Statistics against a journal of washes, first with small cases counted by
 * hand, then with a large generated one. Washes go in through ActivityJournal, triggers keep the
 * figures_* sums in step, and Statistics answers for a day, week, month or all time from those
 * sums or, while they are missing, from the washes. Other tests pin how a window becomes a text
 * range, which index or key each query uses, and how periods follow the time zone. The Fixture's
 * settable clock and the process time zone are the two states that decide what "now" means.
 */
#include "ActivityJournal.h"
#include "CatalogRepository.h"
#include "DayKeys.h"
#include "Error.h"
#include "FigureRollups.h"
#include "LocalDb.h"
#include "Statistics.h"
#include "TestSupport.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <tuple>

#include <ctime>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// Changes the zone of the whole process: tzset makes the C library read TZ again, and Qt's local
// times follow. The cleanup slot puts UTC back.
void setTimeZone(const QByteArray &tz) {
    qputenv("TZ", tz);
    tzset();
}

QDateTime utc(const QString &text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// One database with two places and a Statistics whose clock is the field now. The function given
// to stats captures this and reads now at each call, so a test can move the time by assigning it,
// and the object must stay where it was built. t and now are declared before stats, which uses
// both.
struct Fixture {
    TempContext t;
    QDateTime now = utc("2025-03-05T12:00:00.000Z");
    Statistics stats{t.db(), [this] { return now; }};
    qint64 p1 = 0;
    qint64 p2 = 0;
    // Shared by add and addBy, so that each wash gets a client id of its own within the fixture.
    int next = 0;
    Fixture() {
        CatalogRepository repo(t.db());
        p1 = await(repo.insertPlace("p1", "c1", QString(), "Akwa", "A-1"));
        p2 = await(repo.insertPlace("p2", "c1", QString(), "Deido", "D-2"));
    }
    // Records a wash without an employee cloud id, so the figures group it by the employee's name.
    // The net amount is amount less commission, 900 with the defaults, and performedAt is stored
    // as given, even when it is no date.
    void add(qint64 place, const QString &performedAt, const QString &plate = "LT-1",
             const QString &service = "Lavage", const QString &employee = "Koffi",
             qint64 amount = 1000, qint64 commission = 100, const QString &extras = "[]",
             const QString &payment = "cash") {
        Activity a;
        a.paymentMethod = payment;
        a.placeId = place;
        a.clientLocalId = QString::number(++next);
        a.plate = plate;
        a.serviceName = service;
        a.employeeName = employee;
        a.amount = amount;
        a.commissionAmount = commission;
        a.amountAfterCommission = amount - commission;
        a.extrasJson = extras;
        a.performedAt = performedAt;
        a.clientUpdatedAt = performedAt;
        ActivityJournal journal(t.db());
        await(journal.insertPendingActivity(a));
    }
    // A wash by an employee with its cloud id (null: recorded without one).
    void addBy(qint64 place, const QString &performedAt, const QString &employee,
               const QString &employeeServerId, qint64 amount) {
        Activity a;
        a.placeId = place;
        a.clientLocalId = QString::number(++next);
        a.plate = QStringLiteral("LT-1");
        a.serviceName = QStringLiteral("Lavage");
        a.employeeName = employee;
        a.employeeServerId = employeeServerId;
        // No commission here, so net and amount are the same.
        a.amount = amount;
        a.amountAfterCommission = amount;
        a.performedAt = performedAt;
        a.clientUpdatedAt = performedAt;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
};

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. Without it a zone set by
    // homePeriods would leak into the tests that follow.
    void cleanup() { setTimeZone("UTC"); }

    // The range form must select exactly what the substr() form selects, odd texts included.
    void rangeFormMatchesSubstrForm() {
        Fixture f;
        // Valid instants, bare dates, cut-off texts and texts with characters past the digits. The
        // "+02:00" one shows that no zone is applied: it belongs to 31 March by its first ten
        // characters. "2025-03-3é" is the sharpest case for a range: it sorts after "2025-03-31"
        // and before "2025-04-01", yet its first ten characters lie outside the window of 31
        // March.
        const QStringList texts = {"2025-03-31T23:30:00.000Z",
                                   "2025-03-31T23:30:00Z",
                                   "2025-03-31T23:30:00+02:00",
                                   "2025-03-31",
                                   "2025-03-3",
                                   "2025-03",
                                   "2025",
                                   "",
                                   "2025-04-01T00:00:00.000Z",
                                   "2025-03-30T10:00:00.000Z",
                                   "2025-03-25T00:00:00.000Z",
                                   "2025-03-24T23:59:59.999Z",
                                   "2025-03-31 10:00",
                                   "2025-03-31é",
                                   "2025-03-3é",
                                   "2025-02-28T10:00:00.000Z",
                                   "2025-03-01",
                                   "2025-03-00",
                                   "2025-04",
                                   "2025-03-31\u00A0"};
        for (const QString &text : texts) {
            f.add(f.p1, text);
        }
        // A single day, a week, a span over the end of a month, one over the end of February, and
        // a day that is not in the calendar. For the last one the bounds have to be made without a
        // valid date.
        const QList<DayWindow> windows = {{"2025-03-31", "2025-03-31"},
                                          {"2025-03-25", "2025-03-31"},
                                          {"2025-03-01", "2025-04-01"},
                                          {"2025-02-24", "2025-03-02"},
                                          {"2025-13-45", "2025-13-45"}};
        // Sorted by id, so that two lists are equal exactly when the same washes were selected.
        // The condition is pasted into the SQL; the values are bound.
        auto ids = [&](const QString &where, const QVariantList &values) {
            QStringList result;
            for (const auto &row : await(f.t.db().select(
                     QStringLiteral("SELECT id FROM activities WHERE %1 ORDER BY id").arg(where),
                     values))) {
                result << row.value("id").toString();
            }
            return result;
        };
        for (const DayWindow &w : windows) {
            // The substr() form is the definition of a window; the range form has to give the same
            // ids while leaving performed_at bare, so that an index can serve it.
            const QStringList expected =
                ids("substr(performed_at, 1, 10) BETWEEN $1 AND $2", {w.fromKey, w.toKey});
            QCOMPARE(ids(Statistics::windowCondition(1), Statistics::windowValues(w)), expected);
        }
        // A month also takes texts too short to be a day: "2025-03" and "2025-03-3" match the
        // month by their first seven characters, though the window of 31 March leaves them out.
        for (const QString month : {"2025-03", "2025-04", "2025-02"}) {
            const QStringList expected = ids("substr(performed_at, 1, 7) = $1", {month});
            // Two empty lists would agree and prove nothing.
            QVERIFY(!expected.isEmpty());
            QCOMPARE(ids(Statistics::windowCondition(1), Statistics::monthValues(month)), expected);
        }
    }

    void windowsUseTheIndex_data() {
        QTest::addColumn<bool>("onePlace");
        QTest::addRow("one place") << true;
        QTest::addRow("every place") << false;
    }
    void windowsUseTheIndex() {
        QFETCH(bool, onePlace);
        Fixture f;
        // windowCondition takes the number of its first placeholder: with the place at $1 the
        // window uses $2 and $3, without it $1 and $2. The values below have to be appended in the
        // same order. The second form names the places through a subquery, so that SQLite can
        // still seek the index place by place.
        const QString where =
            onePlace ? "place_id = $1 AND " + Statistics::windowCondition(2)
                     : "place_id IN (SELECT id FROM places) AND " + Statistics::windowCondition(1);
        QVariantList values;
        if (onePlace) {
            values << f.p1;
        }
        values << Statistics::windowValues({"2025-03-01", "2025-03-07"});
        QStringList plan;
        // Only the plan is read. The text compared below is SQLite's own wording, so a renamed
        // index or column changes it too.
        for (const auto &row : await(f.t.db().select(
                 "EXPLAIN QUERY PLAN SELECT COUNT(*), SUM(amount) FROM activities WHERE " + where,
                 values))) {
            plan << row.value("detail").toString();
        }
        // The washes of a window (read while the sums are being built) are a range of one
        // place's index, never a walk of the journal.
        QVERIFY2(plan.join('|').contains("SEARCH activities USING INDEX "
                                         "idx_activities_place_day_plates (place_id=? AND "
                                         "performed_at>? AND performed_at<?)"),
                 qPrintable(plan.join('|')));
    }

    // The reports and the employee table read their figures from the sums, a range of each
    // table's key for a window; the table of all time and all places reads the sums by
    // employee, a row per place and employee. The name of an employee no longer listed comes
    // from its latest wash, found at once without a sort.
    void figuresComeFromTheSums_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("plan");
        // Half-open, with the day first: $1 is included and $2 is not, which lets the window be
        // one range at the end of each table's key.
        const QString days = "place_id IN (SELECT id FROM places) AND day >= $1 AND day < $2";
        const QString names =
            "place_id IN (SELECT id FROM places) AND kind = '%1' AND day >= $1 AND day < $2";
        // A template: %1 is the table of sums and %2 the condition, filled in by the three table
        // rows below.
        const QString table = "SELECT employee_id, name, SUM(washes) AS count, SUM(revenue) FROM "
                              "%1 WHERE %2 GROUP BY employee_id, name ORDER BY count DESC";
        QTest::addRow("report summary")
            << "SELECT SUM(washes), SUM(revenue), SUM(commissions), SUM(net) FROM figures_day "
               "WHERE " +
                   days
            << "SEARCH figures_day USING PRIMARY KEY (place_id=? AND day>? AND day<?)";
        QTest::addRow("top service")
            << "SELECT name AS v, SUM(washes) AS n FROM figures_name WHERE " + names.arg("s") +
                   " GROUP BY name ORDER BY n DESC LIMIT 1"
            << "SEARCH figures_name USING PRIMARY KEY (place_id=? AND kind=? AND day>? AND "
               "day<?)";
        QTest::addRow("busiest day")
            << "SELECT day AS v, SUM(washes) AS n FROM figures_day WHERE " + days +
                   " GROUP BY day ORDER BY n DESC LIMIT 1"
            << "SEARCH figures_day USING PRIMARY KEY (place_id=? AND day>? AND day<?)";
        QTest::addRow("table of one day")
            << table.arg("figures_washer_day", days)
            << "SEARCH figures_washer_day USING PRIMARY KEY (place_id=? AND day>? AND day<?)";
        QTest::addRow("table of one place")
            << table.arg("figures_washer", "place_id = $1")
            << "SEARCH figures_washer USING PRIMARY KEY (place_id=?)";
        // A true condition, hence a walk of the whole table. It is accepted here because of how
        // few rows that table has; the walk of activities stays forbidden by the test.
        QTest::addRow("table of all time")
            << table.arg("figures_washer", "1") << "SCAN figures_washer";
        // washes > 1 is 1 or 0 in SQLite, so its sum is the number of plates that came back.
        QTest::addRow("plates of a month of every place")
            << "SELECT COUNT(*), SUM(washes > 1) FROM figures_plate_month WHERE month = $1"
            << "SEARCH figures_plate_month USING PRIMARY KEY (month=?)";
        QTest::addRow("latest name of an employee")
            << "SELECT employee_name FROM activities WHERE employee_server_id = $1 ORDER BY "
               "performed_at DESC, id DESC LIMIT 1"
            << "SEARCH activities USING INDEX idx_activities_employee_latest "
               "(employee_server_id=?)";
    }
    void figuresComeFromTheSums() {
        QFETCH(QString, sql);
        QFETCH(QString, plan);
        Fixture f;
        QVariantList values;
        // Binds what the text asks for: a window for two placeholders, one value for a single one.
        // The place id also goes where a month or an employee id belongs, which does no harm
        // because only the plan is looked at and not the result.
        if (sql.contains("$2")) {
            values << Statistics::windowValues({"2025-03-01", "2025-03-07"});
        } else if (sql.contains("$1")) {
            values << f.p1;
        }
        QStringList steps;
        for (const auto &row : await(f.t.db().select("EXPLAIN QUERY PLAN " + sql, values))) {
            steps << row.value("detail").toString();
        }
        QVERIFY2(steps.join('|').contains(plan), qPrintable(steps.join('|')));
        QVERIFY2(!steps.join('|').contains("SCAN activities"), qPrintable(steps.join('|')));
        // Grouped queries may need a temporary tree, to order by a sum known only at the end. The
        // others must find their rows already in order, above all the latest name, with its ORDER
        // BY and LIMIT 1.
        if (!sql.contains("GROUP BY")) {
            QVERIFY2(!steps.join('|').contains("TEMP B-TREE"), qPrintable(steps.join('|')));
        }
    }

    void homePeriods_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // A week is seven days with both ends: 27 and 28 February and 1 to 5 March.
        QTest::addRow("utc week") << QByteArray("UTC") << "2025-03-05T12:00:00.000Z"
                                  << "week"
                                  << "2025-02-27"
                                  << "2025-03-05";
        QTest::addRow("utc month") << QByteArray("UTC") << "2025-03-05T12:00:00.000Z"
                                   << "month"
                                   << "2025-03-01"
                                   << "2025-03-05";
        // An unknown period is no error; it gives the window of "month".
        QTest::addRow("other text is month") << QByteArray("UTC") << "2025-03-05T12:00:00.000Z"
                                             << "année"
                                             << "2025-03-01"
                                             << "2025-03-05";
        // 00:30 local time one hour ahead of UTC: today is still yesterday's UTC date.
        QTest::addRow("00:30 ahead, today")
            << QByteArray("Africa/Lagos") << "2025-03-05T23:30:00.000Z"
            << "today"
            << "2025-03-05"
            << "2025-03-05";
        // In Lagos it is already 00:30 on 1 April. The month follows the local date at both ends,
        // so it holds that one day, although the UTC date is still 31 March. Compare the row
        // above, where "today" takes the UTC date.
        QTest::addRow("00:30 ahead, month")
            << QByteArray("Africa/Lagos") << "2025-03-31T23:30:00.000Z"
            << "month"
            << "2025-04-01"
            << "2025-04-01";
        // The same rule seen from the west: in Bogota it is 22:00 on 28 February, so the month is
        // February and ends on the 28th.
        QTest::addRow("west, month") << QByteArray("America/Bogota") << "2025-03-01T03:00:00.000Z"
                                     << "month"
                                     << "2025-02-01"
                                     << "2025-02-28";
        // The same instant as the row above, but "today" is the UTC date and so already 1 March.
        QTest::addRow("west, today") << QByteArray("America/Bogota") << "2025-03-01T03:00:00.000Z"
                                     << "today"
                                     << "2025-03-01"
                                     << "2025-03-01";
        // Six local days back across a daylight-saving change land on a later UTC day.
        QTest::addRow("week across dst")
            << QByteArray("America/New_York") << "2025-03-11T23:30:00.000Z"
            << "week"
            << "2025-03-06"
            << "2025-03-11";
    }
    void homePeriods() {
        QFETCH(QByteArray, tz);
        QFETCH(QString, now);
        QFETCH(QString, period);
        QFETCH(QString, from);
        QFETCH(QString, to);
        setTimeZone(tz);
        // The daylight-saving row in numbers: 23:30 UTC on 11 March is 19:30 in New York. Six
        // local days earlier, 19:30 on 5 March, the clocks had not changed yet, so that moment is
        // 00:30 UTC on 6 March. The window starts on the 6th; taking six days off the UTC date
        // would give the 5th.
        const DayWindow w = Statistics::periodWindow(period, utc(now));
        QCOMPARE(w.fromKey, from);
        QCOMPARE(w.toKey, to);
    }

    void emptyJournal() {
        Fixture f;
        const auto summary = await(f.stats.getPeriodSummary(std::nullopt, "today"));
        QCOMPARE(summary.count + summary.revenue + summary.commissions + summary.netRevenue, 0);
        const auto highlights = await(f.stats.getPeriodHighlights(f.p1, "month"));
        // With nothing to choose from, a name or day is a null string, so a caller can tell "none"
        // from a wash recorded with empty text.
        QVERIFY(highlights.topService.isNull());
        QVERIFY(highlights.topEmployee.isNull());
        // An empty day or month asks a report for the period of the clock.
        const auto weekly = await(f.stats.getWeeklyReport(std::nullopt, QString()));
        QVERIFY(weekly.busiestDay.isNull());
        QVERIFY(weekly.bestEmployee.isNull());
        QVERIFY(await(f.stats.getMonthlyReport(std::nullopt, QString())).busiestDay.isNull());
        // Here empty text means something else than in the reports: all time, not the current day.
        // Without washes the table has no rows.
        QCOMPARE(await(f.stats.getEmployeePerformance(std::nullopt, QString())).size(), 0);
    }

    // At the first place today: amounts 2000 + 2000 + 1000 + 3000 + 500 = 8500 and commissions 200
    // + 200 + 300 = 700, which leaves 7800. The two washes at the end must stay out, one by its
    // place and the other by its day.
    void homeFigures() {
        Fixture f;
        const QString today = "2025-03-05T08:00:00.000Z";
        f.add(f.p1, today, "AA-1", "Lavage", "Koffi", 2000, 200, "[]");
        f.add(f.p1, today, "AA-1", "Lavage", "Awa", 2000, 200, "[ ]");
        f.add(f.p1, today, "AA-1", "Aspiration", "Awa", 1000, 0,
              R"([{"name":"Cire","price":500}])");
        f.add(f.p1, today, "BB-2", "Lavage", "Awa", 3000, 300, "  ");
        f.add(f.p1, today, "aa-1", "lavage", "Awa", 500, 0, "[]"); // other case, other names
        f.add(f.p2, today, "CC-3", "Aspiration", "Jean", 9999, 0, "[]");
        // The last millisecond before today, so it shows where the day begins. It is counted again
        // only by the week over every place, which makes seven.
        f.add(f.p1, "2025-03-04T23:59:59.999Z", "AA-1", "Aspiration", "Jean", 100, 0, "[]");

        const auto summary = await(f.stats.getPeriodSummary(f.p1, "today"));
        QCOMPARE(summary.count, 5);
        QCOMPARE(summary.revenue, 8500);
        QCOMPARE(summary.commissions, 700);
        QCOMPARE(summary.netRevenue, 7800);
        const auto plates = await(f.stats.getPlateStats(f.p1, "today"));
        // Plates are told apart by case: AA-1 came three times, BB-2 and aa-1 once each, hence
        // three plates with one returning.
        QCOMPARE(plates.uniquePlates, 3);
        QCOMPARE(plates.returningPlates, 1);
        const auto highlights = await(f.stats.getPeriodHighlights(f.p1, "today"));
        // Services keep their case as well: "Lavage" has three washes, while "lavage" counts on
        // its own.
        QCOMPARE(highlights.topService, QStringLiteral("Lavage"));
        QCOMPARE(highlights.topEmployee, QStringLiteral("Awa"));
        QCOMPARE(highlights.washesWithExtras, 2); // '[ ]' and the list; not '[]' nor blanks
        QCOMPARE(await(f.stats.getPeriodSummary(std::nullopt, "today")).count, 6);
        QCOMPARE(await(f.stats.getPeriodSummary(std::nullopt, "week")).count, 7);
    }

    void reports() {
        Fixture f;
        f.add(f.p1, "2025-02-23T12:00:00.000Z", "X", "Lavage", "Koffi"); // outside the week
        f.add(f.p1, "2025-02-24T12:00:00.000Z", "X", "Lavage", "Koffi");
        f.add(f.p1, "2025-02-28T12:00:00.000Z", "X", "Lavage", "Awa");
        f.add(f.p1, "2025-02-28T13:00:00.000Z", "X", "Lavage", "Awa");
        f.add(f.p1, "2025-03-02T23:30:00.000Z", "X", "Aspiration", "Awa");
        f.add(f.p1, "2025-03-05T10:00:00.000Z", "X", "Aspiration", "Jean");

        // The day given is the last of the week: 24 February to 2 March. That takes four washes,
        // two of them on the 28th and three by Awa, and leaves out the 23rd and 5 March.
        const auto weekly = await(f.stats.getWeeklyReport(f.p1, "2025-03-02"));
        QCOMPARE(weekly.count, 4);
        QCOMPARE(weekly.busiestDay, QStringLiteral("2025-02-28"));
        QCOMPARE(weekly.bestEmployee, QStringLiteral("Awa"));

        const auto daily = await(f.stats.getDailyReport(f.p1, "2025-02-28"));
        QCOMPARE(daily.count, 2);
        QCOMPARE(daily.topEmployee, QStringLiteral("Awa"));
        // Without a day the report is that of the clock, 5 March, where Jean has the one wash.
        QCOMPARE(await(f.stats.getDailyReport(f.p1, QString())).topEmployee,
                 QStringLiteral("Jean"));
        // A day that is not in the calendar gives an empty report and no error.
        QCOMPARE(await(f.stats.getDailyReport(f.p1, "2025-13-45")).count, 0);

        // The month takes the 23rd, which the week above left out, and drops 2 March: four washes
        // again, but not the same four.
        const auto february = await(f.stats.getMonthlyReport(f.p1, "2025-02"));
        QCOMPARE(february.count, 4);
        QCOMPARE(february.topService, QStringLiteral("Lavage"));
        QCOMPARE(february.busiestDay, QStringLiteral("2025-02-28"));
        // A one-digit month is not a month key: the current UTC month is reported.
        QCOMPARE(await(f.stats.getMonthlyReport(f.p1, "2025-2")).count, 2);
    }

    // The split by payment method, for every period a screen reads: each wash's amount lands
    // in its method's sum, other stored methods together under their names, and the three
    // sums add up to the revenue. Washes outside the period or at the other place never count.
    void paymentSplit_data() {
        // The columns after the methods hold the split expected for them alone; the test adds the
        // share of its own noise washes.
        QTest::addColumn<QString>("period");
        QTest::addColumn<QStringList>("methods"); // one wash each, amounts 1000, 2000, 4000, …
        QTest::addColumn<qint64>("cash");
        QTest::addColumn<qint64>("mobile");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<QStringList>("otherNames");
        const QStringList periods = {"home today", "home week",   "home month",
                                     "day report", "week report", "month report"};
        for (const QString &period : periods) {
            const QByteArray p = period.toUtf8();
            QTest::addRow("%s, cash only", p.constData())
                << period << QStringList{"cash", "cash"} << qint64(3000) << qint64(0) << qint64(0)
                << QStringList{};
            QTest::addRow("%s, mobile only", p.constData())
                << period << QStringList{"mobile_money"} << qint64(0) << qint64(1000) << qint64(0)
                << QStringList{};
            // Amounts double with each wash, so each set of washes has a sum of its own and a wash
            // put under the wrong method shows. Here mobile gets 1000 + 4000 and cash 2000.
            QTest::addRow("%s, both", p.constData())
                << period << QStringList{"mobile_money", "cash", "mobile_money"} << qint64(2000)
                << qint64(5000) << qint64(0) << QStringList{};
            // Cash 1000, mobile 4000, the rest 2000 + 8000 + 16000 = 26000. "card" was used twice
            // but is named once, and "Mobile_Money" is another method than "mobile_money" because
            // the match is exact.
            QTest::addRow("%s, unknown methods", p.constData())
                << period << QStringList{"cash", "card", "mobile_money", "card", "Mobile_Money"}
                << qint64(1000) << qint64(4000) << qint64(26000)
                << QStringList{"Mobile_Money", "card"};
            QTest::addRow("%s, nothing", p.constData())
                << period << QStringList{} << qint64(0) << qint64(0) << qint64(0) << QStringList{};
        }
    }
    void paymentSplit() {
        QFETCH(QString, period);
        QFETCH(QStringList, methods);
        QFETCH(qint64, cash);
        QFETCH(qint64, mobile);
        QFETCH(qint64, other);
        QFETCH(QStringList, otherNames);
        Fixture f; // now: 2025-03-05 at noon
        qint64 amount = 1000;
        for (const QString &method : methods) {
            f.add(f.p1, "2025-03-05T08:00:00.000Z", "AB-1", "Lavage", "Awa", amount, 100, "[]",
                  method);
            amount *= 2;
        }
        // Noise: another place the same day, and this place before the month.
        f.add(f.p2, "2025-03-05T08:00:00.000Z", "X", "Lavage", "Awa", 700, 0, "[]", "cash");
        // Placed on the first day of the week that ends on 5 March, and before the month begins:
        // the two week periods see it and the other four do not.
        f.add(f.p1, "2025-02-27T08:00:00.000Z", "X", "Lavage", "Awa", 300, 0, "[]", "card");

        // Whichever call answers, the result is kept as a PeriodSummary, so one set of checks
        // serves the home periods and the reports.
        PeriodSummary summary;
        if (period == "home today") {
            summary = await(f.stats.getPeriodSummary(f.p1, "today"));
        } else if (period == "home week") {
            summary = await(f.stats.getPeriodSummary(f.p1, "week"));
        } else if (period == "home month") {
            summary = await(f.stats.getPeriodSummary(f.p1, "month"));
        } else if (period == "day report") {
            summary = await(f.stats.getDailyReport(f.p1, "2025-03-05"));
        } else if (period == "week report") {
            summary = await(f.stats.getWeeklyReport(f.p1, "2025-03-05"));
        } else {
            summary = await(f.stats.getMonthlyReport(f.p1, "2025-03"));
        }
        // The home week and the weekly report reach back to 27 February: its "card" wash counts.
        const bool reachesFebruary = period.contains("week");
        const qint64 extraOther = reachesFebruary ? 300 : 0;
        QCOMPARE(summary.payments.cash, cash);
        QCOMPARE(summary.payments.mobileMoney, mobile);
        QCOMPARE(summary.payments.other, other + extraOther);
        // Both lists are sorted first: the order of the other methods' names is not part of what
        // is promised.
        QStringList names = summary.payments.otherMethods;
        names.sort();
        QStringList expectedNames = otherNames;
        // The noise wash was paid by card as well. The name is added only if the row does not
        // expect it already, as a method is named once.
        if (reachesFebruary && !expectedNames.contains("card")) {
            expectedNames << "card";
        }
        expectedNames.sort();
        QCOMPARE(names, expectedNames);
        // Holds for whatever methods were stored: no amount is lost and none is counted twice.
        QCOMPARE(summary.payments.cash + summary.payments.mobileMoney + summary.payments.other,
                 summary.revenue);
    }

    void employeePerformance() {
        Fixture f;
        f.add(f.p1, "2025-03-05T08:00:00.000Z", "X", "Lavage", "?", 1000, 100);
        f.add(f.p1, "2025-03-05T09:00:00.000Z", "X", "Lavage", "Awa", 2000, 200);
        f.add(f.p1, "2025-03-04T09:00:00.000Z", "X", "Lavage", "Awa", 2000, 200);
        f.add(f.p1, "2025-03-04T10:00:00.000Z", "X", "Lavage", "Awa", 2000, 200);
        f.add(f.p2, "2025-03-05T10:00:00.000Z", "X", "Lavage", "Jean", 500, 0);
        // The whole history of the first place, busiest employee first. Awa has three washes of
        // 2000 with a commission of 200 each: 6000 and 5400 net. The name "?" is a row like any
        // other, and Jean worked at the other place.
        const auto all = await(f.stats.getEmployeePerformance(f.p1, QString()));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.first().name, QStringLiteral("Awa"));
        QCOMPARE(all.first().count, 3);
        QCOMPARE(all.first().revenue, 6000);
        QCOMPARE(all.first().netRevenue, 5400);
        QCOMPARE(all.last().name, QStringLiteral("?"));
        // One day over every place: "?", Awa and Jean, with Awa's washes of the day before left
        // out.
        const auto day = await(f.stats.getEmployeePerformance(std::nullopt, "2025-03-05"));
        QCOMPARE(day.size(), 3);
        QCOMPARE(await(f.stats.getEmployeePerformance(std::nullopt, QString())).size(), 3);
    }

    // An employee renamed by the owner stays one row under its current name: the washes that
    // carry its cloud id are grouped by it, at one place or every place, over all time or a
    // period, from the sums or from the washes while the sums are being built. A wash recorded
    // without cloud id keeps the row of its name.
    void renamedEmployeeIsOneRow_data() {
        QTest::addColumn<QString>("listedAs"); // the employees list's name of the id, or none
        QTest::addColumn<bool>("fromSums");
        QTest::addColumn<QString>("expected");
        for (const bool sums : {true, false}) {
            const QByteArray from = sums ? "sums" : "washes";
            QTest::addRow("listed, %s", from.constData())
                << "J.-B. Dossou" << sums << "J.-B. Dossou";
            // No longer listed: the name of its latest wash, which was not recorded last.
            QTest::addRow("not listed, %s", from.constData())
                << QString() << sums << "Jean-Baptiste Dossou";
        }
    }
    // emp-7 has washes under two names at two places, and one more wash under the old name has no
    // id. Grouping by name would give "Jean Dossou" three washes and the id's newest name one;
    // grouping by id must give 3 and 1.
    void renamedEmployeeIsOneRow() {
        QFETCH(QString, listedAs);
        QFETCH(bool, fromSums);
        QFETCH(QString, expected);
        Fixture f; // now: 2025-03-05 at noon
        // Only a row with a listed name puts the employee in the list. It goes in under the old
        // name and is then renamed through its cloud id, so the expected name is on none of the
        // washes and can only come from the list.
        if (!listedAs.isNull()) {
            CatalogRepository repo(f.t.db());
            await(repo.insertEmployee(f.p1, "emp-7", "Jean Dossou"));
            await(repo.updateEmployeeByServerId("emp-7", listedAs));
        }
        // The latest wash by time is recorded first, so taking the name of the last row recorded
        // would give the wrong one.
        f.addBy(f.p1, "2025-03-05T09:00:00.000Z", "Jean-Baptiste Dossou", "emp-7", 2000);
        f.addBy(f.p1, "2025-03-04T09:00:00.000Z", "Jean Dossou", "emp-7", 1000);
        f.addBy(f.p2, "2025-03-04T10:00:00.000Z", "Jean Dossou", "emp-7", 1500);
        // Later than each wash of emp-7 but without an id, so it must neither name that employee
        // nor add to its row.
        f.addBy(f.p1, "2025-03-05T11:00:00.000Z", "Jean Dossou", QString(), 500);
        f.addBy(f.p2, "2025-03-03T11:00:00.000Z", "Awa", "emp-9", 700);
        // Dropped only after the washes are recorded. Without the triggers the sums no longer
        // count as kept, and the same questions have to be answered from the washes.
        if (!fromSums) {
            auto drop = [](SqlConnection &c) { dropFigureRollupTriggers(c); };
            await(f.t.db().onWorker(drop));
        }

        using Row = std::tuple<QString, QString, qint64, qint64>; // name, id, count, revenue
        // Sorted for the comparison because employees with the same number of washes have no
        // promised order: here two rows have one wash each.
        auto rows = [](const QList<EmployeePerformance> &read) {
            QList<Row> result;
            for (const EmployeePerformance &e : read) {
                result.append({e.name, e.employeeServerId, e.count, e.revenue});
            }
            std::sort(result.begin(), result.end());
            return result;
        };
        auto sorted = [](QList<Row> list) {
            std::sort(list.begin(), list.end());
            return list;
        };
        // For emp-7 over both places 2000 + 1000 + 1500 = 4500. Each wash is in March 2025 and in
        // the week up to the 5th, so all time, month and week share this one expectation.
        const QList<Row> everyPlace = sorted({{expected, "emp-7", 3, 4500},
                                              {"Jean Dossou", QString(), 1, 500},
                                              {"Awa", "emp-9", 1, 700}});
        QCOMPARE(rows(await(f.stats.getEmployeePerformance(std::nullopt, QString()))), everyPlace);
        QCOMPARE(rows(await(f.stats.getMonthlyPerformance(std::nullopt, "2025-03"))), everyPlace);
        QCOMPARE(rows(await(f.stats.getWeeklyPerformance(std::nullopt, "2025-03-05"))), everyPlace);
        QCOMPARE(rows(await(f.stats.getEmployeePerformance(f.p1, QString()))),
                 sorted({{expected, "emp-7", 2, 3000}, {"Jean Dossou", QString(), 1, 500}}));
        // Only emp-7 washed at the second place that day. Its name is found although the employee
        // was listed at the first.
        QCOMPARE(rows(await(f.stats.getEmployeePerformance(f.p2, "2025-03-04"))),
                 QList<Row>({{expected, "emp-7", 1, 1500}}));

        // The figure of the most active employee counts the id's washes together.
        QCOMPARE(await(f.stats.getPeriodHighlights(std::nullopt, "week")).topEmployee, expected);
        QCOMPARE(await(f.stats.getWeeklyReport(std::nullopt, "2025-03-05")).bestEmployee, expected);
        QCOMPARE(await(f.stats.getMonthlyReport(f.p1, "2025-03")).topEmployee, expected);
        QCOMPARE(await(f.stats.getDailyReport(f.p2, "2025-03-04")).topEmployee, expected);
    }

    // A generated journal (odd texts, names differing only by case or blanks, employees with a
    // cloud id under several names, listed or not, both payment methods, every form of
    // extras), changed afterwards by merges, moves to another place, deletions and a deleted
    // place: every figure equals the one counted from the washes themselves, selected with the
    // plain substr() conditions. A name or day chosen by the largest number of washes may be
    // any of those tied.
    void figuresMatchTheWashes() {
        // A new seed on each run, printed first, so that a failing journal can be made again by
        // putting that number here.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        Fixture f;
        const qint64 p3 = await(
            CatalogRepository(f.t.db()).insertPlace("p3", "c1", QString(), "Bonaberi", "B-3"));
        const QList<qint64> places{f.p1, f.p2, p3};
        // Texts that a range and substr() could treat differently, also with the sums in between:
        // cut-off dates, an empty text, a letter after the day, a blank in place of the T and an
        // offset.
        const QStringList odd = {"2025-03-31",
                                 "2025-03-3",
                                 "2025-03",
                                 "",
                                 "2025-03-31é",
                                 "2025-03-05 10:00",
                                 "2025-03-05T23:59:59+02:00"};
        // Pairs that differ only by case or by a blank at the end. Merging them anywhere on the
        // way to the sums would change the counts.
        const QStringList plates = {"LT-1", "LT-2", "LT-3", "lt-1", "LT-4 ", "CE-9"};
        const QStringList services = {"Lavage", "lavage", "Lavage ", "Aspiration", "Moteur"};
        const QStringList employees = {"Koffi", "Awa", "awa", "?", "Jean"};
        // Cloud ids of employees, renamed as the washes go; two are in the employees list, the
        // third was removed from it. The empty text is a wash without one.
        const QStringList employeeIds = {"", "", "emp-1", "emp-2", "emp-3"};
        CatalogRepository catalog(f.t.db());
        await(catalog.insertEmployee(f.p1, "emp-1", "Koffi"));
        await(catalog.insertEmployee(f.p2, "emp-2", "Awa"));
        await(catalog.updateEmployeeByServerId("emp-1", "Koffi Mensah"));
        const QStringList extras = {"[]", "[ ]", "", " ", R"([{"name":"Cire","price":500}])"};
        auto pick = [&random](const QStringList &list) {
            return list.at(int(random.bounded(list.size())));
        };
        // One instant in fifteen is an odd text. The others fall within 45 days from 20 February,
        // up to the end of 5 April, so they cover March whole and its two neighbours in part.
        auto instant = [&] {
            if (random.bounded(15) == 0) {
                return pick(odd);
            }
            const QDateTime at =
                utc("2025-02-20T00:00:00.000Z").addSecs(qint64(random.bounded(45 * 24 * 3600)));
            return at.toString(Qt::ISODateWithMs);
        };
        ActivityJournal journal(f.t.db());
        for (int i = 0; i < 1200; ++i) {
            Activity a;
            a.placeId = places.at(int(random.bounded(places.size())));
            a.clientLocalId = QStringLiteral("w%1").arg(i);
            a.plate = pick(plates);
            a.serviceName = pick(services);
            a.employeeName = pick(employees);
            a.employeeServerId = pick(employeeIds);
            // Amounts of 500 to 4000 and commissions of 0 to 200: the net amount cannot go below
            // zero.
            a.amount = 500 * qint64(random.bounded(1, 9));
            a.commissionAmount = 50 * qint64(random.bounded(0, 5));
            a.amountAfterCommission = a.amount - a.commissionAmount;
            // A method other than the two can only come from a caller that wrote it as is.
            a.paymentMethod = random.bounded(3)   ? QStringLiteral("cash")
                              : random.bounded(4) ? QStringLiteral("mobile_money")
                                                  : QStringLiteral("chèque");
            a.extrasJson = pick(extras);
            a.performedAt = instant();
            a.clientUpdatedAt = a.performedAt;
            await(journal.insertPendingActivity(a));
        }
        // Merges over existing washes (new content, some moved to another place) and new ones.
        for (int i = 0; i < 300; ++i) {
            PulledActivity w;
            // Only w0 to w1199 were recorded above, so about four merges in five name a client id
            // recorded before and the rest bring a new wash. The cloud id is derived from the
            // client id, so a second merge of the same wash carries the same one.
            w.clientLocalId = QStringLiteral("w%1").arg(random.bounded(1500));
            w.serverId = QStringLiteral("s-%1").arg(w.clientLocalId);
            w.plate = pick(plates);
            w.serviceName = pick(services);
            w.employeeName = pick(employees);
            const QString employeeId = pick(employeeIds);
            // Without an id the field is left unset and not filled with empty text, so that both
            // ways of having no id occur in the journal.
            if (!employeeId.isEmpty()) {
                w.employeeServerId = employeeId;
            }
            w.servicePrice = 1000;
            // Amounts are floating point here, but each product is a whole number, so nothing is
            // lost when the figures are compared as integers.
            w.amount = 250 * double(random.bounded(1, 20));
            w.commissionAmount = 25.0 * random.bounded(0, 5);
            w.paymentMethod =
                random.bounded(2) ? QStringLiteral("mobile_money") : QStringLiteral("card");
            w.extras = random.bounded(2) ? Json::array() : Json::array({Json{{"name", "Cire"}}});
            w.performedAt = instant();
            // Later than any time generated above, so that no wash already in the journal looks
            // newer than what is merged over it.
            w.updatedAt = QStringLiteral("2030-01-01T00:00:00.000Z");
            const qint64 place = places.at(int(random.bounded(places.size())));
            try {
                await(journal.upsertActivityFromCloud(place, w));
            } catch (const LocalDbError &) {
                // the same client id already at that place under another wash: refused whole
            }
        }
        // Plain SQL past the journal's methods: from here on only the triggers can keep the sums
        // right. OR IGNORE leaves a wash where it is if the move would break a uniqueness rule, in
        // place of failing the statement.
        await(f.t.db().execute(
            QStringLiteral("UPDATE OR IGNORE activities SET place_id = $1 WHERE id % 7 = 0"),
            {f.p2}));
        await(f.t.db().execute(QStringLiteral("DELETE FROM activities WHERE id % 11 = 0")));
        // The third place goes only now, after it has received washes, merges and moves, so the
        // sums have something to drop with it.
        await(f.t.db().execute(QStringLiteral("DELETE FROM places WHERE id = $1"), {p3}));
        // Lists the differences between the sums and the washes; an empty list means that they
        // agree. It is run after the triggers' work and again after the rebuild, so that a failure
        // shows which of the two went wrong.
        auto mismatches = [](SqlConnection &c) { return figureRollupMismatches(c); };
        QCOMPARE(await(f.t.db().onWorker(mismatches)), QStringList());
        // Built again in one go from this journal (as after a first pull or an upgrade), the
        // sums are the same.
        await(f.t.db().transaction([](SqlConnection &c) { buildFigureRollups(c); }));
        QCOMPARE(await(f.t.db().onWorker(mismatches)), QStringList());

        // Each employee of the figures: its cloud id, else its name; named by the list, else
        // by its latest wash.
        QHash<QString, QString> listed; // the last row of each id
        // Read in id order and inserted over one another, so the highest row id decides if a cloud
        // id is listed twice.
        for (const SqlRow &r : await(f.t.db().select(
                 QStringLiteral("SELECT server_id, name FROM employees ORDER BY id")))) {
            listed.insert(r.value("server_id").toString(), r.value("name").toString());
        }
        QHash<QString, std::pair<QString, qint64>> latestAt; // id → performed_at, local id
        QHash<QString, QString> latestName;
        for (const SqlRow &r : await(f.t.db().select(QStringLiteral(
                 "SELECT employee_server_id AS e, employee_name, performed_at, id FROM "
                 "activities WHERE employee_server_id <> ''")))) {
            const QString id = r.value("e").toString();
            const std::pair<QString, qint64> at{r.value("performed_at").toString(),
                                                r.value("id").toLongLong()};
            // Compares the instant first and then the local id, the order of the query for the
            // latest name: of two washes at the same time, the one with the larger id gives the
            // name.
            if (!latestAt.contains(id) || latestAt.value(id) < at) {
                latestAt.insert(id, at);
                latestName.insert(id, r.value("employee_name").toString());
            }
        }
        // Makes sure that the generated data holds both cases: an employee known only from its
        // washes, and a listed one whose name was changed.
        QVERIFY(latestAt.contains("emp-3") && !listed.contains("emp-3"));
        QCOMPARE(listed.value("emp-1"), QStringLiteral("Koffi Mensah"));
        // Turns a grouping key into the name to be shown. "id:emp-1" loses three characters and is
        // looked up; "name:Awa" loses five and is the name itself. The prefixes keep an employee
        // whose name looks like an id apart from the one with that id.
        auto nameOf = [&listed, &latestName](const QString &key) {
            if (!key.startsWith(QLatin1String("id:"))) {
                return key.mid(5); // "name:"
            }
            const QString id = key.mid(3);
            return listed.contains(id) ? listed.value(id) : latestName.value(id);
        };

        struct Wash {
            QString plate, service, employee, day, payment; // employee: "id:…" or "name:…"
            qint64 amount, commission, net;
            bool extras;
        };
        // Selects the washes of a period straight from the journal and reduces each to what the
        // checks compare. None of the sums is read, so an error in them cannot hide in the
        // expectation.
        auto washes = [&f](std::optional<qint64> place, const QString &condition,
                           const QVariantList &values) {
            // The place takes the next free placeholder: $3 after a window of days, $2 after a
            // month, $1 for all time.
            QString where = condition;
            QVariantList all = values;
            if (place) {
                where += QStringLiteral(" AND place_id = $%1").arg(all.size() + 1);
                all << *place;
            }
            QList<Wash> result;
            // The extras rule is spelled out again here: null, blank and exactly "[]" are none,
            // while "[ ]" counts as extras.
            for (const SqlRow &r : await(f.t.db().select(
                     QStringLiteral("SELECT plate, service_name, employee_name, payment_method, "
                                    "COALESCE(employee_server_id, '') AS employee_id, amount, "
                                    "commission_amount, amount_after_commission, "
                                    "substr(performed_at, 1, 10) AS day, (extras_json IS NOT "
                                    "NULL AND trim(extras_json) <> '' AND extras_json <> '[]') "
                                    "AS extras FROM activities WHERE ") +
                         where,
                     all))) {
                // An id, when there is one, decides the group, whatever name the wash carries.
                const QString id = r.value("employee_id").toString();
                const QString employee =
                    id.isEmpty() ? QStringLiteral("name:") + r.value("employee_name").toString()
                                 : QStringLiteral("id:") + id;
                result.append({r.value("plate").toString(), r.value("service_name").toString(),
                               employee, r.value("day").toString(),
                               r.value("payment_method").toString(), r.value("amount").toLongLong(),
                               r.value("commission_amount").toLongLong(),
                               r.value("amount_after_commission").toLongLong(),
                               r.value("extras").toLongLong() != 0});
            }
            return result;
        };
        // Counts washes by one of their texts. The pointer to a member chooses which, so services,
        // days, plates and employees share this code.
        auto counts = [](const QList<Wash> &list, QString Wash::*field) {
            QHash<QString, qint64> n;
            for (const Wash &w : list) {
                ++n[w.*field];
            }
            return n;
        };
        // The chosen name is one of those with the most washes (none without washes).
        auto checkTop = [&](const QString &chosen, const QList<Wash> &list, QString Wash::*field,
                            const QString &what) {
            const QHash<QString, qint64> n = counts(list, field);
            // Comes before the maximum: an empty table has no largest element to read.
            if (list.isEmpty()) {
                QVERIFY2(chosen.isNull(), qPrintable(what));
                return;
            }
            const qint64 most = *std::max_element(n.cbegin(), n.cend());
            // A name that none of the washes has gives -1 and so cannot equal the maximum. With
            // three washes each for "Lavage" and "Moteur", either one is accepted.
            QVERIFY2(n.value(chosen, -1) == most,
                     qPrintable(QStringLiteral("%1: %2 has %3 washes, the most is %4")
                                    .arg(what, chosen)
                                    .arg(n.value(chosen, -1))
                                    .arg(most)));
        };
        // The same for the most active employee, chosen by its name: the name of one of the
        // employees with the most washes.
        auto checkTopEmployee = [&](const QString &chosen, const QList<Wash> &list,
                                    const QString &what) {
            // Counted by key and compared by name. Two employees can share a name, so the largest
            // number is sought among the keys before they are turned into names.
            const QHash<QString, qint64> n = counts(list, &Wash::employee);
            if (list.isEmpty()) {
                QVERIFY2(chosen.isNull(), qPrintable(what));
                return;
            }
            const qint64 most = *std::max_element(n.cbegin(), n.cend());
            QStringList names;
            for (auto it = n.cbegin(); it != n.cend(); ++it) {
                if (it.value() == most) {
                    names << nameOf(it.key());
                }
            }
            QVERIFY2(names.contains(chosen),
                     qPrintable(QStringLiteral("%1: %2 is not among %3")
                                    .arg(what, chosen, names.join(QStringLiteral(", ")))));
        };
        // Adds up the washes one by one and compares them with the answer in two parts, so that a
        // failure tells the payment split from the totals. The macros return from the lambda and
        // not from the test, so later comparisons still run.
        auto checkSummary = [&](const PeriodSummary &got, const QList<Wash> &list,
                                const QString &what) {
            PeriodSummary expected;
            QSet<QString> others;
            for (const Wash &w : list) {
                ++expected.count;
                expected.revenue += w.amount;
                expected.commissions += w.commission;
                expected.netRevenue += w.net;
                if (w.payment == QLatin1String("cash")) {
                    expected.payments.cash += w.amount;
                } else if (w.payment == QLatin1String("mobile_money")) {
                    expected.payments.mobileMoney += w.amount;
                } else {
                    expected.payments.other += w.amount;
                    others.insert(w.payment);
                }
            }
            // The other methods are compared as sets: their order does not matter here.
            QVERIFY2(got.payments.cash == expected.payments.cash &&
                         got.payments.mobileMoney == expected.payments.mobileMoney &&
                         got.payments.other == expected.payments.other &&
                         QSet<QString>(got.payments.otherMethods.cbegin(),
                                       got.payments.otherMethods.cend()) == others,
                     qPrintable(what + QStringLiteral(" payments")));
            QVERIFY2(got.count == expected.count && got.revenue == expected.revenue &&
                         got.commissions == expected.commissions &&
                         got.netRevenue == expected.netRevenue,
                     qPrintable(what));
        };
        // Checks an employee table without expecting an order among equals: each row is looked up
        // by its key, and the order is only checked to be falling.
        auto checkTable = [&](const QList<EmployeePerformance> &got, const QList<Wash> &list,
                              const QString &what) {
            QMap<QString, EmployeePerformance> expected;
            for (const Wash &w : list) {
                EmployeePerformance &e = expected[w.employee];
                e.name = nameOf(w.employee);
                ++e.count;
                e.revenue += w.amount;
                e.commissions += w.commission;
                e.netRevenue += w.net;
            }
            // Compared first, so that an employee missing from the answer is noticed even if each
            // row that is there is right.
            QCOMPARE(got.size(), expected.size());
            for (int i = 0; i < got.size(); ++i) {
                const QString key = got.at(i).employeeServerId.isEmpty()
                                        ? QStringLiteral("name:") + got.at(i).name
                                        : QStringLiteral("id:") + got.at(i).employeeServerId;
                // An unknown key gives an empty entry, whose count of zero cannot match a row made
                // of washes.
                const EmployeePerformance &e = expected.value(key);
                QVERIFY2(e.name == got.at(i).name && e.count == got.at(i).count &&
                             e.revenue == got.at(i).revenue &&
                             e.commissions == got.at(i).commissions &&
                             e.netRevenue == got.at(i).netRevenue,
                         qPrintable(what + QStringLiteral(" ") + got.at(i).name));
                QVERIFY2(i == 0 || got.at(i - 1).count >= got.at(i).count, qPrintable(what));
            }
        };
        // The plain conditions that define the periods; the figures themselves are expected to
        // come by other ways.
        const QString byDay = QStringLiteral("substr(performed_at, 1, 10) BETWEEN $1 AND $2");
        const QString byMonth = QStringLiteral("substr(performed_at, 1, 7) = $1");
        // Every place together, then each of the two that are left.
        const QList<std::optional<qint64>> scopes{std::nullopt, f.p1, f.p2};
        for (const std::optional<qint64> &place : scopes) {
            // 48 days from 19 February to 7 April. The generated instants run from 20 February to
            // 5 April, so the first day and the last two are empty, and weeks that reach past both
            // ends are tried.
            for (int d = 0; d < 48; d += 1) {
                const QString day = shiftIsoDate(QStringLiteral("2025-02-19"), d);
                // Place 0 in a message stands for every place.
                const QString what =
                    QStringLiteral("day %1 place %2").arg(day).arg(place.value_or(0));
                const QList<Wash> ofDay = washes(place, byDay, {day, day});
                const DailyReport daily = await(f.stats.getDailyReport(place, day));
                checkSummary(daily, ofDay, what);
                checkTop(daily.topService, ofDay, &Wash::service, what);
                checkTopEmployee(daily.topEmployee, ofDay, what);
                checkTable(await(f.stats.getEmployeePerformance(place, day)), ofDay, what);

                // The week that ends on this day: six days back plus the day itself.
                const QList<Wash> ofWeek = washes(place, byDay, {shiftIsoDate(day, -6), day});
                const WeeklyReport weekly = await(f.stats.getWeeklyReport(place, day));
                checkSummary(weekly, ofWeek, what + QStringLiteral(" week"));
                checkTop(weekly.busiestDay, ofWeek, &Wash::day, what + QStringLiteral(" week"));
                checkTopEmployee(weekly.bestEmployee, ofWeek, what);
                checkTable(await(f.stats.getWeeklyPerformance(place, day)), ofWeek,
                           what + QStringLiteral(" week table"));
                // A QMap keeps its keys sorted, so position i holds the i-th day that has washes.
                // The report must therefore list its days in rising order and leave out those
                // without a wash.
                QMap<QString, QPair<qint64, qint64>> perDay;
                for (const Wash &w : ofWeek) {
                    ++perDay[w.day].first;
                    perDay[w.day].second += w.amount;
                }
                QCOMPARE(weekly.days.size(), perDay.size());
                for (int i = 0; i < weekly.days.size(); ++i) {
                    const DayFigures &got = weekly.days.at(i);
                    QCOMPARE(got.day, perDay.keys().at(i));
                    QCOMPARE(got.count, perDay.value(got.day).first);
                    QCOMPARE(got.revenue, perDay.value(got.day).second);
                }

                // The home periods with the clock on that day.
                f.now = utc(day + QStringLiteral("T12:00:00.000Z"));
                for (const QString period : {"today", "week", "month"}) {
                    // The window is taken from Statistics itself, so what is checked here are the
                    // figures inside it. homePeriods checks the windows.
                    const DayWindow w = Statistics::periodWindow(period, f.now);
                    const QList<Wash> ofPeriod = washes(place, byDay, {w.fromKey, w.toKey});
                    const QString at = what + QStringLiteral(" ") + period;
                    checkSummary(await(f.stats.getPeriodSummary(place, period)), ofPeriod, at);
                    const PlateStats plateStats = await(f.stats.getPlateStats(place, period));
                    // One entry for each plate of the period: their number is the count of plates,
                    // and those above one are the returning ones.
                    const QHash<QString, qint64> perPlate = counts(ofPeriod, &Wash::plate);
                    QCOMPARE(plateStats.uniquePlates, qint64(perPlate.size()));
                    QCOMPARE(plateStats.returningPlates,
                             qint64(std::count_if(perPlate.cbegin(), perPlate.cend(),
                                                  [](qint64 n) { return n > 1; })));
                    const PeriodHighlights highlights =
                        await(f.stats.getPeriodHighlights(place, period));
                    checkTop(highlights.topService, ofPeriod, &Wash::service, at);
                    checkTopEmployee(highlights.topEmployee, ofPeriod, at);
                    QCOMPARE(highlights.washesWithExtras,
                             qint64(std::count_if(ofPeriod.cbegin(), ofPeriod.cend(),
                                                  [](const Wash &w) { return w.extras; })));
                }
            }
            // March is covered whole, the other two months in part. The month also takes short
            // texts such as "2025-03", which belong to no day of the loop above, so this is more
            // than the days added up.
            for (const QString month : {"2025-02", "2025-03", "2025-04"}) {
                const QString what =
                    QStringLiteral("month %1 place %2").arg(month).arg(place.value_or(0));
                const QList<Wash> ofMonth = washes(place, byMonth, {month});
                const MonthlyReport monthly = await(f.stats.getMonthlyReport(place, month));
                checkSummary(monthly, ofMonth, what);
                checkTop(monthly.topService, ofMonth, &Wash::service, what);
                checkTopEmployee(monthly.topEmployee, ofMonth, what);
                checkTop(monthly.busiestDay, ofMonth, &Wash::day, what);
                checkTable(await(f.stats.getMonthlyPerformance(place, month)), ofMonth,
                           what + QStringLiteral(" table"));
            }
            // The one check that also reaches washes with an empty performed_at, which lie in no
            // day, week or month. "1" is a condition true for each row.
            checkTable(await(f.stats.getEmployeePerformance(place, QString())),
                       washes(place, QStringLiteral("1"), {}), QStringLiteral("all time"));
        }
    }

    void dayKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("expected");
        // February 2025 has 28 days, so six days before 1 March is the 23rd.
        QTest::addRow("month start") << "2025-03-01" << -6 << "2025-02-23";
        QTest::addRow("leap day") << "2024-03-01" << -1 << "2024-02-29";
        QTest::addRow("year") << "2025-01-03" << -6 << "2024-12-28";
        QTest::addRow("forward") << "2025-12-30" << 3 << "2026-01-02";
        // A text that is not a date comes back as it was, without an error, whatever the number of
        // days.
        QTest::addRow("unreadable") << "bientôt" << -6 << "bientôt";
    }
    void dayKeys() {
        QFETCH(QString, key);
        QFETCH(int, days);
        QFETCH(QString, expected);
        QCOMPARE(shiftIsoDate(key, days), expected);
    }
};

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
