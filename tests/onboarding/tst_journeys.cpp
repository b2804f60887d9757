#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "OnboardingDraft.h"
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
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
    }

    void firstRunToRegistration() {
        Program p(m_cloud->baseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/welcome"), 5000);
        QVERIFY(p.clickButton(catalogueText("welcomeCta")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/mode"), 5000);
        QVERIFY(p.clickButton(catalogueText("modeOwner")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/register"), 5000);
        QTRY_VERIFY(p.named(QStringLiteral("phoneField")));
        QVERIFY(p.button(QStringLiteral("Déconnexion")) == nullptr); // no token yet
        QVERIFY(p.type(QStringLiteral("phoneField"), QStringLiteral("97 55 55 55")));
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("secret1")));
        QVERIFY(p.clickButton(catalogueText("registerAction")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/company"), 10000);
        QVERIFY(!p.setting(SettingKey::AccessToken).isEmpty());
        QVERIFY(p.setting(SettingKey::AccessToken) != QStringLiteral("<absent>"));
        QCOMPARE(p.setting(SettingKey::Mode), Session::Owner);
    }

    // Registration, the whole setup wizard and the codes screen, then the workspace.
    void setupWizardToHome() {
        Program p(m_cloud->baseUrl());
        await(p.context->session().setMode(Session::Owner));
        await(p.context->router().navigate(QStringLiteral("/owner/onboarding/register"), true));
        QTRY_VERIFY(p.named(QStringLiteral("phoneField")));
        QVERIFY(p.type(QStringLiteral("phoneField"), QStringLiteral("96 12 34 56")));
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("secret1")));
        QVERIFY(p.clickButton(catalogueText("registerAction")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/company"), 10000);
        QTRY_VERIFY(p.shownText(QStringLiteral("Étape 1 sur 7")));

        QVERIFY(p.type(QStringLiteral("companyField"), QStringLiteral("Lavo Express")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/onboarding/places-count"),
                                  10000);
        QTRY_VERIFY(p.named(QStringLiteral("placeCountField")));
        QCOMPARE(p.named(QStringLiteral("placeCountField"))->property("text").toString(),
                 QStringLiteral("1"));
        QVERIFY(p.clickButton(catalogueText("continue")));

        const QString place = QStringLiteral("/owner/onboarding/place/1?sub=");
        QTRY_COMPARE(p.context->router().currentLocation(), place + "name");
        QTRY_VERIFY(p.named(QStringLiteral("placeNameField")));
        QVERIFY(p.type(QStringLiteral("placeNameField"), QStringLiteral("Akwa")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE(p.context->router().currentLocation(), place + "services");
        QTRY_VERIFY(p.named(QStringLiteral("rowName0")));
        QVERIFY(p.type(QStringLiteral("rowName0"), QStringLiteral("Lavage")));
        p.named(QStringLiteral("rowPrice0"))->setProperty("text", QString());
        QVERIFY(p.type(QStringLiteral("rowPrice0"), QStringLiteral("2000")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE(p.context->router().currentLocation(), place + "extras");
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE(p.context->router().currentLocation(), place + "employees");
        QTRY_VERIFY(p.named(QStringLiteral("employee0")));
        QVERIFY(p.type(QStringLiteral("employee0"), QStringLiteral("Awa")));
        QVERIFY(p.clickButton(catalogueText("continue")));

        QTRY_COMPARE(p.path(), QStringLiteral("/owner/onboarding/recap"));
        QTRY_VERIFY(p.shownText(QStringLiteral("Lavage — 2000 F CFA")));
        QVERIFY(p.clickButton(catalogueText("onboardingConfirmSave")));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(catalogueText("onboardingRecapSuccess")), 10000);
        const auto places = await(CatalogRepository(p.context->localDb()).listPlaces());
        QCOMPARE(places.size(), 1);
        QVERIFY(p.shownText(places.first().code)); // the code the cloud gave
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]{3}-\\d{3}$"))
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
        QCOMPARE(p.setting(SettingKey::SelectedPlaceId), QString::number(places.first().id));
        QCOMPARE(p.setting(SettingKey::OnboardingComplete), QStringLiteral("1"));
        QCOMPARE(p.context->onboardingDraft().placeCount(), 0);
    }

    void signInWithPlacesAndWrongPassword() {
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
        QVERIFY(p.type(QStringLiteral("phoneField"), QStringLiteral("66000001")));
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("wrong!!")));
        QVERIFY(p.clickButton(catalogueText("loginAction")));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(catalogueText("authErrorInvalidCredentials")), 10000);
        QCOMPARE(p.path(), QStringLiteral("/owner/onboarding/register"));
        QCOMPARE(p.setting(SettingKey::AccessToken), QStringLiteral("<absent>"));

        // Enter in the password field submits.
        QQuickItem *password = p.named(QStringLiteral("passwordField"));
        password->setProperty("text", QString());
        QVERIFY(p.type(QStringLiteral("passwordField"), QStringLiteral("secret1\r")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/home"), 10000);
        QCOMPARE(p.setting(SettingKey::OnboardingComplete), QStringLiteral("1"));
        const auto places = await(CatalogRepository(p.context->localDb()).listPlaces());
        QCOMPARE(places.size(), 1);
        QCOMPARE(places.first().name, QStringLiteral("Cotonou"));
    }

    void modeScreenOffline() {
        Program p(m_cloud->baseUrl());
        Connectivity &net = p.context->connectivity();
        net.setOnline(false);
        await(p.context->router().navigate(QStringLiteral("/mode"), true));
        QTRY_VERIFY(p.shownText(catalogueText("offlineBlocked")));
        QVERIFY(p.button(catalogueText("modeOwner")) == nullptr);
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
        await(db.execute(QStringLiteral("INSERT INTO places(name) VALUES ('Akwa')")));
        QVERIFY(p.clickButton(catalogueText("resetAllData")));
        QTRY_COMPARE(p.findAll([](QQuickItem *item) {
                          return item->inherits("QQuickAbstractButton") &&
                                 item->property("text").toString() == catalogueText("resetAllData");
                      }).size(),
                     2); // the dialog is open
        QVERIFY(p.clickButton(catalogueText("resetAllData")));
        QTRY_COMPARE(p.setting(SettingKey::WelcomeSeen), QStringLiteral("<absent>"));
        const QStringList tables = {"local_settings", "places",        "services",  "extras",
                                    "employees",      "vehicle_types", "activities"};
        for (const QString &table : tables) {
            const auto rows =
                await(db.select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table));
            QCOMPARE(rows.first().value(QStringLiteral("n")).toInt(), 0);
        }
        QCOMPARE(p.path(), QStringLiteral("/mode"));

        // The next start is a first run again.
        p.close();
        p.open(m_cloud->baseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/welcome"), 5000);
    }
};

QTEST_MAIN(TestJourneys)
#include "tst_journeys.moc"
