/*
 * Checks how washes travel between a local database and the cloud, by running the sync code of an
 * application context against a local HTTP server. Tests that need an exact answer or failure use
 * a scripted server and count the requests it received; the longer round trips start a reference
 * cloud process. A test usually builds a Machine, queues washes or prepares cloud rows, awaits one
 * flush or pull, then compares the stored rows, the sync badge and the saved settings. Pushes
 * start from rows waiting in the journal and settle them from the cloud's answer, while pulls walk
 * the known places and merge what comes back by client id.
 */
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "CloudErrors.h"

#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "JournalIndexes.h"
#include "LocalDb.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "SqlConnection.h"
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

// The machine's clock is frozen at this instant, so a test can compare the stored time of the last
// sync as exact text, milliseconds included.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-03T12:00:00.000Z"), Qt::ISODateWithMs);

// Builds a whole raw HTTP answer, with the empty line that ends the headers. The length is counted
// in bytes from the body itself, so a script can change its JSON without touching the header.
QByteArray json(const QByteArray &status, const QByteArray &body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A machine with two places (p1 linked to the cloud, one without server id) and a clock.
struct Machine {
    // Declared first, so it is destroyed after the other members.
    TempContext t;
    qint64 linked = 0;
    qint64 unlinked = 0;
    // Numbers the washes over both places: the first recorded is w1, the next w2, whichever place
    // they belong to. The scripted answers name washes by these ids, so the order of record()
    // calls in a test matters.
    int washes = 0;
    // Leaves the machine online-ready with an owner token, so a test for a missing token has to
    // clear it again. Tests against the reference cloud pass the id that cloud gave the place,
    // since "p1" exists only in scripts.
    Machine(const QString &baseUrl, const QString &placeServerId = QStringLiteral("p1")) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        t.context->setClock([] { return kNow; });
        CatalogRepository repo(t.db());
        linked = await(repo.insertPlace(placeServerId, "c1", QString(), "Akwa", "A-1"));
        await(t.db().execute(QStringLiteral("INSERT INTO places (name) VALUES ('Sans id')")));
        // Relies on the database handing out consecutive row ids: the two inserts must stay next
        // to each other, with no other place added between them.
        unlinked = linked + 1;
        await(t.context->session().setTokens(QStringLiteral("owner-token"), QString()));
    }
    AppContext &context() { return *t.context; }
    // Queues one wash as pending, without sending it, and returns its client id. Fields left unset
    // here keep the defaults of Activity.
    QString record(qint64 place) {
        Activity a;
        a.placeId = place;
        a.clientLocalId = QStringLiteral("w%1").arg(++washes);
        a.plate = QStringLiteral("LT-%1").arg(washes);
        a.serviceName = QStringLiteral("Lavage");
        a.amount = 2000;
        a.employeeName = QStringLiteral("Koffi");
        a.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
        a.clientUpdatedAt = a.performedAt;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
        return a.clientLocalId;
    }
    // Reads the row afresh from the database, so it shows what a sync really stored. The wash must
    // exist, because first() has nothing to return from an empty result.
    SqlRow wash(const QString &clientId) {
        return await(t.db().select(
                         QStringLiteral("SELECT * FROM activities WHERE client_local_id = $1"),
                         {clientId}))
            .first();
    }
    // The marker keeps a setting that was never written apart from one stored as an empty text. A
    // clean sync leaves the last error empty, not absent, and the tests tell the two apart.
    QString setting(const QString &key) {
        return await(getSetting(t.db(), key)).value_or(QStringLiteral("<absent>"));
    }
    // Joins the badge's state and its text so that one comparison checks both: "synced|" means
    // synced with no text left over, "error|" an error that carries no message.
    QString state() {
        const Connectivity &c = context().connectivity();
        return c.syncState() + QLatin1Char('|') + c.lastSyncError();
    }
};

} // namespace

