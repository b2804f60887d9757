/*
 * Drives the owner's setup through its screen models: company, number of places, the steps of each
 * place, and the recap that creates everything on the cloud. A test builds an Owner, a temporary
 * context already signed in with a company, then a model on that same context, and reads the
 * outcome from the model, router, settings, session or draft. The models work together through
 * that context: the settings keep the place count, the draft keeps what was typed, and the session
 * keeps the token and company id. Cloud traffic goes to a scripted server that records the
 * requests or, for the company creation, to a running development cloud.
 */
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "DevCloudProcess.h"
#include "OnboardingCompanyModel.h"
#include "OnboardingDraft.h"
#include "OnboardingPlaceCountModel.h"
#include "OnboardingPlaceWizardModel.h"
#include "OnboardingRecapModel.h"
#include "Router.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// An owner in the middle of the setup, its cloud at baseUrl.
struct Owner {
    // Constructed before the constructor body runs, which needs the context for the session,
    // router and draft. Models take a reference to this context, so in each test the Owner is
    // declared before them and outlives them.
    TempContext t;
    explicit Owner(const QString &baseUrl = QStringLiteral("http://127.0.0.1:1")) {
        // The default address has no server started by the test, so tests that keep it exercise
        // only local behaviour. Tests that reach the cloud pass the address of their own server.
        t.context->setConfiguredApiBaseUrl(baseUrl);
        await(session().setMode(Session::Owner));
        await(session().setTokens(QStringLiteral("owner-token"), QString()));
        await(session().setCompanyId(QStringLiteral("c1")));
        draft().reset(); // the draft lasts for the run, across these tests too
    }
    Session &session() { return t.context->session(); }
    Router &router() { return t.context->router(); }
    OnboardingDraft &draft() { return t.context->onboardingDraft(); }
    QString setting(const QString &key) {
        // The marker tells a key that was never written from one stored as an empty string, which
        // a plain default would blur.
        return await(getSetting(t.db(), key)).value_or(QStringLiteral("<absent>"));
    }
    // Two places, each with two services, one extra and three employees.
    void fillTwoPlaces() {
        // Writes straight to the draft, not through the wizard, so prices the wizard refuses as
        // typed still reach the recap. provisioningOrder relies on these exact values: 1500.4 is
        // shown as typed but sent as 1500, while -200 and the empty price are both sent as 0.
        draft().ensureSlots(2);
        for (int p = 0; p < 2; ++p) {
            draft().setPlaceName(p, QStringLiteral("  Lieu %1 ").arg(p + 1));
            draft().setServiceName(p, 0, QStringLiteral("Lavage simple"));
            draft().setServicePrice(p, 0, QStringLiteral("1500.4"));
            // A new slot already has one service row and one employee row, so row 0 is filled
            // before anything is added. Extras have no first row and need addExtra before their
            // name can be set.
            draft().addService(p);
            draft().setServiceName(p, 1, QStringLiteral("Lavage complet"));
            draft().setServicePrice(p, 1, QStringLiteral("-200"));
            draft().addExtra(p);
            draft().setExtraName(p, 0, QStringLiteral("Cire"));
            draft().setExtraPrice(p, 0, QString());
            draft().setEmployee(p, 0, QStringLiteral(" Awa "));
            draft().addEmployee(p);
            draft().setEmployee(p, 1, QStringLiteral("Koffi"));
            draft().addEmployee(p);
            draft().setEmployee(p, 2, QStringLiteral("Yao"));
        }
        // The recap takes its number of steps from this setting, so it has to agree with the two
        // slots made above.
        await(setSetting(t.db(), SettingKey::OnboardingPlaceCount, QStringLiteral("2")));
    }
};

