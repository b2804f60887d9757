/*
 * Submits the registration and sign-in form model without a screen and checks the message, the
 * session, the local database and the route it leaves behind. Ordinary cases talk to a real cloud
 * process shared by the class, each with its own phone number; answers that cloud does not give
 * come from a ScriptedServer, which also records the requests. Machine joins a temporary context
 * with the steps the tests repeat, and its submit() waits for the whole sign-in. The tests about
 * failure compare the session fields before and after, so the old owner has to be set up first.
 */
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "OnboardingDraft.h"
#include "OnboardingRegisterModel.h"
#include "OwnerLogoutModel.h"
#include "Router.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// The session fields a failed sign-in must leave untouched.
QStringList sessionFields(Session &s) {
    // The flag is turned into text so that one comparison of two lists covers all five fields.
    return {s.accessToken(), s.placeToken(), s.companyId(), s.ownerName(),
            s.onboardingComplete() ? QStringLiteral("1") : QStringLiteral("0")};
}

// A signed-in owner machine, in owner mode, talking to baseUrl.
struct Machine {
    TempContext t;
    explicit Machine(const QString &baseUrl) {
        // The address is set before any form is submitted, so requests go to the server the test
        // chose.
        t.context->setConfiguredApiBaseUrl(baseUrl);
        await(session().setMode(Session::Owner));
    }
    Session &session() { return t.context->session(); }
    Router &router() { return t.context->router(); }
    // Gives each session field a recognisable value. With an empty session, a test could not tell
    // a restored field from one that was cleared.
    void presetOldOwner() {
        await(session().setTokens(QStringLiteral("old-token"), QStringLiteral("old-place")));
        await(session().setOwnerMeta(QStringLiteral("Ancien")));
        await(session().setCompanyId(QStringLiteral("c-old")));
        await(session().setOnboardingComplete(true));
    }
    // Fills the form and submits it; gives the model for inspection.
    std::unique_ptr<OnboardingRegisterModel> submit(const QString &tab, const QString &dialCode,
                                                    const QString &number,
                                                    const QString &password) {
        // The form works on this machine's context. Tests declare the machine before the form they
        // receive, so the form is destroyed first.
        auto form = std::make_unique<OnboardingRegisterModel>(*t.context);
        form->setTab(tab);
        form->setDialCode(dialCode);
        form->setNationalNumber(number);
        form->setPassword(password);
        // Waits until the attempt has ended, so callers can read the error, the session and the
        // route at once, without polling.
        await(form->submitNow());
        return form;
    }
};

} // namespace

class TestRegister : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;

