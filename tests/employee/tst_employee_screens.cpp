/*
 * Tests the models behind the employee screens without opening a window: the home's cards and
 * figures, the frame's company label, the catalogue lists and the way out of a place. Stored data
 * is written through the repositories, or straight into the tables, and read back through the
 * models. Device supplies two places and a fixed clock, so that figures for a day or a month do
 * not depend on when the tests run. Loads are asynchronous, so results are either awaited or
 * polled.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "Connectivity.h"
#include "EmployeeCatalogModel.h"
#include "EmployeePageChromeModel.h"
#include "EmployeeSettingsModel.h"
#include "HomeFigures.h"
#include "OwnerHomeModel.h"
#include "RecordListModel.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// Noon on 5 March 2025. The default wash time of 09:00 falls earlier on the same day, and a wash
// on 1 March falls in the month but not in the day.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

// A linked employee device: the place Akwa, an owner's place Deido, a fixed clock.
struct Device {
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;
    // Numbers the washes w1, w2 and so on, so that each gets its own clientLocalId within the
    // device.
    int washes = 0;
    // Only the clock and the places are set. Tests that need a mode or tokens set them through the
    // session.
    Device() {
        t.context->setClock([] { return kNow; });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", QStringLiteral("Lavo"), "Akwa", "AKW-001"));
        deido = await(repo.insertPlace("p2", "c1", QStringLiteral("Lavo"), "Deido", "DEI-002"));
    }
    AppContext &context() { return *t.context; }
    // Stores a wash as pending, the state of one not yet sent. The amount after commission equals
    // the amount, so these washes carry no commission.
    void wash(qint64 placeId, qint64 amount, const QString &plate,
              const QString &at = QStringLiteral("2025-03-05T09:00:00.000Z")) {
        Activity a;
        a.placeId = placeId;
        a.clientLocalId = QStringLiteral("w%1").arg(++washes);
        a.plate = plate;
        a.serviceName = QStringLiteral("Lavage");
        a.amount = amount;
        a.amountAfterCommission = amount;
        a.employeeName = QStringLiteral("Koffi");
        a.performedAt = at;
        a.clientUpdatedAt = a.performedAt;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
    // A missing key reads as "<absent>", so a comparison with an empty string passes only when the
    // key is stored with an empty value.
    QString setting(const QString &key) {
        return await(getSetting(t.db(), key)).value_or(QStringLiteral("<absent>"));
    }
};

// A card that is not there gives "<no card>", which cannot be mistaken for a card with an empty
// value.
QString cardValue(const OwnerHomeModel &home, const QString &key) {
    for (const QVariantMap &card : home.cards()->records()) {
        if (card.value(QStringLiteral("key")) == key) {
            return card.value(QStringLiteral("value")).toString();
        }
    }
    return QStringLiteral("<no card>");
}

// Keeps the order of the list, so comparing columns also checks the order of the rows. A record
// without the role adds an empty string.
QStringList column(const RecordListModel *list, const QString &role) {
    QStringList values;
    for (const QVariantMap &record : list->records()) {
        values << record.value(role).toString();
    }
    return values;
}

} // namespace

// The tests share no fields: those that need stored data make their own Device or TempContext, so
// a dropped table in one does not touch the next.
class TestEmployeeScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which cards span both columns: the wide ones, and one left alone in its row.
    void wideCards_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("wide");
        QTest::addRow("owner home")
            << ownerFigureKeys() << QStringList{"topService", "topEmployee"};
        // Seven cards fill three rows of two, which leaves the seventh, returnRate, alone and so
        // widened.
        QTest::addRow("employee home") << employeeFigureKeys() << QStringList{"returnRate"};
        // topService takes a full row, so carsWashed has no neighbour and is widened too. revenue
        // and commissions then share a row and stay narrow.
        QTest::addRow("alone before a wide card")
            << QStringList{"carsWashed", "topService", "revenue", "commissions"}
            << QStringList{"carsWashed", "topService"};
        QTest::addRow("pairs only") << QStringList{"carsWashed", "revenue"} << QStringList{};
        QTest::addRow("a single card") << QStringList{"revenue"} << QStringList{"revenue"};
    }
    void wideCards() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, wide);
        QStringList spanning;
        // Empty figures will do, since the width is expected to follow from the keys and their
        // order.
        for (const QVariantMap &card : figureCards(HomeFigures{}, keys)) {
            if (card.value(QStringLiteral("wide")).toBool()) {
                spanning << card.value(QStringLiteral("key")).toString();
            }
        }
        QCOMPARE(spanning, wide);
    }

    // The employee home: seven cards of the place's washes, six tiles, a push afterwards.
    void employeeHome() {
        Device d;
        // Akwa gets 2500 + 2500 + 3000 = 8000 from two plates, one of them seen twice. Deido's
        // wash must stay out of these figures until the place is cleared.
        d.wash(d.akwa, 2500, "AB-1");
        d.wash(d.akwa, 2500, "AB-1");
        d.wash(d.akwa, 3000, "CD-2");
        d.wash(d.deido, 1000, "EF-3");
        OwnerHomeModel home(d.context());
        // The cards and tiles are checked before a place is set, so the values are those of no
        // washes at all.
        home.setWorkspace(QStringLiteral("employee"));
        QCOMPARE(column(home.cards(), "key"), employeeFigureKeys());
        QCOMPARE(column(home.cards(), "label"),
                 QStringList({"Véhicules lavés", "Chiffre d’affaires (F CFA)",
                              "Commissions (F CFA)", "Net après commission (F CFA)", "Panier moyen",
                              "Plaques uniques", "Taux de retour"}));
        // With no washes there is nothing to divide by, so the average shows a dash instead of a
        // zero.
        QCOMPARE(cardValue(home, "avgTicket"), QStringLiteral("—"));
        QCOMPARE(home.cards()->records().at(6).value("under").toString(),
                 QStringLiteral("0 / 0 plaques"));
        QCOMPARE(column(home.tiles(), "label"),
                 QStringList({"Enregistrer un lavage", "Clôture de caisse", "Journal d’activité",
                              "Services et options", "Employés", "Réglages"}));
        QCOMPARE(column(home.tiles(), "route"),
                 QStringList({"/employee/record", "/employee/closing", "/employee/log",
                              "/employee/services", "/employee/employees", "/employee/settings"}));

        Connectivity &net = d.context().connectivity();
        // Going online starts from Synced with three washes of Akwa unsent, so the later change to
        // Pending must come from the push that the home sets off.
        net.setOnline(true);
        QCOMPARE(net.syncState(), Connectivity::Synced);
        home.setPlace(d.akwa);
        QTRY_COMPARE(cardValue(home, "carsWashed"), QStringLiteral("3"));
        QCOMPARE(cardValue(home, "revenue"), QStringLiteral("8\u202F000"));
        // 8000 / 3 is 2666.67, rounded to 2667.
        QCOMPARE(cardValue(home, "avgTicket"), QStringLiteral("2\u202F667"));
        // One plate of the two came back, AB-1, which makes 50%.
        QCOMPARE(cardValue(home, "returnRate"), QStringLiteral("50%"));
        // The push after the figures: without a token it only counts the queue.
        QTRY_COMPARE(net.syncState(), Connectivity::Pending);

        home.setPlace(QVariant()); // no employee place: every local wash
        // The three washes of Akwa plus the one of Deido.
        QTRY_COMPARE(cardValue(home, "carsWashed"), QStringLiteral("4"));
    }

    // Two period changes in a row: only the latest load's figures are shown.
    void latestLoadWins() {
        Device d;
        d.wash(d.akwa, 2500, "AB-1");
        // Counted in the month but not today: the month's load would show 2 washes, today's shows
        // 1. That difference tells which load reached the cards.
        d.wash(d.akwa, 1000, "CD-2", QStringLiteral("2025-03-01T09:00:00.000Z"));
        OwnerHomeModel home(d.context());
        home.setWorkspace(QStringLiteral("employee"));
        // The second period is set without returning to the event loop, so the month's load may
        // still be waiting when today's begins.
        home.setPeriod(QStringLiteral("month"));
        home.setPeriod(QStringLiteral("today"));
        // Every count the cards show once the second load has begun. (On a busy machine a
        // load's reads may all be answered before it even suspends: it then ends within its
        // call, the month's rightly shown before "today" was asked for.)
        QStringList shown;
        // Connected after both calls, so figures shown before "today" was asked for are not
        // recorded.
        connect(&home, &OwnerHomeModel::figuresChanged, &home,
                [&] { shown << cardValue(home, "carsWashed"); });
        QTRY_COMPARE(cardValue(home, "carsWashed"), QStringLiteral("1"));
        // A month load still running when "today" was asked for is dropped, never shown.
        QCOMPARE(shown.filter(QStringLiteral("2")), QStringList());
        // The revenue must come from the same load as the count: 2500 without the 1000 of 1 March.
        QCOMPARE(cardValue(home, "revenue"), QStringLiteral("2\u202F500"));
    }

    void companyLabel_data() {
        QTest::addColumn<bool>("hasPlace");
        QTest::addColumn<QString>("placeCompany");
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("label");
        QTest::addRow("the place's company, trimmed") << true << " Lavo "
                                                      << "Cache"
                                                      << "Lavo";
        // A company name made only of spaces counts as missing, and the cached name is trimmed as
        // well.
        QTest::addRow("blank: the cached name") << true << "  "
                                                << " Cache "
                                                << "Cache";
        QTest::addRow("no place: the cached name") << false << ""
                                                   << "Cache"
                                                   << "Cache";
        QTest::addRow("nothing at all") << true << ""
                                        << " "
                                        << "";
    }
    void companyLabel() {
        QFETCH(bool, hasPlace);
        QFETCH(QString, placeCompany);
        QFETCH(QString, cache);
        QFETCH(QString, label);
        Place place;
        place.companyName = placeCompany;
        QCOMPARE(employeeCompanyLabel(hasPlace ? std::optional(place) : std::nullopt, cache),
                 label);
    }

    // A device whose catalogue was never written: no place, the cached company.
    void frameWithoutPlace() {
        TempContext t;
        await(setSetting(t.db(), SettingKey::CompanyNameCache, QStringLiteral(" Lavo ")));
        EmployeePageChromeModel chrome(*t.context);
        QSignalSpy told(&chrome, &EmployeePageChromeModel::placeChange);
        chrome.show();
        // The signal is sent even when there is no place, with a null value, so that connected
        // models learn of it instead of waiting.
        QTRY_COMPARE(told.count(), 1);
        QVERIFY(told.first().first().isNull());
        QCOMPARE(chrome.placeName(), QString());
        QCOMPARE(chrome.companyLabel(), QStringLiteral("Lavo"));
    }

    void servicesList() {
        Device d;
        CatalogRepository repo(d.t.db());
        // A price of its own for one vehicle type. The list is expected to show the base price of
        // 15000, not this 20000.
        const Json perType = Json::array({Json{{"vehicleTypeId", "v1"}, {"price", 20000}}});
        await(repo.insertService(d.akwa, "s1", "Lavage complet", 15000, perType, Json::array()));
        await(repo.insertService(d.akwa, "s2", "Aspiration", 1500, Json::array(), Json::array()));
        await(repo.insertExtra(d.akwa, "x1", "Cire", 500));
        await(repo.insertExtra(d.deido, "x2", "Parfum", 300));
        await(repo.insertEmployee(d.akwa, "e1", "Koffi"));

        EmployeeCatalogModel services(d.context());
        QVERIFY(!services.hasPlace());
        await(services.loadPlace(d.akwa));
        QVERIFY(services.hasPlace());
        // The services come in the order they were inserted, not by name.
        QCOMPARE(column(services.services(), "name"),
                 QStringList({"Lavage complet", "Aspiration"}));
        QCOMPARE(column(services.services(), "price"),
                 QStringList({"15\u202F000 F CFA", "1\u202F500 F CFA"}));
        QCOMPARE(column(services.extras(), "name"), QStringList({"Cire"}));
        QCOMPARE(column(services.extras(), "price"), QStringList({"500 F CFA"}));
        QCOMPARE(services.employees()->count(), 0); // not read on this screen

        // A place without services still lists its extras.
        await(services.loadPlace(d.deido));
        // Each load replaces the one before: Akwa's services and its extra must be gone.
        QCOMPARE(services.services()->count(), 0);
        QCOMPARE(column(services.extras(), "name"), QStringList({"Parfum"}));

        // No employee place: nothing below the hint.
        await(services.loadPlace(std::nullopt));
        QVERIFY(!services.hasPlace());
        QCOMPARE(services.services()->count(), 0);
        QCOMPARE(services.extras()->count(), 0);

        EmployeeCatalogModel team(d.context());
        // The lists to read are chosen before the load. Without this call the model reads services
        // and extras and leaves the employees empty.
        team.setLists(EmployeeCatalogModel::Employees);
        await(team.loadPlace(d.akwa));
        QCOMPARE(column(team.employees(), "name"), QStringList({"Koffi"}));
        QCOMPARE(team.services()->count(), 0);

        // A failed read leaves its list empty; the other list is still shown.
        await(d.t.db().execute(QStringLiteral("DROP TABLE extras")));
        await(services.loadPlace(d.akwa));
        QCOMPARE(services.services()->count(), 2);
        QCOMPARE(services.extras()->count(), 0);
    }

    // Leaving: the link is forgotten, the owner's login, the places and the washes stay.
    void leaveThePlace() {
        Device d;
        d.wash(d.akwa, 2500, "AB-1");
        Session &session = d.context().session();
        await(session.setMode(Session::Employee));
        // Both tokens are set, so the test can tell that leaving empties the place's and keeps the
        // owner's.
        await(session.setTokens(QStringLiteral("owner-token"), QStringLiteral("place-token")));
        await(d.context().router().navigate(QStringLiteral("/employee/settings"), false));
        QCOMPARE(d.context().router().currentPath(), QStringLiteral("/employee/settings"));
        // A failed state with a message is set first; otherwise the Synced state and empty error
        // checked below could simply be the initial ones.
        d.context().connectivity().setSyncState(Connectivity::Failed, QStringLiteral("Boom"));

        EmployeeSettingsModel settings(d.context());
        settings.open();
        QVERIFY(settings.dialogOpen());
        // Cancelling only closes the dialog. It is opened again so that leave() starts from the
        // state a user would be in.
        settings.cancel();
        QVERIFY(!settings.dialogOpen());
        settings.open();
        await(settings.leave());
        QVERIFY(!settings.dialogOpen());
        QVERIFY(!settings.busy());
        QCOMPARE(d.context().router().currentPath(), QStringLiteral("/mode"));
        QCOMPARE(d.context().router().history().size(), 1); // replaced, not pushed
        QCOMPARE(d.setting(SettingKey::PlaceToken), QString());
        QCOMPARE(d.setting(SettingKey::Mode), QString());
        // The mode is held in the session as well as in the settings, and both must be cleared.
        QCOMPARE(session.mode(), Session::Unset);
        QCOMPARE(d.setting(SettingKey::AccessToken), QStringLiteral("owner-token"));
        // The sync state is reset rather than counted: one wash is still unsent, as the journal
        // confirms just below.
        QCOMPARE(d.context().connectivity().syncState(), Connectivity::Synced);
        QCOMPARE(d.context().connectivity().lastSyncError(), QString());
        QCOMPARE(await(ActivityJournal(d.t.db()).listUnsyncedActivities()).size(), 1);
        QCOMPARE(await(CatalogRepository(d.t.db()).listPlaces()).size(), 2);
    }

    // A failure while leaving shows nothing: the dialog closed, the button active again.
    void leavingFails() {
        Device d;
        await(d.context().session().setMode(Session::Employee));
        await(d.context().session().setTokens(QString(), QStringLiteral("place-token")));
        await(d.context().router().navigate(QStringLiteral("/employee/settings"), false));
        // Dropped only after the mode, the tokens and the route are set, because storing the
        // session needs this table. From here on, clearing the link fails.
        await(d.t.db().execute(QStringLiteral("DROP TABLE local_settings")));
        EmployeeSettingsModel settings(d.context());
        settings.open();
        await(settings.leave());
        QVERIFY(!settings.dialogOpen());
        QVERIFY(!settings.busy());
        QCOMPARE(settings.error(), QString());
        // The route changes only when leaving succeeds, so the user stays on the settings and can
        // try again.
        QCOMPARE(d.context().router().currentPath(), QStringLiteral("/employee/settings"));
    }
};

// Needs no GUI application, since the tests use models only.
QTEST_GUILESS_MAIN(TestEmployeeScreens)
#include "tst_employee_screens.moc"