// Qt Test runs the private slots one by one and feeds a slot from the one of the same name ending
// in _data. The tests share no member state: each builds its own machine and server, so they can
// run alone or in another order.
class TestSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row takes away one condition and keeps the other, which shows that either one alone is
    // enough to hold the queue back.
    void offlineOrTokenless_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("token");
        QTest::addRow("offline") << false << true;
        QTest::addRow("no token") << true << false;
    }
    void offlineOrTokenless() {
        QFETCH(bool, online);
        QFETCH(bool, token);
        // The server would answer a request normally, so the zero count below comes from the flush
        // holding back and not from a failed connection.
        ScriptedServer server(json("200 OK", R"({"results":[]})"));
        Machine m(server.baseUrl());
        m.context().connectivity().setOnline(online);
        // The Machine constructor has already stored a token, so this row must remove it.
        if (!token) {
            await(m.context().session().setTokens(QString(), QString()));
        }
        for (int i = 0; i < 3; ++i) {
            m.record(m.linked);
        }
        await(m.context().activitySync().flushPending());
        // Being unable to send is not an error: the washes wait as pending, the badge has no text,
        // and the time of the last sync is not written.
        QCOMPARE(m.state(), QStringLiteral("pending|"));
        QCOMPARE(server.requests.size(), 0);
        QCOMPARE(m.setting(SettingKey::LastSyncAt), QStringLiteral("<absent>"));
    }

    void emptyQueueIsSynced() {
        ScriptedServer server(json("200 OK", R"({"results":[]})"));
        Machine m(server.baseUrl());
        // Starts from a failed badge with a text, so the test sees both being cleared. With a
        // fresh badge, a flush that forgot to reset the text would go unnoticed.
        m.context().connectivity().setSyncState(Connectivity::Failed, "old");
        await(m.context().activitySync().flushPending());
        QCOMPARE(m.state(), QStringLiteral("synced|"));
        // An empty queue counts as a successful sync and stamps the time from the context's clock,
        // although no request was made.
        QCOMPARE(m.setting(SettingKey::LastSyncAt), QStringLiteral("2025-03-03T12:00:00.000Z"));
        QCOMPARE(server.requests.size(), 0);
    }

    void placeWithoutServerId() {
        // The answer names w2 because the wash of the unlinked place is recorded first and takes
        // w1.
        ScriptedServer server(
            json("200 OK", R"({"results":[{"clientLocalId":"w2","serverId":"s-2"}]})"));
        Machine m(server.baseUrl());
        const QString orphan = m.record(m.unlinked);
        const QString sent = m.record(m.linked);
        await(m.context().activitySync().flushPending());
        QCOMPARE(server.requests.size(), 1);
        // The quotes are part of the search, so it matches the whole JSON text "w1" and not a
        // longer id that starts the same way.
        QVERIFY(!server.requests.first().contains("\"w1\""));
        QCOMPARE(m.wash(orphan).value("sync_status").toString(), QStringLiteral("error"));
        QCOMPARE(m.wash(orphan).value("sync_error").toString(), ActivitySync::kNoPlaceServerId);
        QCOMPARE(m.wash(sent).value("server_id").toString(), QStringLiteral("s-2"));
        // The linked wash was accepted, yet the one left in error keeps the badge on error and the
        // last sync time unwritten. The reason is stored on the wash itself, so the badge has no
        // text.
        QCOMPARE(m.state(), QStringLiteral("error|"));
        QCOMPARE(m.setting(SettingKey::LastSyncAt), QStringLiteral("<absent>"));
    }

    void onlyUnlinkedWashes() {
        ScriptedServer server(json("200 OK", R"({"results":[]})"));
        Machine m(server.baseUrl());
        m.record(m.unlinked);
        await(m.context().activitySync().flushPending());
        QCOMPARE(server.requests.size(), 0);
        // With nothing that can be sent, the badge explains why, but the text is not saved as the
        // last sync error. The setting therefore stays absent.
        QCOMPARE(m.state(), "error|" + ActivitySync::kNothingBuilt);
        QCOMPARE(m.setting(SettingKey::LastSyncError), QStringLiteral("<absent>"));
    }

    void perWashAnswers() {
        // One answer covers four cases: w1 and w2 accepted, w3 skipped, w4 not mentioned, and an
        // id this machine never queued.
        ScriptedServer server(json("200 OK",
                                   R"({"results":[{"clientLocalId":"w1","serverId":"s-1"},)"
                                   R"({"clientLocalId":"w2","serverId":"s-2"},)"
                                   R"({"clientLocalId":"w3","skipped":true},)"
                                   R"({"clientLocalId":"nobody","serverId":"s-9"}]})"));
        Machine m(server.baseUrl());
        // A text planted beforehand shows that a refusal of single washes neither replaces nor
        // clears the stored error, which belongs to the request as a whole.
        await(setSetting(m.t.db(), SettingKey::LastSyncError, "earlier"));
        for (int i = 0; i < 4; ++i) {
            m.record(m.linked);
        }
        await(m.context().activitySync().flushPending());
        QCOMPARE(m.wash("w1").value("sync_status").toString(), QStringLiteral("synced"));
        QCOMPARE(m.wash("w2").value("server_id").toString(), QStringLiteral("s-2"));
        QCOMPARE(m.wash("w3").value("sync_error").toString(), ActivitySync::kRefused);
        QCOMPARE(m.wash("w4").value("sync_status").toString(),
                 QStringLiteral("pending")); // unanswered
        // An answer for an unknown client id must neither create a row nor give its server id to
        // another wash.
        QCOMPARE(await(m.context().localDb().select(
                           QStringLiteral("SELECT id FROM activities WHERE server_id = 's-9'")))
                     .size(),
                 0);
        QCOMPARE(m.state(), QStringLiteral("error|"));
        QCOMPARE(m.setting(SettingKey::LastSyncError), QStringLiteral("earlier"));
    }

    void failureThenCleanRun() {
        ScriptedServer refusing(json("401 Unauthorized", R"({"error":"Invalid token"})"));
        Machine m(refusing.baseUrl());
        m.record(m.linked);
        await(m.context().activitySync().flushPending());
        // The badge says it in French, never in the cloud's own words.
        const QString session = catalogueText("authErrorSession");
        QCOMPARE(m.state(), "error|" + session);
        QCOMPARE(m.setting(SettingKey::LastSyncError), session);
        // A refused request says nothing about the washes it carried, so they stay queued for a
        // later flush.
        QCOMPARE(m.wash("w1").value("sync_status").toString(), QStringLiteral("pending"));
        // The badge refresh keeps a queue of pending rows "pending"; an error row shows the text.
        await(m.context().activitySync().refreshSyncBadge());
        QCOMPARE(m.state(), QStringLiteral("pending|"));
        // The literal 1 is the row id of the one wash recorded in this new database.
        await(ActivityJournal(m.t.db()).markActivityError(1, ActivitySync::kRefused));
        await(m.context().activitySync().refreshSyncBadge());
        // The text comes from the stored last error, not from the reason just set on the row,
        // which is a different one.
        QCOMPARE(m.state(), "error|" + session);

        ScriptedServer accepting(
            json("200 OK", R"({"results":[{"clientLocalId":"w1","serverId":"s-1"}]})"));
        // A new scripted server has its own address, so the same context must be pointed at it
        // before the next flush. The queue then holds just the row marked as an error, and the run
        // has to settle it for the badge to end as synced.
        m.context().setConfiguredApiBaseUrl(accepting.baseUrl());
        await(m.context().activitySync().flushPending());
        QCOMPARE(m.state(), QStringLiteral("synced|"));
        // The clean run overwrites the old text with an empty one; were the setting removed, the
        // helper would return its absent marker.
        QCOMPARE(m.setting(SettingKey::LastSyncError), QString());
        QCOMPARE(m.setting(SettingKey::LastSyncAt), QStringLiteral("2025-03-03T12:00:00.000Z"));
    }

    // A queue longer than one batch goes in several requests, each answer stored before the
    // next request; a failed batch keeps what the earlier ones settled.
    void longQueueGoesInBatches() {
        constexpr int batch = int(ActivitySync::kPushBatchSize);
        // Two full batches and a single wash left over. This covers a failure in the middle of the
        // queue and a last batch that is not full.
        constexpr int queued = 2 * batch + 1;
        // Accepts the washes from q<from> to q<to>, both ends included, giving q7 the server id s7
        // for example.
        auto answerFor = [](int from, int to) {
            Json results = Json::array();
            for (int i = from; i <= to; ++i) {
                results.push_back(
                    Json{{"clientLocalId", QStringLiteral("q%1").arg(i).toStdString()},
                         {"serverId", QStringLiteral("s%1").arg(i).toStdString()}});
            }
            return json("200 OK", QByteArray::fromStdString(Json{{"results", results}}.dump()));
        };
        // Answers are used in order, one per request. The first flush uses two, success then
        // failure; the second starts again at the batch that failed and ends with the single wash.
        ScriptedServer server(QList<QByteArray>{
            answerFor(1, batch), json("500 Internal Server Error", R"({"error":"Panne"})"),
            answerFor(batch + 1, 2 * batch), answerFor(queued, queued)});
        Machine m(server.baseUrl());
        const qint64 place = m.linked;
        // Fills the queue with plain SQL in one transaction instead of one journal call per wash.
        // The statement leaves out sync_status, so the rows take the column's default, which the
        // counts below expect to be pending.
        await(m.t.db().transaction([place](SqlConnection &c) {
            for (int i = 1; i <= queued; ++i) {
                c.execute(QStringLiteral(
                              "INSERT INTO activities (place_id, client_local_id, plate, "
                              "service_name, amount, employee_name, performed_at, "
                              "client_updated_at) VALUES ($1, $2, 'LT', 'Lavage', 2000, 'Koffi', "
                              "'2025-03-03T10:00:00.000Z', '2025-03-03T10:00:00.000Z')"),
                          {place, QStringLiteral("q%1").arg(i)});
            }
        }));
        // Counts the washes in a recorded request by parsing what follows the empty line after the
        // headers; the 4 skips that separator. The index runs on across flushes, so the second
        // flush starts at 2.
        auto sentWashes = [&server](int request) {
            const QByteArray &raw = server.requests.at(request);
            const Json body = Json::parse(raw.mid(raw.indexOf("\r\n\r\n") + 4).toStdString());
            return int(body.at("activities").size());
        };
        auto statusCount = [&m](const char *status) {
            return await(m.t.db().select(QStringLiteral("SELECT count(*) AS c FROM activities "
                                                        "WHERE sync_status = $1"),
                                         {QString::fromLatin1(status)}))
                .first()
                .value("c")
                .toInt();
        };

        await(m.context().activitySync().flushPending());
        QCOMPARE(server.requests.size(), 2); // the failed second batch ends the run
        QCOMPARE(sentWashes(0), batch);
        QCOMPARE(sentWashes(1), batch);
        QCOMPARE(statusCount("synced"), batch);
        // The failed batch and the wash that was never sent both remain. With a batch of 100, for
        // example, 201 are queued, 100 become synced and 101 stay pending.
        QCOMPARE(statusCount("pending"), batch + 1);
        QCOMPARE(m.state(), "error|" + catalogueText("authErrorServer"));
        QCOMPARE(m.wash(QStringLiteral("q%1").arg(batch)).value("server_id").toString(),
                 QStringLiteral("s%1").arg(batch));

        await(m.context().activitySync().flushPending());
        // The recorded requests add up over both flushes: two from the first and two from this
        // one. Washes already settled are not sent again.
        QCOMPARE(server.requests.size(), 4);
        QCOMPARE(sentWashes(2), batch);
        QCOMPARE(sentWashes(3), 1);
        QCOMPARE(statusCount("synced"), queued);
        QCOMPARE(m.wash(QStringLiteral("q%1").arg(queued)).value("server_id").toString(),
                 QStringLiteral("s%1").arg(queued));
        QCOMPARE(m.state(), QStringLiteral("synced|"));
    }

    // A success status is not enough: without a results list the flush cannot know what was
    // stored, so it reports a failure and keeps the wash pending.
    void answerWithoutResults() {
        ScriptedServer server(json("200 OK", R"({"ok":true})"));
        Machine m(server.baseUrl());
        m.record(m.linked);
        await(m.context().activitySync().flushPending());
        QCOMPARE(m.context().connectivity().syncState(), Connectivity::Failed);
        QVERIFY(!m.context().connectivity().lastSyncError().isEmpty());
        QCOMPARE(m.wash("w1").value("sync_status").toString(), QStringLiteral("pending"));
    }

    // The answer cannot be written back: the wash stays queued, and the badge and the stored
    // last error say the generic text, never the database engine's message.
    void answerNotAppliedShowsNoEngineText() {
        ScriptedServer server(
            json("200 OK", R"({"results":[{"clientLocalId":"w1","serverId":"s-1"}]})"));
        Machine m(server.baseUrl());
        m.record(m.linked);
        // The trigger makes every later update of a wash fail while reads still work, so the
        // request goes out and is answered, but its result cannot be stored. The odd wording would
        // stand out if the engine's message reached the badge.
        await(m.t.db().execute(
            QStringLiteral("CREATE TRIGGER refuse_marks BEFORE UPDATE ON activities "
                           "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
        await(m.context().activitySync().flushPending());
        const QString generic = catalogueText("errorGeneric");
        QCOMPARE(m.state(), "error|" + generic);
        QCOMPARE(m.setting(SettingKey::LastSyncError), generic);
        QCOMPARE(m.wash("w1").value("sync_status").toString(), QStringLiteral("pending"));
    }

    // Against the reference cloud: a real push, then pulls of 1,200 and of exactly 500, walked
    // in receive order (each full page asked again since its newest stamp, the wash of that
    // stamp sent twice and merged once). Each place pulled whole keeps its refresh mark: the
    // owner's next refresh asks only since it, while a wash stored later still comes.
    void pushAndPull() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi api(network, cloud.baseUrl(), QString());
        const QString owner = await(api.registerOwner("+22997000001", "secret1")).token;
        const QString company = await(api.createCompany(owner, "Lavage"));
        const PlaceRecord big = await(api.createPlace(owner, company, "Grande"));
        const PlaceRecord exact = await(api.createPlace(owner, company, "Pile"));
        const QString stranger = await(api.registerOwner("+22997000002", "secret1")).token;
        const QString strangerCompany = await(api.createCompany(stranger, "Autre"));
        // This place belongs to another owner, so the first owner's token is refused for it during
        // the pull.
        const PlaceRecord other = await(api.createPlace(stranger, strangerCompany, "Ailleurs"));

        // The machine's linked place carries the id the cloud has just issued, so the washes
        // recorded here are accepted there.
        Machine m(cloud.baseUrl(), big.id);
        await(m.context().session().setTokens(owner, QString()));
        for (int i = 0; i < 3; ++i) {
            m.record(m.linked);
        }
        await(m.context().activitySync().flushPending());
        QCOMPARE(m.state(), QStringLiteral("synced|"));
        QVERIFY(!m.wash("w1").value("server_id").toString().isEmpty());

        // Sends washes straight to the cloud, past this machine's journal. `count` is the end of
        // the range, not a number of washes: (1198, 1197) sends just number 1197. Ids contain the
        // place and the number, so a later call adds washes instead of repeating old ones.
        auto push = [&](const QString &placeId, int count, int first = 0) {
            Json batch = Json::array();
            for (int i = first; i < count; ++i) {
                batch.push_back(Json{
                    {"clientLocalId", QStringLiteral("%1-%2").arg(placeId).arg(i).toStdString()},
                    {"placeId", placeId.toStdString()},
                    {"plate", "X"},
                    {"serviceName", "Lavage"},
                    {"servicePrice", 1000},
                    {"extras", Json::array()},
                    {"amount", 1000},
                    {"commissionAmount", 0},
                    {"amountAfterCommission", 1000},
                    {"paymentMethod", "cash"},
                    {"employeeName", "Awa"},
                    {"performedAt", "2025-03-02T10:00:00.000Z"},
                    {"updatedAt", "2025-03-02T10:00:00.000Z"}});
            }
            await(api.syncActivities(owner, batch));
        };
        // Together with the three washes flushed above, this makes 1,200 in the large place.
        push(big.id, 1197);
        // Exactly one full page: its length alone cannot show that the place is finished, so the
        // walk has to ask once more.
        push(exact.id, 500);
        CatalogRepository repo(m.t.db());
        await(repo.insertPlace(exact.id, company, QString(), "Pile", exact.code));
        await(repo.insertPlace(other.id, "x", QString(), "Ailleurs", other.code)); // 403: skipped

        QList<qint64> told;
        const qint64 pulled = await(m.context().activitySync().pullAllActivitiesFromCloud(
            owner, [&told](qint64 merged) { told.append(merged); }));
        // A wash sent twice at a page boundary counts once. After the first 500, the second page
        // repeats one and adds 499, giving 999; the third adds the last 201.
        QCOMPARE(pulled, 1200 + 500);
        // After each page that held new washes, the washes fetched so far, across places.
        QCOMPARE(told, (QList<qint64>{500, 999, 1200, 1700}));
        // The three washes this machine pushed also come back in the pull. They merge into their
        // existing rows, so the journal holds no duplicates.
        QCOMPARE(await(ActivityJournal(m.t.db()).countActivities()), 1200 + 500);
        QCOMPARE(m.wash("w1").value("sync_status").toString(), QStringLiteral("synced"));

        const QString mark = m.setting(SettingKey::pullSinceOf(big.id));
        // The stamp comes from the cloud's own clock, so the test checks just that it begins like
        // a year.
        QVERIFY(mark.startsWith(QStringLiteral("20")));
        QVERIFY(!m.setting(SettingKey::pullSinceOf(exact.id)).isEmpty());
        // A skipped place must get no mark, or a later refresh would ask from a point that was
        // never reached.
        QCOMPARE(m.setting(SettingKey::pullSinceOf(other.id)), QStringLiteral("<absent>"));
        push(big.id, 1198, 1197); // one wash more
        const ActivitySync::SincePull since =
            await(m.context().activitySync().pullActivitiesSince(owner, m.linked, big.id, mark));
        QCOMPARE(since.fresh, 1); // the wash of the mark comes again, and the new one
        // At most the wash that carries the mark and the new one are merged; a larger number would
        // mean that the refresh read old history again.
        QVERIFY2(since.merged <= 2, qPrintable(QString::number(since.merged)));
        QCOMPARE(await(ActivityJournal(m.t.db()).countActivities()), 1200 + 500 + 1);
    }

    // Rows the cloud stored before it checked them (a negative amount, a plate that is not
    // text, extras nested deeper than the program reads, a closing that counts below zero, a
    // service without id) are each left out of the refresh that reads them; every other row
    // of the same answer is kept.
    void badStoredRowsSkipped() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi api(network, cloud.baseUrl(), QString());
        const QString owner = await(api.registerOwner("+22997000003", "secret1")).token;
        const QString company = await(api.createCompany(owner, "Lavage"));
        const PlaceRecord place = await(api.createPlace(owner, company, "Akwa"));
        const QString kept =
            await(api.createService(owner, place.id, "Simple", 1000, std::nullopt, std::nullopt))
                .id;
        const QString spoiled =
            await(api.createService(owner, place.id, "Complet", 3000, std::nullopt, std::nullopt))
                .id;
        // The rows are pushed in valid form and damaged afterwards in the cloud's database, since
        // the cloud checks what it receives.
        Json washes = Json::array();
        for (int i = 0; i < 4; ++i) {
            washes.push_back(Json{{"clientLocalId", "w-" + std::to_string(i)},
                                  {"placeId", place.id.toStdString()},
                                  {"plate", "LT-1"},
                                  {"serviceName", "Simple"},
                                  {"servicePrice", 1000},
                                  {"amount", 1000},
                                  {"paymentMethod", "cash"},
                                  {"employeeName", "Awa"},
                                  {"performedAt", "2025-03-02T10:00:00.000Z"},
                                  {"updatedAt", "2025-03-02T10:00:00.000Z"}});
        }
        await(api.syncActivities(owner, washes));
        Json closings = Json::array();
        for (int i = 0; i < 2; ++i) {
            closings.push_back(Json{{"clientLocalId", "c-" + std::to_string(i)},
                                    {"placeId", place.id.toStdString()},
                                    {"closedAt", "2025-03-02T19:00:00.000Z"},
                                    {"countedAmount", 1000},
                                    {"expectedAmount", 1000},
                                    {"expectedWashes", 1},
                                    {"employeeName", "Awa"},
                                    {"note", ""}});
        }
        await(api.pushClosings(owner, closings));
        {
            // The inner block ends this direct connection to the cloud's database before the
            // machine starts to pull.
            SqlConnection db;
            db.open(cloud.databasePath());
            // Edits the stored JSON as text, so `from` must match it character for character. If
            // it is not found, replace() changes nothing, the row stays good, and the counts below
            // no longer agree. The table name is put in with arg() because SQL cannot bind one as
            // a parameter.
            const auto spoil = [&db](const char *table, const char *id, const QString &from,
                                     const QString &to) {
                db.execute(QStringLiteral("UPDATE %1 SET data = replace(data, $1, $2) "
                                          "WHERE client_local_id = $3")
                               .arg(QLatin1String(table)),
                           {from, to, QString::fromLatin1(id)});
            };
            spoil("activities", "w-1", QStringLiteral(R"("amount":1000)"),
                  QStringLiteral(R"("amount":-1000)"));
            spoil("activities", "w-2", QStringLiteral(R"("plate":"LT-1")"),
                  QStringLiteral(R"("plate":{"x":1})"));
            // The pushed washes carry no extras, so this counts on the cloud having stored an
            // empty list for them. The new value is valid JSON, 100 lists deep.
            spoil("activities", "w-3", QStringLiteral(R"("extras":[])"),
                  QStringLiteral(R"("extras":)") + QString(100, QLatin1Char('[')) +
                      QString(100, QLatin1Char(']')));
            spoil("closings", "c-1", QStringLiteral(R"("countedAmount":1000)"),
                  QStringLiteral(R"("countedAmount":-5)"));
            db.execute(QStringLiteral("UPDATE services SET id = '' WHERE id = $1"), {spoiled});
        }

        Machine m(cloud.baseUrl(), place.id);
        await(m.context().session().setTokens(owner, QString()));
        // Of the four washes, w-1 to w-3 were damaged, which leaves w-0.
        QCOMPARE(await(m.context().activitySync().pullAllActivitiesFromCloud(owner)), qint64(1));
        QCOMPARE(m.wash("w-0").value("sync_status").toString(), QStringLiteral("synced"));
        QCOMPARE(await(ActivityJournal(m.t.db()).countActivities()), 1);
        const auto held = await(m.t.db().select(
            QStringLiteral("SELECT client_local_id FROM till_closings ORDER BY client_local_id")));
        // The same pull also brings the till closings, and there too one bad row does not cost the
        // good one.
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().value("client_local_id").toString(), QStringLiteral("c-0"));

        // The owner's catalogue and the station's link read the other services.
        const BootstrapPayload boot = await(api.bootstrap(owner));
        // The services are read in two ways, with the owner's token and with the place's code
        // alone; both must leave out the service whose id was emptied.
        QCOMPARE(boot.places.size(), std::size_t(1));
        QCOMPARE(boot.services.size(), std::size_t(1));
        QCOMPARE(boot.services.front().id, kept);
        const PlaceLinkPayload link = await(api.linkPlace(place.code));
        QCOMPARE(link.services.size(), std::size_t(1));
        QCOMPARE(link.services.front().id, kept);
    }

    // An answer without a list of washes is the end of that place only; a list of the wrong
    // kind is still a broken answer and stops the pull.
    void pullAnswerWithoutList_data() {
        // `first` is the complete raw answer to the first place's request; `goesOn` says whether
        // the pull must continue to the second place.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<bool>("goesOn");
        QTest::addRow("no activities") << json("200 OK", R"({"ok":true})") << true;
        QTest::addRow("null activities") << json("200 OK", R"({"activities":null})") << true;
        QTest::addRow("empty body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << true;
        QTest::addRow("activities not a list") << json("200 OK", R"({"activities":"x"})") << false;
    }
    void pullAnswerWithoutList() {
        QFETCH(QByteArray, first);
        QFETCH(bool, goesOn);
        // The second answer serves the second place and is then repeated for the requests that
        // follow, so two scripted answers cover four requests.
        ScriptedServer server(
            {first, json("200 OK", R"({"activities":[{"clientLocalId":"c-1","serverId":"s-1",)"
                                   R"("plate":"LT-9","serviceName":"Lavage","servicePrice":2000,)"
                                   R"("amount":2000,"paymentMethod":"cash","employeeName":"Awa",)"
                                   R"("performedAt":"2025-03-02T10:00:00.000Z",)"
                                   R"("updatedAt":"2025-03-02T10:00:00.000Z"}]})")});
        Machine m(server.baseUrl());
        const qint64 deido =
            await(CatalogRepository(m.t.db()).insertPlace("p2", "c1", QString(), "Deido", "D-1"));
        if (!goesOn) {
            QVERIFY_THROWS_EXCEPTION(
                BadResponseError,
                await(m.context().activitySync().pullAllActivitiesFromCloud("t")));
            // The broken answer ends the whole pull: the second place is never asked.
            QCOMPARE(server.requests.size(), 1);
            return;
        }
        QCOMPARE(await(m.context().activitySync().pullAllActivitiesFromCloud("t")), qint64(1));
        // The washes of both places, then their closings (the answer holds none).
        QCOMPARE(server.requests.size(), 4);
        // The trailing & closes the parameter, so the match is on the full id p2.
        QVERIFY(server.requests.at(1).startsWith("GET /sync/activities?placeId=p2&"));
        QVERIFY(server.requests.at(2).startsWith("GET /sync/closings?placeId=p1&"));
        // The rows in the answer name no place, so the wash must be filed under the local id of
        // the place that was being asked for.
        QCOMPARE(m.wash("c-1").value("place_id").toLongLong(), deido);
        QCOMPARE(m.wash("c-1").value("sync_status").toString(), QStringLiteral("synced"));
    }

    // Unlike a place the owner may not read, which is skipped, a server failure stops the pull at
    // its first request, with no second try.
    void pullStopsOnServerFailure() {
        ScriptedServer failing(json("500 Internal Server Error", R"({"error":"boom"})"));
        Machine m(failing.baseUrl());
        QVERIFY_THROWS_EXCEPTION(ApiError,
                                 await(m.context().activitySync().pullAllActivitiesFromCloud("t")));
        QCOMPARE(failing.requests.size(), 1);
    }

    // A first pull (no wash of the place yet) builds the screens' indexes at its end, even
    // when it fails half-way; what it merged before the failure stays.
    void firstPullFailingHalfWayKeepsIndexes() {
        QByteArray page = R"({"activities":[)";
        // The page has to be exactly full: a shorter one would end the walk, and the failing
        // second request would never be made.
        for (int i = 0; i < ActivitySync::kPullPageSize; ++i) {
            page +=
                (i ? "," : "") + QStringLiteral(R"({"clientLocalId":"c-%1","serverId":"s-%1",)"
                                                R"("plate":"LT-%1","serviceName":"Lavage",)"
                                                R"("servicePrice":2000,"amount":2000,)"
                                                R"("paymentMethod":"cash","employeeName":"Awa",)"
                                                R"("performedAt":"2025-03-02T10:00:00.000Z",)"
                                                R"("updatedAt":"2025-03-02T10:00:00.000Z"})")
                                     .arg(i)
                                     .toUtf8();
        }
        page += "]}";
        ScriptedServer server(
            {json("200 OK", page), json("500 Internal Server Error", R"({"error":"boom"})")});
        Machine m(server.baseUrl());
        QVERIFY_THROWS_EXCEPTION(ApiError,
                                 await(m.context().activitySync().pullAllActivitiesFromCloud("t")));
        QCOMPARE(server.requests.size(), 2);
        // The first page was stored before the second was requested, and the later failure does
        // not undo it.
        QCOMPARE(await(ActivityJournal(m.t.db()).countActivities()), ActivitySync::kPullPageSize);
        // The check needs the open database connection, so it is handed to the worker instead of
        // being called here.
        auto ready = [](SqlConnection &c) { return journalReadStructuresReady(c); };
        QVERIFY(await(m.t.db().onWorker(std::move(ready))));
    }
};

// Runs the tests with an event loop, which the network calls need, but without a graphical
// interface. The generated moc file has to be included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
