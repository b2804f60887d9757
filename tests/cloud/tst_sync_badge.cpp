#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "LiveChannel.h"
#include "LocalDb.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "SyncBadgeModel.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-03T12:00:00.000Z"), Qt::ISODateWithMs);

// A machine with one place linked to the cloud, a fixed clock and a badge on its stores.
struct Machine {
    TempContext t;
    qint64 place = 0;
    int washes = 0;
    std::unique_ptr<SyncBadgeModel> badge;
    Machine(const QString &baseUrl, const QString &placeServerId = QStringLiteral("p1")) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        t.context->setClock([] { return kNow; });
        place = await(
            CatalogRepository(t.db()).insertPlace(placeServerId, "c1", QString(), "Akwa", "A-1"));
        badge = std::make_unique<SyncBadgeModel>(
            t.context->connectivity(), t.context->activitySync(), t.context->washRefresh());
    }
    AppContext &context() { return *t.context; }
    void record() {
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
    }
    // One background refresh, to its end.
    void refresh() {
        WashRefresh &refresh = context().washRefresh();
        QSignalSpy idle(&refresh, &WashRefresh::idle);
        refresh.request();
        QVERIFY(refresh.running());
        QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);
    }
};

} // namespace

class TestSyncBadge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A queue that cannot be read is an error, whatever the network and the token: nothing
    // says the washes left.
    void unreadQueueIsAnError_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("push"); // else the badge's own refresh
        QTest::addColumn<QString>("badge");
        QTest::addRow("offline") << false << true << true << "offline";
        QTest::addRow("no token") << true << false << true << "error";
        QTest::addRow("online with a token") << true << true << true << "error";
        QTest::addRow("badge refresh") << true << true << false << "error";
    }
    void unreadQueueIsAnError() {
        QFETCH(bool, online);
        QFETCH(bool, token);
        QFETCH(bool, push);
        QFETCH(QString, badge);
        ScriptedServer server(ScriptedServer::json("200 OK", R"({"results":[]})"));
        Machine m(server.baseUrl());
        if (token) {
            await(m.context().session().setTokens(QStringLiteral("owner-token"), QString()));
        }
        m.context().connectivity().setOnline(online);
        m.record();
        await(m.t.db().execute(QStringLiteral("ALTER TABLE activities RENAME TO away")));
        ActivitySync &sync = m.context().activitySync();
        if (push) {
            try {
                await(sync.flushPending());
            } catch (const std::exception &) {
                // online with a token: the failure before the request reaches the caller
            }
        } else {
            await(sync.refreshSyncBadge());
        }
        QCOMPARE(m.context().connectivity().syncState(), Connectivity::Failed);
        QCOMPARE(m.context().connectivity().lastSyncError(), catalogueText("syncQueueUnread"));
        QCOMPARE(m.badge->state(), badge);
        QCOMPARE(server.requests.size(), 0);
    }

    // The owner's badge follows his background refresh against the reference cloud: synced
    // with the time of the last update while the cloud answers; "cloud injoignable" with that
    // same time when it stops answering (a server failure, or no answer at all); back to
    // synced once it answers again. The home's line says it too.
    void ownerBadgeFollowsTheRefresh_data() {
        QTest::addColumn<bool>("refused"); // else a server failure
        QTest::addRow("server failure") << false;
        QTest::addRow("connection refused") << true;
    }
    void ownerBadgeFollowsTheRefresh() {
        QFETCH(bool, refused);
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi api(network, cloud.baseUrl(), QString());
        const QString owner = await(api.registerOwner("+22997000001", "secret1")).token;
        const QString company = await(api.createCompany(owner, "Lavage"));
        const PlaceRecord place = await(api.createPlace(owner, company, "Akwa"));

        Machine m(cloud.baseUrl(), place.id);
        await(m.context().session().setTokens(owner, QString()));
        // The live channel stays on the cloud it opened on: up, it is said only while the
        // refresh reaches the cloud too.
        QTRY_VERIFY_WITH_TIMEOUT(m.context().liveChannel().live(), 15000);
        WashRefresh &refresh = m.context().washRefresh();
        const QString never = catalogueText("freshNever");
        QCOMPARE(m.badge->state(), QStringLiteral("synced"));
        QVERIFY(!m.badge->tooltip().contains(never));

        // Never reached yet: unreachable, and no time to give.
        ScriptedServer failing(ScriptedServer::json("503 Service Unavailable", "{}"));
        // Nothing listens on the discard port of the loopback.
        const QString down = refused ? QStringLiteral("http://127.0.0.1:9") : failing.baseUrl();
        m.context().setConfiguredApiBaseUrl(down);
        m.refresh();
        QVERIFY(refresh.cloudUnreachable());
        QCOMPARE(m.badge->state(), QStringLiteral("unreachable"));
        QCOMPARE(m.badge->label(), catalogueText("syncUnreachable"));
        QCOMPARE(m.badge->tooltip(), catalogueText("syncUnreachableHint") + u'\n' + never);
        QCOMPARE(refresh.freshnessLine(), never + QStringLiteral(" — le cloud ne répond pas"));

        m.context().setConfiguredApiBaseUrl(cloud.baseUrl());
        m.refresh();
        QVERIFY(!refresh.cloudUnreachable());
        const QString at = QStringLiteral("À jour à ") + kNow.toLocalTime().toString("HH:mm");
        QCOMPARE(m.badge->state(), QStringLiteral("synced"));
        QCOMPARE(m.badge->label(), catalogueText("syncSynced"));
        QCOMPARE(m.badge->tooltip(), at + QStringLiteral(" · ") + catalogueText("syncLive"));
        QCOMPARE(refresh.freshnessLine(), at);

        m.context().setConfiguredApiBaseUrl(down);
        m.refresh();
        QCOMPARE(m.badge->state(), QStringLiteral("unreachable"));
        QCOMPARE(m.badge->tooltip(), catalogueText("syncUnreachableHint") + u'\n' + at);
        QCOMPARE(refresh.freshnessLine(), at + QStringLiteral(" — le cloud ne répond pas"));

        // A push the cloud answers brings the badge back without waiting for the next tick.
        m.context().setConfiguredApiBaseUrl(cloud.baseUrl());
        QSignalSpy idle(&refresh, &WashRefresh::idle);
        m.record();
        await(m.context().activitySync().flushPending());
        QTRY_COMPARE_WITH_TIMEOUT(idle.count(), 1, 20000);
        QVERIFY(!refresh.cloudUnreachable());
        QCOMPARE(m.badge->state(), QStringLiteral("synced"));

        // Offline says offline first.
        m.context().connectivity().setOnline(false);
        QCOMPARE(m.badge->state(), QStringLiteral("offline"));
    }

    // A refusal is an answer: the owner's badge does not call the cloud unreachable for it.
    void refusedRefreshIsNoUnreachableCloud() {
        ScriptedServer server(
            ScriptedServer::json("401 Unauthorized", R"({"error":{"message":"Invalid token"}})"));
        Machine m(server.baseUrl());
        await(m.context().session().setTokens(QStringLiteral("owner-token"), QString()));
        m.refresh();
        QVERIFY(!m.context().washRefresh().cloudUnreachable());
        QCOMPARE(m.badge->state(), QStringLiteral("synced"));
    }

    // A station whose place token the cloud refuses on a push: the badge says the station's
    // code changed, in its label and its tooltip, never to sign in again; the washes stay
    // queued; the stored error says the same.
    void refusedStationSaysItsCodeChanged_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addRow("401") << QByteArray("401 Unauthorized");
        QTest::addRow("403") << QByteArray("403 Forbidden");
    }
    void refusedStationSaysItsCodeChanged() {
        QFETCH(QByteArray, status);
        ScriptedServer server(
            ScriptedServer::json(status, R"({"error":{"message":"Invalid token"}})"));
        Machine m(server.baseUrl());
        await(m.context().session().setMode(Session::Employee));
        await(m.context().session().setTokens(QString(), QStringLiteral("place-token")));
        m.record();
        await(m.context().activitySync().flushPending());
        QTRY_COMPARE(m.badge->state(), QStringLiteral("refused"));
        const QString hint = catalogueText("syncStationRefusedHint");
        QCOMPARE(m.badge->label(), catalogueText("syncStationRefused"));
        QCOMPARE(m.badge->tooltip(), hint);
        QCOMPARE(m.context().connectivity().lastSyncError(), hint);
        QVERIFY(!m.badge->tooltip().contains(QStringLiteral("Reconnectez")));
        QCOMPARE(await(ActivityJournal(m.t.db()).listUnsyncedActivities()).size(), 1);

        // The stored error, read by the settings, says the same; the badge's own refresh of
        // the queue's state leaves the station's words.
        QCOMPARE(await(getSetting(m.t.db(), SettingKey::LastSyncError)), std::optional(hint));
        await(m.context().activitySync().refreshSyncBadge());
        QCOMPARE(m.badge->state(), QStringLiteral("refused"));
        QCOMPARE(m.badge->tooltip(), hint);

        // An owner signing in on the same computer is no refused station.
        await(m.context().session().setMode(Session::Owner));
        QVERIFY(m.badge->state() != QStringLiteral("refused"));
    }
};

QTEST_GUILESS_MAIN(TestSyncBadge)
#include "tst_sync_badge.moc"
