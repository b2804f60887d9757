/*
 * Exercises the owner settings screen's model, the till name model and, once, the real screen,
 * checking what they show, what they store and what they request. Most tests build a signed-in
 * owner on a temporary database, put rows and settings in place, then load a model with loadNow()
 * and compare its texts. The cloud is either a scripted server that gives one fixed answer and
 * records its requests, or a development cloud process for the on-screen test. Seeding comes
 * before the load, and connectivity is switched off first wherever a test must stay local. Logout
 * and reset are then driven through the model and checked against the database, session and
 * router.
 */
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "OnboardingDraft.h"
#include "OwnerAccount.h"
#include "OwnerSettingsModel.h"
#include "Program.h"
#include "Router.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "TillNameModel.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::Program;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// Marks a setting that must not be written at all, which differs from one stored as an empty
// string. set() skips this value, so a data row can cover both cases.
const QString kAbsent = QStringLiteral("<absent>");

// A signed-in owner's machine talking to a scripted cloud.
struct Owner {
    // Owns the database and the context that the helpers and the tests reach through, so models
    // built on it must be destroyed before the Owner.
    TempContext t;
    // Awaits each session write, so a test starts with the mode, token, company and onboarding
    // flag all in place. The company "c1" has to match the one that places() uses and the second
    // company of kBootstrap.
    explicit Owner(const QString &baseUrl) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        Session &session = t.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner-token"), QString()));
        await(session.setCompanyId(QStringLiteral("c1")));
        await(session.setOnboardingComplete(true));
    }
    AppContext &context() { return *t.context; }
    // Gives the places the ids p1, p2 and so on under company c1. The first insert into a fresh
    // database is the row that washes() and the SQL in reset() refer to as place 1, so call this
    // before either of them.
    void places(const QStringList &names) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            await(CatalogRepository(t.db()).insertPlace(QStringLiteral("p%1").arg(i + 1), "c1",
                                                        QString(), names.at(i), QString()));
        }
    }
    // Synced washes of the first place, so that no sync state comes from them.
    void washes(int count) {
        // The recursive query counts from 1 up to the bound $1, so 3 gives the washes w1, w2 and
        // w3. Its starting row is unconditional: a count of 0 would still insert w1, which is why
        // values() does not call this for 0.
        const QVariantList values{count};
        await(t.db().execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) "
                "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
                "employee_name, performed_at, client_updated_at, sync_status) "
                "SELECT 1, 'w' || i, 'P', 'S', 'E', 'x', 'x', 'synced' FROM n"),
            values));
    }
    // Writes straight to the settings table without trimming, so tests can store padded or blank
    // values and see how the model cleans them.
    void set(const QString &key, const QString &value) {
        if (value != kAbsent) {
            await(setSetting(t.db(), key, value));
        }
    }
    // The table name is spliced into the statement because SQL cannot bind an identifier as a
    // parameter. Pass only fixed names known to the test.
    qint64 count(const QString &table) {
        return await(t.db().select(QStringLiteral("SELECT COUNT(*) AS c FROM %1").arg(table)))
            .first()
            .value(QStringLiteral("c"))
            .toLongLong();
    }
};

// The session's company c1 comes second, so taking the first entry by mistake would show "Autre"
// instead. The spaces around "Lavo Express" make the trimming visible.
const QByteArray kBootstrap = ScriptedServer::json(
    "200 OK",
    R"({"companies":[{"id":"c0","name":"Autre"},{"id":"c1","name":" Lavo Express "}],"places":[],"services":[],"extras":[],"employees":[],"vehicleTypes":[]})");

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Only settingsOnTheScreen() uses the shared cloud process; the others build their own
// state and do not depend on each other.
class TestOwnerSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;

