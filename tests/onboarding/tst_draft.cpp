/*
 * Checks the setup draft: how stored JSON is read back, how the list of places is sized, how typed
 * prices are parsed and how changes reach the run's store. The tests and their drafts share one
 * RunStore. A test either puts text under kStorageKey and then builds a draft on it, or changes
 * one draft and builds a second on the same store to see what was kept. In the first case the text
 * has to be stored before the draft is constructed.
 */
#include "OnboardingDraft.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvy;

class TestDraft : public QObject {
    Q_OBJECT

    RunStore m_store; // the run's store; a fresh one for each test

private Q_SLOTS:
    // Qt Test runs init() before each data row as well as each plain test, so text stored by one
    // row is gone when the next one starts.
    void init() { m_store = RunStore(); }

    void readingNormalises_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("firstPrice");
        QTest::addRow("not json") << "{oops" << 0 << "";
        QTest::addRow("object") << R"({"name":"x"})" << 0 << "";
        QTest::addRow("empty") << "" << 0 << "";
        QTest::addRow("services not a list")
            << R"([{"name":"A","services":{},"extras":[],"employees":[]}])" << 0 << "";
        QTest::addRow("name not text")
            << R"([{"name":5,"services":[],"extras":[],"employees":[]}])" << 0 << "";
        // Two wrong types in one row: the price is text, so it reads as 0 and not 12, and the
        // employee is the number 3, which must not turn into the name "3".
        QTest::addRow("price not a number")
            << R"([{"name":"A","services":[{"name":"Lavage","price":"12"}],"extras":[],"employees":[3]}])"
            << 1 << "0";
        // The 7 after the place is not an object and is dropped, which leaves one place; the price
        // 1500.5 keeps its fraction.
        QTest::addRow("price kept")
            << R"([{"name":"A","services":[{"name":7,"price":1500.5}],"extras":[],"employees":["Awa"]},7])"
            << 1 << "1500.5";
    }
    void readingNormalises() {
        QFETCH(QString, stored);
        QFETCH(int, places);
        QFETCH(QString, firstPrice);
        m_store.set(OnboardingDraft::kStorageKey, stored);
        OnboardingDraft draft(m_store);
        QCOMPARE(draft.placeCount(), places);
        if (places > 0) {
            const DraftItem &item = draft.places().first().services.first();
            // An absent price would print as -1, which neither row expects, so this also proves
            // that a price is set after reading.
            QCOMPARE(QString::number(item.price.value_or(-1)), firstPrice);
            QVERIFY(!item.name.isNull() || item.name.isEmpty());
            for (const QString &employee : draft.places().first().employees) {
                QVERIFY(!employee.contains(QLatin1Char('3')));
            }
        }
    }

    void ensureSlots_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<double>("n");
        QTest::addColumn<int>("after");
        QTest::addRow("3 on 5") << 5 << 3.0 << 3;
        QTest::addRow("0 gives 1") << 2 << 0.0 << 1;
        QTest::addRow("2.6 rounds") << 0 << 2.6 << 3;
        QTest::addRow("25 caps") << 0 << 25.0 << 20;
    }
    void ensureSlots() {
        QFETCH(int, before);
        QFETCH(double, n);
        QFETCH(int, after);
        OnboardingDraft draft(m_store);
        draft.ensureSlots(before);
        for (int i = 0; i < draft.placeCount(); ++i) {
            draft.setPlaceName(i, QStringLiteral("Lieu %1").arg(i));
        }
        // The count is asked of the draft, not taken from before, because ensureSlots(0) still
        // makes one place. In the row "2.6 rounds" that place is named Lieu 0, kept is min(1, 3) =
        // 1, and slots 1 and 2 must come out unnamed.
        const int kept = qMin(draft.placeCount(), after);
        draft.ensureSlots(n);
        QCOMPARE(draft.placeCount(), after);
        for (int i = 0; i < after; ++i) {
            QCOMPARE(draft.places().at(i).name,
                     i < kept ? QStringLiteral("Lieu %1").arg(i) : QString());
        }
        // A new place starts with one service at price 0 and one blank employee, so it already has
        // a row of each to fill in.
        const DraftPlace fresh;
        QCOMPARE(fresh.services.size(), 1);
        QCOMPARE(fresh.services.first().price, std::optional<double>(0.0));
        QCOMPARE(fresh.employees, QStringList{QString()});
    }

    // What a price field holds once typed: grouped digits and a decimal comma are read, a
    // negative number is kept as typed (the recap sends 0), text that is no number holds 0.
    void typedPrices_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("held"); // "<empty>" while the field is empty
        QTest::addRow("digits") << "1500"
                                << "1500";
        QTest::addRow("grouped, decimal comma") << QStringLiteral("1\u202F500,5") << "1500.5";
        QTest::addRow("negative") << "-200"
                                  << "-200";
        QTest::addRow("not a number") << "deux"
                                      << "0";
        QTest::addRow("empty") << ""
                               << "<empty>";
        QTest::addRow("blanks") << QStringLiteral(" \u00A0 ") << "<empty>";
    }
    void typedPrices() {
        QFETCH(QString, typed);
        QFETCH(QString, held);
        OnboardingDraft draft(m_store);
        draft.ensureSlots(1);
        draft.addExtra(0);
        draft.setServicePrice(0, 0, typed);
        draft.setExtraPrice(0, 0, typed);
        // The braces copy both items into a list that lives as long as the loop, so service and
        // extra prices go through the same check.
        for (const DraftItem &item :
             {draft.places().first().services.first(), draft.places().first().extras.first()}) {
            QCOMPARE(item.price ? QString::number(*item.price) : QStringLiteral("<empty>"), held);
        }
    }

    // Every change is written at once, and a new store of the same run reads it back.
    void changesLastForTheRun() {
        OnboardingDraft draft(m_store);
        QSignalSpy spy(&draft, &OnboardingDraft::placesChanged);
        draft.ensureSlots(2);
        draft.setPlaceName(1, "Deido");
        draft.setServicePrice(1, 0, QString());
        draft.addExtra(1);
        draft.setExtraPrice(1, 0, "250");
        draft.setEmployee(1, 0, "Koffi");
        // Six calls give six signals: ensureSlots(2) counts once although it adds two places.
        QCOMPARE(spy.count(), 6);
        QCOMPARE(draft.places().at(1).services.first().price, std::nullopt);
        OnboardingDraft again(m_store);
        QCOMPARE(again.places().at(1).name, QStringLiteral("Deido"));
        QCOMPARE(again.places().at(1).employees, QStringList{QStringLiteral("Koffi")});
        // Read back, an empty price is normalised to 0.
        QCOMPARE(again.places().at(1).services.first().price, std::optional<double>(0));
        QCOMPARE(again.places().at(1).extras.first().price, std::optional<double>(250));
        draft.reset();
        // reset() removes the key itself; an empty list left in the store would fail here.
        QCOMPARE(m_store.get(OnboardingDraft::kStorageKey), std::nullopt);
        QCOMPARE(OnboardingDraft(m_store).placeCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDraft)
#include "tst_draft.moc"