private Q_SLOTS:
    void initTestCase() {
        // One process for the whole class: its accounts last from test to test, so a number may be
        // registered only once unless the refusal is what is being tested.
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
    }

    void formState() {
        TempContext t;
        OnboardingRegisterModel form(*t.context);
        QCOMPARE(form.tab(), OnboardingRegisterModel::Register);
        QCOMPARE(form.dialCode(), QStringLiteral("+229"));
        QCOMPARE(form.dialCodes(), QStringList({"+229", "+228", "+225"}));
        QCOMPARE(form.title(), catalogueText("registerTitle"));
        QCOMPARE(form.submitLabel(), catalogueText("registerAction"));
        QCOMPARE(form.tabsLabel(), QStringLiteral("Inscription / Connexion"));
        // A code outside the list is ignored and the earlier choice stays.
        form.setDialCode(QStringLiteral("+33")); // not offered
        QCOMPARE(form.dialCode(), QStringLiteral("+229"));

        // Empty inputs are refused before anything else; a tab change clears the error only.
        form.setNationalNumber(QStringLiteral("97000000"));
        // The number is filled in and the password is not, so the message must be the one about
        // the password.
        await(form.submitNow());
        QCOMPARE(form.error(), catalogueText("authErrorPasswordRequired"));
        form.setTab(OnboardingRegisterModel::Login);
        QCOMPARE(form.error(), QString());
        QCOMPARE(form.nationalNumber(), QStringLiteral("97000000"));
        QCOMPARE(form.title(), catalogueText("loginTitle"));
        QCOMPARE(form.submitLabel(), catalogueText("loginAction"));
    }

    // Nine characters: the message, and nothing sent.
    void incompletePhoneSendsNothing() {
        // Any request would be answered with a server error, which has a message of its own, and
        // would be recorded. Both the message and the empty list therefore show that the form
        // stopped by itself.
        ScriptedServer server(ScriptedServer::json("500 Internal Server Error", "{}"));
        Machine m(server.baseUrl());
        // Without the blank this is +22997000: four characters of dial code and five digits.
        const auto form = m.submit(OnboardingRegisterModel::Register, "+229", "97 000", "secret1");
        QCOMPARE(form->error(), catalogueText("authErrorPhoneIncomplete"));
        QVERIFY(!form->busy());
        QVERIFY(server.requests.isEmpty());
    }

    void registrationLandsOnCompany() {
        Machine m(m_cloud->baseUrl());
        // Leftovers of an earlier setup, so that the count of 0 after registering shows that the
        // draft was emptied.
        m.t.context->onboardingDraft().ensureSlots(2);
        const auto form =
            m.submit(OnboardingRegisterModel::Register, "+229", "97 11 11 11", "secret1");
        QCOMPARE(form->error(), QString());
        QVERIFY(!form->busy());
        QCOMPARE(m.router().currentPath(), QStringLiteral("/owner/onboarding/company"));
        const QString token = m.session().accessToken();
        QVERIFY(!token.isEmpty());
        // The token must be in the local database as well as in the session object, or it would
        // not outlast the running application.
        QCOMPARE(await(getSetting(m.t.db(), SettingKey::AccessToken)), std::optional(token));
        QVERIFY(!m.session().onboardingComplete());
        QCOMPARE(m.t.context->onboardingDraft().placeCount(), 0); // emptied
        // The password is written nowhere.
        const auto rows =
            await(m.t.db().select(QStringLiteral("SELECT value FROM local_settings")));
        for (const auto &row : rows) {
            QVERIFY(!row.value(QStringLiteral("value")).toString().contains("secret1"));
        }

        // The same number again: already registered; the new account's token stays.
        const auto again =
            m.submit(OnboardingRegisterModel::Register, "+229", "97111111", "secret1");
        QCOMPARE(again->error(), catalogueText("authErrorPhoneRegistered"));
        QCOMPARE(m.session().accessToken(), token);

        // The logout button: shown while a token is stored; confirming signs out to /mode.
        OwnerLogoutModel logout(*m.t.context);
        QVERIFY(logout.available());
        // A failed sync is set on purpose: the later check for Synced then shows that logging out
        // clears the old owner's sync state.
        m.t.context->connectivity().setSyncState(Connectivity::Failed, QStringLiteral("x"));
        logout.open();
        QVERIFY(logout.dialogOpen());
        // Waits for the logout to end; the dialog, the token and the route are checked only after
        // that.
        await(logout.logout());
        QVERIFY(!logout.dialogOpen());
        QVERIFY(!logout.available());
        QCOMPARE(m.session().accessToken(), QString());
        QCOMPARE(m.t.context->connectivity().syncState(), Connectivity::Synced);
        QCOMPARE(m.router().currentPath(), QStringLiteral("/mode"));
        await(m.session().setTokens(QStringLiteral("   "), QString()));
        QVERIFY(!logout.available()); // blank counts as none
    }

    void signInWithPlacesLandsHome() {
        // The account and its catalogue are created by a separate client, so the machine below
        // starts without any of it and has to fetch it while signing in.
        QNetworkAccessManager network;
        CloudApi api(network, m_cloud->baseUrl(), QString());
        const QString owner = await(api.registerOwner("+22890123456", "secret1")).token;
        const QString company = await(api.createCompany(owner, "Lavage Express"));
        const PlaceRecord place = await(api.createPlace(owner, company, "Akwa"));
        await(
            api.createService(owner, place.id, "Lavage complet", 3000, std::nullopt, std::nullopt));

        Machine m(m_cloud->baseUrl());
        const auto form =
            m.submit(OnboardingRegisterModel::Login, "+228", "90-12.34 56", "secret1");
        QCOMPARE(form->error(), QString());
        QCOMPARE(m.router().currentPath(), QStringLiteral("/owner/home"));
        QVERIFY(m.session().onboardingComplete());
        QCOMPARE(m.session().companyId(), company);
        CatalogRepository catalog(m.t.db());
        const auto places = await(catalog.listPlaces());
        QCOMPARE(places.size(), 1);
        // The local row keeps the cloud's id next to its own: serverId matches the cloud, while
        // the services and the selected place go by the local id.
        QCOMPARE(places.first().serverId, place.id);
        const auto services = await(catalog.listServicesByPlace(places.first().id));
        QCOMPARE(services.size(), 1);
        QCOMPARE(services.first().name, QStringLiteral("Lavage complet"));
        QCOMPARE(await(getSelectedPlaceId(m.t.db())), std::optional<qint64>(places.first().id));
    }

    void wrongPasswordKeepsTheSession() {
        QNetworkAccessManager network;
        CloudApi api(network, m_cloud->baseUrl(), QString());
        await(api.registerOwner("+22507070707", "secret1"));
        Machine m(m_cloud->baseUrl());
        // An earlier owner is signed in, so the refused attempt has something to lose.
        m.presetOldOwner();
        const QStringList before = sessionFields(m.session());
        const auto form = m.submit(OnboardingRegisterModel::Login, "+225", "07070707", "wrong!!");
        QCOMPARE(form->error(), catalogueText("authErrorInvalidCredentials"));
        // Compared field by field with the copy taken before the attempt: a refusal must not leave
        // a half-changed session.
        QCOMPARE(sessionFields(m.session()), before);
        QCOMPARE(form->password(), QStringLiteral("wrong!!")); // the form keeps what was typed
        QVERIFY(!form->busy());
    }

    // Shapes the reference cloud never gives: a sign-in whose bootstrap is refused or broken.
    void failedBootstrapRestoresTheSession_data() {
        QTest::addColumn<QByteArray>("bootstrap");
        QTest::addColumn<QString>("message");
        // Here the sign-in itself succeeded and the new token was refused afterwards, so the
        // message is about the session and not about wrong credentials.
        QTest::addRow("401") << ScriptedServer::json("401 Unauthorized", R"({"error":"Expired"})")
                             << catalogueText("authErrorSession");
        QTest::addRow("500") << ScriptedServer::json("500 Internal Server Error", "{}")
                             << catalogueText("authErrorServer");
        // The status is 200 but the content has the wrong shape. It must end like a failed
        // request, not as an account without places.
        QTest::addRow("places not a list")
            << ScriptedServer::json("200 OK", R"({"places":"x"})") << catalogueText("errorGeneric");
    }
    void failedBootstrapRestoresTheSession() {
        QFETCH(QByteArray, bootstrap);
        QFETCH(QString, message);
        const QByteArray auth = R"({"token":"new-token","user":{"name":"Nouveau"}})";
        // The answers are given in order: the first request gets the successful sign-in, the
        // second gets the bootstrap under test.
        ScriptedServer server({ScriptedServer::json("200 OK", auth), bootstrap});
        Machine m(server.baseUrl());
        m.presetOldOwner();
        const QStringList before = sessionFields(m.session());
        const auto form = m.submit(OnboardingRegisterModel::Login, "+229", "97000000", "secret1");
        QCOMPARE(form->error(), message);
        // Two requests prove that the sign-in was accepted and the bootstrap was asked for, so the
        // session was really put back and not merely left alone.
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(sessionFields(m.session()), before);
        // The stored token is checked as well, because a restart would read that one and not the
        // session object.
        QCOMPARE(await(getSetting(m.t.db(), SettingKey::AccessToken)),
                 std::optional(QStringLiteral("old-token")));
        // The machine starts without a route, so an empty path means that the failed sign-in
        // navigated nowhere.
        QCOMPARE(m.router().currentPath(), QString());

        // A registration failing the same way keeps the new account, its company cleared.
        ScriptedServer again({ScriptedServer::json("201 Created", auth), bootstrap});
        // The same machine goes on with a new server. It still holds the old owner's session,
        // which gives the cleared fields below something to be cleared of.
        m.t.context->setConfiguredApiBaseUrl(again.baseUrl());
        const auto created =
            m.submit(OnboardingRegisterModel::Register, "+229", "97000000", "secret1");
        QCOMPARE(created->error(), message);
        // Unlike a sign-in, a registration is not undone: the account now exists on the cloud, and
        // going back to the old token would leave the user without access to it. The old place
        // token and company must go, since they belong to another owner.
        QCOMPARE(m.session().accessToken(), QStringLiteral("new-token"));
        QCOMPARE(m.session().placeToken(), QString());
        QCOMPARE(m.session().companyId(), QString());
        QVERIFY(!m.session().onboardingComplete());
    }

    // The screen left while the bootstrap is on its way: the sign-in goes on without it (its
    // washes still arrive), and nothing touches the screen that is gone.
    void screenLeftDuringTheBootstrap() {
        // Three answers for three requests: the sign-in, the bootstrap with one place, and the
        // washes fetched after it.
        ScriptedServer server(
            {ScriptedServer::json("200 OK", R"({"token":"new-token","user":{"name":"Awa"}})"),
             ScriptedServer::json(
                 "200 OK",
                 R"({"companies":[{"id":"c1","name":"Lavo"}],"places":[{"id":"p1","companyId":"c1","name":"Akwa","code":"A-1"}],"services":[],"extras":[],"employees":[],"vehicleTypes":[]})"),
             ScriptedServer::json("200 OK", R"({"activities":[]})")});
        // The slow answers leave time to destroy the form while the bootstrap is still on its way.
        server.setDrip(20, 0, 64); // every answer trickles in
        Machine m(server.baseUrl());
        // Built by hand because Machine::submit() returns only when the sign-in is over, which is
        // too late for this test.
        auto form = std::make_unique<OnboardingRegisterModel>(*m.t.context);
        form->setTab(OnboardingRegisterModel::Login);
        form->setDialCode(QStringLiteral("+229"));
        form->setNationalNumber(QStringLiteral("97000000"));
        form->setPassword(QStringLiteral("secret1"));
        // Starts the sign-in without waiting for it, as a screen would; the work goes on in the
        // context's background tasks.
        form->submit();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() >= 2, 15000); // the bootstrap asked
        // Destroys the form in mid-request. From here on, the sign-in must not reach back to it.
        form.reset();
        // Waiting for the background work has two uses: the results are complete when they are
        // read, and nothing is still running when the machine and the server are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(m.t.context->background().running() == 0, 30000);
        QCOMPARE(m.session().accessToken(), QStringLiteral("new-token"));
        QCOMPARE(await(CatalogRepository(m.t.db()).listPlaces()).size(), 1);
        QCOMPARE(m.router().currentPath(), QString()); // the user went elsewhere: left there
    }

    // A bootstrap company without id is no reason to refuse the sign-in: it is simply not
    // stored as the company.
    void signInWithCompanyWithoutId() {
        // One company lacks the id and the other has it set to null, so both forms of a missing id
        // are covered.
        ScriptedServer server(
            {ScriptedServer::json("200 OK", R"({"token":"new-token","user":{"name":"Awa"}})"),
             ScriptedServer::json(
                 "200 OK",
                 R"({"companies":[{"name":"Lavo"},{"id":null,"name":"Autre"}],"places":[{"id":"p1","name":"Akwa","code":"A-1"}],"services":[],"extras":[],"employees":[],"vehicleTypes":[]})"),
             ScriptedServer::json("200 OK", R"({"activities":[]})")});
        Machine m(server.baseUrl());
        const auto form = m.submit(OnboardingRegisterModel::Login, "+229", "97000000", "secret1");
        QCOMPARE(form->error(), QString());
        QCOMPARE(m.router().currentPath(), QStringLiteral("/owner/home"));
        QVERIFY(m.session().onboardingComplete());
        // The company id stays empty, yet the name of the first company is still cached: the two
        // are stored independently.
        QCOMPARE(m.session().companyId(), QString());
        QCOMPARE(await(getSetting(m.t.db(), SettingKey::CompanyNameCache)),
                 std::optional(QStringLiteral("Lavo")));
        // The place has no companyId either. Matching a missing id with a missing id would wrongly
        // give it the name Lavo.
        const auto places = await(CatalogRepository(m.t.db()).listPlaces());
        QCOMPARE(places.size(), 1);
        // Neither company has an id: the place without companyId takes neither name.
        QVERIFY(places.first().companyName.isNull());
    }

    void unreachableCloud() {
        // Port 1 on the local machine normally has no listener, so the connection is refused at
        // once and the test needs no timeout.
        Machine m(QStringLiteral("http://127.0.0.1:1"));
        const auto form =
            m.submit(OnboardingRegisterModel::Register, "+229", "97000000", "secret1");
        QCOMPARE(form->error(), catalogueText("authErrorNetwork"));
        // No answer came, so no token may be stored.
        QVERIFY(!m.session().hasAccessToken());
    }
};

// The form and logout models run without any screen, so an application object without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