// The request line and body of each recorded request.
QStringList requestLines(const ScriptedServer &server) {
    QStringList lines;
    for (const QByteArray &raw : server.requests) {
        // The blank line that ends the head is four bytes long, hence the 4 skipped to reach the
        // body. A request without a body gives an empty one, and no trailing space is added for
        // it.
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        const QByteArray requestLine = raw.left(raw.indexOf("\r\n"));
        const QByteArray body = raw.mid(headEnd + 4);
        // Cutting at the last space drops the HTTP version: "GET /owner/bootstrap HTTP/1.1"
        // becomes "GET /owner/bootstrap".
        lines << QString::fromUtf8(requestLine.left(requestLine.lastIndexOf(' ')) +
                                   (body.isEmpty() ? QByteArray() : " " + body));
    }
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with a new Owner each time.
class TestWizard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void companyScreen() {
        Owner o;
        OnboardingCompanyModel company(*o.t.context);
        await(company.whenShown());
        QCOMPARE(company.totalSteps(), 7); // no stored count: "Étape 1 sur 7"
        // The model reads the count again each time it is shown. The total is three fixed steps
        // plus four per place, so one place gives 3 + 4 = 7 and three give 3 + 12 = 15.
        await(setSetting(o.t.db(), SettingKey::OnboardingPlaceCount, QStringLiteral("3")));
        await(company.whenShown());
        QCOMPARE(company.totalSteps(), 15);

        // Without a token the screen gives way to the registration.
        await(o.session().setTokens(QString(), QString()));
        await(company.whenShown());
        QCOMPARE(o.router().currentPath(), QStringLiteral("/owner/onboarding/register"));
    }

    void companyCreation() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        Owner o(cloud.baseUrl());
        // A real account on the reference cloud.
        const QString token =
            await(o.t.context->cloudApi().registerOwner("+22997123456", "secret1")).token;
        await(o.session().setTokens(token, QString()));
        // Owner starts with a company id. It is cleared here so that the checks below can tell a
        // refused name, which leaves it empty, from a created company, which fills it.
        await(o.session().setCompanyId(QString()));
        OnboardingCompanyModel company(*o.t.context);

        // Only spaces: no name at all, said before anything is sent.
        company.setName(QStringLiteral("   "));
        await(company.submitNow());
        QCOMPARE(company.error(), catalogueText("ownerInvalidName"));
        QCOMPARE(o.session().companyId(), QString());
        QVERIFY(!company.busy());
        // Asking the cloud itself proves that the refused name created nothing there, which the
        // model's own state could not show.
        const BootstrapPayload before = await(o.t.context->cloudApi().bootstrap(token));
        QCOMPARE(before.companies.size(), size_t(0));

        company.setName(QStringLiteral("  Lavo Express "));
        await(company.submitNow());
        QCOMPARE(company.error(), QString());
        QVERIFY(!o.session().companyId().isEmpty());
        QCOMPARE(o.router().currentPath(), QStringLiteral("/owner/onboarding/places-count"));
        // A second bootstrap checks the result from the cloud's side: exactly one company, its
        // name stored without the spaces typed around it.
        const BootstrapPayload payload = await(o.t.context->cloudApi().bootstrap(token));
        QCOMPARE(payload.companies.size(), size_t(1));
        QCOMPARE(payload.companies.front().name, QStringLiteral("Lavo Express"));
    }

    void placeCount_data() {
        // Typed text is rounded to a whole number and held between 1 and 20, and a comma works as
        // the decimal sign. Empty text counts as 1, but a word is refused and nothing is stored.
        // The total follows the value while it is typed: 25 is held at 20, so 3 + 4 × 20 = 83, and
        // a word falls back to one place, 7.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("total"); // while typed
        QTest::addRow("25 → 20") << "25"
                                 << "20" << 83;
        QTest::addRow("2.6 → 3") << "2.6"
                                 << "3" << 15;
        QTest::addRow("2,4 → 2") << "2,4"
                                 << "2" << 11;
        QTest::addRow("empty → 1") << ""
                                   << "1" << 7;
        QTest::addRow("not a number") << "deux"
                                      << "<absent>" << 7;
    }
    void placeCount() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(int, total);
        Owner o;
        // Five slots make both directions visible: a stored 3, 2 or 1 shrinks the draft, a stored
        // 20 grows it, and a refused entry must leave all five.
        o.draft().ensureSlots(5);
        OnboardingPlaceCountModel count(*o.t.context);
        // With no stored count the field shows 1, even though the draft already holds five places.
        QCOMPARE(count.value(), QStringLiteral("1"));
        count.setValue(typed);
        QCOMPARE(count.totalSteps(), total);
        await(count.submitNow());
        QCOMPARE(o.setting(SettingKey::OnboardingPlaceCount), stored);
        if (stored == QLatin1String("<absent>")) {
            QCOMPARE(count.error(), catalogueText("errorGeneric"));
            QCOMPARE(o.draft().placeCount(), 5);
        } else {
            QCOMPARE(count.error(), QString());
            QCOMPARE(o.draft().placeCount(), stored.toInt()); // places beyond dropped
            // currentLocation includes the query, which names the step inside the place;
            // currentPath, used for screens without steps, is compared without one.
            QCOMPARE(o.router().currentLocation(),
                     QStringLiteral("/owner/onboarding/place/1?sub=name"));
        }
    }

    void wizardValidation_data() {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("error"); // on a fresh place
        QTest::addColumn<QString>("next");  // once filled
        QTest::addRow("name") << "name"
                              << "Indiquez le nom du lieu."
                              << "/owner/onboarding/place/1?sub=services";
        QTest::addRow("services") << "services"
                                  << "Ajoutez au moins un service."
                                  << "/owner/onboarding/place/1?sub=extras";
        QTest::addRow("extras always pass") << "extras"
                                            << ""
                                            << "/owner/onboarding/place/1?sub=employees";
        QTest::addRow("employees") << "employees"
                                   << "Ajoutez au moins un employé."
                                   << "/owner/onboarding/place/2?sub=name";
    }
    void wizardValidation() {
        QFETCH(QString, sub);
        QFETCH(QString, error);
        QFETCH(QString, next);
        // Two places are stored so that the team step of place 1 has a following place to lead to.
        // With a single place it would lead to the recap instead.
        Owner o;
        await(setSetting(o.t.db(), SettingKey::OnboardingPlaceCount, QStringLiteral("2")));
        OnboardingPlaceWizardModel wizard(*o.t.context);
        await(wizard.whenShown(QStringLiteral("1"), sub));
        QVERIFY(wizard.ready());
        if (sub == QLatin1String("services")) {
            wizard.setRowPrice(0, QStringLiteral("5000")); // a price alone is not enough
        }
        // The extras step is left untouched with its empty list, to show that it passes with
        // nothing entered. The other steps get only spaces, which must count as missing.
        if (sub != QLatin1String("extras")) {
            wizard.setPlaceName(QStringLiteral("   "));
            wizard.setRowName(0, QStringLiteral("  "));
            wizard.setEmployee(0, QStringLiteral(" "));
        }
        // nextLocation does the validation: on a refusal it returns an empty string and sets the
        // error. It therefore has to be called before error() is read.
        QCOMPARE(wizard.nextLocation().isEmpty(), !error.isEmpty());
        QCOMPARE(wizard.error(), error);
        // All three fields are filled whatever the step, which keeps one body for every row of the
        // table; the step shown decides which of them is checked.
        wizard.setPlaceName(QStringLiteral("Akwa"));
        wizard.setRowName(0, QStringLiteral("Lavage"));
        wizard.setEmployee(0, QStringLiteral("Awa"));
        QCOMPARE(wizard.nextLocation(), next);
        QCOMPARE(wizard.error(), QString());
        // The button announces the next place only on the team step, and only while another place
        // follows. wizardMovesAndRows checks that the last place shows the ordinary label.
        QCOMPARE(wizard.mainLabel(), sub == QLatin1String("employees") ? catalogueText("nextPlace")
                                                                       : catalogueText("continue"));
    }

    // Every price of the services and extras steps follows the one price rule: said as it is
    // typed, and the step is not left while a named row's price is refused.
    void wizardPrices_data() {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem"); // a catalogue key; empty: accepted
        // Both steps get the same five entries, so a rule changed for one and not the other fails
        // here. The step goes into the row name, as in "extras, negative", which keeps the names
        // distinct.
        for (const char *sub : {"services", "extras"}) {
            QTest::addRow("%s, negative", sub) << sub << "-500"
                                               << "priceNegative";
            QTest::addRow("%s, cents", sub) << sub << "1500.50"
                                            << "priceNotWhole";
            QTest::addRow("%s, twelve digits", sub) << sub << "250000000000"
                                                    << "priceTooLarge";
            QTest::addRow("%s, words", sub) << sub << "mille"
                                            << "priceNotNumber";
            // A space between groups of digits is accepted, so this row expects no message.
            QTest::addRow("%s, whole", sub) << sub << "1 500"
                                            << "";
        }
    }
    void wizardPrices() {
        QFETCH(QString, sub);
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        Owner o;
        OnboardingPlaceWizardModel wizard(*o.t.context);
        // No count is stored here, and place 1 is still accepted because a missing count stands
        // for one place.
        await(wizard.whenShown(QStringLiteral("1"), sub));
        QVERIFY(wizard.ready());
        // The services step opens with a row to fill, but extras start empty, so row 0 has to be
        // added before it is given a name and a price.
        if (sub == QLatin1String("extras")) {
            wizard.addRow();
        }
        wizard.setRowName(0, QStringLiteral("Lavage simple"));
        wizard.setRowPrice(0, typed);
        const QString line = problem.isEmpty() ? QString() : TextCatalogue::lookup(problem);
        // Read before nextLocation is called, this shows that the message comes from typing the
        // price. The same check after the attempt to leave shows that the attempt neither clears
        // nor replaces it.
        QCOMPARE(wizard.error(), line);
        QCOMPARE(wizard.nextLocation().isEmpty(), !problem.isEmpty());
        QCOMPARE(wizard.error(), line);
        // Put right, the line goes and the step is left.
        wizard.setRowPrice(0, QStringLiteral("2500"));
        QCOMPARE(wizard.error(), QString());
        QVERIFY(!wizard.nextLocation().isEmpty());
    }

    void wizardMovesAndRows() {
        Owner o;
        await(setSetting(o.t.db(), SettingKey::OnboardingPlaceCount, QStringLiteral("2")));
        OnboardingPlaceWizardModel wizard(*o.t.context);

        // The team of place 1, then back from the name of place 2: entries intact.
        await(wizard.whenShown(QStringLiteral("1"), QStringLiteral("employees")));
        wizard.setEmployee(0, QStringLiteral("Awa"));
        wizard.addRow();
        wizard.setEmployee(1, QStringLiteral("Koffi"));
        await(wizard.whenShown(QStringLiteral("2"), QStringLiteral("name")));
        // Places are counted after the company and count screens, four steps each. The name step
        // of place 2 is therefore 2 + 4 + 1 = 7, and its extras step, two further on, is 9.
        QCOMPARE(wizard.currentStep(), 7);
        QCOMPARE(wizard.badge(), QStringLiteral("Lieu 2 sur 2"));
        QCOMPARE(wizard.previousLocation(),
                 QStringLiteral("/owner/onboarding/place/1?sub=employees"));
        // One model serves every place and step: whenShown switches it to another, and the entries
        // come back from the draft. Losing them here would mean the team of place 1 was
        // overwritten by the visit to place 2.
        await(wizard.whenShown(QStringLiteral("1"), QStringLiteral("employees")));
        QCOMPARE(wizard.employees(), QStringList({"Awa", "Koffi"}));
        QCOMPARE(wizard.previousLocation(), QStringLiteral("/owner/onboarding/place/1?sub=extras"));
        await(wizard.whenShown(QStringLiteral("1"), QStringLiteral("name")));
        QCOMPARE(wizard.previousLocation(), QStringLiteral("/owner/onboarding/places-count"));

        // Extras start empty; "Ajouter" appends a row with price 0; the last place goes to
        // the recap.
        await(wizard.whenShown(QStringLiteral("2"), QStringLiteral("extras")));
        QCOMPARE(wizard.currentStep(), 9);
        QCOMPARE(wizard.totalSteps(), 11);
        QVERIFY(wizard.rows().isEmpty());
        wizard.addRow();
        QCOMPARE(wizard.rows().size(), 1);
        QCOMPARE(wizard.rows().first().toMap().value("price").toString(), QStringLiteral("0"));
        await(wizard.whenShown(QStringLiteral("2"), QStringLiteral("employees")));
        wizard.setEmployee(0, QStringLiteral("Yao"));
        QCOMPARE(wizard.mainLabel(), catalogueText("continue"));
        QCOMPARE(wizard.nextLocation(), QStringLiteral("/owner/onboarding/recap"));

        // An index outside 1–count sends the owner to the count screen.
        await(wizard.whenShown(QStringLiteral("3"), QStringLiteral("name")));
        QVERIFY(!wizard.ready());
        QCOMPARE(o.router().currentPath(), QStringLiteral("/owner/onboarding/places-count"));
    }

    // The review cards show what was typed; provisioning sends exactly this, in this order.
    void provisioningOrder() {
        // The scripted answers are used in order, so this list must match the requests one for
        // one: for each place its creation, then two services, one extra and three employees.
        // Adding a row to fillTwoPlaces without adding an answer here would hand the bootstrap
        // answer to a creation.
        QList<QByteArray> answers;
        auto created = [](const QByteArray &id, const QByteArray &code) {
            return ScriptedServer::json("201 Created",
                                        R"({"id":")" + id + R"(","code":")" + code + R"("})");
        };
        for (int p = 1; p <= 2; ++p) {
            const QByteArray n = QByteArray::number(p);
            answers << created("p" + n, "LAV-00" + n);
            for (int i = 0; i < 6; ++i) {
                answers << created("i" + n + QByteArray::number(i), "");
            }
        }
        answers << ScriptedServer::json(
            "200 OK",
            R"({"companies":[{"id":"c1","name":"Lavo"}],"places":[{"id":"p1","companyId":"c1","name":"Lieu 1","code":"LAV-001"},{"id":"p2","companyId":"c1","name":"Lieu 2","code":"LAV-002"}],"services":[{"id":"s1","placeId":"p1","name":"Lavage simple","price":1500}],"extras":[],"employees":[],"vehicleTypes":[]})");
        answers << ScriptedServer::json("200 OK", R"({"activities":[]})");
        ScriptedServer server(answers);
        Owner o(server.baseUrl());
        o.fillTwoPlaces();
        OnboardingRecapModel recap(*o.t.context);
        await(recap.whenShown());
        QCOMPARE(recap.totalSteps(), 11);
        const QVariantMap card = recap.cards().first().toMap();
        QCOMPARE(card.value("heading").toString(), QStringLiteral("Lieu 1"));
        // The cards show prices exactly as typed, before any rounding, while names lose their
        // outer spaces. The extra without a price therefore keeps two spaces in a row, one on each
        // side of the empty text.
        QCOMPARE(card.value("services").toStringList(),
                 QStringList({"Lavage simple — 1500.4 F CFA", "Lavage complet — -200 F CFA"}));
        QCOMPARE(card.value("extras").toStringList(), QStringList({"Cire —  F CFA"}));
        QCOMPARE(card.value("employees").toStringList(), QStringList({"Awa", "Koffi", "Yao"}));

        await(recap.provision());
        QCOMPARE(recap.error(), QString());
        QVERIFY(recap.done());
        const QStringList lines = requestLines(server);
        // Built separately from the answers, so that it fixes the order, the paths and the cleaned
        // values. A place comes with all its services, extras and employees before the next place
        // starts.
        QStringList expected;
        for (int p = 1; p <= 2; ++p) {
            const QString id = QStringLiteral("p%1").arg(p);
            expected
                << QStringLiteral(R"(POST /owner/companies/c1/places {"name":"Lieu %1"})").arg(p)
                << QStringLiteral(
                       R"(POST /owner/places/%1/services {"name":"Lavage simple","price":1500})")
                       .arg(id)
                << QStringLiteral(
                       R"(POST /owner/places/%1/services {"name":"Lavage complet","price":0})")
                       .arg(id)
                << QStringLiteral(R"(POST /owner/places/%1/extras {"name":"Cire","price":0})")
                       .arg(id)
                << QStringLiteral(R"(POST /owner/places/%1/employees {"name":"Awa"})").arg(id)
                << QStringLiteral(R"(POST /owner/places/%1/employees {"name":"Koffi"})").arg(id)
                << QStringLiteral(R"(POST /owner/places/%1/employees {"name":"Yao"})").arg(id);
        }
        expected << QStringLiteral("GET /owner/bootstrap");
        // Two places of seven requests and one bootstrap make 15, so the pulls start at index 15.
        // Their exact number is left open, with at least two expected.
        QCOMPARE(lines.mid(0, 15), expected);
        // Then the pulls of the places loaded back.
        QVERIFY(lines.size() >= 17);
        QVERIFY(lines.at(15).startsWith(QStringLiteral("GET /sync/activities?")));

        const QVariantList codes = recap.createdPlaces();
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes.at(1).toMap().value("name").toString(), QStringLiteral("Lieu 2"));
        QCOMPARE(codes.at(1).toMap().value("code").toString(), QStringLiteral("LAV-002"));
        QVERIFY(o.session().onboardingComplete());
        QCOMPARE(o.setting(SettingKey::OnboardingComplete), QStringLiteral("1"));
        // The draft is emptied only once everything has succeeded; provisioningFailures checks
        // that it stays whole otherwise.
        QCOMPARE(o.draft().placeCount(), 0);
        const auto places = await(CatalogRepository(o.t.db()).listPlaces());
        QCOMPARE(places.size(), 2);
        // The selected place is kept by its local database id, not by the cloud's "p1", so it is
        // compared with the first place read back from the catalogue.
        QCOMPARE(await(getSelectedPlaceId(o.t.db())), std::optional<qint64>(places.first().id));
    }

    // The bootstrap that follows the creations names the company without its id: the places
    // exist on the cloud by then, so refusing the answer would make a retry create them twice.
    void provisioningWithCompanyWithoutId() {
        const QByteArray created =
            ScriptedServer::json("201 Created", R"({"id":"p1","code":"LAV-001"})");
        ScriptedServer server(
            {created, created, created,
             ScriptedServer::json(
                 "200 OK",
                 R"({"companies":[{"name":" Lavo "}],"places":[{"id":"p1","companyId":"c1","name":"Akwa","code":"LAV-001"}],"services":[],"extras":[],"employees":[],"vehicleTypes":[]})"),
             ScriptedServer::json("200 OK", R"({"activities":[]})")});
        Owner o(server.baseUrl());
        o.draft().ensureSlots(1);
        o.draft().setPlaceName(0, QStringLiteral("Akwa"));
        o.draft().setServiceName(0, 0, QStringLiteral("Lavage"));
        o.draft().setEmployee(0, 0, QStringLiteral("Awa"));
        OnboardingRecapModel recap(*o.t.context);
        await(recap.provision());
        QCOMPARE(recap.error(), QString());
        QVERIFY(recap.done());
        // Place, service, employee, bootstrap, the washes' pull and the closings' pull.
        QCOMPARE(server.requests.size(), 6);
        QVERIFY(o.session().onboardingComplete());
        QCOMPARE(o.session().companyId(), QStringLiteral("c1")); // no id: the session's stays
        // The company entry is still used for its name, stored without the outer spaces, even
        // though it has no id.
        QCOMPARE(o.setting(SettingKey::CompanyNameCache), QStringLiteral("Lavo"));
        QCOMPARE(await(CatalogRepository(o.t.db()).listPlaces()).size(), 1);
    }

    void provisioningFailures_data() {
        QTest::addColumn<bool>("blankSecondName");
        QTest::addColumn<int>("requests");
        // Seven requests are the whole first place: itself, two services, one extra and three
        // employees. The second place is checked only when its turn comes, so the first has been
        // created by then.
        QTest::addColumn<QString>("error");
        // A blank name stops at that place, before any request for it.
        QTest::addRow("blank second place") << true << 7 << catalogueText("errorGeneric");
        // A refusal in the middle shows the cloud's own explanation.
        QTest::addRow("refused service") << false << 2 << QStringLiteral("Nom requis");
    }
    void provisioningFailures() {
        QFETCH(bool, blankSecondName);
        QFETCH(int, requests);
        QFETCH(QString, error);
        const QByteArray ok = ScriptedServer::json("201 Created", R"({"id":"x","code":"C"})");
        // With a blank second name this single answer is all that is scripted for seven creations,
        // so the test relies on the server still answering with success once its list is used up.
        QList<QByteArray> answers{ok};
        if (!blankSecondName) {
            answers << ScriptedServer::json("400 Bad Request", R"({"error":"Nom requis"})");
        }
        ScriptedServer server(answers);
        Owner o(server.baseUrl());
        o.fillTwoPlaces();
        if (blankSecondName) {
            o.draft().setPlaceName(1, QStringLiteral("  "));
        }
        // Copied before provisioning so that the comparison below covers every field of both
        // places: a failure must leave all that was typed.
        const QList<DraftPlace> before = o.draft().places();
        OnboardingRecapModel recap(*o.t.context);
        await(recap.provision());
        QCOMPARE(recap.error(), error);
        QVERIFY(!recap.done());
        QVERIFY(!recap.busy());
        QCOMPARE(server.requests.size(), requests);
        QCOMPARE(o.draft().places(), before);
        QVERIFY(!o.session().onboardingComplete());
        QCOMPARE(o.setting(SettingKey::OnboardingComplete), QStringLiteral("<absent>"));
    }

    void recapRedirects() {
        Owner o;
        OnboardingRecapModel recap(*o.t.context);
        await(recap.whenShown()); // empty draft
        QCOMPARE(o.router().currentPath(), QStringLiteral("/owner/onboarding/places-count"));
        // The draft is still empty at this point, so landing on the company screen shows that a
        // missing company is checked before missing places.
        await(o.session().setCompanyId(QString()));
        await(recap.whenShown());
        QCOMPARE(o.router().currentPath(), QStringLiteral("/owner/onboarding/company"));
        // Back goes to the team of the last place.
        await(o.session().setCompanyId(QStringLiteral("c1")));
        o.fillTwoPlaces();
        await(recap.whenShown());
        recap.back();
        // back() gives nothing to wait for, so the location is polled while the event loop runs,
        // instead of being compared once.
        QTRY_COMPARE(o.router().currentLocation(),
                     QStringLiteral("/owner/onboarding/place/2?sub=employees"));
    }
};

// Runs the tests on a QCoreApplication, without a GUI, so the models used here must not need one.
// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestWizard)
#include "tst_wizard.moc"
