/*
 * Checks how a station's figures become text, and how a chosen period becomes a span of days. The
 * silence, row, total and file tests fill StationFigures by hand or pass stamps directly, then
 * compare the exact French strings that come back. Only the periods test builds an
 * OwnerStationsModel, on a temporary context whose clock is replaced. The tests that depend on the
 * present moment share one fixed instant, so their results don't change with the day they run.
 */
#include "ExportTables.h"
#include "OwnerStationsModel.h"
#include "Settings.h"
#include "StationSilence.h"
#include "TestSupport.h"

#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// Expected texts below are written out against this instant: one day back must read "9 déc. 2026,
// 12:00", and an empty month field must give December 2026. Moving it means rewriting those
// literals.
const QDateTime kNow = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);

// A negative argument gives a stamp in the future. The result keeps the UTC mark: ago(12 * 60) is
// "2026-12-10T11:48:00.000Z".
QString ago(qint64 seconds) {
    return kNow.addSecs(-seconds).toString(Qt::ISODateWithMs);
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data; rowsAndTotal and
// csv have none and run once.
class TestOwnerStations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // usual days and the last stamp → the hours shown as silent (-1: not silent).
    void silence_data() {
        QTest::addColumn<int>("usualDays");
        QTest::addColumn<QString>("lastReceived");
        QTest::addColumn<int>("hours");
        // With the row a second short, this pins the limit as inclusive: 10800 seconds give 3
        // hours, 10799 give no silence.
        QTest::addRow("usual, three hours to the second") << 7 << ago(3 * 3600) << 3;
        // 19790 seconds are 5 hours and 1790 seconds, and the remainder is dropped. Four usual
        // days are enough here, while three are not, even after ten hours.
        QTest::addRow("usual on four days, hours rounded down") << 4 << ago(5 * 3600 + 1790) << 5;
        QTest::addRow("days ago") << 5 << ago(50 * 3600) << 50;
        QTest::addRow("a second short of three hours") << 7 << ago(3 * 3600 - 1) << -1;
        QTest::addRow("works on three days of seven only") << 3 << ago(10 * 3600) << -1;
        QTest::addRow("never at work at this hour") << 0 << ago(20 * 3600) << -1;
        QTest::addRow("nothing ever received") << 7 << QString() << -1;
        QTest::addRow("an unreadable stamp") << 7 << QStringLiteral("hier") << -1;
        // The stamp reads 16:00 against a clock at 12:00; a negative age must not count as
        // silence.
        QTest::addRow("a stamp ahead of this clock") << 7 << ago(-4 * 3600) << -1;
    }
    void silence() {
        QFETCH(int, usualDays);
        QFETCH(QString, lastReceived);
        QFETCH(int, hours);
        // An empty optional means not silent. Folding it to -1 lets one int column hold both
        // outcomes, since no real count of hours is negative.
        const std::optional<int> silent =
            StationSilence::silentHours(kNow, lastReceived, usualDays);
        QCOMPARE(silent.value_or(-1), hours);
        // The row says it in words, in place of the time since.
        StationFigures figures;
        figures.placeId = 1;
        figures.name = QStringLiteral("Akwa");
        figures.lastReceivedAt = lastReceived;
        figures.usualDays = usualDays;
        // first() is copied into a value because the list returned by stationRows is a temporary
        // that ends with this statement.
        const QVariantMap row = stationRows({figures}, kNow).first();
        QCOMPARE(row.value(QStringLiteral("silent")).toBool(), hours >= 0);
        if (hours >= 0) {
            QCOMPARE(row.value(QStringLiteral("received")).toString(),
                     QStringLiteral("rien reçu depuis %1 h").arg(hours));
        } else {
            // Without silence the row must carry exactly the text of receivedLine, which also
            // covers the null and unreadable stamps.
            QCOMPARE(row.value(QStringLiteral("received")).toString(),
                     StationSilence::receivedLine(kNow, lastReceived));
        }
    }

    void receivedLine_data() {
        QTest::addColumn<QString>("lastReceived");
        QTest::addColumn<QString>("line");
        QTest::addRow("seconds ago") << ago(40) << QStringLiteral("à l’instant");
        // Twenty seconds ahead still reads as just now, so a small clock difference never shows as
        // a negative time.
        QTest::addRow("a clock a little ahead") << ago(-20) << QStringLiteral("à l’instant");
        // 779 seconds are 12 minutes and 59 seconds: minutes are cut, not rounded.
        QTest::addRow("minutes") << ago(12 * 60 + 59) << QStringLiteral("il y a 12 min");
        QTest::addRow("an hour") << ago(3600) << QStringLiteral("il y a 1 h");
        // 86399 seconds, the last second before the text changes from hours to a date at 86400.
        QTest::addRow("hours") << ago(23 * 3600 + 3599) << QStringLiteral("il y a 23 h");
        QTest::addRow("a day: the date") << ago(24 * 3600) << QStringLiteral("9 déc. 2026, 12:00");
        QTest::addRow("nothing") << QString() << QStringLiteral("rien reçu");
        // Shaped like a date, but with month 13 and day 40, so it must be treated like no stamp at
        // all.
        QTest::addRow("unreadable") << QStringLiteral("2026-13-40") << QStringLiteral("rien reçu");
    }
    void receivedLine() {
        QFETCH(QString, lastReceived);
        QFETCH(QString, line);
        QCOMPARE(StationSilence::receivedLine(kNow, lastReceived), line);
    }

    // A place with closings shows its cash and the difference named as the closings do; one
    // without says so; the total sums the closings of the places that have some.
    void rowsAndTotal() {
        StationFigures closed;
        closed.placeId = 3;
        closed.name = QStringLiteral("Akwa");
        closed.washes = 1234;
        closed.revenue = 1234567;
        closed.closings = 2;
        closed.expected = 12000;
        closed.counted = 7000;
        closed.lastReceivedAt = ago(12 * 60);
        // Copied to keep the same received stamp; the cash fields must then be cleared by hand, or
        // the closed place's amounts would stay in it.
        StationFigures open = closed;
        open.placeId = 5;
        open.name = QStringLiteral("Deido");
        open.washes = 3;
        open.revenue = 7500;
        open.closings = 0;
        open.expected = 0;
        open.counted = 0;
        const QList<QVariantMap> rows = stationRows({closed, open}, kNow);
        QCOMPARE(rows.size(), 2);
        const QVariantMap &a = rows.at(0);
        QCOMPARE(a.value(QStringLiteral("key")).toLongLong(), 3);
        QCOMPARE(a.value(QStringLiteral("washes")).toString(), QStringLiteral("1234"));
        // Thousands are split by U+202F, the narrow no-break space, while the wash count above
        // stays ungrouped. The escape takes exactly four hex digits, so the digits after it are
        // ordinary text.
        QCOMPARE(a.value(QStringLiteral("revenue")).toString(),
                 QStringLiteral("1\u202F234\u202F567 F CFA"));
        QCOMPARE(a.value(QStringLiteral("expected")).toString(),
                 QStringLiteral("12\u202F000 F CFA"));
        QCOMPARE(a.value(QStringLiteral("counted")).toString(), QStringLiteral("7\u202F000 F CFA"));
        // 7000 counted less 12000 expected is -5000; the word carries the sign and the amount is
        // shown without it.
        QCOMPARE(a.value(QStringLiteral("difference")).toString(),
                 QStringLiteral("Manque : 5\u202F000 F CFA"));
        QCOMPARE(a.value(QStringLiteral("differenceTone")).toString(), QStringLiteral("short"));
        QCOMPARE(a.value(QStringLiteral("received")).toString(), QStringLiteral("il y a 12 min"));
        QVERIFY(a.value(QStringLiteral("accessibleName"))
                    .toString()
                    .startsWith(QStringLiteral("Akwa : Lavages 1234, ")));
        const QVariantMap &d = rows.at(1);
        // Zero closings must give words rather than "0 F CFA", which would read as a closing that
        // found nothing.
        QCOMPARE(d.value(QStringLiteral("expected")).toString(), QStringLiteral("pas de clôture"));
        QCOMPARE(d.value(QStringLiteral("counted")).toString(), QString());
        QCOMPARE(d.value(QStringLiteral("difference")).toString(), QString());
        QVERIFY(d.value(QStringLiteral("accessibleName"))
                    .toString()
                    .contains(QStringLiteral("pas de clôture")));

        // Washes and revenue add up over both places, 1234 + 3 and 1234567 + 7500, while the
        // difference comes from the closed place alone.
        const QVariantMap total = stationTotal({closed, open});
        QCOMPARE(total.value(QStringLiteral("name")).toString(), QStringLiteral("Total"));
        QCOMPARE(total.value(QStringLiteral("washes")).toString(), QStringLiteral("1237"));
        QCOMPARE(total.value(QStringLiteral("revenue")).toString(),
                 QStringLiteral("1\u202F242\u202F067 F CFA"));
        QCOMPARE(total.value(QStringLiteral("difference")).toString(),
                 QStringLiteral("Manque : 5\u202F000 F CFA"));
        QCOMPARE(stationTotal({open}).value(QStringLiteral("expected")).toString(),
                 QStringLiteral("pas de clôture"));
    }

    // The file: plain amounts, empty cash columns without a closing, the signed difference, the
    // moment received in two columns, and the total.
    void csv() {
        StationFigures closed;
        closed.name = QStringLiteral("Akwa");
        closed.washes = 4;
        closed.revenue = 10000;
        closed.closings = 1;
        closed.expected = 7500;
        closed.counted = 8000;
        closed.lastReceivedAt = QStringLiteral("2026-12-10T11:48:00.000Z");
        // Closings and the stamp are left at their defaults, which the line for Deido expects as
        // "0" and two empty columns.
        StationFigures open;
        open.name = QStringLiteral("Deido");
        open.washes = 1;
        open.revenue = 2500;
        const QList<QStringList> lines =
            stationsCsv(QStringLiteral("jeudi 10 décembre 2026"), {closed, open});
        // Five lines: the period, the headings, two places and the total.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), (QStringList{"Période", "jeudi 10 décembre 2026"}));
        QCOMPARE(lines.at(1).first(), QStringLiteral("Lieu"));
        // Headings and figures must have equally many columns, or the values would sit under the
        // wrong names.
        QCOMPARE(lines.at(1).size(), lines.at(2).size());
        // 8000 less 7500 gives a plain 500, with no plus sign, grouping or currency.
        QCOMPARE(lines.at(2), (QStringList{"Akwa", "4", "10000", "1", "7500", "8000", "500",
                                           "2026-12-10", "11:48"}));
        QCOMPARE(lines.at(3), (QStringList{"Deido", "1", "2500", "0", "", "", "", "", ""}));
        QCOMPARE(lines.at(4),
                 (QStringList{"Total", "5", "12500", "1", "7500", "8000", "500", "", ""}));
    }

    // period and its field → the days read and the report a line opens.
    void periods_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("report");
        QTest::addRow("today") << "day"
                               << ""
                               << "2026-12-10"
                               << "2026-12-10"
                               << "/owner/reports?tab=day&day=2026-12-10";
        QTest::addRow("a day") << "day"
                               << "2026-12-03"
                               << "2026-12-03"
                               << "2026-12-03"
                               << "/owner/reports?tab=day&day=2026-12-03";
        // The field is the last day of the week: six days before 3 December is 27 November, seven
        // days in all.
        QTest::addRow("week across a month") << "week"
                                             << "2026-12-03"
                                             << "2026-11-27"
                                             << "2026-12-03"
                                             << "/owner/reports?tab=week&end=2026-12-03";
        // The window runs to the 31st although the clock stands at the 10th: a month is read
        // whole.
        QTest::addRow("this month") << "month"
                                    << ""
                                    << "2026-12-01"
                                    << "2026-12-31"
                                    << "/owner/reports?tab=month&month=2026-12";
        QTest::addRow("february of a leap year") << "month"
                                                 << "2024-02"
                                                 << "2024-02-01"
                                                 << "2024-02-29"
                                                 << "/owner/reports?tab=month&month=2024-02";
    }
    void periods() {
        QFETCH(QString, period);
        QFETCH(QString, field);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, report);
        TempContext t;
        // Set before the model is built, so that an empty field resolves to the fixed day and not
        // the computer's own.
        t.context->setClock([] { return kNow; });
        OwnerStationsModel model(*t.context);
        model.setPeriod(period);
        if (period == QStringLiteral("day")) {
            model.setDay(field);
        } else if (period == QStringLiteral("week")) {
            model.setWeekEnd(field);
        } else {
            model.setMonth(field);
        }
        QCOMPARE(model.window().fromKey, from);
        QCOMPARE(model.window().toKey, to);
        QCOMPARE(model.reportLocation(), report);
        // Background work must finish while the model and its context still exist; both are
        // destroyed when this slot returns.
        QVERIFY(t.context->background().drain(5000));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included after
// it for the program to link.
QTEST_MAIN(TestOwnerStations)
#include "tst_owner_stations.moc"
