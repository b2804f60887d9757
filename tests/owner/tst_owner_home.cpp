/*
 * Checks how the owner's pages settle on a place and which figures the home shows for it. The
 * rules for selection, company label and rounding are called directly with tables of inputs,
 * without a database. The remaining tests run the models on a temporary store with a fixed clock.
 * Page frames share the selection only through a stored setting, so a frame sees another's choice
 * after loading its places again. The cards take their place and period through setters and are
 * filled from washes written to the journal.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "HomeFigures.h"
#include "OwnerHomeModel.h"
#include "OwnerPageChromeModel.h"
#include "RecordListModel.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// The washes are dated around this moment: those of 5 March count in the period the home starts
// with, the one of 2 March only once the month is chosen.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

// A place in memory only, with just the fields set that the selection and label rules are tested
// on.
Place place(qint64 id, const QString &company) {
    Place p;
    p.id = id;
    p.name = QStringLiteral("Lieu %1").arg(id);
    p.companyName = company;
    return p;
}

// A device with places of two companies and a fixed clock.
struct Device {
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;
    int washes = 0;
    Device() {
        // Set before a test builds its models, so they do not start from the real date.
        t.context->setClock([] { return kNow; });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", QStringLiteral("Lavage Akwa"), "Akwa", "A-1"));
        // The blanks around the company name are deliberate: the frame has to show it as "Autre".
        deido = await(repo.insertPlace("p2", "c2", QStringLiteral(" Autre "), "Deido", "D-2"));
    }
    void wash(qint64 placeId, qint64 amount, const QString &plate, qint64 commission = 0,
              const QString &at = QStringLiteral("2025-03-05T09:00:00.000Z"),
              const QString &payment = QStringLiteral("cash")) {
        Activity a;
        a.paymentMethod = payment;
        a.placeId = placeId;
        // Counts up to w1, w2 and so on, so that no two washes of a device share a client id.
        a.clientLocalId = QStringLiteral("w%1").arg(++washes);
        a.plate = plate;
        a.serviceName = QStringLiteral("Lavage");
        a.amount = amount;
        a.commissionAmount = commission;
        // Amount, commission and remainder are separate fields, so they are kept consistent here:
        // 2500 with a commission of 250 leaves 2250.
        a.amountAfterCommission = amount - commission;
        a.employeeName = QStringLiteral("Koffi");
        a.performedAt = at;
        a.clientUpdatedAt = a.performedAt;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
    QString selected() {
        // Tells a setting that is missing from one that is stored empty. The tests expect the
        // empty one when all places are selected.
        return await(getSetting(t.db(), SettingKey::SelectedPlaceId)).value_or("<absent>");
    }
};

// Finds a card by its key, whatever its position. An unknown key gives a text of its own, so a
// misspelt key cannot pass for a card with an empty value.
QString cardValue(const OwnerHomeModel &home, const QString &key) {
    for (const QVariantMap &card : home.cards()->records()) {
        if (card.value(QStringLiteral("key")) == key) {
            return card.value(QStringLiteral("value")).toString();
        }
    }
    return QStringLiteral("<no card>");
}

} // namespace

class TestOwnerHome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which entry the selector settles on, and what is written back.
    void settling_data() {
        // The number of places to build, with ids from 1 upwards. The saved id 9 therefore stands
        // for a place that is gone.
        QTest::addColumn<int>("places");
        QTest::addColumn<qint64>("saved"); // -1: none
        QTest::addColumn<bool>("allowAll");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("stored"); // "-": nothing written, "" none
        QTest::addRow("all offered, none saved") << 2 << qint64(-1) << true << "all"
                                                 << "";
        // When all places are offered, the outcome is written back even if it equals what was
        // saved. Without that entry, an unchanged choice is not written.
        QTest::addRow("all offered, saved exists") << 2 << qint64(2) << true << "2"
                                                   << "2";
        QTest::addRow("all offered, saved deleted") << 2 << qint64(9) << true << "all"
                                                    << "";
        QTest::addRow("all offered, no place") << 0 << qint64(-1) << true << "all"
                                               << "";
        QTest::addRow("one place only, saved exists") << 2 << qint64(2) << false << "2"
                                                      << "-";
        // With no all-places entry to fall back on, the first place is taken and also stored.
        QTest::addRow("one place only, all stored") << 2 << qint64(-1) << false << "1"
                                                    << "1";
        QTest::addRow("one place only, saved deleted") << 2 << qint64(9) << false << "1"
                                                       << "1";
        QTest::addRow("one place only, no place") << 0 << qint64(-1) << false << ""
                                                  << "-";
        // A screen that must not guess (recording a wash) asks when several places exist.
        QTest::addRow("asks, all stored") << 2 << qint64(-1) << false << ""
                                          << "-";
        // The outdated id is neither replaced nor cleared: as long as the user has not chosen,
        // nothing is written.
        QTest::addRow("asks, saved deleted") << 2 << qint64(9) << false << ""
                                             << "-";
        QTest::addRow("asks, saved exists") << 2 << qint64(2) << false << "2"
                                            << "-";
        // With a single place there is nothing to ask, so it is selected and stored.
        QTest::addRow("asks, a single place") << 1 << qint64(-1) << false << "1"
                                              << "1";
    }
    void settling() {
        QFETCH(int, places);
        QFETCH(qint64, saved);
        QFETCH(bool, allowAll);
        QFETCH(QString, selection);
        QFETCH(QString, stored);
        QList<Place> list;
        for (int i = 1; i <= places; ++i) {
            list << place(i, QStringLiteral("C"));
        }
        // The fourth argument has no column of its own but comes from the row's name. Renaming a
        // row to or from "asks" changes what it tests.
        const bool asks = QByteArray(QTest::currentDataTag()).startsWith("asks");
        const PlaceSelection settled = settleSelection(
            list, saved < 0 ? std::nullopt : std::optional<qint64>(saved), allowAll, asks);
        QCOMPARE(settled.selection, selection);
        QCOMPARE(settled.store, stored != QStringLiteral("-"));
        if (settled.store) {
            // When something is to be written, a missing id means that the setting is cleared,
            // shown as "" in the table. That differs from "-", where the setting is left alone.
            QCOMPARE(settled.storedId ? QString::number(*settled.storedId) : QString(), stored);
        }
    }

    void companyLabel_data() {
        QTest::addColumn<QStringList>("companies");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("allowAll");
        QTest::addColumn<QString>("label");
        QTest::addRow("no place") << QStringList{} << "all" << true << "";
        // Both names are the same company once trimmed, so the label can name it. Two different
        // companies give an empty label, as in the next row.
        QTest::addRow("all, one company")
            << QStringList{" Akwa ", "Akwa"} << "all" << true << "Akwa";
        QTest::addRow("all, two companies") << QStringList{"Akwa", "Autre"} << "all" << true << "";
        QTest::addRow("all, blank names left out")
            << QStringList{"Akwa", "  "} << "all" << true << "Akwa";
        QTest::addRow("all, no names") << QStringList{"", ""} << "all" << true << "";
        QTest::addRow("one place of two companies")
            << QStringList{"Akwa", " Autre "} << "2" << true << "Autre";
        // There is only one company, yet "all" gives no label when that entry is not offered.
        QTest::addRow("all without the entry") << QStringList{"Akwa"} << "all" << false << "";
        QTest::addRow("empty selection") << QStringList{"Akwa"} << "" << false << "";
    }
    void companyLabel() {
        QFETCH(QStringList, companies);
        QFETCH(QString, selection);
        QFETCH(bool, allowAll);
        QFETCH(QString, label);
        QList<Place> list;
        for (qsizetype i = 0; i < companies.size(); ++i) {
            // Ids start at 1, so selection "2" means the second company of the row.
            list << place(i + 1, companies.at(i));
        }
        QCOMPARE(companyLabelFor(list, selection, allowAll), label);
    }

    // The frame on a real store: a deleted stored place falls back to all places and is
    // rewritten; a screen without the all-places entry stores the first place, which the
    // next screen offering all places then shows; a pick is stored and told.
    void frameKeepsTheSelection() {
        Device d;
        // No place has this id, as if the selected one had been deleted since.
        await(setSelectedPlaceId(d.t.db(), qint64(99)));
        OwnerPageChromeModel home(*d.t.context);
        // Attached before the first load, because that load already emits the signal counted
        // below.
        QSignalSpy told(&home, &OwnerPageChromeModel::placeChange);
        await(home.loadPlaces());
        // Index 0 is the all-places entry, so places start at 1: pickNow(2) further down means
        // Deido.
        QCOMPARE(home.entries(), QStringList({"Tous les lieux", "Akwa", "Deido"}));
        QCOMPARE(home.currentIndex(), 0);
        // Empty and not "<absent>": the outdated 99 was overwritten with no place.
        QCOMPARE(d.selected(), QString());
        QCOMPARE(home.companyLabel(), QString()); // two companies
        QCOMPARE(told.count(), 1);
        // A null value tells listeners that all places are meant.
        QVERIFY(told.last().first().isNull());

        OwnerPageChromeModel services(*d.t.context);
        // Set before loading, since the entries and the choice of a place both depend on it.
        services.setAllowAllPlaces(false);
        await(services.loadPlaces());
        QCOMPARE(services.entries(), QStringList({"Akwa", "Deido"}));
        QCOMPARE(services.currentPlaceId().toLongLong(), d.akwa);
        QCOMPARE(d.selected(), QString::number(d.akwa));

        // The first frame still shows all places and picks up the id stored by the other one when
        // it loads again.
        await(home.loadPlaces());
        QCOMPARE(home.currentIndex(), 1);
        QCOMPARE(home.companyLabel(), QStringLiteral("Lavage Akwa"));

        await(home.pickNow(2));
        QCOMPARE(d.selected(), QString::number(d.deido));
        QCOMPARE(told.last().first().toLongLong(), d.deido);
        QCOMPARE(home.companyLabel(), QStringLiteral("Autre"));
        await(home.pickNow(0));
        QCOMPARE(d.selected(), QString());
        QVERIFY(told.last().first().isNull());
    }

    void derivedFigures_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("revenue");
        QTest::addColumn<QString>("average");
        QTest::addColumn<qint64>("unique");
        QTest::addColumn<qint64>("returning");
        QTest::addColumn<QString>("rate");
        // Without washes there is no average at all, not an average of 0. The rate is 0% even
        // though there are no plates to divide by.
        QTest::addRow("nothing") << qint64(0) << qint64(0) << "none" << qint64(0) << qint64(0)
                                 << "0%";
        // 7501 / 3 is 2500.33 and becomes 2500; 1 of 3 plates is 33.33% and keeps one decimal.
        QTest::addRow("a third") << qint64(3) << qint64(7501) << "2500" << qint64(3) << qint64(1)
                                 << "33.3%";
        // 2501 / 2 is 1250.5, and the half goes up to 1251. 1 of 8 plates is exactly 12.5%.
        QTest::addRow("a half up")
            << qint64(2) << qint64(2501) << "1251" << qint64(8) << qint64(1) << "12.5%";
        QTest::addRow("two of three")
            << qint64(1) << qint64(900) << "900" << qint64(3) << qint64(2) << "66.7%";
        // 2 of 7 is 28.57%, rounded to 28.6% and not cut off at 28.5%.
        QTest::addRow("two of seven")
            << qint64(4) << qint64(10000) << "2500" << qint64(7) << qint64(2) << "28.6%";
        // A whole percentage is written without a decimal, "100%" and not "100.0%".
        QTest::addRow("all return")
            << qint64(1) << qint64(1) << "1" << qint64(2) << qint64(2) << "100%";
    }
    void derivedFigures() {
        QFETCH(qint64, count);
        QFETCH(qint64, revenue);
        QFETCH(QString, average);
        QFETCH(qint64, unique);
        QFETCH(qint64, returning);
        QFETCH(QString, rate);
        PeriodSummary summary;
        summary.count = count;
        summary.revenue = revenue;
        const std::optional<qint64> ticket = averageTicket(summary);
        QCOMPARE(ticket ? QString::number(*ticket) : QStringLiteral("none"), average);
        QCOMPARE(percentText(returnRatePercent(PlateStats{unique, returning})), rate);
    }

    // The cards of a real journal, for one place and all places, then another period.
    void cardsFollowPlaceAndPeriod() {
        Device d;
        // The same plate twice makes AB-1 the returning one: Akwa has two different plates, one of
        // them seen again.
        d.wash(d.akwa, 2500, "AB-1", 250);
        d.wash(d.akwa, 2500, "AB-1", 250);
        d.wash(d.akwa, 2501, "CD-2", 0, QStringLiteral("2025-03-05T10:00:00.000Z"),
               QStringLiteral("mobile_money"));
        d.wash(d.deido, 1000, "EF-3");
        // Three days before the fixed date, so it is missing from the first counts and appears
        // with the month.
        d.wash(d.deido, 1000, "EF-3", 0, QStringLiteral("2025-03-02T09:00:00.000Z"));
        OwnerHomeModel home(*d.t.context);
        // The ten cards exist before a place is set, holding their empty values, so the positions
        // used below are valid from the start.
        QCOMPARE(home.cards()->count(), 10);
        QCOMPARE(cardValue(home, "avgTicket"), QStringLiteral("—"));
        QCOMPARE(cardValue(home, "topService"), QStringLiteral("Aucune donnée"));
        QCOMPARE(cardValue(home, "returnRate"), QStringLiteral("0%"));

        home.setPlace(d.akwa);
        // setPlace() is not awaited, so the test waits for the count to arrive. The checks after
        // it do not wait, so they need the other cards to be filled by then.
        QTRY_COMPARE(cardValue(home, "carsWashed"), QStringLiteral("3"));
        // 2500 + 2500 + 2501. The thousands separator is a narrow no-break space, so an ordinary
        // space would not match.
        QCOMPARE(cardValue(home, "revenue"), QStringLiteral("7\u202F501"));
        QCOMPARE(cardValue(home, "commissions"), QStringLiteral("500"));
        // 7501 less the two commissions of 250.
        QCOMPARE(cardValue(home, "netRevenue"), QStringLiteral("7\u202F001"));
        QCOMPARE(cardValue(home, "avgTicket"), QStringLiteral("2\u202F500"));
        QCOMPARE(cardValue(home, "uniquePlates"), QStringLiteral("2"));
        QCOMPARE(cardValue(home, "returnRate"), QStringLiteral("50%"));
        // Read by position: 7 is the return rate card and 1 the revenue card, so reordering the
        // cards breaks these checks.
        QCOMPARE(home.cards()->records().at(7).value("under").toString(),
                 QStringLiteral("1 / 2 plaques"));
        QCOMPARE(cardValue(home, "topEmployee"), QStringLiteral("Koffi"));
        QCOMPARE(home.cards()->records().at(1).value("label").toString(),
                 QStringLiteral("Chiffre d’affaires (F CFA)"));
        // The revenue's under-line splits it by payment method, in the card's currency.
        QCOMPARE(home.cards()->records().at(1).value("under").toString(),
                 QStringLiteral("Espèces 5\u202F000 · Mobile money 2\u202F501"));

        home.setPlace(QVariant());
        // Akwa's three washes and the one at Deido on the same day. Its 1000 in cash raises the
        // revenue to 8501 and the cash part from 5000 to 6000.
        QTRY_COMPARE(cardValue(home, "carsWashed"), QStringLiteral("4"));
        QCOMPARE(cardValue(home, "revenue"), QStringLiteral("8\u202F501"));
        QCOMPARE(home.cards()->records().at(1).value("under").toString(),
                 QStringLiteral("Espèces 6\u202F000 · Mobile money 2\u202F501"));
        // The employee home keeps its revenue card as it was.
        home.setWorkspace(QStringLiteral("employee"));
        // Checked without waiting: the under-line must be gone as soon as setWorkspace() returns.
        QCOMPARE(home.cards()->records().at(1).value("under").toString(), QString());
        home.setPeriod(QStringLiteral("month"));
        // The wash of 2 March joins the four others, and its 1000 brings the revenue to 9501.
        QTRY_COMPARE(cardValue(home, "carsWashed"), QStringLiteral("5"));
        QCOMPARE(cardValue(home, "revenue"), QStringLiteral("9\u202F501"));
    }
};

// Runs with a core application only: the models need an event loop but no window system.
QTEST_GUILESS_MAIN(TestOwnerHome)
#include "tst_owner_home.moc"
