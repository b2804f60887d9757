/*
 * Drives the whole application by clicking and typing in its Qt Quick screens, then checks the
 * route, the texts on screen, the stored settings and the rows of the local database. One cloud
 * process, started before the first test, serves the whole class, so accounts made by one test are
 * still there for the next and each test registers a phone number of its own. Each test opens its
 * own Program. Screens and network answers arrive through the event loop: the QTRY macros poll for
 * what appears later, and await() waits for a single asynchronous call to finish.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "OnboardingDraft.h"
#include "OwnerAccount.h"
#include "Program.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "Startup.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::Program;

// Journeys through the real screens, offscreen, against the reference cloud.
class TestJourneys : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;

private Q_SLOTS:
    void initTestCase() {
        // Runs once before the tests. If the cloud did not start, the failed check here makes Qt
        // Test skip the test functions instead of letting each one run into its timeouts.
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
    }

    void firstRunToRegistration() {
        Program p(m_cloud->baseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/welcome"), 5000);
        QVERIFY(p.clickButton(catalogueText("welcomeCta")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/mode"), 5000);
        // Choosing the mode does not leave the screen by itself; the continue button does, so both
        // clicks are needed.
        QVERIFY(p.clickButton(catalogueText("modeOwner")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/register"), 5000);
        QTRY_VERIFY(p.named(QStringLiteral("phoneField")));
        QVERIFY(p.button(QStringLiteral("Déconnexion")) == nullptr); // no token yet
        // The dial code box shows the chosen code whole, not an empty or cut box.
        QQuickItem *dialCode = p.named(QStringLiteral("dialCodeChooser"));
        QVERIFY(dialCode);
        // contentItem is the item a Quick Controls box draws its text with. Its text property
        // stays complete even when the drawing is cut short, which is why truncated is checked as
        // well.
        const auto *shown = dialCode->property("contentItem").value<QQuickItem *>();
        QVERIFY(shown);
        QCOMPARE(shown->property("text").toString(), QStringLiteral("+229"));
        QVERIFY(!shown->property("truncated").toBool());
        QVERIFY(p.type(QStringLiteral("phoneField"), QStringLiteral("97 55 55 55")));
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("secret1")));
        QVERIFY(p.clickButton(catalogueText("registerAction")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/company"), 10000);
        QVERIFY(!p.setting(SettingKey::AccessToken).isEmpty());
        // setting() gives the text "<absent>" for a setting that is not stored, so the check for
        // an empty value would pass without any token. Both checks are needed.
        QVERIFY(p.setting(SettingKey::AccessToken) != QStringLiteral("<absent>"));
        QCOMPARE(p.setting(SettingKey::Mode), Session::Owner);
    }

    // A signed-in owner with a place on the cloud: the home shows the day's and the week's
    // figures, and a wash recorded at /owner/record lands in norvy.db and on the cloud.
    void homeFiguresThenRecordAWash() {
        Program p(m_cloud->baseUrl());
        CloudApi &api = p.context->cloudApi();
        // The cloud side is built through the API first, because the screens under test start from
        // an account that already has a place, a vehicle type, a service, an extra and an
        // employee.
        const QString token = await(api.registerOwner("+22995001122", "secret1")).token;
        const QString company = await(api.createCompany(token, "Lavo Express"));
        const PlaceRecord place = await(api.createPlace(token, company, "Akwa"));
        const NamedRecord suv = await(api.createVehicleType(token, place.id, "SUV"));
        // The service costs 3000 in general but 3500 for an SUV. The two prices differ so that the
        // saved row can show which one was used where.
        const std::optional<Json> perType =
            Json::array({Json{{"vehicleTypeId", suv.id.toStdString()}, {"price", 3500}}});
        const std::optional<Json> noCommission;
        await(api.createService(token, place.id, "Lavage complet", 3000, perType, noCommission));
        await(api.createExtra(token, place.id, "Cire", 500));
        await(api.createEmployee(token, place.id, "Koffi"));
        Session &session = p.context->session();
        // Puts the owner's session together by hand instead of going through the sign-in screen.
        // The bootstrap payload then fills the local database with the cloud's catalogue, and the
        // washes below depend on the place it writes.
        await(session.setMode(Session::Owner));
        await(session.setTokens(token, QString()));
        const BootstrapPayload payload = await(api.bootstrap(token));
        await(p.context->ownerAccount().applyOwnerBootstrapToLocal(payload, token));
        await(session.setOnboardingComplete(true));

        // Today 2500, 2500 and 2501; earlier this week, seven plates of which two came back.
        const qint64 local = await(CatalogRepository(p.context->localDb()).listPlaces()).first().id;
        const QDateTime now = p.context->now();
        int n = 0;
        const auto wash = [&](const QString &plate, qint64 amount, const QDateTime &at) {
            Activity a;
            a.placeId = local;
            // The counter rises before it is used, giving seed-1, seed-2 and so on. Plates repeat
            // on purpose, so the plate could not serve as the id.
            a.clientLocalId = QStringLiteral("seed-%1").arg(++n);
            a.plate = plate;
            a.serviceName = QStringLiteral("Lavage complet");
            a.amount = amount;
            a.amountAfterCommission = amount;
            a.employeeName = QStringLiteral("Koffi");
            // The Z at the end claims UTC, which is true only because toUTC() comes first.
            a.performedAt = at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
            a.clientUpdatedAt = a.performedAt;
            await(ActivityJournal(p.context->localDb()).insertPendingActivity(a));
        };
        // These three add up to 2500 + 2500 + 2501 = 7501, and their mean of 2500.33 rounds to
        // 2500.
        wash("P1", 2500, now);
        wash("P2", 2500, now);
        wash("P3", 2501, now);
        // P3 is left out, so it has one wash in total, while P1 and P2 now have two. Together with
        // today's washes that makes seven different plates, P1 to P7, two of them seen twice: 2 /
        // 7 = 28.57 %, shown as 28.6%.
        for (const char *plate : {"P1", "P2", "P4", "P5", "P6", "P7"}) {
            wash(QString::fromLatin1(plate), 1000, now.addDays(-2));
        }

        await(p.context->router().navigate(QStringLiteral("/owner/home"), false));
        // The thousands separator is U+202F, a narrow no-break space; an ordinary space in the
        // expected text would not match.
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("7\u202F501")), 10000);
        QVERIFY(p.shownText(QStringLiteral("2\u202F500")));
        QVERIFY(p.clickButton(catalogueText("myStatsWeek")));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("28.6%")), 10000);
        QVERIFY(p.shownText(QStringLiteral("2 / 7 plaques")));

        p.window()->resize(960, 1300); // the whole form in view, Save included
        await(p.context->router().navigate(QStringLiteral("/owner/record"), false));
        QTRY_VERIFY_WITH_TIMEOUT(p.named(QStringLiteral("plateField")), 10000);
        // The lookup sits inside the retried condition, so each attempt searches for the item
        // again and the && keeps a null result from being used. One vehicle type was created, yet
        // the count is 2: another entry comes before the SUV, which is why its index is 1.
        QQuickItem *types = nullptr;
        QTRY_VERIFY((types = p.named(QStringLiteral("vehicleTypeChoice"))) &&
                    types->property("count").toInt() == 2);
        QVERIFY(p.type(QStringLiteral("plateField"), QStringLiteral("ab 12")));
        // Typed in lower case, the plate is turned into capitals in the field itself, and the
        // query further down looks for it in that form.
        QCOMPARE(p.named(QStringLiteral("plateField"))->property("text").toString(),
                 QStringLiteral("AB 12"));
        // Emits the control's own signal for a user's choice, so the popup need not be opened and
        // clicked.
        QVERIFY(QMetaObject::invokeMethod(types, "activated", Q_ARG(int, 1))); // SUV
        QVERIFY(p.clickButton(QStringLiteral("Cire (+500)")));
        // 3500 for the SUV plus 500 for the extra.
        QTRY_VERIFY(p.shownText(QStringLiteral("4\u202F000")));
        QVERIFY(p.clickButton(catalogueText("save")));

        const QString sql = QStringLiteral(
            "SELECT amount, service_price, vehicle_type, extras_json, sync_status, server_id "
            "FROM activities WHERE plate = 'AB 12'");
        // The row is written locally and sent to the cloud afterwards, so the query is repeated
        // until the state is synced. The size is tested first because first() must not be called
        // on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto rows = await(p.context->localDb().select(sql));
                return rows.size() == 1 &&
                       rows.first().value("sync_status").toString() == QStringLiteral("synced");
            }(),
            15000);
        const QList<SqlRow> saved = await(p.context->localDb().select(sql));
        QCOMPARE(saved.size(), 1);
        const SqlRow &row = saved.first();
        // The amount is 3500 + 500 = 4000, whereas service_price keeps the service's general price
        // of 3000 and not the one for the SUV.
        QCOMPARE(row.value("amount").toLongLong(), 4000);
        QCOMPARE(row.value("service_price").toLongLong(), 3000);
        QCOMPARE(row.value("vehicle_type").toString(), QStringLiteral("SUV"));
        QCOMPARE(row.value("extras_json").toString(),
                 QStringLiteral(R"([{"name":"Cire","price":500}])"));
        QVERIFY(!row.value("server_id").toString().isEmpty());
        QTRY_VERIFY(p.shownText(catalogueText("recordSuccessTitle")));
        // After a successful save the form is emptied, ready for the next wash.
        QCOMPARE(p.named(QStringLiteral("plateField"))->property("text").toString(), QString());
    }

    // Registration, the whole setup wizard and the codes screen, then the workspace.
    void setupWizardToHome() {
        Program p(m_cloud->baseUrl());
        // The welcome and mode screens are skipped: the mode they would set is stored directly,
        // and the journey begins at registration.
        await(p.context->session().setMode(Session::Owner));
        await(p.context->router().navigate(QStringLiteral("/owner/onboarding/register"), true));
        QTRY_VERIFY(p.named(QStringLiteral("phoneField")));
        QVERIFY(p.type(QStringLiteral("phoneField"), QStringLiteral("96 12 34 56")));
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("secret1")));
        QVERIFY(p.clickButton(catalogueText("registerAction")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/company"), 10000);
        // With one place there are seven steps: company, number of places, four for the place
        // itself, and the recap.
        QTRY_VERIFY(p.shownText(QStringLiteral("Étape 1 sur 7")));

        QVERIFY(p.type(QStringLiteral("companyField"), QStringLiteral("Lavo Express")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/places-count"),
                                  10000);
        QTRY_VERIFY(p.named(QStringLiteral("placeCountField")));
        // The count is already 1 and is accepted as it stands, so the wizard goes through a single
        // place.
        QCOMPARE(p.named(QStringLiteral("placeCountField"))->property("text").toString(),
                 QStringLiteral("1"));
        QVERIFY(p.clickButton(catalogueText("continue")));

        const QString place = QStringLiteral("/owner/onboarding/place/1?sub=");
        // The four steps of a place share one path and differ only in the query, so the whole
        // location is compared here, not p.path(). Places are numbered from 1 in the route.
        QTRY_COMPARE(p.context->router().currentLocation(), place + "name");
        QTRY_VERIFY(p.named(QStringLiteral("placeNameField")));
        QVERIFY(p.type(QStringLiteral("placeNameField"), QStringLiteral("Akwa")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE(p.context->router().currentLocation(), place + "services");
        QTRY_VERIFY(p.named(QStringLiteral("rowName0")));
        QVERIFY(p.type(QStringLiteral("rowName0"), QStringLiteral("Lavage")));
        // A new draft row starts with price 0. The field is emptied before typing so that it ends
        // up holding exactly 2000.
        p.named(QStringLiteral("rowPrice0"))->setProperty("text", QString());
        QVERIFY(p.type(QStringLiteral("rowPrice0"), QStringLiteral("2000")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        // Nothing is entered for the extras; a place may have none and the wizard still goes on.
        QTRY_COMPARE(p.context->router().currentLocation(), place + "extras");
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE(p.context->router().currentLocation(), place + "employees");
        QTRY_VERIFY(p.named(QStringLiteral("employee0")));
        QVERIFY(p.type(QStringLiteral("employee0"), QStringLiteral("Awa")));
        QVERIFY(p.clickButton(catalogueText("continue")));

        QTRY_COMPARE(p.path(), QStringLiteral("/owner/onboarding/recap"));
        // Prices on the recap carry no thousands separator, unlike the amounts on the owner's home
        // screen.
        QTRY_VERIFY(p.shownText(QStringLiteral("Lavage — 2000 F CFA")));
        QVERIFY(p.clickButton(catalogueText("onboardingConfirmSave")));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(catalogueText("onboardingRecapSuccess")), 10000);
        // Read only after the success text has appeared, since the saved place and its code are
        // not there before.
        const auto places = await(CatalogRepository(p.context->localDb()).listPlaces());
        QCOMPARE(places.size(), 1);
        QVERIFY(p.shownText(places.first().code)); // the code the cloud gave
        QVERIFY(QRegularExpression(QStringLiteral("^([2-9A-HJ-NP-Z]{4}-){2}[2-9A-HJ-NP-Z]{4}$"))
                    .match(places.first().code)
                    .hasMatch());
        QVERIFY(p.clickButton(catalogueText("onboardingOpenHome")));
        QTRY_COMPARE(p.path(), QStringLiteral("/owner/home"));

        QCOMPARE(places.first().name, QStringLiteral("Akwa"));
        CatalogRepository catalog(p.context->localDb());
        const auto services = await(catalog.listServicesByPlace(places.first().id));
        QCOMPARE(services.size(), 1);
        QCOMPARE(services.first().price, 2000);
        QCOMPARE(await(catalog.listEmployeesByPlace(places.first().id)).size(), 1);
        // The selected place is stored as the local id written as text, not as the cloud's id.
        QCOMPARE(p.setting(SettingKey::SelectedPlaceId), QString::number(places.first().id));
        QCOMPARE(p.setting(SettingKey::OnboardingComplete), QStringLiteral("1"));
        // Once saved, the draft is emptied, so a later setup does not start from these entries.
        QCOMPARE(p.context->onboardingDraft().placeCount(), 0);
    }

    void signInWithPlacesAndWrongPassword() {
        // A client separate from the application creates the account, so the Program opened below
        // has no local trace of it and must get the place from the cloud.
        QNetworkAccessManager network;
        CloudApi api(network, m_cloud->baseUrl(), QString());
        const QString owner = await(api.registerOwner("+22966000001", "secret1")).token;
        const QString company = await(api.createCompany(owner, "Lavage"));
        const PlaceRecord place = await(api.createPlace(owner, company, "Cotonou"));
        await(api.createService(owner, place.id, "Lavage", 2000, std::nullopt, std::nullopt));

        Program p(m_cloud->baseUrl());
        await(p.context->session().setMode(Session::Owner));
        await(p.context->router().navigate(QStringLiteral("/owner/onboarding/register"), true));
        QTRY_VERIFY(p.named(QStringLiteral("phoneField")));
        QVERIFY(p.clickButton(catalogueText("tabLogin")));
        QTRY_VERIFY(p.button(catalogueText("loginAction")));
        // Typed without the dial code: the preselected +229 completes it to the number registered
        // above.
        QVERIFY(p.type(QStringLiteral("phoneField"), QStringLiteral("66000001")));
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("wrong!!")));
        QVERIFY(p.clickButton(catalogueText("loginAction")));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(catalogueText("authErrorInvalidCredentials")), 10000);
        // A refused sign-in leaves the user on the same screen and stores no token at all.
        QCOMPARE(p.path(), QStringLiteral("/owner/onboarding/register"));
        QCOMPARE(p.setting(SettingKey::AccessToken), QStringLiteral("<absent>"));

        // Enter in the password field submits.
        QQuickItem *password = p.named(QStringLiteral("passwordField"));
        // The wrong password is still in the field, and the new one must not be added to it.
        password->setProperty("text", QString());
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("secret1\r")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/home"), 10000);
        // An account that already has a place counts as set up, so the wizard is skipped and the
        // place is copied into the local database.
        QCOMPARE(p.setting(SettingKey::OnboardingComplete), QStringLiteral("1"));
        const auto places = await(CatalogRepository(p.context->localDb()).listPlaces());
        QCOMPARE(places.size(), 1);
        QCOMPARE(places.first().name, QStringLiteral("Cotonou"));
    }

    void modeScreenOffline() {
        Program p(m_cloud->baseUrl());
        Connectivity &net = p.context->connectivity();
        // Set before navigating, so that the screen is offline from the moment it opens.
        net.setOnline(false);
        await(p.context->router().navigate(QStringLiteral("/mode"), true));
        QTRY_VERIFY(p.shownText(catalogueText("offlineBlocked")));
        QVERIFY(p.button(catalogueText("modeOwner")) == nullptr);
        // The screen stays open while the connection returns: the notice has to give way to the
        // choices without a new navigation.
        net.setOnline(true);
        QTRY_VERIFY(p.button(catalogueText("modeOwner")));
        QVERIFY(p.shownText(catalogueText("offlineBlocked")) == nullptr);
    }

    void fullResetFromTheModeScreen() {
        Program p(m_cloud->baseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/welcome"), 5000);
        QVERIFY(p.clickButton(catalogueText("welcomeCta")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/mode"), 5000);
        LocalDb &db = p.context->localDb();
        // A row of its own in places, so that the count of 0 below shows a deletion and not a
        // table that was empty all along.
        await(db.execute(QStringLiteral("INSERT INTO places(name) VALUES ('Akwa')")));
        QVERIFY(p.clickButton(catalogueText("resetAllData")));
        // The button on the screen and the one in the dialog bear the same label. Waiting for two
        // of them makes sure that the dialog's button exists before the second click.
        QTRY_COMPARE(p.findAll([](QQuickItem *item) {
                          return item->inherits("QQuickAbstractButton") &&
                                 item->property("text").toString() == catalogueText("resetAllData");
                      }).size(),
                     2); // the dialog is open
        QVERIFY(p.clickButton(catalogueText("resetAllData")));
        // The reset runs asynchronously, so the tables are counted only once this setting reads as
        // absent.
        QTRY_COMPARE(p.setting(SettingKey::WelcomeSeen), QStringLiteral("<absent>"));
        const QStringList tables = {"local_settings", "places",        "services",  "extras",
                                    "employees",      "vehicle_types", "activities"};
        for (const QString &table : tables) {
            // A table name cannot be bound as an SQL parameter, so it is appended; the names come
            // from the fixed list above.
            const auto rows =
                await(db.select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table));
            QCOMPARE(rows.first().value(QStringLiteral("n")).toInt(), 0);
        }
        QCOMPARE(p.path(), QStringLiteral("/mode"));

        // The next start is a first run again.
        p.close();
        // The same Program is closed and opened again, so the new start sees what the reset left
        // behind.
        p.open(m_cloud->baseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/welcome"), 5000);
    }
};

// The screens need a GUI application object, which this macro creates and the guiless one does
// not.
QTEST_MAIN(TestJourneys)
#include "tst_journeys.moc"
