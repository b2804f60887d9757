/*
 * Checks the conversion between what is typed in a French date field and date keys, yyyy-MM-dd for
 * a day and yyyy-MM for a month. The table-driven tests fetch a row, call the static DateText
 * functions and compare whole strings. Parsing has three outcomes: a key, an empty string for a
 * blank field, and no value for text that is not a date. shown() folds the third into a word, so
 * one string column can express them all. The last test goes through a DateText object, with the
 * calls a calendar grid needs.
 */
#include "DateText.h"

#include <QTest>

using namespace norvy;

namespace {
// "none" stands for no value (a date still being typed, or no such date).
QString shown(const std::optional<QString> &key) {
    // An empty key passes through as an empty string, so a cleared field and an unreadable one
    // stay apart in a comparison: three blanks give "", while "15" gives "none".
    return key ? *key : QStringLiteral("none");
}
} // namespace

class TestDateText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typedDay_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addRow("french form") << "15/03/2025"
                                     << "2025-03-15";
        QTest::addRow("one-digit day and month") << "1/3/2025"
                                                 << "2025-03-01";
        QTest::addRow("dots") << "15.03.2025"
                              << "2025-03-15";
        QTest::addRow("dashes") << "15-03-2025"
                                << "2025-03-15";
        QTest::addRow("blanks") << "15 03 2025"
                                << "2025-03-15";
        QTest::addRow("blanks around") << "  15/03/2025 "
                                       << "2025-03-15";
        QTest::addRow("day key") << "2025-03-15"
                                 << "2025-03-15";
        QTest::addRow("leap day") << "29/02/2024"
                                  << "2024-02-29";
        // Blank input is a result, not a failure: the optional holds an empty string, because
        // erasing a date differs from not having finished it.
        QTest::addRow("blank clears") << "   "
                                      << "";
        QTest::addRow("empty clears") << ""
                                      << "";
        QTest::addRow("day only") << "15"
                                  << "none";
        QTest::addRow("no year yet") << "15/03/"
                                     << "none";
        // A year needs exactly four digits. 202, 25 and 20251 all give no value, so a half-typed
        // date does not turn into a key for the wrong year.
        QTest::addRow("year being typed") << "15/03/202"
                                          << "none";
        QTest::addRow("two-digit year") << "15/03/25"
                                        << "none";
        // Well-formed but absent from the calendar: it is refused rather than rolled over to 3
        // March.
        QTest::addRow("no such day") << "31/02/2025"
                                     << "none";
        QTest::addRow("not a leap year") << "29/02/2025"
                                         << "none";
        QTest::addRow("month 13") << "01/13/2025"
                                  << "none";
        QTest::addRow("day zero") << "00/03/2025"
                                  << "none";
        // Four digits, yet refused: QDate has no year 0 either.
        QTest::addRow("year zero") << "15/03/0000"
                                   << "none";
        QTest::addRow("five-digit year") << "15/03/20251"
                                         << "none";
        // Text shaped like a key goes through the calendar check too; it is not handed back
        // unchecked.
        QTest::addRow("key with bad month") << "2025-13-45"
                                            << "none";
        QTest::addRow("letters") << "hier"
                                 << "none";
        // The day comes first, so this asks for month 15. The two numbers are not swapped to
        // rescue it.
        QTest::addRow("month first") << "03/15/2025"
                                     << "none";
    }
    void typedDay() {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(shown(DateText::dayFromTyped(typed)), key);
    }

    void typedMonth_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addRow("digits") << "03/2025"
                                << "2025-03";
        QTest::addRow("one digit") << "3/2025"
                                   << "2025-03";
        QTest::addRow("month key") << "2025-03"
                                   << "2025-03";
        QTest::addRow("shown form") << "mars 2025"
                                    << "2025-03";
        QTest::addRow("capital") << "Janvier 2025"
                                 << "2025-01";
        QTest::addRow("abbreviated") << "févr. 2024"
                                     << "2024-02";
        QTest::addRow("abbreviated without dot") << "sept 2025"
                                                 << "2025-09";
        QTest::addRow("without accents") << "decembre 2025"
                                         << "2025-12";
        QTest::addRow("accents kept") << "août 2025"
                                      << "2025-08";
        QTest::addRow("blank clears") << " "
                                      << "";
        QTest::addRow("year being typed") << "mars 20"
                                          << "none";
        QTest::addRow("month only") << "mars"
                                    << "none";
        QTest::addRow("month 13") << "13/2025"
                                  << "none";
        QTest::addRow("month zero") << "0/2025"
                                    << "none";
        // "marsh" begins with "mars", so matching only the start of the word would accept it.
        QTest::addRow("unknown name") << "marsh 2025"
                                      << "none";
        // The slash form takes a one-digit month, as in 3/2025, but the key form wants two digits.
        QTest::addRow("one-digit key month") << "2025-3"
                                             << "none";
    }
    void typedMonth() {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(shown(DateText::monthFromTyped(typed)), key);
    }

    // What a field shows for the screen's value, and that it reads back as the same value.
    void shownForms_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Picks the day or the month pair of functions. The key cannot tell them apart, since an
        // empty one is valid for both.
        QTest::addColumn<bool>("month");
        QTest::addRow("day") << "2025-03-01"
                             << "01/03/2025" << false;
        QTest::addRow("no day") << ""
                                << "" << false;
        QTest::addRow("month") << "2025-03"
                               << "mars 2025" << true;
        QTest::addRow("february") << "2024-02"
                                  << "février 2024" << true;
        QTest::addRow("no month") << ""
                                  << "" << true;
    }
    void shownForms() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, month);
        QCOMPARE(month ? DateText::monthText(key) : DateText::dayText(key), text);
        // Parses the expected text, which the line above has just proved equal to the shown one;
        // QCOMPARE leaves the test on a mismatch.
        QCOMPARE(shown(month ? DateText::monthFromTyped(text) : DateText::dayFromTyped(text)), key);
    }

    void calendarCells() {
        DateText dates;
        QCOMPARE(dates.dayKey(2024, 2, 29), QStringLiteral("2024-02-29"));
        // An impossible date gives an empty key. QCOMPARE takes a null and an empty QString as
        // equal, so either would pass.
        QCOMPARE(dates.dayKey(2025, 2, 29), QString());
        QCOMPARE(dates.monthKey(2025, 12), QStringLiteral("2025-12"));
        QCOMPARE(dates.monthKey(2025, 13), QString());
        const QStringList names = dates.shortMonthNames();
        QCOMPARE(names.size(), 12);
        QCOMPARE(names.first(), QStringLiteral("janv."));
        QCOMPARE(names.at(1), QStringLiteral("févr."));
        QCOMPARE(names.last(), QStringLiteral("déc."));
        // Here a missing date is told by isValid(), not by an optional: a two-digit year gives an
        // invalid result.
        QVERIFY(!dates.typedDay(QStringLiteral("15/03/20")).isValid());
        QCOMPARE(dates.typedDay(QStringLiteral("15/03/2025")).toString(),
                 QStringLiteral("2025-03-15"));
    }
};

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_date_text.moc"
