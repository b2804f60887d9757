/*
 * Drives a WashRecordForm against a temporary database and checks what it shows, computes and
 * stores. A test builds a Fixture, loads a place, sets a plate and choices, saves, then compares
 * the form's properties with the raw rows of the activities table. Loading must end before choices
 * mean anything, so the "Now" calls are awaited, except where a test overlaps two of them on
 * purpose. Other tests break the database, stall the cloud or delete the form mid-call, to pin
 * down what survives. Choices are made by row number, so the expectations rest on the order in
 * which the Fixture fills the catalogue.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "Connectivity.h"
#include "Formatting.h"
#include "LocalDb.h"
#include "OwnerLogModel.h"
#include "RecordListModel.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WashReceipt.h"
#include "WashRecordForm.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// A place with a full catalogue, one with a single service and nothing else, and one with
// nothing at all; the clock fixed one hour east of UTC.
struct Fixture {
    TempContext t;
    // These are the local row ids insertPlace returns, not the server ids such as "p1".
    // loadPlaceNow takes them and the place_id column of a stored wash holds them.
    qint64 akwa = 0;
    qint64 deido = 0;
    qint64 bonaberi = 0;

    Fixture() {
        // A fixed clock makes the stored moment and the words "hier" and "aujourd’hui"
        // predictable. 11:05:00.123 at one hour east of UTC must be stored as 10:05:00.123Z, so a
        // missing conversion or lost milliseconds would show.
        t.context->setClock([] {
            return QDateTime(QDate(2025, 3, 3), QTime(11, 5, 0, 123), Qt::OffsetFromUTC, 3600);
        });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        // Only "Lavage simple" costs more for one type: 2500 for vt-x against a base of 2000. The
        // server id used here belongs to Berline, inserted further down, so its price applies once
        // that type is selected.
        const Json perType = Json::parse(R"([{"vehicleTypeId":"vt-x","price":2500}])");
        const Json tenAndX =
            Json::parse(R"([{"percent":10},{"percent":15,"vehicleTypeId":"vt-x"}])");
        // Starts with the same 10 % for every type as the first service's list, so a chosen
        // commission can be carried from one service to the other; the second entry, 20 %, has no
        // counterpart there.
        const Json tenAndTwenty = Json::parse(R"([{"percent":10},{"percent":20}])");
        const Json none = Json::array();
        await(repo.insertService(akwa, "s1", "Lavage simple", 2000, perType, tenAndX));
        await(repo.insertService(akwa, "s2", "Lavage complet", 3000, none, tenAndTwenty));
        await(repo.insertService(akwa, "s3", "Aspiration", 1000, none, none));
        await(repo.insertExtra(akwa, "x1", "Cire", 500));
        await(repo.insertExtra(akwa, "x2", "Parfum", 300));
        // The blanks around the name are deliberate: the form shows the name as the catalogue has
        // it, and savingTwoWashes checks that the stored wash has it trimmed.
        await(repo.insertEmployee(akwa, "e1", " Awa "));
        await(repo.insertEmployee(akwa, "e2", "Koffi"));
        // Berline goes in first because a freshly loaded form selects the first real type. In the
        // form's list it is row 1 and SUV row 2, since row 0 is the "—" entry for no type.
        await(repo.insertVehicleType(akwa, "vt-x", "Berline"));
        await(repo.insertVehicleType(akwa, "vt-y", "SUV"));

        // One service and no extras, employees, types or commissions: the smallest catalogue with
        // which a wash can still be saved. The third place has no service either, so there a save
        // has nothing to record.
        deido = await(repo.insertPlace("p2", "c1", "Lavo", "Deido", "D-2"));
        await(repo.insertService(deido, "s4", "Lavage", 1500, none, none));
        bonaberi = await(repo.insertPlace("p3", "c1", "Lavo", "Bonabéri", "B-3"));
    }

    QList<SqlRow> washes() {
        // Reads the table itself rather than going through the journal, so that nulls and exact
        // column values can be checked. Ordering by id gives the washes in the order they were
        // inserted: the first saved is at 0.
        return await(t.db().select(QStringLiteral("SELECT * FROM activities ORDER BY id")));
    }
};

// One role of every row of a list.
QVariantList column(const RecordListModel *list, const QString &role) {
    // A record lacking the role adds an invalid QVariant instead of being skipped, so the result
    // has one value per row and a misspelt role fails the comparison.
    QVariantList values;
    for (const QVariantMap &record : list->records()) {
        values << record.value(role);
    }
    return values;
}

QStringList labels(const RecordListModel *list) {
    QStringList texts;
    for (const QVariant &value : column(list, QStringLiteral("label"))) {
        texts << value.toString();
    }
    return texts;
}

} // namespace

// Slots that touch the database build their own Fixture, so no wash or broken table leaks from one
// to the next. The Fixture is declared before the form, which is therefore destroyed first, while
// its context still exists.
class TestWashRecordForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Loads a full place, then an empty one, then none, on the same form. The order matters: the
    // later steps check that lists and amounts of the previous place are gone while the plate and
    // payment method typed before remain.
    void loadingAPlace() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        QVERIFY(!form.hasPlace());
        await(form.loadPlaceNow(f.akwa));
        QVERIFY(form.hasPlace());
        // Read by property name, as QML would, because the value must be able to be null: further
        // down the same property is null once no place is loaded.
        QCOMPARE(form.property("placeId"), QVariant(f.akwa));
        // The first vehicle type (Berline, vt-x) prices the first service at 2500.
        QCOMPARE(labels(form.services()),
                 QStringList({"Lavage simple — 2500 F CFA", "Lavage complet — 3000 F CFA",
                              "Aspiration — 1000 F CFA"}));
        QCOMPARE(labels(form.vehicleTypes()), QStringList({"—", "Berline", "SUV"}));
        QCOMPARE(labels(form.extras()), QStringList({"Cire (+500)", "Parfum (+300)"}));
        QCOMPARE(column(form.extras(), "ticked"), QVariantList({false, false}));
        // The name keeps its blanks in the list and in employeeName(); trimming belongs to the
        // save.
        QCOMPARE(column(form.employees(), "name"), QVariantList({" Awa ", "Koffi"}));
        QCOMPARE(labels(form.commissionChoices()), QStringList({"10%", "15%"}));
        QCOMPARE(form.serviceIndex(), 0);
        QCOMPARE(form.vehicleTypeIndex(), 1);
        QCOMPARE(form.employeeIndex(), 0);
        QCOMPARE(form.employeeName(), QStringLiteral(" Awa "));
        QCOMPARE(form.employeeServerId(), QStringLiteral("e1"));
        // The key joins the option's position in the service's list, its percentage and the server
        // id of its vehicle type, or "all". Here that is position 0, 10 %, every type.
        QCOMPARE(form.commissionKey(), QStringLiteral("0:10:all"));
        QCOMPARE(form.commissionIndex(), 0);
        // Worked out from the Berline price: 2500, of which 10 % is 250, leaving 2250. With the
        // base price of 2000 these would read 200 and 1800.
        QCOMPARE(form.total(), 2500);
        QCOMPARE(form.commissionAmount(), 250);
        QCOMPARE(form.amountAfterCommission(), 2250);
        // The texts group thousands with a narrow no-break space (U+202F), unlike the service
        // labels above, which write 2500 without grouping.
        QCOMPARE(form.totalText(), QStringLiteral("2\u202F500"));
        QCOMPARE(form.amountAfterCommissionText(), QStringLiteral("2\u202F250"));
        QCOMPARE(form.paymentMethod(), QStringLiteral("cash"));
        QVERIFY(form.hasExtras() && form.hasEmployees() && form.hasCommission());
        QVERIFY(!form.canSave()); // no plate yet

        // Plate: upper case as typed, full Unicode; blanks alone cannot be saved.
        form.setPlate(QStringLiteral("ab 12 cd"));
        QCOMPARE(form.plate(), QStringLiteral("AB 12 CD"));
        QVERIFY(form.canSave());
        // Upper-casing must follow Unicode and not go letter by letter: "ß" becomes "SS", so the
        // plate grows by one character.
        form.setPlate(QStringLiteral("straße é"));
        QCOMPARE(form.plate(), QStringLiteral("STRASSE É"));
        form.setPlate(QStringLiteral("   "));
        QVERIFY(!form.canSave());

        // A place with nothing: empty lists but "—", no amounts; the plate and the payment
        // method stay, and a plate is enough to enable Save.
        form.setPlate(QStringLiteral("lt 1"));
        form.setPaymentMethod(QStringLiteral("mobile_money"));
        await(form.loadPlaceNow(f.bonaberi));
        QCOMPARE(form.services()->count(), 0);
        QCOMPARE(labels(form.vehicleTypes()), QStringList({"—"}));
        QCOMPARE(form.extras()->count(), 0);
        QCOMPARE(form.employees()->count(), 0);
        QCOMPARE(form.commissionChoices()->count(), 0);
        // An empty list has -1 as its selected row, but the vehicle type falls back to 0 because
        // "—" is there even when the place has no types.
        QCOMPARE(form.serviceIndex(), -1);
        QCOMPARE(form.vehicleTypeIndex(), 0);
        QCOMPARE(form.employeeIndex(), -1);
        QCOMPARE(form.employeeName(), QString());
        QCOMPARE(form.commissionKey(), QString());
        QCOMPARE(form.total(), 0);
        QCOMPARE(form.totalText(), QStringLiteral("0"));
        QVERIFY(!form.hasExtras() && !form.hasEmployees() && !form.hasCommission());
        QCOMPARE(form.plate(), QStringLiteral("LT 1"));
        QCOMPARE(form.paymentMethod(), QStringLiteral("mobile_money"));
        // canSave() looks at the place and the plate, not at the service. The missing service is
        // caught inside saveNow(), which the next steps check.
        QVERIFY(form.canSave());
        await(form.saveNow()); // no service: nothing happens, nothing is shown
        QVERIFY(f.washes().isEmpty());
        QVERIFY(!form.bannerVisible());
        QCOMPARE(form.plate(), QStringLiteral("LT 1"));

        // No place at all: Save stays disabled whatever the plate.
        await(form.loadPlaceNow(std::nullopt));
        QVERIFY(!form.hasPlace());
        QVERIFY(form.property("placeId").isNull());
        QVERIFY(!form.canSave());
        QCOMPARE(form.services()->count(), 0);
        await(form.saveNow());
        QVERIFY(f.washes().isEmpty());
    }

    // The plate's earlier visits at the form's place, as it is typed. Earlier washes:
    // "place|plate|performed_at|service|amount|vehicle type".
    void plateHistory_data() {
        // Each earlier wash is one string of six fields, split in plateHistory(). The last field
        // may be empty, for a wash without vehicle type, but its separator must be there or the
        // sixth field would not exist.
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<bool>("pickFirst"); // the washer chose Berline before typing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("typeRow"); // the vehicle type list's row afterwards
        QTest::addColumn<QString>("offer");
        const QString suvYesterday = "akwa|AB 12|2025-03-02T09:00:00.000Z|Lavage complet|3000|SUV";
        QTest::addRow("first visit") << QStringList() << false << "AB 12"
                                     << "" << 1 << "";
        // One earlier wash makes this the second visit. The car was last washed as SUV and nobody
        // has picked a type yet, so the selection moves by itself from Berline (row 1) to SUV (row
        // 2) and no offer is needed.
        QTest::addRow("second visit, the car's type taken")
            << QStringList{suvYesterday} << false << "AB 12"
            << QStringLiteral(
                   "2ᵉ visite · dernier lavage hier : Lavage complet (SUV), 3\u202F000 F CFA")
            << 2 << "";
        // The washes are inserted out of date order: the latest is the third one, on the morning
        // of the fixed clock's day. It has no vehicle type, so Berline stays selected although an
        // older visit was an SUV. Four earlier washes make the fifth visit.
        QTest::addRow("many visits, the latest one counts")
            << QStringList{"akwa|AB 12|2025-02-12T09:00:00.000Z|Lavage simple|2000|",
                           "akwa|AB 12|2025-01-05T09:00:00.000Z|Aspiration|1000|SUV",
                           "akwa|AB 12|2025-03-03T08:00:00.000Z|Aspiration|1000|",
                           "akwa|AB 12|2024-12-20T09:00:00.000Z|Lavage simple|2000|"}
            << false << "AB 12"
            << QStringLiteral(
                   "5ᵉ visite · dernier lavage aujourd’hui : Aspiration, 1\u202F000 F CFA")
            << 1 << "";
        // A wash from another year is dated with its year; the next row, from the current year, is
        // dated without it.
        QTest::addRow("last year")
            << QStringList{"akwa|AB 12|2024-12-20T09:00:00.000Z|Lavage simple|2000|"} << false
            << "AB 12"
            << QStringLiteral("2ᵉ visite · dernier lavage le 20 décembre 2024 : Lavage simple, "
                              "2\u202F000 F CFA")
            << 1 << "";
        QTest::addRow("earlier this year")
            << QStringList{"akwa|AB 12|2025-02-12T09:00:00.000Z|Lavage simple|2000|"} << false
            << "AB 12"
            << QStringLiteral(
                   "2ᵉ visite · dernier lavage le 12 février : Lavage simple, 2\u202F000 F CFA")
            << 1 << "";
        QTest::addRow("another place's visits not counted")
            << QStringList{"deido|AB 12|2025-03-02T09:00:00.000Z|Lavage|1500|"} << false << "AB 12"
            << "" << 1 << "";
        // "Camion" is not in the place's catalogue. The line still names it, as the old wash
        // recorded it, but there is no row to select or offer, so the selection stays on Berline.
        QTest::addRow("a vehicle type since deleted")
            << QStringList{"akwa|AB 12|2025-03-02T09:00:00.000Z|Lavage simple|2000|Camion"} << false
            << "AB 12"
            << QStringLiteral(
                   "2ᵉ visite · dernier lavage hier : Lavage simple (Camion), 2\u202F000 F CFA")
            << 1 << "";
        QTest::addRow("typed in small letters")
            << QStringList{suvYesterday} << false << "ab 12"
            << QStringLiteral(
                   "2ᵉ visite · dernier lavage hier : Lavage complet (SUV), 3\u202F000 F CFA")
            << 2 << "";
        // Three spellings with the same letters and digits in the same order count as one car, so
        // this is the fourth visit. "RB 4521 B" is another car: its wash is the most recent of
        // all, yet it neither counts nor becomes the last wash.
        QTest::addRow("one car whatever its spelling")
            << QStringList{"akwa|RB 4521 A|2025-02-12T09:00:00.000Z|Lavage simple|2000|",
                           "akwa|rb4521a|2025-03-01T09:00:00.000Z|Aspiration|1000|",
                           "akwa|RB-4521-A|2025-03-02T09:00:00.000Z|Lavage complet|3000|SUV",
                           "akwa|RB 4521 B|2025-03-03T08:00:00.000Z|Aspiration|1000|"}
            << false << "Rb4521 a"
            << QStringLiteral(
                   "4ᵉ visite · dernier lavage hier : Lavage complet (SUV), 3\u202F000 F CFA")
            << 2 << "";
        // A plate with no letter or digit identifies no car. Without that rule, "-" and " - "
        // would match each other and the line would announce a third visit.
        QTest::addRow("only separators: no car")
            << QStringList{"akwa|-|2025-03-02T09:00:00.000Z|Lavage simple|2000|SUV",
                           "akwa| - |2025-03-02T10:00:00.000Z|Lavage simple|2000|SUV"}
            << false << "-"
            << "" << 1 << "";
        // Same history as the second-visit row, but the type was picked by hand. The form must not
        // overwrite that pick, so row 1 stays and SUV is only proposed.
        QTest::addRow("the washer's pick stands, the car's type offered")
            << QStringList{suvYesterday} << true << "AB 12"
            << QStringLiteral(
                   "2ᵉ visite · dernier lavage hier : Lavage complet (SUV), 3\u202F000 F CFA")
            << 1 << QStringLiteral("Comme la dernière fois : SUV");
    }
    // Stores the earlier washes straight through the journal, types the plate and looks it up,
    // then saves and looks it up again. The second lookup proves that a wash saved by the form
    // counts in the history like the ones inserted here.
    void plateHistory() {
        QFETCH(QStringList, earlier);
        QFETCH(bool, pickFirst);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(int, typeRow);
        QFETCH(QString, offer);
        Fixture f;
        ActivityJournal journal(f.t.db());
        int n = 0;
        for (const QString &entry : earlier) {
            // split() keeps empty parts by default, which the washes without vehicle type need:
            // "...|2000|" still gives part[5], an empty string.
            const QStringList part = entry.split(QLatin1Char('|'));
            Activity wash;
            wash.placeId = part[0] == QStringLiteral("akwa") ? f.akwa : f.deido;
            wash.clientLocalId = QStringLiteral("earlier-%1").arg(++n);
            wash.plate = part[1];
            wash.performedAt = part[2];
            wash.clientUpdatedAt = part[2];
            wash.serviceName = part[3];
            wash.amount = part[4].toLongLong();
            wash.vehicleType = part[5];
            wash.employeeName = QStringLiteral("Awa");
            await(journal.insertPendingActivity(wash));
        }
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(f.akwa));
        if (pickFirst) {
            // Berline is already selected after loading, so the row does not change. The call
            // matters all the same: choosing the current row marks it as the washer's own pick,
            // and the history may then only offer its type.
            form.chooseVehicleType(1);
        }
        form.setPlate(typed);
        await(form.lookUpPlateNow());
        QCOMPARE(form.plateHistory(), line);
        QCOMPARE(form.vehicleTypeIndex(), typeRow);
        QCOMPARE(form.historyTypeOffer(), offer);
        if (!offer.isEmpty()) {
            // Taking the offer selects SUV, row 2, and the offer then goes away, having nothing
            // left to propose.
            form.takeHistoryVehicleType();
            QCOMPARE(form.vehicleTypeIndex(), 2);
            QCOMPARE(form.historyTypeOffer(), QString());
        }
        // The saved wash is the next visit (of a plate with a letter or digit: a car); the
        // emptied form shows nothing.
        await(form.saveNow());
        QCOMPARE(form.plateHistory(), QString());
        form.setPlate(typed);
        await(form.lookUpPlateNow());
        if (typed.contains(QRegularExpression(QStringLiteral("[\\p{L}\\p{N}]")))) {
            // The number before "ᵉ" in the first line is raised by one: "5ᵉ visite" becomes 6. An
            // empty line meant no earlier visit at this place, so the wash just saved makes the
            // next one the second.
            QVERIFY(form.plateHistory().startsWith(
                QStringLiteral("%1ᵉ visite")
                    .arg(line.isEmpty() ? 2 : line.section(u'ᵉ', 0, 0).toInt() + 1)));
        } else {
            QCOMPARE(form.plateHistory(), QString());
        }
    }

    void choicesAndAmounts() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(f.akwa));

        // "—": base price, only the options for every type.
        form.chooseVehicleType(0);
        // 0 stands for no vehicle type; the price then falls from Berline's 2500 back to the base
        // of 2000.
        QCOMPARE(form.vehicleTypeId(), 0);
        QCOMPARE(labels(form.services()).first(), QStringLiteral("Lavage simple — 2000 F CFA"));
        QCOMPARE(form.total(), 2000);
        QCOMPARE(labels(form.commissionChoices()), QStringList({"10%"}));

        // Berline with its 15 %, then SUV: 15 % is not offered there, the first choice is.
        form.chooseVehicleType(1);
        form.chooseCommission(1);
        QCOMPARE(form.commissionKey(), QStringLiteral("1:15:vt-x"));
        // 15 % of 2500 is 375, which leaves 2125. The option exists for vt-x only, so moving to
        // SUV has to drop it instead of keeping a percentage that type does not offer.
        QCOMPARE(form.commissionPercent(), 15.0);
        QCOMPARE(form.commissionAmount(), 375);
        QCOMPARE(form.amountAfterCommission(), 2125);
        form.chooseVehicleType(2);
        QCOMPARE(form.commissionKey(), QStringLiteral("0:10:all"));
        QCOMPARE(form.total(), 2000);
        QCOMPARE(form.commissionAmount(), 200);

        // Extras add their price whatever the type.
        form.setExtraTicked(0, true);
        QCOMPARE(column(form.extras(), "ticked"), QVariantList({true, false}));
        // Base price 2000 plus 500 for "Cire". The commission is taken on the total with extras,
        // so 10 % gives 250 and not 200.
        QCOMPARE(form.total(), 2500);
        QCOMPARE(form.commissionAmount(), 250);
        QCOMPARE(form.amountAfterCommission(), 2250);

        // Another service whose list also starts with 10 % for every type keeps the choice;
        // a choice the next service lacks falls back to its first one.
        form.chooseService(1);
        QCOMPARE(form.commissionKey(), QStringLiteral("0:10:all"));
        QCOMPARE(labels(form.commissionChoices()), QStringList({"10%", "20%"}));
        // 3000 for the service plus the 500 of the extra, which stays ticked when the service
        // changes. The 20 % chosen next therefore gives 700.
        QCOMPARE(form.total(), 3500);
        form.chooseCommission(1);
        QCOMPARE(form.commissionAmount(), 700);
        form.chooseService(0);
        QCOMPARE(form.commissionKey(), QStringLiteral("0:10:all"));
        QCOMPARE(form.commissionAmount(), 250);

        // A service without commission options: none chosen, the whole amount remains.
        form.chooseService(2);
        QVERIFY(!form.hasCommission());
        QCOMPARE(form.commissionIndex(), -1);
        QCOMPARE(form.commissionKey(), QString());
        QCOMPARE(form.total(), 1500);
        QCOMPARE(form.commissionAmount(), 0);
        QCOMPARE(form.amountAfterCommission(), 1500);
        form.setExtraTicked(0, false);
        QCOMPARE(form.total(), 1000);

        // Employee, payment; out-of-range rows and unknown methods change nothing.
        form.chooseEmployee(1);
        // The expected id is read from the list's own record, as local row ids are given by the
        // database and not known beforehand.
        QCOMPARE(form.employeeId(), form.employees()->records().at(1).value("employeeId"));
        QCOMPARE(form.employeeName(), QStringLiteral("Koffi"));
        QCOMPARE(form.employeeServerId(), QStringLiteral("e2"));
        form.choosePayment(1);
        QCOMPARE(form.paymentMethod(), QStringLiteral("mobile_money"));
        form.setPaymentMethod(QStringLiteral("card"));
        form.choosePayment(2);
        QCOMPARE(form.paymentMethod(), QStringLiteral("mobile_money"));
        QCOMPARE(form.paymentIndex(), 1);
        form.choosePayment(0);
        QCOMPARE(form.paymentMethod(), QStringLiteral("cash"));
        // One past the end for services (0 to 2), employees (0 and 1) and extras (0 and 1), and -1
        // for the vehicle types. Each call must leave the previous choice, and so the total of
        // 1000, as it was.
        form.chooseService(3);
        form.chooseVehicleType(-1);
        form.chooseEmployee(2);
        form.setExtraTicked(2, true);
        QCOMPARE(form.serviceIndex(), 2);
        QCOMPARE(form.vehicleTypeIndex(), 2);
        QCOMPARE(form.employeeIndex(), 1);
        QCOMPARE(form.total(), 1000);
    }

    // The spies are created after the load, so the changes made while filling the lists are not
    // counted; each count below comes from a single user action.
    void listsUpdateInPlace() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(f.akwa));
        // Ticking a box or changing the type rewrites only the rows that change, so the view
        // keeps its delegates.
        QSignalSpy extrasReset(form.extras(), &QAbstractItemModel::modelReset);
        QSignalSpy extrasChanged(form.extras(), &QAbstractItemModel::dataChanged);
        QSignalSpy servicesChanged(form.services(), &QAbstractItemModel::dataChanged);
        QSignalSpy choicesRemoved(form.commissionChoices(), &QAbstractItemModel::rowsRemoved);
        form.setExtraTicked(1, true);
        QCOMPARE(extrasReset.count(), 0);
        QCOMPARE(extrasChanged.count(), 1);
        QCOMPARE(extrasChanged.at(0).at(0).toModelIndex().row(), 1);
        // data() wants the numeric role, so it is looked up from its name in roleNames() rather
        // than fixed here.
        const int ticked = form.extras()->roleNames().key("ticked");
        QCOMPARE(form.extras()->data(form.extras()->index(1), ticked), QVariant(true));
        form.chooseVehicleType(0);
        // "Lavage simple" goes from 2500 to 2000 while the other two labels stay the same, so a
        // single dataChanged is expected.
        QCOMPARE(servicesChanged.count(), 1); // only the service with a per-type price
        QCOMPARE(choicesRemoved.count(), 1);  // 10% and 15% became 10% alone
        QCOMPARE(labels(form.commissionChoices()), QStringList({"10%"}));
    }

    void savingTwoWashes() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        form.setBannerDelay(3600 * 1000); // the banner stays for the whole test, however slow
        await(form.loadPlaceNow(f.akwa));
        form.setPlate(QStringLiteral(" ab 12 cd "));
        form.setExtraTicked(1, true); // ticked out of order: stored in the place's order
        form.setExtraTicked(0, true);
        form.chooseCommission(1);
        form.chooseEmployee(1);
        form.setPaymentMethod(QStringLiteral("mobile_money"));
        // 2500 for Berline plus 500 and 300 for the two extras. At the 15 % chosen above, the
        // commission is 495 and 2805 remains, as the stored row must show.
        QCOMPARE(form.total(), 3300);
        await(form.saveNow());

        QList<SqlRow> rows = f.washes();
        QCOMPARE(rows.size(), 1);
        const SqlRow first = rows.at(0);
        QCOMPARE(first.value("place_id").toLongLong(), f.akwa);
        QCOMPARE(first.value("plate").toString(), QStringLiteral("AB 12 CD"));
        QCOMPARE(first.value("vehicle_type").toString(), QStringLiteral("Berline"));
        QCOMPARE(first.value("service_name").toString(), QStringLiteral("Lavage simple"));
        // The amount was computed from Berline's 2500, yet this column keeps 2000: what the car
        // really paid for the service is found from the amount and the extras, not from here.
        QCOMPARE(first.value("service_price").toLongLong(), 2000); // the base price
        QCOMPARE(first.value("extras_json").toString(),
                 QStringLiteral(R"([{"name":"Cire","price":500},{"name":"Parfum","price":300}])"));
        QCOMPARE(first.value("amount").toLongLong(), 3300);
        // Only the amounts of the commission are recorded; the label is left null even though an
        // option was chosen.
        QVERIFY(first.value("commission_label").isNull());
        QCOMPARE(first.value("commission_amount").toLongLong(), 495);
        QCOMPARE(first.value("amount_after_commission").toLongLong(), 2805);
        QCOMPARE(first.value("payment_method").toString(), QStringLiteral("mobile_money"));
        QCOMPARE(first.value("employee_name").toString(), QStringLiteral("Koffi"));
        QCOMPARE(first.value("employee_server_id").toString(), QStringLiteral("e2"));
        QCOMPARE(first.value("performed_at").toString(),
                 QStringLiteral("2025-03-03T10:05:00.123Z"));
        QCOMPARE(first.value("client_updated_at").toString(),
                 first.value("performed_at").toString());
        QCOMPARE(first.value("sync_status").toString(), QStringLiteral("pending"));
        QVERIFY(first.value("server_id").isNull());
        QVERIFY(first.value("sync_error").isNull());

        // After the save: plate emptied, first vehicle type and first commission again; the
        // service, extras, payment method and employee stay; the banner names the plate.
        QCOMPARE(form.plate(), QString());
        QVERIFY(!form.canSave());
        QCOMPARE(form.vehicleTypeIndex(), 1);
        QCOMPARE(form.commissionKey(), QStringLiteral("0:10:all"));
        QCOMPARE(form.serviceIndex(), 0);
        QCOMPARE(column(form.extras(), "ticked"), QVariantList({true, true}));
        QCOMPARE(form.paymentMethod(), QStringLiteral("mobile_money"));
        QCOMPARE(form.employeeName(), QStringLiteral("Koffi"));
        QCOMPARE(form.total(), 3300);
        // The commission is back to the first option while type, service and extras give the same
        // 3300, so it is now 10 %, 330, instead of the 495 just stored.
        QCOMPARE(form.commissionAmount(), 330);
        QVERIFY(form.bannerVisible());
        QCOMPARE(form.bannerPlate(), QStringLiteral("AB 12 CD"));
        QCOMPARE(form.bannerPlateLine(), QStringLiteral("Plaque AB 12 CD"));

        // The second wash: no vehicle type, the first employee with their name trimmed.
        form.setPlate(QStringLiteral("cd 34"));
        form.chooseVehicleType(0);
        form.chooseEmployee(0);
        await(form.saveNow());
        rows = f.washes();
        QCOMPARE(rows.size(), 2);
        const SqlRow second = rows.at(1);
        QVERIFY(second.value("vehicle_type").isNull());
        // Without a type the service is at its base price: 2000 plus the 800 of extras that stayed
        // ticked from the first wash. The commission is the first option again, 10 %, hence 280.
        QCOMPARE(second.value("amount").toLongLong(), 2800);
        QCOMPARE(second.value("commission_amount").toLongLong(), 280);
        QCOMPARE(second.value("employee_name").toString(), QStringLiteral("Awa"));
        QCOMPARE(second.value("employee_server_id").toString(), QStringLiteral("e1"));
        QCOMPARE(form.bannerPlate(), QStringLiteral("CD 34"));
        QCOMPARE(form.vehicleTypeIndex(), 1);

        const QString id1 = first.value("client_local_id").toString();
        const QString id2 = second.value("client_local_id").toString();
        QVERIFY(id1 != id2);
        for (const QString &id : {id1, id2}) {
            // 36 characters is a UUID with its dashes and without the braces QUuid adds by
            // default. It must also be lower case and of the random kind, and differ between the
            // two washes.
            QCOMPARE(id.size(), 36);
            QCOMPARE(id, id.toLower());
            QCOMPARE(QUuid::fromString(id).version(), QUuid::Random);
        }
        QCOMPARE(second.value("performed_at").toString(),
                 second.value("client_updated_at").toString());
    }

    // The banner's sync line speaks of this wash: sent when it left the queue, even while
    // other washes still wait; kept otherwise, for the network or for another try.
    void syncLineAfterThePush_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("waiting"); // -1: the queue could not be read
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("key");
        QTest::addRow("sent, others fail")
            << Connectivity::Failed << 0 << true << "recordSuccessSent";
        QTest::addRow("sent, all synced")
            << Connectivity::Synced << 0 << true << "recordSuccessSent";
        QTest::addRow("refused or lost")
            << Connectivity::Failed << 1 << true << "recordSuccessQueued";
        QTest::addRow("offline") << Connectivity::Pending << 1 << false << "recordSuccessOffline";
        // Not knowing whether this wash still waits, the line never claims it was sent.
        QTest::addRow("queue unread, synced")
            << Connectivity::Synced << -1 << true << "recordSuccessQueued";
        QTest::addRow("queue unread, failed")
            << Connectivity::Failed << -1 << true << "recordSuccessQueued";
        QTest::addRow("queue unread, offline")
            << Connectivity::Synced << -1 << false << "recordSuccessOffline";
    }
    // Needs no database or form: syncKeyAfterPush() is static and decides from the connectivity
    // and one optional flag alone.
    void syncLineAfterThePush() {
        QFETCH(QString, state);
        QFETCH(int, waiting);
        QFETCH(bool, online);
        QFETCH(QString, key);
        Connectivity connectivity(online);
        connectivity.setSyncState(state);
        // Three answers are told apart: -1 gives no value (unknown), 0 gives false (this wash has
        // left the queue), 1 gives true (it still waits). Treating unknown as false would make the
        // line claim the wash was sent.
        const std::optional<bool> stillWaiting =
            waiting < 0 ? std::nullopt : std::optional<bool>(waiting == 1);
        QCOMPARE(QString::fromLatin1(WashRecordForm::syncKeyAfterPush(connectivity, stillWaiting)),
                 key);
    }

    void savingWithoutEmployeesOrTypes() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(f.deido));
        QVERIFY(!form.hasEmployees());
        form.setPlate(QStringLiteral("xy"));
        await(form.saveNow());
        const QList<SqlRow> rows = f.washes();
        QCOMPARE(rows.size(), 1);
        // With no employee to name, the wash is stored under "?", while the employee's server id
        // and the vehicle type are null rather than empty text. Extras are an empty JSON list, so
        // readers can always parse the column.
        QCOMPARE(rows.at(0).value("employee_name").toString(), QStringLiteral("?"));
        QVERIFY(rows.at(0).value("employee_server_id").isNull());
        QVERIFY(rows.at(0).value("vehicle_type").isNull());
        QCOMPARE(rows.at(0).value("extras_json").toString(), QStringLiteral("[]"));
        QCOMPARE(rows.at(0).value("amount").toLongLong(), 1500);
        QCOMPARE(rows.at(0).value("amount_after_commission").toLongLong(), 1500);
    }

    void bannerHidesAfterTheDelay() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        form.setBannerDelay(300);
        await(form.loadPlaceNow(f.akwa));
        // What the banner showed is caught as it changes: the delay may well be over by the
        // time the save is seen to end.
        QString shownPlate;
        // The slot runs on each bannerChanged, including the one that hides the banner; the check
        // on visibility keeps that last one from replacing the plate with an empty text.
        QObject::connect(&form, &WashRecordForm::bannerChanged, &form, [&] {
            if (form.bannerVisible()) {
                shownPlate = form.bannerPlate();
            }
        });
        form.setPlate(QStringLiteral("ab 1"));
        await(form.saveNow());
        QTRY_VERIFY_WITH_TIMEOUT(!form.bannerVisible(), 20000);
        QCOMPARE(shownPlate, QStringLiteral("AB 1"));
        QCOMPARE(form.bannerPlate(), QString());
        QCOMPARE(form.bannerPlateLine(), QString());
    }

    // The receipt under the banner is the wash just stored, priced as it was recorded, and
    // it stays after the banner has gone; the log's reprint of that wash has its number.
    void receiptOfTheSavedWash() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        form.setBannerDelay(100);
        await(form.loadPlaceNow(f.akwa));
        QVERIFY(!form.receipt()->hasWash());
        form.setPlate(QStringLiteral("ab 7"));
        form.chooseVehicleType(1);    // Berline: "Lavage simple" at 2 500 instead of 2 000
        form.setExtraTicked(0, true); // Cire, 500
        await(form.saveNow());
        QVERIFY(form.receipt()->hasWash());
        // Copied out of the receipt job, so the comparisons below do not depend on what the form
        // does with its receipt afterwards.
        const Activity saved = *form.receipt()->wash();
        QCOMPARE(saved.plate, QStringLiteral("AB 7"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.bannerVisible(), 20000);
        QVERIFY(form.receipt()->hasWash());

        const WashReceipt receipt = WashReceipt::from(saved, std::nullopt);
        // The service line comes last in this block. It must read 2500, the amount of 3000 less
        // the 500 of extras, and not the base price of 2000 stored with the wash.
        QCOMPARE(receipt.wash.last(),
                 (ReceiptLine{QStringLiteral("Lavage simple"), formatMoney(2500)}));
        QCOMPARE(receipt.extras, (QList<ReceiptLine>{{QStringLiteral("Cire"), formatMoney(500)}}));
        QCOMPARE(receipt.amount.value, formatMoney(3000));

        OwnerLogModel log(*f.t.context);
        await(log.load(f.akwa));
        QCOMPARE(log.rows()->count(), 1);
        // The log reads the wash back from the database, so this compares a receipt made from
        // stored columns with the one the form kept at the save. The client id and the number
        // derived from it must agree.
        QVERIFY(log.chooseReceipt(log.rows()->rows().first().id));
        QCOMPARE(log.receipt()->wash()->clientLocalId, saved.clientLocalId);
        QCOMPARE(WashReceipt::numberFor(*log.receipt()->wash()), WashReceipt::numberFor(saved));
    }

    // The form keeps a wash within what the cloud takes: a plate is cut at its length, and a
    // wash the cloud would refuse forever (a catalogue name beyond its bounds) is not kept,
    // said on the form.
    void washWithinTheCloudsBounds() {
        Fixture f;
        CatalogRepository repo(f.t.db());
        const qint64 place = await(repo.insertPlace("p9", "c1", "Lavo", "Ndokoti", "N-9"));
        // A name of 501 characters is accepted by the local catalogue but lies beyond what a wash
        // may carry, so the refusal has to come from the form at the save.
        await(repo.insertService(place, "s9", QString(501, QLatin1Char('L')), 1500, Json::array(),
                                 Json::array()));
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(place));
        form.setPlate(QString(100, QLatin1Char('a')));
        QCOMPARE(form.plate(), QString(40, QLatin1Char('A')));
        await(form.saveNow());
        QVERIFY(f.washes().isEmpty());
        QCOMPARE(form.error(), catalogueText("recordWashOutOfBounds"));
        QVERIFY(!form.bannerVisible());
    }

    // The failed save must leave the plate, type and extras as typed, so the washer can press
    // again without entering anything anew.
    void failedInsertChangesNothing() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(f.akwa));
        form.setPlate(QStringLiteral("ab 12"));
        form.chooseVehicleType(2);
        form.setExtraTicked(0, true);
        // The trigger makes SQLite abort any insert into activities while reads go on working, so
        // only the storing step of the save fails.
        await(f.t.db().execute(
            QStringLiteral("CREATE TRIGGER refuse_washes BEFORE INSERT ON activities BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END")));
        await(form.saveNow());
        QVERIFY(f.washes().isEmpty());
        QCOMPARE(form.plate(), QStringLiteral("AB 12"));
        QCOMPARE(form.vehicleTypeIndex(), 2);
        QCOMPARE(form.total(), 2500);
        QVERIFY(!form.bannerVisible());
        QCOMPARE(form.error(), QString());

        // The next press records the wash as it stands.
        await(f.t.db().execute(QStringLiteral("DROP TRIGGER refuse_washes")));
        await(form.saveNow());
        const QList<SqlRow> rows = f.washes();
        QCOMPARE(rows.size(), 1);
        // SUV has no price of its own for this service: 2000 plus 500 for "Cire". Had the failed
        // try reset the form, the row would hold Berline and other amounts.
        QCOMPARE(rows.at(0).value("vehicle_type").toString(), QStringLiteral("SUV"));
        QCOMPARE(rows.at(0).value("amount").toLongLong(), 2500);
    }

    void pressWhileSavingIsIgnored() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(f.akwa));
        form.setPlate(QStringLiteral("ab 12"));
        // The task is kept without being awaited, so the first save is still under way when the
        // second press comes. The second returns without storing anything, and a single row is
        // left once both have ended.
        auto first = form.saveNow();
        await(form.saveNow());
        await(std::move(first));
        QCOMPARE(f.washes().size(), 1);
    }

    // A push that waits on a silent cloud holds nothing: the form is ready for the next car
    // once the wash is stored, the next plate records a second wash, and the banner stays
    // until the push has returned.
    void stalledPushDoesNotHoldTheForm() {
        // Scripted with an empty reply, so a push gets no answer and ends by the inactivity
        // timeout set below. It is declared before the Fixture and therefore outlives the context
        // that talks to it.
        ScriptedServer silent{QByteArray()};
        Fixture f;
        f.t.context->setConfiguredApiBaseUrl(silent.baseUrl());
        f.t.context->setCloudInactivityTimeout(1500);
        // Gives the session an owner token, so that the save goes on to a push and a request
        // really reaches the server.
        await(f.t.context->session().setTokens(QStringLiteral("owner-token"), QString()));
        WashRecordForm form(*f.t.context);
        // Far shorter than the 1500 ms the push waits. A banner timed from the moment of storing
        // would be gone before the push returns, and its line would then not be the one checked at
        // the end.
        form.setBannerDelay(100);
        await(form.loadPlaceNow(f.akwa));
        // However long the machine takes, the banner only goes once a push has returned: the
        // line it goes with is the one after the push, never the one while it runs.
        bool shown = false;
        QStringList linesWhenHidden;
        QObject::connect(&form, &WashRecordForm::bannerChanged, &form, [&] {
            if (form.bannerVisible()) {
                shown = true;
            } else if (shown) {
                linesWhenHidden << form.bannerSyncLine();
            }
        });
        form.chooseVehicleType(2);
        form.setPlate(QStringLiteral("ab 12"));
        auto first = form.saveNow();
        // The request's arrival shows that the push has begun, so the checks that follow look at
        // the form while the first save is unfinished: the wash is stored and the form emptied
        // already.
        QTRY_COMPARE_WITH_TIMEOUT(silent.requests.size(), 1, 10000);
        QCOMPARE(form.plate(), QString());
        QCOMPARE(form.vehicleTypeIndex(), 1); // the first vehicle type again
        QVERIFY(shown);
        QCOMPARE(f.washes().size(), 1);
        form.setPlate(QStringLiteral("cd 34"));
        auto second = form.saveNow();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(f.washes().size(), 2);
        QCOMPARE(f.washes().at(1).value("plate").toString(), QStringLiteral("CD 34"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.bannerVisible(), 10000);
        QVERIFY(!linesWhenHidden.isEmpty());
        for (const QString &line : std::as_const(linesWhenHidden)) {
            // The cloud never answered and the computer is not offline, so the wash is still
            // queued. Any other line here would mean the banner went before a push had returned.
            QCOMPARE(line, catalogueText("recordSuccessQueued"));
        }
    }

    // Overlapping loads may end in any order. Whichever was asked for last decides what the form
    // shows, and a slower earlier one must drop its result.
    void latestLoadWins() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        auto akwa = form.loadPlaceNow(f.akwa);
        await(form.loadPlaceNow(std::nullopt));
        // The older load is run to its end on purpose: only then is it certain that it does not
        // bring Akwa back after the place was cleared.
        await(std::move(akwa));
        QVERIFY(!form.hasPlace());
        QCOMPARE(form.services()->count(), 0);

        auto first = form.loadPlaceNow(f.akwa);
        auto second = form.loadPlaceNow(f.deido);
        await(std::move(second));
        // Awaited last for the same reason, now between two real places: a late result of Akwa
        // would put its three services in place of Deido's one.
        await(std::move(first));
        QCOMPARE(form.placeId(), f.deido);
        QCOMPARE(labels(form.services()), QStringList({"Lavage — 1500 F CFA"}));
    }

    void failedLoadLeavesNoPlace() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        await(form.loadPlaceNow(f.akwa));
        form.setPlate(QStringLiteral("ab"));
        // Renaming the table makes the query for extras fail while the place and its services can
        // still be read, so the load breaks part-way.
        await(f.t.db().execute(QStringLiteral("ALTER TABLE extras RENAME TO extras_away")));
        await(form.loadPlaceNow(f.deido));
        // Nothing of the last place may be recorded under the new one: no place, no Save.
        QVERIFY(!form.hasPlace());
        QVERIFY(!form.canSave());
        QCOMPARE(form.services()->count(), 0);
        QCOMPARE(form.error(), QStringLiteral("Une erreur s’est produite."));
        await(f.t.db().execute(QStringLiteral("ALTER TABLE extras_away RENAME TO extras")));
        await(form.loadPlaceNow(f.deido));
        // The plate typed before the failure is still there, which is why Save is enabled again
        // without typing it anew. The successful load also clears the error.
        QVERIFY(form.canSave());
        QCOMPARE(form.error(), QString());
    }

    void invokablesFromQml() {
        Fixture f;
        WashRecordForm form(*f.t.context);
        // loadPlace() and save() return nothing to await, so their effects are polled for. The id
        // arrives as a double, since JavaScript numbers are doubles, and has to be taken as the
        // same place id.
        form.loadPlace(QVariant(double(f.akwa))); // a JavaScript number
        QTRY_VERIFY_WITH_TIMEOUT(form.hasPlace(), 20000);
        form.setPlate(QStringLiteral("ab"));
        form.save();
        // The plate is emptied once the wash is stored, so an empty plate is the sign that the row
        // can be counted.
        QTRY_VERIFY_WITH_TIMEOUT(form.plate().isEmpty(), 20000);
        QCOMPARE(f.washes().size(), 1);
        // A JavaScript null and, further down, an undefined value (an invalid QVariant) both mean
        // no place. Deido is loaded in between so that the second one has something to clear.
        form.loadPlace(QVariant::fromValue(nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(!form.hasPlace(), 20000);
        form.loadPlace(QVariant(f.deido));
        QTRY_VERIFY_WITH_TIMEOUT(form.hasPlace(), 20000);
        form.loadPlace(QVariant());
        QTRY_VERIFY_WITH_TIMEOUT(!form.hasPlace(), 20000);
    }

    void screenLeftDuringAwaits() {
        Fixture f;
        // Left while loading: nothing resumes into the dead form.
        auto *loading = new WashRecordForm(*f.t.context);
        // The task is held outside the form, so it can still be awaited after the form is deleted;
        // awaiting it runs the rest of the load, which must not touch the deleted object.
        auto load = loading->loadPlaceNow(f.akwa);
        delete loading;
        await(std::move(load));

        // Left while saving: the wash is stored all the same.
        auto *saving = new WashRecordForm(*f.t.context);
        await(saving->loadPlaceNow(f.akwa));
        saving->setPlate(QStringLiteral("ab 12"));
        auto save = saving->saveNow();
        delete saving;
        await(std::move(save));
        QCOMPARE(f.washes().size(), 1);
    }
};

// Uses QCoreApplication only. The receipts here are compared as values and never drawn, so no
// fonts or display are needed.
QTEST_GUILESS_MAIN(TestWashRecordForm)
#include "tst_wash_record_form.moc"
