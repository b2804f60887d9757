/*
 * Checks how amounts of francs are rounded, read from typed text, held to limits and written as
 * JSON. Most tests are tables: a _data slot declares columns and rows, and the slot of the same
 * name fetches one row and compares it with what the functions return. A refusal is written in the
 * tables as a value no accepted input can give: an invalid QVariant for a number, -1 for a price,
 * a count or a percent. The tests share no state, so their order does not matter.
 */
#include "Francs.h"

#include <QTest>

#include <limits>

using namespace norvy;
using namespace Qt::Literals::StringLiterals;

namespace {

// NaN is not equal even to itself, so the rounding row that carries it passes through exact(),
// where both sides become the same text.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Exact text of a double (QCOMPARE on doubles is fuzzy and would hide an off-by-one).
QString exact(double value) {
    // 17 significant digits are enough to give two different doubles two different texts.
    return QString::number(value, 'g', 17);
}

} // namespace

class TestFrancs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // halfUp is what roundHalfUp gives, still a double; francs is what roundFrancs gives as a
    // 64-bit integer, with 0 for what it cannot convert.
    void rounding_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("halfUp");
        QTest::addColumn<qint64>("francs");
        QTest::addRow("1499.5 up") << 1499.5 << 1500.0 << qint64(1500);
        QTest::addRow("1999.4 down") << 1999.4 << 1999.0 << qint64(1999);
        QTest::addRow("0.5 up") << 0.5 << 1.0 << qint64(1);
        // The largest double below 0.5. Adding 0.5 to it gives exactly 1.0 in floating point, so
        // floor(value + 0.5) would answer 1 instead of 0.
        QTest::addRow("just below a half") << 0.49999999999999994 << 0.0 << qint64(0);
        QTest::addRow("whole") << 3000.0 << 3000.0 << qint64(3000);
        // Halves go towards plus infinity, not away from zero: -2.5 becomes -2, where std::round
        // would give -3.
        QTest::addRow("-2.5 up to -2") << -2.5 << -2.0 << qint64(-2);
        QTest::addRow("-2.6 down to -3") << -2.6 << -3.0 << qint64(-3);
        QTest::addRow("-0.5 up to 0") << -0.5 << 0.0 << qint64(0);
        QTest::addRow("-0.4") << -0.4 << 0.0 << qint64(0);
        // From 2^52 on, doubles are whole numbers one apart, so adding 0.5 ties and goes to the
        // even neighbour: ...497 + 0.5 would become ...498.
        QTest::addRow("odd whole above 2^52")
            << 4503599627370497.0 << 4503599627370497.0 << qint64(4503599627370497);
        QTest::addRow("negative odd whole above 2^52")
            << -4503599627370497.0 << -4503599627370497.0 << qint64(-4503599627370497);
        QTest::addRow("9.1e18 fits") << 9.1e18 << 9.1e18 << qint64(9100000000000000000);
        // The cut-off of roundFrancs lies between this row and the one before: 9.1e18 still
        // converts, 9.2e18 gives 0, while roundHalfUp returns both unchanged.
        QTest::addRow("9.2e18 beyond 64 bits") << 9.2e18 << 9.2e18 << qint64(0);
        QTest::addRow("-1e300") << -1e300 << -1e300 << qint64(0);
        QTest::addRow("infinite") << kInf << kInf << qint64(0);
        QTest::addRow("not a number") << kNaN << kNaN << qint64(0);
    }
    void rounding() {
        QFETCH(double, value);
        QFETCH(double, halfUp);
        QFETCH(qint64, francs);
        QCOMPARE(exact(roundHalfUp(value)), exact(halfUp));
        QCOMPARE(roundFrancs(value), francs);
    }

    void typedAmounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("number"); // readTypedNumber; invalid for none
        QTest::addColumn<bool>("amount");     // parseAmountInput gives that number
        QTest::addRow("digits") << "1500" << QVariant(1500.0) << true;
        QTest::addRow("decimal point") << "12.5" << QVariant(12.5) << true;
        QTest::addRow("decimal comma") << "12,5" << QVariant(12.5) << true;
        QTest::addRow("blanks around and inside") << " 1 500 " << QVariant(1500.0) << true;
        QTest::addRow("no-break space") << QStringLiteral("1\u00A0500") << QVariant(1500.0) << true;
        QTest::addRow("narrow no-break space and comma")
            << QStringLiteral("1\u202F250\u202F000,5") << QVariant(1250000.5) << true;
        QTest::addRow("tab and new line") << "\t2\n" << QVariant(2.0) << true;
        QTest::addRow("empty is 0") << "" << QVariant(0.0) << true;
        QTest::addRow("blanks only are 0") << QStringLiteral(" \u00A0 ") << QVariant(0.0) << true;
        QTest::addRow("zero") << "0" << QVariant(0.0) << true;
        QTest::addRow("negative") << "-200" << QVariant(-200.0) << false;
        QTest::addRow("negative with comma") << "-0,5" << QVariant(-0.5) << false;
        // One comma is read as the decimal point; the second stays and makes the text unreadable.
        // Likewise "1,500.5" below ends up with two points, since neither sign is taken as a
        // thousands separator.
        QTest::addRow("only the first comma") << "1,5,3" << QVariant() << false;
        QTest::addRow("comma then point") << "1,500.5" << QVariant() << false;
        QTest::addRow("words") << "deux" << QVariant() << false;
        QTest::addRow("trailing letters") << "12 F" << QVariant() << false;
        QTest::addRow("infinity") << "inf" << QVariant() << false;
        QTest::addRow("not a number") << "nan" << QVariant() << false;
        QTest::addRow("overflow") << "1e400" << QVariant() << false;
        // Typed amounts are digits and separators only: an exponent is a letter.
        QTest::addRow("exponent") << "1e300" << QVariant(1e300) << false;
        // 300 nines read as the same double as 1e300. The size is accepted here, so it is the
        // letter that refuses "1e300" above.
        QTest::addRow("huge but finite")
            << QString(300, QLatin1Char('9')) << QVariant(1e300) << true;
        // -0.0 is not below zero, so a check of the value alone would let it pass; the amount is
        // refused for its sign character, as "+5" is.
        QTest::addRow("minus zero") << "-0" << QVariant(-0.0) << false;
        QTest::addRow("plus sign") << "+5" << QVariant(5.0) << false;
        QTest::addRow("grouping points and a comma") << "1.000,50" << QVariant() << false;
        QTest::addRow("point only") << "." << QVariant() << false;
        QTest::addRow("leading point") << ",5" << QVariant(0.5) << true;
    }
    void typedAmounts() {
        QFETCH(QString, typed);
        QFETCH(QVariant, number);
        QFETCH(bool, amount);
        const std::optional<double> read = readTypedNumber(typed);
        // Presence is compared before the value, because an invalid QVariant would also convert to
        // 0.0 and look like a typed zero.
        QCOMPARE(read.has_value(), number.isValid());
        if (read) {
            QCOMPARE(exact(*read), exact(number.toDouble()));
        }
        const std::optional<double> parsed = parseAmountInput(typed);
        QCOMPARE(parsed.has_value(), amount);
        if (parsed) {
            QCOMPARE(exact(*parsed), exact(number.toDouble()));
        }
    }

    // An amount is valid when it is finite and not negative; no maximum is applied, unlike for
    // prices.
    void validAmounts() {
        QVERIFY(isValidAmount(0));
        QVERIFY(isValidAmount(1e300));
        QVERIFY(!isValidAmount(-0.01));
        QVERIFY(!isValidAmount(kInf));
        QVERIFY(!isValidAmount(kNaN));
    }

    void json_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::addRow("whole as integer") << 1500.0 << "1500";
        QTest::addRow("zero") << 0.0 << "0";
        QTest::addRow("negative whole") << -3.0 << "-3";
        QTest::addRow("fraction as it is") << 250.5 << "250.5";
        // Still below 2^53 (9007199254740992), up to which each whole number has its own double.
        // 1e16 lies past it and is written as a floating-point number.
        QTest::addRow("largest exact whole") << 8999999999999999.0 << "8999999999999999";
        QTest::addRow("beyond exact wholes") << 1e16 << "1e+16";
        QTest::addRow("not a number") << kNaN << "null";
    }
    void json() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        // The dumped text is compared because it shows the number's type: a whole amount must read
        // 1500, not 1500.0.
        QCOMPARE(QString::fromStdString(francsJson(amount).dump()), text);
    }

    // One rule for every price a user types: whole francs from 0 to the maximum, and a line
    // that says what is wrong otherwise.
    void typedPrices_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("francs"); // -1: refused
        QTest::addColumn<QString>("problem");
        QTest::addRow("whole") << "2500" << qint64(2500) << "";
        QTest::addRow("blanks and narrow spaces") << u"1\u202F500 "_s << qint64(1500) << "";
        QTest::addRow("empty reads as 0") << "" << qint64(0) << "";
        // The value decides, not the way it is written: decimals are fine as long as they are
        // zero.
        QTest::addRow("zero decimals") << "1500,00" << qint64(1500) << "";
        QTest::addRow("the maximum") << "10000000" << qint64(10000000) << "";
        QTest::addRow("negative") << "-500" << qint64(-1) << "priceNegative";
        // U+2212, the typographic minus, counts as a minus sign, so the user is told the price is
        // negative rather than not a number.
        QTest::addRow("minus sign") << u"\u2212500"_s << qint64(-1) << "priceNegative";
        QTest::addRow("cents with a point") << "1500.50" << qint64(-1) << "priceNotWhole";
        QTest::addRow("cents with a comma") << "1500,5" << qint64(-1) << "priceNotWhole";
        QTest::addRow("twelve digits") << "100000000000" << qint64(-1) << "priceTooLarge";
        QTest::addRow("one above the maximum") << "10000001" << qint64(-1) << "priceTooLarge";
        QTest::addRow("letters") << "deux mille" << qint64(-1) << "priceNotNumber";
        // The value would be 1000, a valid price, but the letter makes it no number here too.
        QTest::addRow("exponent") << "1e3" << qint64(-1) << "priceNotNumber";
        QTest::addRow("minus alone") << "-" << qint64(-1) << "priceNotNumber";
    }
    void typedPrices() {
        QFETCH(QString, typed);
        QFETCH(qint64, francs);
        QFETCH(QString, problem);
        const PriceInput price = readPriceInput(typed);
        // -1 can stand for a refusal because an accepted price is never negative.
        QCOMPARE(price.francs.value_or(-1), francs);
        QCOMPARE(QString::fromLatin1(price.problem ? price.problem : ""), problem);
        if (francs >= 0) {
            // A price accepted as text must also pass the check made on the number; a null result
            // means no problem.
            QVERIFY(!priceProblem(double(francs)));
        }
    }

    // Cash counted in a till: the price's rules under the till's own maximum, and an empty
    // field is no count at all (an empty till is typed as 0).
    void typedCounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("francs"); // -1: refused
        QTest::addColumn<QString>("problem");
        QTest::addRow("with blanks") << u"45 000"_s << qint64(45000) << "";
        QTest::addRow("an empty till") << "0" << qint64(0) << "";
        // readPriceInput refuses this number; here the limit is the one passed by the caller.
        QTest::addRow("above a price's maximum") << "10000001" << qint64(10000001) << "";
        QTest::addRow("the maximum") << "100000000" << qint64(100000000) << "";
        QTest::addRow("one above the maximum")
            << "100000001" << qint64(-1) << "closingCountTooLarge";
        QTest::addRow("empty") << "" << qint64(-1) << "closingCountEmpty";
        QTest::addRow("blanks only") << u" \u202F "_s << qint64(-1) << "closingCountEmpty";
        QTest::addRow("negative") << "-5" << qint64(-1) << "closingCountNegative";
        QTest::addRow("decimals") << "12.5" << qint64(-1) << "closingCountNotWhole";
        QTest::addRow("letters") << "abc" << qint64(-1) << "closingCountNotNumber";
    }
    void typedCounts() {
        QFETCH(QString, typed);
        QFETCH(qint64, francs);
        QFETCH(QString, problem);
        const PriceInput counted = readCountedInput(typed, 100'000'000);
        QCOMPARE(counted.francs.value_or(-1), francs);
        QCOMPARE(QString::fromLatin1(counted.problem ? counted.problem : ""), problem);
    }

    void typedPercents_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("percent"); // -1: refused
        QTest::addRow("whole") << "10" << 10.0;
        QTest::addRow("decimal comma") << "12,5" << 12.5;
        QTest::addRow("a hundred") << "100" << 100.0;
        // Both ends of the range, 0 and 100, belong to it; half a percent above is refused.
        QTest::addRow("above a hundred") << "100.5" << -1.0;
        QTest::addRow("negative") << "-5" << -1.0;
        QTest::addRow("letters") << "dix" << -1.0;
    }
    void typedPercents() {
        QFETCH(QString, typed);
        QFETCH(double, percent);
        const PercentInput read = readPercentInput(typed);
        QCOMPARE(read.percent.value_or(-1.0), percent);
        // A problem is given exactly when the percent is refused, so callers may test either one.
        QCOMPARE(read.problem == nullptr, percent >= 0);
    }
};

// Runs without a GUI application, so no display is needed. The .moc include that follows is
// required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestFrancs)
#include "tst_francs.moc"
