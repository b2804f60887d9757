/*
 * Tests how the owner's data arrives on a computer and how it leaves: a bootstrap payload is
 * applied to the local database, then a logout or a full reset takes the owner away. Tests set the
 * session's mode and tokens first, await the call on the owner account, then read the outcome back
 * from the settings table, the catalogue, the activity journal, the session and the connectivity
 * state. Where the network does not matter, the base URL points at a local port expected to refuse
 * connections; elsewhere a development cloud or a scripted server answers.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "LocalDb.h"
#include "OnboardingDraft.h"
#include "OwnerAccount.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// The places and the service stay the same whatever companies are given, so a test varies the
// company part alone. Both places name c1 as their company even when the list is empty or lacks
// it, so there are still places to store in those cases.
BootstrapPayload payload(const std::vector<CompanyRecord> &companies) {
    BootstrapPayload p;
    p.companies = companies;
    // Returned B first: B is inserted first and gets the lower local id.
    p.places = {{"pB", "c1", "Bonapriso", "B-1", QString()},
                {"pA", "c1", "Akwa", "A-1", QString()}};
    p.services = {{"s1", "pA", "Lavage", 2000, Json(), Json()}};
    return p;
}

// The marker tells a missing row from a row holding an empty string. The exits test depends on it:
// a logout leaves "access_token=" with nothing after it, a reset leaves "access_token=<absent>".
QString setting(LocalDb &db, const QString &key) {
    return await(getSetting(db, key)).value_or(QStringLiteral("<absent>"));
}

// A machine whose cloud cannot be reached: every pull fails with a network failure.
struct Machine {
    TempContext t;
    Machine() {
        // The address is set before the tokens: a token that arrives while online can open
        // connections at once, and they must go to this address.
        t.context->setConfiguredApiBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        await(t.context->session().setMode(Session::Owner));
        await(t.context->session().setTokens(QStringLiteral("owner-token"),
                                             QStringLiteral("place-token")));
    }
    OwnerAccount &account() { return t.context->ownerAccount(); }
    Session &session() { return t.context->session(); }
};

} // namespace

// Each test builds its own context, so no state passes from one to the next and they can run alone
// or in any order.
class TestOwnerAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both the selection and the company come from the payload. Its company name has a space at
    // each end, and the cached name is expected without them.
    void hydrationSelectsTheFirstPlace() {
        Machine m;
        await(m.account().applyOwnerBootstrapToLocal(payload({{"c1", " Lavage Express "}}),
                                                     "owner-token"));
        const auto places = await(CatalogRepository(m.t.db()).listPlaces());
        QCOMPARE(places.size(), 2);
        // Akwa comes before Bonapriso by name, code and server id alike, so finding pB first shows
        // that the list follows the local ids, which follow the order of insertion.
        QCOMPARE(places.first().serverId, QStringLiteral("pB"));
        // The selection is stored as the local row id, not the server's id, so the expected value
        // is taken from the listed place.
        QCOMPARE(await(getSelectedPlaceId(m.t.db())), std::optional<qint64>(places.first().id));
        QCOMPARE(m.session().companyId(), QStringLiteral("c1"));
        QCOMPARE(setting(m.t.db(), SettingKey::CompanyNameCache), QStringLiteral("Lavage Express"));
    }

    // The id and the cached name are settled separately. The session's company is kept if the
    // payload has it, else the first company is taken. An empty id or a blank name in the chosen
    // company leaves the stored value as it was.
    void companyChoice_data() {
        QTest::addColumn<QString>("sessionCompany");
        QTest::addColumn<QList<QStringList>>("companies"); // id, name
        QTest::addColumn<QString>("companyId");
        QTest::addColumn<QString>("cache");
        QTest::addRow("no companies") << "c-old" << QList<QStringList>{} << "c-old"
                                      << "Ancien nom";
        QTest::addRow("session company found")
            << "c2" << QList<QStringList>{{"c1", "Un"}, {"c2", "Deux"}} << "c2"
            << "Deux";
        // c9 is not in the list, so the choice falls to the first company and both values change:
        // the id becomes c1 and the cache "Un".
        QTest::addRow("unknown company id")
            << "c9" << QList<QStringList>{{"c1", "Un"}, {"c2", "Deux"}} << "c1"
            << "Un";
        QTest::addRow("blank name keeps cache") << "" << QList<QStringList>{{"c1", "   "}} << "c1"
                                                << "Ancien nom";
        // The only company has an empty id, so c-old stays in the session, yet its name is usable
        // and replaces the cached one.
        QTest::addRow("company without id: name only")
            << "c-old" << QList<QStringList>{{"", "Sans id"}} << "c-old"
            << "Sans id";
    }
    void companyChoice() {
        QFETCH(QString, sessionCompany);
        QFETCH(QList<QStringList>, companies);
        QFETCH(QString, companyId);
        QFETCH(QString, cache);
        Machine m;
        await(m.session().setCompanyId(sessionCompany));
        // An old name is stored beforehand, so that a cache left alone can be told from one that
        // was overwritten or cleared.
        await(setSetting(m.t.db(), SettingKey::CompanyNameCache, "Ancien nom"));
        std::vector<CompanyRecord> records;
        for (const QStringList &c : companies) {
            records.push_back({c.at(0), c.at(1)});
        }
        await(m.account().applyOwnerBootstrapToLocal(payload(records), "owner-token"));
        QCOMPARE(m.session().companyId(), companyId);
        QCOMPARE(setting(m.t.db(), SettingKey::CompanyNameCache), cache);
    }

    // A failed pull is logged and the hydration still ends; an unsent wash survives a logout
    // and the next hydration.
    void unsentWashSurvivesLogoutAndHydration() {
        Machine m;
        await(m.account().applyOwnerBootstrapToLocal(payload({{"c1", "Lavage"}}), "owner-token"));
        // The last place is Akwa, since pB was inserted first and has the lower id. The wash needs
        // this local id, which may change at the next hydration, so the end of the test lists the
        // places again.
        const qint64 akwa = await(CatalogRepository(m.t.db()).listPlaces()).last().id;
        Activity wash;
        wash.placeId = akwa;
        wash.clientLocalId = "unsent";
        wash.plate = "LT-1";
        wash.serviceName = "Lavage";
        wash.employeeName = "Awa";
        wash.performedAt = wash.clientUpdatedAt = "2025-03-03T10:00:00.000Z";
        await(ActivityJournal(m.t.db()).insertPendingActivity(wash));

        // A failure with a message is set on purpose: without it, the synced state and the empty
        // error checked after the logout would prove nothing.
        m.t.context->connectivity().setSyncState(Connectivity::Failed, "Invalid token");
        await(m.account().logoutOwner());
        QCOMPARE(m.t.context->connectivity().syncState(), Connectivity::Synced);
        QVERIFY(m.t.context->connectivity().lastSyncError().isEmpty());
        QCOMPARE(m.session().mode(), Session::Unset);
        // The logout ends the owner's session but keeps the computer's place token, and the places
        // stay too, so the queued wash still has a row to belong to.
        QCOMPARE(setting(m.t.db(), SettingKey::PlaceToken), QStringLiteral("place-token"));
        QCOMPARE(await(CatalogRepository(m.t.db()).listPlaces()).size(), 2);

        await(m.session().setTokens(QStringLiteral("owner-token-2"), QString()));
        await(m.account().applyOwnerBootstrapToLocal(payload({{"c1", "Lavage"}}), "owner-token-2"));
        const auto queue = await(ActivityJournal(m.t.db()).listUnsyncedActivities());
        // One row exactly: the second hydration neither loses the wash nor queues it twice.
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().clientLocalId, QStringLiteral("unsent"));
        const auto places = await(CatalogRepository(m.t.db()).listPlaces());
        QCOMPARE(queue.first().placeId, places.last().id); // re-attached to Akwa's new row
        QCOMPARE(places.last().serverId, QStringLiteral("pA"));
    }

    // This machine still holds an unsent wash of a place the signing-in account's cloud does
    // not know (it answers 404 for it). The wash stays queued at that place, but the account's
    // first place is the one selected, and its history is pulled all the same.
    void placeKeptForUnsentWashesIsNeitherSelectedNorPulled() {
        // A real cloud is needed here, since the test must see a history pull succeed for one
        // place while another place is unknown to the cloud. It is declared before the context and
        // so destroyed after it.
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        TempContext t;
        t.context->setConfiguredApiBaseUrl(cloud.baseUrl());
        CloudApi &api = t.context->cloudApi();
        const QString owner = await(api.registerOwner("+22997000021", "secret1")).token;
        const QString company = await(api.createCompany(owner, "Lavage"));
        const PlaceRecord akwa = await(api.createPlace(owner, company, "Akwa"));
        // This wash exists on the cloud alone. Finding it in the local table later is the proof
        // that Akwa's history was pulled.
        const Json washes = Json::array({Json{{"clientLocalId", "from-cloud"},
                                              {"placeId", akwa.id.toStdString()},
                                              {"plate", "LT-2"},
                                              {"serviceName", "Lavage"},
                                              {"servicePrice", 2000},
                                              {"extras", Json::array()},
                                              {"amount", 2000},
                                              {"commissionAmount", 0},
                                              {"amountAfterCommission", 2000},
                                              {"paymentMethod", "cash"},
                                              {"employeeName", "Awa"},
                                              {"performedAt", "2025-03-02T10:00:00.000Z"},
                                              {"updatedAt", "2025-03-02T10:00:00.000Z"}}});
        await(api.syncActivities(owner, washes));

        CatalogRepository catalog(t.db());
        // Inserted before the hydration, so this place gets a lower local id than Akwa and comes
        // first in the list. Simply selecting the first listed place would then pick the wrong
        // one.
        const qint64 gone =
            await(catalog.insertPlace("gone-place", "c-old", QString(), "Ancien", "OLD-001"));
        Activity unsent;
        unsent.placeId = gone;
        unsent.clientLocalId = "unsent";
        unsent.plate = "LT-1";
        unsent.serviceName = "Lavage";
        unsent.employeeName = "Koffi";
        unsent.performedAt = unsent.clientUpdatedAt = "2025-03-03T10:00:00.000Z";
        await(ActivityJournal(t.db()).insertPendingActivity(unsent));

        await(t.context->session().setTokens(owner, QString()));
        const BootstrapPayload payload = await(api.bootstrap(owner));
        await(t.context->ownerAccount().applyOwnerBootstrapToLocal(payload, owner));

        const auto places = await(catalog.listPlaces());
        QCOMPARE(places.size(), 2);
        QCOMPARE(places.first().id, gone); // kept, with its older and lower id
        QCOMPARE(places.last().serverId, akwa.id);
        QCOMPARE(await(getSelectedPlaceId(t.db())), std::optional<qint64>(places.last().id));
        // Ordered by id, the unsent wash comes first, as it was stored before the pull. The place
        // and the status are read with it, to show that it was neither moved nor marked as sent.
        const auto rows = await(t.db().select(QStringLiteral(
            "SELECT client_local_id, place_id, sync_status FROM activities ORDER BY id")));
        QStringList seen;
        for (const SqlRow &row : rows) {
            seen << row.value("client_local_id").toString() + QLatin1Char('@') +
                        row.value("place_id").toString() + QLatin1Char(':') +
                        row.value("sync_status").toString();
        }
        // With local ids 1 for the kept place and 2 for Akwa, the list would be
        // "unsent@1:pending", then "from-cloud@2:synced".
        QCOMPARE(seen, QStringList({QStringLiteral("unsent@%1:pending").arg(gone),
                                    QStringLiteral("from-cloud@%1:synced").arg(places.last().id)}));
    }

    // The logout withdraws the token on the cloud first; whatever the cloud answers, or when
    // it does not answer, the owner is logged out here as before.
    void logoutWithdrawsTheTokenOnTheCloud_data() {
        QTest::addColumn<QString>("cloud");
        QTest::addRow("the cloud withdraws it") << "real";
        QTest::addRow("a cloud without logout: 404") << "404";
        QTest::addRow("a token the cloud no longer knows: 401") << "401";
        QTest::addRow("a cloud that never answers") << "silent";
        QTest::addRow("no cloud within reach") << "none";
    }
    void logoutWithdrawsTheTokenOnTheCloud() {
        QFETCH(QString, cloud);
        // Both servers are declared before the context, so they are destroyed after it and outlive
        // any connection it holds. At most one is created; for "none" both stay null and the
        // default address is used.
        std::unique_ptr<DevCloudProcess> real;
        std::unique_ptr<ScriptedServer> scripted;
        QString baseUrl = QStringLiteral("http://127.0.0.1:1");
        if (cloud == QStringLiteral("real")) {
            real = std::make_unique<DevCloudProcess>();
            QVERIFY(real->isRunning());
            baseUrl = real->baseUrl();
        } else if (cloud != QStringLiteral("none")) {
            // An empty reply stands for a cloud that accepts the request and stays silent. The 404
            // and the 401 carry the same body, so the status is what differs between them.
            scripted = std::make_unique<ScriptedServer>(
                cloud == QStringLiteral("silent")
                    ? QByteArray()
                    : ScriptedServer::json(cloud == QStringLiteral("404") ? "404 Not Found"
                                                                          : "401 Unauthorized",
                                           R"({"error":"Invalid token"})"));
            baseUrl = scripted->baseUrl();
        }
        TempContext t;
        AppContext &c = *t.context;
        c.setConfiguredApiBaseUrl(baseUrl);
        if (cloud == QStringLiteral("silent")) {
            // Given up on soon. Only there: a real cloud's registration hashes a password, which
            // takes what it takes on a busy machine.
            c.setCloudInactivityTimeout(300);
        }
        QString token = QStringLiteral("owner-token");
        if (real) {
            token = await(c.cloudApi().registerOwner("+22997000031", "secret1")).token;
            // Shows that the token works before the logout, so the 401 at the end can be put down
            // to its withdrawal. A newly registered owner has no company yet.
            QVERIFY(await(c.cloudApi().bootstrap(token)).companies.empty());
        }
        await(c.session().setMode(Session::Owner));
        await(c.session().setTokens(token, QStringLiteral("place-token")));

        await(c.ownerAccount().logoutOwner());
        QVERIFY(!c.session().hasAccessToken());
        QCOMPARE(c.session().mode(), Session::Unset);
        QCOMPARE(setting(t.db(), SettingKey::PlaceToken), QStringLiteral("place-token"));
        if (scripted) {
            // One request, even when it is refused or unanswered: the logout does not try again.
            // It carries the owner's token, so it has to be made before the session forgets that
            // token.
            QCOMPARE(scripted->requests.size(), 1);
            const QByteArray request = scripted->requests.first();
            QVERIFY(request.startsWith("POST /auth/logout "));
            QVERIFY(request.contains("Authorization: Bearer owner-token\r\n"));
        }
        if (real) {
            try {
                // The call is expected to throw. If it returns, the next line fails the test, as
                // the token would still be valid on the cloud.
                await(c.cloudApi().bootstrap(token));
                QFAIL("a withdrawn token must be refused");
            } catch (const ApiError &error) {
                QCOMPARE(error.status(), 401);
            }
        }
    }

    // What each exit clears.
    void exits_data() {
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QStringList>(
            "expected"); // key=value after the exit, <absent> when removed
        // A logout empties the owner's values but keeps their rows, and leaves the place token,
        // the selection, the places, the washes and the draft. A reset removes the rows and the
        // data as well.
        QTest::addRow("logout") << "logout" << QStringList{"access_token=",
                                                           "company_id=",
                                                           "owner_name=",
                                                           "onboarding_complete=0",
                                                           "mode=",
                                                           "place_token=pt",
                                                           "welcome_seen=1",
                                                           "selected_place_id=1",
                                                           "last_sync_error=old",
                                                           "places=1",
                                                           "activities=1",
                                                           "draft=1"};
        QTest::addRow("reset") << "reset"
                               << QStringList{"access_token=<absent>",
                                              "company_id=<absent>",
                                              "owner_name=<absent>",
                                              "onboarding_complete=<absent>",
                                              "mode=<absent>",
                                              "place_token=<absent>",
                                              "welcome_seen=<absent>",
                                              "selected_place_id=<absent>",
                                              "last_sync_error=<absent>",
                                              "places=0",
                                              "activities=0",
                                              "draft=0"};
    }
    void exits() {
        QFETCH(QString, exit);
        QFETCH(QStringList, expected);
        TempContext t;
        AppContext &c = *t.context;
        c.setConfiguredApiBaseUrl(QStringLiteral("http://127.0.0.1:1")); // no cloud to tell
        await(c.session().setMode(Session::Owner));
        await(c.session().setTokens("ot", "pt"));
        await(c.session().setCompanyId("c1"));
        await(c.session().setOwnerMeta("Awa"));
        await(c.session().setOnboardingComplete(true));
        // These three are written straight to the table, with no session or model in between. The
        // selection of 1 is the id that the place inserted just below gets in a new database.
        for (const auto &[key, value] : QList<std::pair<QString, QString>>{
                 {"welcome_seen", "1"}, {"selected_place_id", "1"}, {"last_sync_error", "old"}}) {
            await(setSetting(t.db(), key, value));
        }
        await(CatalogRepository(t.db()).insertPlace("p1", "c1", QString(), "Akwa", "A-1"));
        // The wash refers to place 1, so the place has to be inserted before it. Nothing needs to
        // be sent here: the row is there to be counted after the exit.
        await(t.db().execute(QStringLiteral(
            "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
            "employee_name, "
            "performed_at, client_updated_at) VALUES (1, 'u', 'P', 'S', 'E', 'x', 'x')")));
        c.onboardingDraft().ensureSlots(1);
        // Set away from synced, so that the last check of the test shows the exit itself put the
        // state back.
        c.connectivity().setSyncState(Connectivity::Pending);

        if (exit == "logout") {
            await(c.ownerAccount().logoutOwner());
        } else {
            await(c.ownerAccount().performAppReset());
            // The session object keeps its own view of these values, so it is checked besides the
            // table: clearing the rows alone would not be enough. The place token is checked for
            // the reset, since a logout keeps it.
            QCOMPARE(c.session().mode(), Session::Unset);
            QVERIFY(!c.session().hasPlaceToken());
        }
        QStringList seen;
        // The lists are compared position by position, so these keys, then places, activities and
        // draft, must keep the order of the expected rows. A new key has to be added at the same
        // place in both.
        for (const char *key :
             {"access_token", "company_id", "owner_name", "onboarding_complete", "mode",
              "place_token", "welcome_seen", "selected_place_id", "last_sync_error"}) {
            seen << QLatin1String(key) + QLatin1Char('=') + setting(t.db(), QLatin1String(key));
        }
        seen << "places=" +
                    QString::number(await(CatalogRepository(t.db()).countLocalRows()).places);
        seen << "activities=" +
                    QString::number(await(CatalogRepository(t.db()).countLocalRows()).activities);
        seen << "draft=" + QString::number(c.onboardingDraft().placeCount());
        QCOMPARE(seen, expected);
        QCOMPARE(c.connectivity().syncState(), Connectivity::Synced);
    }
};

// Runs without a display: the tests need an event loop for the network and the awaited calls, but
// no screens.
QTEST_GUILESS_MAIN(TestOwnerAccount)
#include "tst_owner_account.moc"
