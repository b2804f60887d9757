/*
 * Checks the arithmetic of the setup wizard: step numbers, the total, stored place counts, prices
 * and the progress figures. Apart from OnboardingProgress, which holds a current step and a total,
 * these are free functions that turn one input into one result, so each table row stands alone.
 * The rows put the limits next to ordinary values: a place count is rounded and held between 1 and
 * 20, and unusable input falls back to a fixed value.
 */
#include "OnboardingProgress.h"
#include "OnboardingSteps.h"

#include <QTest>

#include <limits>

using namespace norvy;

class TestOnboardingSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two steps come before the places and each place takes four, so the step is 2 + 4 * (index -
    // 1) + the position from 1 to 4. Extras of place 2: 2 + 4 + 3 = 9.
    void numbering_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<int>("step");
        QTest::addRow("place 1 name") << 1 << "name" << 3;
        QTest::addRow("place 1 employees") << 1 << "employees" << 6;
        QTest::addRow("place 2 extras") << 2 << "extras" << 9;
        QTest::addRow("place 3 services") << 3 << "services" << 12;
        QTest::addRow("unknown sub reads as name") << 2 << "team" << 7;
        QTest::addRow("no sub") << 1 << "" << 3;
    }
    void numbering() {
        QFETCH(int, index);
        QFETCH(QString, sub);
        QFETCH(int, step);
        QCOMPARE(placeStep(index, parseSubStep(sub)), step);
    }

    void totals_data() {
        QTest::addColumn<double>("count");
        QTest::addColumn<int>("total");
        // The total is 4 * count + 3: two steps before the places, four for each, one recap. The
        // count is rounded and limited first, so 25 gives 4 * 20 + 3 = 83.
        QTest::addRow("one place") << 1.0 << 7;
        QTest::addRow("two places: recap 11") << 2.0 << 11;
        QTest::addRow("three places") << 3.0 << 15;
        QTest::addRow("2.6 rounds up") << 2.6 << 15;
        QTest::addRow("0 holds at 1") << 0.0 << 7;
        QTest::addRow("25 holds at 20") << 25.0 << 83;
        // NaN fails every ordering comparison, so plain limits may not catch it; it has to count
        // as one place.
        QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 7;
    }
    void totals() {
        QFETCH(double, count);
        QFETCH(int, total);
        QCOMPARE(onboardingTotalSteps(count), total);
    }

    void storedCount_data() {
        QTest::addColumn<QString>("stored"); // "<absent>" for no setting
        QTest::addColumn<int>("count");
        QTest::addRow("absent") << "<absent>" << 1;
        QTest::addRow("3") << "3" << 3;
        QTest::addRow("above 20") << "40" << 20;
        QTest::addRow("below 1") << "0" << 1;
        QTest::addRow("negative") << "-4" << 1;
        QTest::addRow("text") << "deux" << 1;
        // Qt can parse "inf" as a number, but it is treated like text and gives 1, not the upper
        // limit of 20 that "40" gets.
        QTest::addRow("infinite") << "inf" << 1;
    }
    void storedCount() {
        QFETCH(QString, stored);
        QFETCH(int, count);
        const std::optional<QString> value =
            stored == QLatin1String("<absent>") ? std::nullopt : std::optional(stored);
        QCOMPARE(readPlaceCount(value), count);
    }

    void indexAndLocation() {
        QCOMPARE(parsePlaceIndex(QStringLiteral("2")), 2);
        QCOMPARE(parsePlaceIndex(QStringLiteral("abc")), 1);
        QCOMPARE(parsePlaceIndex(QStringLiteral("0")), 1);
        // Text and 0 fall back to 1 but a negative index comes through below 1, so whoever uses
        // the result must still check its range.
        QVERIFY(parsePlaceIndex(QStringLiteral("-3")) < 1); // out of range, not read as 1
        QCOMPARE(placeStepLocation(2, SubStep::Employees),
                 QStringLiteral("/owner/onboarding/place/2?sub=employees"));
    }

    void prices_data() {
        QTest::addColumn<QVariant>("typed"); // invalid: empty input
        QTest::addColumn<double>("sent");
        QTest::addColumn<QString>("shown");
        // The two results differ on purpose: the price sent is a whole number and not negative,
        // the price shown keeps what was typed.
        QTest::addRow("1500.4") << QVariant(1500.4) << 1500.0 << "1500.4";
        QTest::addRow("1500.5 rounds up") << QVariant(1500.5) << 1501.0 << "1500.5";
        QTest::addRow("negative") << QVariant(-200.0) << 0.0 << "-200";
        QTest::addRow("empty") << QVariant() << 0.0 << "";
        // QString::number() with its default precision would print this as 1.25e+06.
        QTest::addRow("large, no grouping") << QVariant(1250000.0) << 1250000.0 << "1250000";
        QTest::addRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << 0.0
                                  << "inf";
    }
    void prices() {
        QFETCH(QVariant, typed);
        QFETCH(double, sent);
        QFETCH(QString, shown);
        const std::optional<double> price =
            typed.isValid() ? std::optional(typed.toDouble()) : std::nullopt;
        QCOMPARE(normalizePrice(price), sent);
        QCOMPARE(draftPriceText(price), shown);
    }

    void progress() {
        OnboardingProgress p;
        QCOMPARE(p.percent(), 0); // no total
        p.setTotalSteps(7);
        p.setCurrentStep(1);
        // 1 / 7 is 14.29 %, shown as 14.
        QCOMPARE(p.percent(), 14);
        QCOMPARE(p.label(), QStringLiteral("Étape 1 sur 7"));
        p.setTotalSteps(11);
        p.setCurrentStep(9);
        // 9 / 11 is 81.8 %, so the figure is rounded; cutting it off would give 81.
        QCOMPARE(p.percent(), 82);
        p.setCurrentStep(12);
        QCOMPARE(p.percent(), 100); // capped
    }
};

QTEST_GUILESS_MAIN(TestOnboardingSteps)
#include "tst_onboarding_steps.moc"