private Q_SLOTS:
    // Runs once before the tests. If the check fails, Qt Test skips all of them instead of letting
    // the on-screen test wait for a cloud that is not there.
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
    }

    // What the overview shows for what this machine holds (offline: from the store alone).
    void values_data() {
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<int>("washes");
        QTest::addColumn<QString>("ownerName");
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("lastSyncAt");
        QTest::addColumn<QString>("lastSyncError");
        QTest::addColumn<QStringList>("shown"); // owner, company, count, names, washes, at, error
        // With no settings stored and no places, the names show a dash and the place count is a
        // phrase, while the wash count is still a plain "0".
        QTest::addRow("nothing yet")
            << QStringList{} << 0 << "" << kAbsent << kAbsent << kAbsent
            << QStringList{"—", "—", "Aucune donnée", "", "0", "Pas encore", ""};
        // Covers stored but empty values: an empty sync moment reads like a missing one, and an
        // error made only of spaces shows nothing. One place takes the singular "lieu".
        QTest::addRow("one place with spaces")
            << QStringList{"  Akwa  "} << 3 << " Awa "
            << " Lavo Express "
            << ""
            << "   " << QStringList{"Awa", "Lavo Express", "1 lieu", "Akwa", "3", "Pas encore", ""};
        // The blank name still counts as a place but is left out of the joined list, giving "3
        // lieux" beside two names. 1234 is grouped with a narrow no-break space, so an ordinary
        // space in the expected text would fail. The expected hour is the one in the UTC stamp,
        // 14:05.
        QTest::addRow("three places, one blank name")
            << QStringList{"Akwa", "  ", " Deido"} << 1234 << "  "
            << "  "
            << "2025-03-03T14:05:00.000Z"
            << " Invalid token " << QStringList{"—",
                                                "—",
                                                "3 lieux",
                                                "Akwa · Deido",
                                                "1\u202F234",
                                                "3 mars 2025, 14:05",
                                                "Invalid token"};
        // "hier" cannot be parsed as a date, and the expected text is the same as for no sync at
        // all, not the raw value.
        QTest::addRow("unreadable sync moment")
            << QStringList{"Akwa", "Deido"} << 0 << "Awa"
            << "Lavo"
            << "hier"
            << "" << QStringList{"Awa", "Lavo", "2 lieux", "Akwa · Deido", "0", "Pas encore", ""};
        // Both names are blank, so the list is empty while the count stays 2. The test also
        // expects hasPlaces() to be true here, so it must not be derived from the names text.
        QTest::addRow("blank place names only")
            << QStringList{" ", ""} << 0 << "Awa"
            << "Lavo" << kAbsent << kAbsent
            << QStringList{"Awa", "Lavo", "2 lieux", "", "0", "Pas encore", ""};
    }
    void values() {
        QFETCH(QStringList, places);
        QFETCH(int, washes);
        QFETCH(QString, ownerName);
        QFETCH(QString, cache);
        QFETCH(QString, lastSyncAt);
        QFETCH(QString, lastSyncError);
        QFETCH(QStringList, shown);
        ScriptedServer server(kBootstrap);
        Owner o(server.baseUrl());
        // Goes offline before the model exists, so the load can only use the store. The request
        // count at the end confirms it.
        o.context().connectivity().setOnline(false);
        await(o.context().session().setOwnerMeta(ownerName));
        o.places(places);
        // washes(0) would insert one row, so the zero case has to skip the call.
        if (washes > 0) {
            o.washes(washes);
        }
        o.set(SettingKey::CompanyNameCache, cache);
        o.set(SettingKey::LastSyncAt, lastSyncAt);
        o.set(SettingKey::LastSyncError, lastSyncError);
        OwnerSettingsModel model(o.context());
        await(model.loadNow());
        QVERIFY(!model.loading());
        // The order must match the "shown" column, since the two lists are compared position by
        // position.
        const QStringList seen{model.ownerName(),  model.companyName(), model.placeCount(),
                               model.placeNames(), model.washCount(),   model.lastSync(),
                               model.lastError()};
        QCOMPARE(seen, shown);
        QCOMPARE(model.hasPlaces(), !places.isEmpty());
        // The server would have answered with a valid bootstrap, so a stray request would be
        // recorded here.
        QCOMPARE(server.requests.size(), 0);
    }

    // The sync line follows the connectivity store live.
    void syncLine_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::addRow("synced") << Connectivity::Synced << ""
                                << "Synchronisé";
        QTest::addRow("pending") << Connectivity::Pending << ""
                                 << "En attente";
        QTest::addRow("error without a message") << Connectivity::Failed << ""
                                                 << "Erreur de synchronisation";
        QTest::addRow("error with a message") << Connectivity::Failed << "Invalid token"
                                              << "Invalid token";
    }
    void syncLine() {
        QFETCH(QString, state);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        Owner o(QStringLiteral("http://127.0.0.1:9"));
        o.context().connectivity().setOnline(false);
        OwnerSettingsModel model(o.context());
        await(model.loadNow());
        // Attached after the load, so only signals caused by setSyncState() are counted.
        QSignalSpy changed(&model, &OwnerSettingsModel::syncStatusChanged);
        o.context().connectivity().setSyncState(state, error);
        QCOMPARE(model.syncStatus(), shown);
        // The free function must give the same text as the model for the same state and message.
        QCOMPARE(syncStatusText(state, error), shown);
        // The synced row is excused from the signal because setting that state may change nothing.
        QVERIFY(state == Connectivity::Synced || changed.count() > 0);
    }

    // Offline: the hint, no request, the cached name; the hint follows the network, the
    // values are not read again when it returns.
    // This computer's till name: the default until one is typed, kept trimmed in the local
    // settings, where the washes and closings recorded here take it from; cleared, the
    // default again, and the till's id never changes.
    void tillName() {
        // A bare context is enough: the till name belongs to the machine, and no owner session is
        // set up for it.
        TempContext t;
        TillNameModel model(*t.context);
        await(model.loadNow());
        // Read before any name is typed. The model keeps its name empty and offers the default
        // separately, whereas the stored identity already falls back to the default derived from
        // its id.
        const TillIdentity before = await(tillIdentity(t.db()));
        QCOMPARE(model.name(), QString());
        QCOMPARE(model.defaultName(), defaultTillName(before.id));
        QCOMPARE(before.name, model.defaultName());
        QVERIFY(model.defaultName().startsWith(QStringLiteral("Caisse ")));

        model.setName(QStringLiteral("  Caisse du bureau "));
        await(model.saveNow());
        QCOMPARE(model.success(), catalogueText("tillNameSaved"));
        QCOMPARE(model.name(), QStringLiteral("Caisse du bureau"));
        TillIdentity after = await(tillIdentity(t.db()));
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.name, QStringLiteral("Caisse du bureau"));

        // A second model on the same context has to read the name from the store, which shows that
        // saving did more than update the first model.
        TillNameModel again(*t.context);
        await(again.loadNow());
        QCOMPARE(again.name(), QStringLiteral("Caisse du bureau"));
        // A name made only of spaces counts as cleared, so the identity returns to the default
        // built from the unchanged id.
        again.setName(QStringLiteral("   "));
        await(again.saveNow());
        after = await(tillIdentity(t.db()));
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.name, defaultTillName(before.id));
    }

    void offlineHintFollowsTheNetwork() {
        ScriptedServer server(kBootstrap);
        Owner o(server.baseUrl());
        o.set(SettingKey::CompanyNameCache, QStringLiteral("Ancien nom"));
        o.context().connectivity().setOnline(false);
        OwnerSettingsModel model(o.context());
        await(model.loadNow());
        QVERIFY(model.offline());
        QCOMPARE(model.companyName(), QStringLiteral("Ancien nom"));
        // Attached once the model is already offline, so the single signal expected below is the
        // one for coming back online.
        QSignalSpy hint(&model, &OwnerSettingsModel::offlineChanged);
        o.context().connectivity().setOnline(true);
        QVERIFY(!model.offline());
        QCOMPARE(hint.count(), 1);
        QVERIFY(!model.loading()); // no load started again
        // A refresh would have reached the scripted server and brought "Lavo Express", so no
        // request and the old name together show that only the hint reacted.
        QCOMPARE(server.requests.size(), 0);
        QCOMPARE(model.companyName(), QStringLiteral("Ancien nom"));
    }

    // Online with a token the company name comes from the cloud and is cached; any failure
    // keeps the cached name; without a token nothing is asked.
    void companyNameRefresh_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("sessionCompany");
        QTest::addColumn<bool>("token");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("shown");
        // c1 is matched by id although it is second in the list, and its padded name is shown
        // trimmed.
        QTest::addRow("the session's company") << kBootstrap << "c1" << true << 1 << "Lavo Express";
        // No company has the id c5, so the first one, c0 "Autre", is used.
        QTest::addRow("unknown company: the first") << kBootstrap << "c5" << true << 1 << "Autre";
        QTest::addRow("blank name keeps the cache")
            << ScriptedServer::json("200 OK", R"({"companies":[{"id":"c1","name":"  "}]})") << "c1"
            << true << 1 << "Ancien nom";
        QTest::addRow("no company keeps the cache")
            << ScriptedServer::json("200 OK", R"({"companies":[]})") << "c1" << true << 1
            << "Ancien nom";
        QTest::addRow("refused") << ScriptedServer::json("401 Unauthorized",
                                                         R"({"error":"Invalid token"})")
                                 << "c1" << true << 1 << "Ancien nom";
        // Written out by hand because the body is not JSON. The Content-Length of 6 is the length
        // of "<html>" and must change with it.
        QTest::addRow("not JSON") << QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Length: "
                                                "6\r\n\r\n<html>")
                                  << "c1" << true << 1 << "Ancien nom";
        QTest::addRow("no token") << kBootstrap << "c1" << false << 0 << "Ancien nom";
    }
    void companyNameRefresh() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, sessionCompany);
        QFETCH(bool, token);
        QFETCH(int, requests);
        QFETCH(QString, shown);
        ScriptedServer server(answer);
        Owner o(server.baseUrl());
        // Replaces the c1 set by the Owner constructor, so a row can name a company that the
        // answer does not contain.
        await(o.context().session().setCompanyId(sessionCompany));
        if (!token) {
            // The constructor always signs in, so the row without a token has to empty it again
            // before the model loads.
            await(o.context().session().setTokens(QString(), QString()));
        }
        o.set(SettingKey::CompanyNameCache, QStringLiteral("Ancien nom"));
        OwnerSettingsModel model(o.context());
        // This test never calls setOnline(), so the rows that expect one request rely on a context
        // that starts online.
        await(model.loadNow());
        QCOMPARE(server.requests.size(), requests);
        if (requests > 0) {
            // The space after the path ends it in the request line, so a longer path with the same
            // beginning would not pass.
            QVERIFY(server.requests.first().startsWith("GET /owner/bootstrap "));
        }
        QCOMPARE(model.companyName(), shown);
        // The cache must hold exactly what is shown: the trimmed new name after a good answer, or
        // "Ancien nom" untouched after a failure.
        QCOMPARE(await(getSetting(o.t.db(), SettingKey::CompanyNameCache)), shown);
        QVERIFY(!model.loading());
        QCOMPARE(model.error(), QString()); // loading never shows an error
    }

    // While the cloud has not answered: "…" without a cached name, the cached one otherwise.
    void companyNameWhileLoading() {
        ScriptedServer server{QByteArray()}; // never answers
        // Both passes share one server, whose request list keeps growing. That is why the wait
        // below expects 1 request in the first pass and 2 in the second.
        for (const bool cached : {false, true}) {
            Owner o(server.baseUrl());
            if (cached) {
                o.set(SettingKey::CompanyNameCache, QStringLiteral(" Lavo "));
            }
            OwnerSettingsModel model(o.context());
            // Uses load() and not an awaited loadNow(), which would wait for an answer that never
            // comes. Each pass therefore ends with the request still open, and the model is
            // destroyed in the middle of its load.
            model.load();
            QTRY_VERIFY(server.requests.size() == (cached ? 2 : 1));
            QVERIFY(model.loading());
            QCOMPARE(model.companyName(), cached ? QStringLiteral("Lavo") : QStringLiteral("…"));
        }
    }

    // Logout keeps the washes, sets the sync state to synced without error and replaces the
    // screen by the mode choice.
    void logout() {
        Owner o(QStringLiteral("http://127.0.0.1:9"));
        o.context().connectivity().setOnline(false);
        o.places({"Akwa"});
        o.washes(2);
        OwnerSettingsModel model(o.context());
        await(model.loadNow());
        // Set after the load so that logout has a failed state and a message to clear; otherwise
        // the two checks on connectivity below could pass without it doing anything.
        o.context().connectivity().setSyncState(Connectivity::Failed,
                                                QStringLiteral("Invalid token"));
        model.openLogout();
        QVERIFY(model.logoutDialogOpen());
        await(model.logoutNow());
        QVERIFY(!model.logoutDialogOpen());
        QCOMPARE(o.context().router().currentPath(), QStringLiteral("/mode"));
        QVERIFY(!o.context().session().hasAccessToken());
        // Checks the stored token as well as the session in memory, since a token left in the
        // database could outlive this run.
        QCOMPARE(await(getSetting(o.t.db(), SettingKey::AccessToken)), QString());
        QCOMPARE(o.context().connectivity().syncState(), Connectivity::Synced);
        QCOMPARE(o.context().connectivity().lastSyncError(), QString());
        QCOMPARE(o.count("activities"), 2);
        QCOMPARE(o.count("places"), 1);
        QCOMPARE(model.error(), QString());
    }

    // The full reset empties the eight tables, the draft and the session; the schema and its
    // migrations stay.
    void reset() {
        Owner o(QStringLiteral("http://127.0.0.1:9"));
        o.context().connectivity().setOnline(false);
        o.places({"Akwa"});
        o.washes(2);
        // Puts a row in the tables that the helpers do not fill, so the zero counts after the
        // reset prove a deletion. Place 1 is the one inserted just above.
        await(o.t.db().execute(
            QStringLiteral("INSERT INTO services (place_id, name) VALUES (1, 'S');"
                           "INSERT INTO extras (place_id, name) VALUES (1, 'X');"
                           "INSERT INTO employees (place_id, name) VALUES (1, 'E');"
                           "INSERT INTO vehicle_types (place_id, name) VALUES (1, 'V');"
                           "INSERT INTO items (title) VALUES ('T')")));
        // Gives the draft two slots to lose, so that a place count of 0 afterwards means it was
        // really cleared.
        o.context().onboardingDraft().ensureSlots(2);
        // Taken before the reset and required to be above zero, because comparing 0 with 0 would
        // not show that the migration rows survived.
        const qint64 migrations = o.count("_schema_migrations");
        QVERIFY(migrations > 0);
        OwnerSettingsModel model(o.context());
        await(model.loadNow());
        model.openReset();
        QVERIFY(model.resetDialogOpen());
        await(model.resetNow());
        QVERIFY(!model.resetDialogOpen());
        for (const char *table : {"activities", "vehicle_types", "employees", "extras", "services",
                                  "places", "local_settings", "items"}) {
            QCOMPARE(o.count(QLatin1String(table)), 0);
        }
        QCOMPARE(o.count("_schema_migrations"), migrations);
        QCOMPARE(o.context().onboardingDraft().placeCount(), 0);
        const Session &session = o.context().session();
        QCOMPARE(session.mode(), Session::Unset);
        QVERIFY(!session.hasAccessToken());
        QVERIFY(!session.hasCompanyId());
        QVERIFY(!session.onboardingComplete());
        QCOMPARE(o.context().router().currentPath(), QStringLiteral("/mode"));
        QCOMPARE(model.error(), QString());
    }

    // A database failure shows the generic text, the screen stays and nothing is lost.
    void failures_data() {
        QTest::addColumn<bool>("reset");
        QTest::addRow("logout") << false;
        QTest::addRow("reset") << true;
    }
    void failures() {
        QFETCH(bool, reset);
        Owner o(QStringLiteral("http://127.0.0.1:9"));
        o.context().connectivity().setOnline(false);
        o.places({"Akwa"});
        o.washes(2);
        OwnerSettingsModel model(o.context());
        await(model.loadNow());
        // Renaming the table makes statements on local_settings fail while the other tables stay
        // usable. It is done after the load, so the failure falls on the logout or reset and not
        // on reading the values.
        await(o.t.db().execute(
            QStringLiteral("ALTER TABLE local_settings RENAME TO local_settings_away")));
        if (reset) {
            model.openReset();
            await(model.resetNow());
        } else {
            model.openLogout();
            await(model.logoutNow());
        }
        // The user sees the catalogue's generic text, not the database's own message.
        QCOMPARE(model.error(), catalogueText("errorGeneric"));
        QVERIFY(!model.busy());
        QVERIFY(!model.logoutDialogOpen() && !model.resetDialogOpen());
        QVERIFY(o.context().router().currentPath() != QStringLiteral("/mode"));
        // These matter most for the reset: the wash and place tables can still be written, so
        // deletions made before the failing statement and not undone would show up here.
        QCOMPARE(o.count("activities"), 2);
        QCOMPARE(o.count("places"), 1);
    }

    // Through the real screen on the reference cloud: the values, the offline hint, then
    // the logout through its dialog.
    void settingsOnTheScreen() {
        Program p(m_cloud->baseUrl());
        CloudApi &api = p.context->cloudApi();
        // The account, company and place are created through the API first, so the bootstrap
        // fetched below holds real data to copy into the local store.
        const QString token = await(api.registerOwner("+22995005566", "secret1")).token;
        const QString company = await(api.createCompany(token, "Lavo Express"));
        await(api.createPlace(token, company, "Akwa"));
        Session &session = p.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(token, QString()));
        await(session.setOwnerMeta(QStringLiteral("Awa")));
        const BootstrapPayload payload = await(api.bootstrap(token));
        await(p.context->ownerAccount().applyOwnerBootstrapToLocal(payload, token));
        await(session.setOnboardingComplete(true));
        // Written after the bootstrap has been applied, so the cache holds an outdated name when
        // the screen opens. Seeing "Lavo Express" then means that the screen refreshed it from the
        // cloud.
        await(setSetting(p.context->localDb(), SettingKey::CompanyNameCache, "Ancien nom"));
        p.context->connectivity().setOnline(true);

        p.window()->resize(960, 1400);
        await(p.context->router().navigate(QStringLiteral("/owner/settings"), false));
        // Returns false while the item does not exist yet, so it can be polled during page
        // creation without touching a null pointer.
        const auto shows = [&p](const char *name, const QString &value) {
            QQuickItem *item = p.named(QLatin1String(name));
            return item && item->property("text").toString() == value;
        };
        // Waits for the one value that has to come from the cloud. The checks after it read the
        // screen at once and rely on this wait.
        QTRY_VERIFY_WITH_TIMEOUT(shows("companyNameValue", "Lavo Express"), 10000);
        QVERIFY(shows("ownerNameValue", "Awa"));
        QVERIFY(shows("placeCountValue", "1 lieu"));
        QVERIFY(shows("placeNamesValue", "Akwa"));
        QVERIFY(shows("washCountValue", "0"));
        // Looks for the item itself, not for an empty text: without an error or while online,
        // these lines must be absent from the screen.
        QVERIFY(!p.named(QStringLiteral("lastErrorValue")));
        QVERIFY(!p.named(QStringLiteral("offlineHint")));
        QCOMPARE(p.setting(SettingKey::CompanyNameCache), QStringLiteral("Lavo Express"));

        p.context->connectivity().setOnline(false);
        QTRY_VERIFY(p.named(QStringLiteral("offlineHint")));
        QVERIFY(p.shownText(catalogueText("settingsOfflineHint")));
        p.context->connectivity().setOnline(true);
        QTRY_VERIFY(!p.named(QStringLiteral("offlineHint")));

        // The screen's button and the dialog's confirm button share the same text. Waiting for the
        // dialog's title between the two clicks keeps the second one from landing on the screen's
        // button again.
        QVERIFY(p.clickButton(catalogueText("settingsLogoutOwner")));
        QTRY_VERIFY(p.shownText(catalogueText("settingsLogoutConfirmTitle")));
        QVERIFY(p.clickButton(catalogueText("settingsLogoutOwner"))); // the dialog's, drawn last
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/mode"), 10000);
        QCOMPARE(p.setting(SettingKey::AccessToken), QString());
        // Logout ends the session but must leave the owner's local data, so the place created at
        // the start is still listed.
        QCOMPARE(await(CatalogRepository(p.context->localDb()).listPlaces()).size(), 1);
    }
};

// Supplies main() and runs the slots. The class is declared in a source file, so the generated moc
// code has to be included after it for Q_OBJECT to link.
QTEST_MAIN(TestOwnerSettings)
#include "tst_owner_settings.moc"
