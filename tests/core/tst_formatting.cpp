/*
 * Pins down the exact text produced for numbers, money, dates, elapsed time and the progress of a
 * history pull, and the date keys derived from the current moment. Most tests are table-driven and
 * compare whole strings, down to the narrow no-break space. The date tests switch the time zone of
 * the whole process through the TZ variable, so the zone is state shared by the tests, and
 * cleanup() puts it back to UTC. Offsets remembered by LocalOffsets are checked against the ones
 * Qt computes itself.
 */
#include "DayKeys.h"
#include "Formatting.h"
#include "HistoryProgress.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace norvy;

namespace {
// Groups the thousands and precedes the French percent sign. It is named because in source it
// looks like an ordinary space.
const QString nnbsp = QString(QChar(0x202F));

// Affects the whole process, not just the caller. tzset() makes the C library read TZ again;
// without it, local times could still be computed for the previous zone.
void setTimeZone(const QByteArray &tz) {
    qputenv("TZ", tz);
    tzset();
}

// The zones every date form is checked in: UTC, east of it, and west of it.
const QList<QByteArray> kZones = {"UTC", "Africa/Lagos", "America/New_York", "Pacific/Auckland"};
} // namespace

// Qt Test runs each slot by name; a slot ending in _data runs first and fills the table for the
// slot without that suffix.
class TestFormatting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and after each row of a table, a failed one included, so a zone set by
    // one row does not leak into the next.
    void cleanup() { setTimeZone("UTC"); }

    void numbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("999") << 999.0 << "999";
        QTest::addRow("1000") << 1000.0 << "1" + nnbsp + "000";
        QTest::addRow("15000") << 15000.0 << "15" + nnbsp + "000";
        QTest::addRow("1234567") << 1234567.0 << "1" + nnbsp + "234" + nnbsp + "567";
        QTest::addRow("12.5") << 12.5 << "12,5";
        // At most three decimals are kept, and they are not padded: 3.14159 gives 3,142 while 12.5
        // stays 12,5.
        QTest::addRow("3.14159") << 3.14159 << "3,142";
        QTest::addRow("half away from zero") << 2.0005 << "2,001";
        // Ties move away from zero on both sides. Rounding halves upwards would turn -2.0005 into
        // -2 instead of -2,001.
        QTest::addRow("negative half") << -2.0005 << "-2,001";
        // Rounding has to come before grouping: 999.9996 becomes 1000, which needs a separator
        // that 999 does not.
        QTest::addRow("carry") << 999.9996 << "1" + nnbsp + "000";
        QTest::addRow("negative") << -2500.0 << "-2" + nnbsp + "500";
        // Rounds to zero and must lose its sign as well, or the text would be "-0".
        QTest::addRow("tiny negative") << -0.0001 << "0";
        QTest::addRow("zero") << 0.0 << "0";
    }
    void numbers() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatNumberFr(value), expected);
        // A percentage is the same number, then the narrow space French puts before the sign.
        QCOMPARE(formatPercentFr(value), expected + nnbsp + "%");
    }

    // What the screens show: plain digits, a full stop, the sign joined; never the export's
    // French form.
    void percents_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("zero") << 0.0 << "0%";
        QTest::addRow("whole") << 50.0 << "50%";
        QTest::addRow("hundred") << 100.0 << "100%";
        // A value above 100 is neither capped nor grouped.
        QTest::addRow("no grouping") << 1250.0 << "1250%";
        QTest::addRow("one decimal") << 33.3 << "33.3%";
        QTest::addRow("a half") << 12.5 << "12.5%";
        QTest::addRow("two decimals kept") << 7.25 << "7.25%";
        QTest::addRow("trailing zero dropped") << 12.50 << "12.5%";
        QTest::addRow("half rounds up") << 2.0005 << "2.001%";
        // The digits after the third decimal are 49, just under a half, so the value stays at
        // 66.666.
        QTest::addRow("below a half") << 66.66649 << "66.666%";
        // The carry runs through the decimals into the whole part; the zeros left behind are then
        // dropped, giving 100% and not 100.000%.
        QTest::addRow("carry into the whole") << 99.9996 << "100%";
        QTest::addRow("tiny") << 0.0001 << "0%";
        QTest::addRow("tiny negative") << -0.0001 << "0%";
        QTest::addRow("negative") << -12.5 << "-12.5%";
    }
    void percents() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatPercent(value), expected);
    }

    void money() {
        QCOMPARE(formatMoney(15000), "15" + nnbsp + "000 F CFA");
        QCOMPARE(formatMoney(0), QStringLiteral("0 F CFA"));
    }

    void placeholders() {
        // A double holding a whole number is written without decimals, so a count may arrive as 3
        // or as 5.0.
        QCOMPARE(
            fillPlaceholders(QStringLiteral("Étape {n} sur {total}"), {{"n", 3}, {"total", 5.0}}),
            QStringLiteral("Étape 3 sur 5"));
        // A value that itself looks like a placeholder comes out as it was given.
        QCOMPARE(fillPlaceholders(QStringLiteral("Plaque {plate}"), {{"plate", "{total}"}}),
                 QStringLiteral("Plaque {total}"));
        // A name with no value leaves its placeholder visible instead of an empty gap.
        QCOMPARE(fillPlaceholders(QStringLiteral("Du {start} au {end}"), {{"start", "1 mars"}}),
                 QStringLiteral("Du 1 mars au {end}"));
        // Numbers are not grouped here: 12000 stays in one piece, unlike in formatNumberFr.
        QCOMPARE(fillPlaceholders(QStringLiteral("Lieu {i} sur {n}"), {{"i", 12000}}),
                 QStringLiteral("Lieu 12000 sur {n}"));
    }

    // Day and month keys name their own day and month in every zone.
    void dayForms_data() {
        QTest::addColumn<QByteArray>("tz");
        for (const QByteArray &tz : kZones) {
            // The zone also names the row, so a failure tells which zone broke.
            QTest::newRow(tz.constData()) << tz;
        }
    }
    void dayForms() {
        QFETCH(QByteArray, tz);
        setTimeZone(tz);
        // Catches a key read as midnight UTC and then shown in local time: in New York that moment
        // is 19:00 on Sunday 2 March.
        QCOMPARE(formatDayLong("2025-03-03"), QStringLiteral("lundi 3 mars 2025"));
        // Only the long day form shows a dash for an empty key; the short form and the month form
        // give empty text. A key that cannot be read comes back unchanged from all three.
        QCOMPARE(formatDayLong(""), QStringLiteral("—"));
        QCOMPARE(formatDayLong("demain"), QStringLiteral("demain"));
        QCOMPARE(formatDayShort("2025-02-01"), QStringLiteral("1 févr. 2025"));
        QCOMPARE(formatDayShort(""), QString());
        QCOMPARE(formatDayShort("2025-xx-01"), QStringLiteral("2025-xx-01"));
        QCOMPARE(formatMonthLong("2025-03"), QStringLiteral("mars 2025"));
        QCOMPARE(formatMonthLong("2025-00"), QStringLiteral("2025-00"));
        QCOMPARE(formatMonthLong("2025"), QStringLiteral("2025"));
        QCOMPARE(formatMonthLong(""), QString());
    }

    void instants_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("sync");
        QTest::addRow("utc") << QByteArray("UTC") << "2025-03-03T14:05:00.000Z"
                             << "lun. 3 mars 2025, 14:05"
                             << "3 mars 2025, 14:05";
        // 23:30 UTC is 00:30 the next day in Lagos, so the weekday, the date and the hour all
        // change together.
        QTest::addRow("east") << QByteArray("Africa/Lagos") << "2025-03-03T23:30:00.000Z"
                              << "mar. 4 mars 2025, 00:30"
                              << "4 mars 2025, 00:30";
        QTest::addRow("west") << QByteArray("America/New_York") << "2025-03-03T02:00:00.000Z"
                              << "dim. 2 mars 2025, 21:00"
                              << "2 mars 2025, 21:00";
        // The offset in the text counts: 14:05 at +01:00 is 13:05 UTC.
        QTest::addRow("offset") << QByteArray("UTC") << "2025-03-03T14:05:00+01:00"
                                << "lun. 3 mars 2025, 13:05"
                                << "3 mars 2025, 13:05";
        QTest::addRow("unreadable") << QByteArray("UTC") << "2025-03-03Tabc"
                                    << "2025-03-03 abc"
                                    << "Pas encore";
        // The log form falls back on the raw text, with the T turned into a space and the rest cut
        // after 16 characters, which leaves "2025-03-03 99:99". The sync form says that nothing
        // has happened yet.
        QTest::addRow("long unreadable") << QByteArray("UTC") << "2025-03-03T99:99:99.000Z"
                                         << "2025-03-03 99:99"
                                         << "Pas encore";
        QTest::addRow("empty") << QByteArray("UTC") << ""
                               << ""
                               << "Pas encore";
        QTest::addRow("blanks") << QByteArray("UTC") << "   "
                                << "   "
                                << "Pas encore";
    }
    void instants() {
        QFETCH(QByteArray, tz);
        QFETCH(QString, instant);
        QFETCH(QString, log);
        QFETCH(QString, sync);
        setTimeZone(tz);
        QCOMPARE(formatLogTimestamp(instant), log);
        // Passing the kept offsets must not change the text. They are created after the zone is
        // set, since offsets remembered for another zone would be wrong here.
        LocalOffsets offsets;
        QCOMPARE(formatLogTimestamp(instant, &offsets), log);
        QCOMPARE(formatSyncMoment(instant), sync);
    }

    // The kept offsets give the system's local time on both sides of every change of the
    // clock: whole hours, a half-hour change (Lord Howe) and a zone on a quarter hour.
    void keptOffsetsFollowClockChanges_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("from"); // UTC; then two days, every seven minutes
        QTest::addRow("New York, spring")
            << QByteArray("America/New_York") << "2025-03-08T12:00:00Z";
        QTest::addRow("New York, autumn")
            << QByteArray("America/New_York") << "2025-11-01T12:00:00Z";
        QTest::addRow("Auckland, April")
            << QByteArray("Pacific/Auckland") << "2025-04-04T00:00:00Z";
        // The clock goes from +10:30 to +11:00 at 15:30 UTC on 4 October. An offset kept for a
        // whole UTC hour would be wrong for half of that one.
        QTest::addRow("Lord Howe, October")
            << QByteArray("Australia/Lord_Howe") << "2025-10-04T00:00:00Z";
        // Stays at +05:45, so an offset rounded to the hour or the half hour would show.
        QTest::addRow("Kathmandu") << QByteArray("Asia/Kathmandu") << "2025-06-01T00:00:00Z";
        // Runs from 12 hours before the epoch to 36 hours after it. Seconds before 1970 are
        // negative, where a division that rounds towards zero would mix up the periods on either
        // side.
        QTest::addRow("before 1970") << QByteArray("Europe/Paris") << "1969-12-31T12:00:00Z";
    }
    void keptOffsetsFollowClockChanges() {
        QFETCH(QByteArray, tz);
        QFETCH(QString, from);
        setTimeZone(tz);
        LocalOffsets offsets;
        const QDateTime start = QDateTime::fromString(from, Qt::ISODate);
        QVERIFY(start.isValid());
        QSet<int> seen;
        // 2880 minutes in steps of seven give 412 instants. Seven shares no factor with 60, so the
        // samples drift across the minutes of the hour instead of hitting the same ones.
        for (qint64 minutes = 0; minutes < 2 * 24 * 60; minutes += 7) {
            const QDateTime at = start.addSecs(minutes * 60);
            const QDateTime system = at.toLocalTime();
            const QDateTime kept = offsets.toLocal(at);
            QCOMPARE(kept.offsetFromUtc(), system.offsetFromUtc());
            QCOMPARE(kept.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     system.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            // Collected to prove that the window really crosses a clock change; otherwise the
            // comparisons could pass without meeting one.
            seen.insert(system.offsetFromUtc());
        }
        // The clock changes within the two days, except in the zones that never change.
        QCOMPARE(seen.size(), tz == "Asia/Kathmandu" || tz == "Europe/Paris" ? 1 : 2);
    }

    // At 00:30 local time one hour ahead of UTC, today's key is still yesterday's date.
    void keysOfNow_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addRow("00:30 ahead") << QByteArray("Africa/Lagos") << "2025-03-31T23:30:00.000Z"
                                     << "2025-03-31"
                                     << "2025-03";
        // It is 22:00 on 31 March in New York, but UTC has reached 1 April, so both keys run ahead
        // of the local calendar.
        QTest::addRow("west evening")
            << QByteArray("America/New_York") << "2025-04-01T02:00:00.000Z"
            << "2025-04-01"
            << "2025-04";
    }
    void keysOfNow() {
        QFETCH(QByteArray, tz);
        QFETCH(QString, now);
        QFETCH(QString, day);
        QFETCH(QString, month);
        setTimeZone(tz);
        const QDateTime at = QDateTime::fromString(now, Qt::ISODateWithMs);
        // A local time is passed on purpose: a key built from its own date, without going back to
        // UTC, would fail in both rows.
        QCOMPARE(todayDayKey(at.toLocalTime()), day);
        QCOMPARE(currentMonthKey(at.toLocalTime()), month);
    }

    // How long ago a computer was last seen, in whole units, whatever the zone.
    void timeAgo_data() {
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("text");
        QTest::addRow("this second") << "2025-03-31T23:29:59.000Z"
                                     << "à l’instant";
        // 35 minutes in the future, as when two computers' clocks disagree: it counts as now and
        // gives no negative duration.
        QTest::addRow("ahead of this clock") << "2025-04-01T00:05:00.000Z"
                                             << "à l’instant";
        QTest::addRow("59 s") << "2025-03-31T23:29:01.000Z"
                              << "à l’instant";
        QTest::addRow("a minute") << "2025-03-31T23:29:00.000Z"
                                  << "il y a 1 min";
        QTest::addRow("59 min") << "2025-03-31T22:31:00.000Z"
                                << "il y a 59 min";
        QTest::addRow("an hour") << "2025-03-31T22:30:00.000Z"
                                 << "il y a 1 h";
        // Units are cut, not rounded: 23 hours 59 minutes gives 23 h, not a day.
        QTest::addRow("a day less a minute") << "2025-03-30T23:31:00.000Z"
                                             << "il y a 23 h";
        QTest::addRow("two days") << "2025-03-29T23:00:00.000Z"
                                  << "il y a 2 j";
        // 23:00 at +01:00 is 22:00 UTC, 90 minutes before the fixed now, hence one whole hour.
        QTest::addRow("another offset") << "2025-03-31T23:00:00.000+01:00"
                                        << "il y a 1 h";
        QTest::addRow("unreadable") << "hier"
                                    << "";
    }
    void timeAgo() {
        QFETCH(QString, seen);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromString("2025-03-31T23:30:00.000Z", Qt::ISODateWithMs);
        for (const QByteArray &tz : kZones) {
            setTimeZone(tz);
            QCOMPARE(formatTimeAgo(seen, now.toLocalTime()), text);
        }
    }

    // Quiet for the first second of a pull, then the count so far; gone when it ends.
    void historyProgress() {
        HistoryProgress progress;
        // Counts the signals, so that the quiet second is checked for silence and not only for an
        // empty text.
        QSignalSpy changes(&progress, &HistoryProgress::textChanged);
        progress.start();
        // Reported while still quiet, the count is remembered: the text that appears later shows
        // 1200 without another report.
        progress.report(1200);
        QCOMPARE(progress.text(), QString());
        QCOMPARE(changes.size(), 0);
        // The macro keeps the event loop running while it polls, which lets the delay elapse. Ten
        // seconds leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(
            progress.text(), QStringLiteral("Récupération de l’historique… 1\u202f200 lavages"),
            10000);
        // Once the text is visible, a new count replaces it at once, with no second wait.
        progress.report(12500);
        QCOMPARE(progress.text(),
                 QStringLiteral("Récupération de l’historique… 12\u202f500 lavages"));
        progress.stop();
        QCOMPARE(progress.text(), QString());
        const qsizetype seen = changes.size();
        // The changes are at least the first appearance, the move to 12500 and the clearing by
        // stop().
        QVERIFY(seen >= 3);
        // A new pull starts quiet again, with its own count.
        progress.start();
        progress.report(1);
        QCOMPARE(progress.text(), QString());
        // A single wash takes the singular noun, and nothing of the previous 12500 remains.
        QTRY_COMPARE_WITH_TIMEOUT(progress.text(),
                                  QStringLiteral("Récupération de l’historique… 1 lavage"), 10000);
    }
};

QTEST_GUILESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
