// A queue recorded during a long time offline reaches the cloud in batches: every wash
// exactly once on the cloud, every local row synced with that row's server id.

#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "LocalDb.h"
#include "Session.h"
#include "TestSupport.h"
#include "TrialReport.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::TempContext;

// The cloud half of each check comes from paging through the API, the local half from the
// station's journal, and the two are joined on the client id.
class TestLargeQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void longOfflineQueue() {
        // Short form: two full batches and a remainder; long form: days of a busy station.
        const int queued = test::trialCount(int(2 * ActivitySync::kPushBatchSize) + 37, 100000);
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi api(network, cloud.baseUrl(), QString());
        const QString owner = await(api.registerOwner("+22996000001", "secret1")).token;
        const QString company = await(api.createCompany(owner, "Lavage"));
        const PlaceRecord place = await(api.createPlace(owner, company, "Akwa"));

        TempContext t;
        t.context->setConfiguredApiBaseUrl(cloud.baseUrl());
        // The rows below refer to the place by this local id, while the pull from the cloud asks
        // for it by place.id.
        const qint64 local = await(CatalogRepository(t.db()).insertPlace(
            place.id, company, QString(), "Akwa", place.code));
        await(t.context->session().setTokens(owner, QString()));
        // One transaction holds all the inserts, so the queue is there whole or not at all. The
        // statement names neither a sync status nor a server id, so the rows start with the
        // table's own defaults.
        await(t.db().transaction([local, queued](SqlConnection &c) {
            for (int i = 0; i < queued; ++i) {
                c.execute(
                    QStringLiteral(
                        "INSERT INTO activities (place_id, client_local_id, plate, "
                        "service_name, service_price, amount, employee_name, performed_at, "
                        "client_updated_at) VALUES ($1, $2, $3, 'Lavage', 2000, 2000, "
                        "'Koffi', '2026-12-01T10:00:00.000Z', '2026-12-01T10:00:00.000Z')"),
                    {local, QStringLiteral("offline-%1").arg(i), QStringLiteral("LT-%1").arg(i)});
            }
        }));

        // This single call has to drain the whole queue. Even the short form leaves 37 rows after
        // two full batches, so a push that stopped after one batch would leave rows unsynced.
        await(t.context->activitySync().flushPending());
        QCOMPARE(t.context->connectivity().syncState(), Connectivity::Synced);

        // What the cloud holds, page after page.
        QHash<QString, QString> cloudIdOf; // clientLocalId → serverId
        // Counts every row received, while the hash keeps one entry per client id: 238 rows for
        // 237 ids would mean one duplicate.
        int cloudRows = 0;
        for (int page = 0;; ++page) {
            const auto got = await(api.pullActivities(owner, place.id, page, 500, QString()));
            for (const PulledActivity &w : got) {
                ++cloudRows;
                cloudIdOf.insert(w.clientLocalId, w.serverId);
            }
            // A short page is the last one. With 100000 washes, pages 0 to 199 are full and the
            // empty page 200 ends the loop.
            if (got.size() < 500) {
                break;
            }
        }
        // The limit leaves room for ten rows too many, so that surplus rows fail the size check
        // instead of being cut off unseen.
        const auto rows = await(ActivityJournal(t.db()).listRecentActivities(local, queued + 10));
        int losses = 0;
        int corruptions = 0;
        QSet<QString> serverIds;
        for (const Activity &row : rows) {
            if (row.syncStatus != ActivityJournal::Synced) {
                ++losses;
            } else if (cloudIdOf.value(row.clientLocalId) != row.serverId) {
                ++corruptions;
            }
            serverIds.insert(row.serverId);
        }
        // Adds the washes whose client id the cloud never returned. One that is also unsynced
        // locally counts twice, which is harmless as only zero passes.
        losses += queued - int(cloudIdOf.size());
        const int duplicates = cloudRows - int(cloudIdOf.size());

        test::TrialTally tally;
        tally.scenario = QStringLiteral("file d’attente de %1 lavages").arg(queued);
        tally.trials = 1;
        tally.faults = 0;
        tally.losses = losses;
        tally.duplicates = duplicates;
        tally.corruptions = corruptions;
        tally.figures = QStringLiteral("%1 lignes sur le cloud, %2 identifiants serveur distincts")
                            .arg(cloudRows)
                            .arg(serverIds.size());
        // Printed before the checks, because a failing QCOMPARE leaves the function at once.
        test::printTally(tally);
        QCOMPARE(rows.size(), queued);
        QCOMPARE(losses, 0);
        QCOMPARE(duplicates, 0);
        QCOMPARE(corruptions, 0);
        // A server id shared by two local rows would make the set smaller than the queue.
        QCOMPARE(int(serverIds.size()), queued);
    }
};

QTEST_GUILESS_MAIN(TestLargeQueue)
#include "tst_large_queue.moc"
