// Two norvy-cloud instances on one PostgreSQL database behind haproxy; an owner's computer and
// a station's computer of one place through the program's own models, the minute's tick off.
// The instance that holds the owner's live channel is killed (SIGKILL): while the owner has no
// channel the station goes on recording through the other instance, then the owner's channel
// comes back through haproxy on the instance left and its screens catch up from their marks,
// every wash once. The killed instance is started again and a wash still reaches the owner
// live.

#include "AppContext.h"
#include "BalancedCloud.h"
#include "CloudAccount.h"
#include "CloudApi.h"
#include "FaultProxy.h"
#include "LiveChannel.h"
#include "LocalDb.h"
#include "OpenRecordForm.h"
#include "OwnerComputer.h"
#include "OwnerHomeModel.h"
#include "OwnerLogModel.h"
#include "PushRetry.h"
#include "RecordListModel.h"
#include "StationComputer.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

#include <chrono>

using namespace norvy;
using namespace norvy::test;
using namespace std::chrono_literals;

namespace {

// Generous: the machine may be busy, and nothing here is timed.
constexpr int kWaitMs = 60000;

// The channel tries again within a couple of seconds after any end, so that the test waits
// for what the channel does, not for its spread.
void quickChannel(AppContext &context) {
    LiveChannel::Timing timing;
    timing.firstWait = 200ms;
    timing.longestWait = 2s;
    timing.dropSpread = 1s;
    context.liveChannel().setTiming(timing);
}

void prepare(AppContext &context) {
    withoutTick(context);
    quickChannel(context);
    context.pushRetry().setDelays({200ms, 400ms});
}

// The client ids of a computer's journal, as many times as it holds them.
QStringList journalIds(LocalDb &db) {
    QStringList ids;
    for (const auto &row :
         await(db.select(QStringLiteral("SELECT client_local_id FROM activities")))) {
        ids << row.value(QStringLiteral("client_local_id")).toString();
    }
    return ids;
}

} // namespace

class TestLiveFailover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void channelFollowsTheInstanceLeft() {
        BalancedCloud cloud({QStringLiteral("timeout client 10s"),
                             QStringLiteral("timeout server 10s"),
                             // An upgraded channel hears a ping every 10 s: haproxy must not
                             // end it for its quiet, or it would move by itself.
                             QStringLiteral("timeout tunnel 1h"),
                             // A connection refused by a killed instance that the health
                             // check has not yet taken out is tried on the other one.
                             QStringLiteral("retries 3"), QStringLiteral("option redispatch 1")});
        QVERIFY2(cloud.start(), qPrintable(cloud.problem()));

        QNetworkAccessManager network;
        CloudApi api(network, cloud.proxyUrl(), QString());
        const CloudAccount account = CloudAccount::create(api, QStringLiteral("+22997400001"));

        // The owner reaches haproxy through a path that can stall its new connections: its
        // channel cannot come back before the test lets it.
        FaultProxy ownerPath(cloud.proxyPort());
        OwnerComputer office(ownerPath.baseUrl(), account.token, prepare);
        office.showScreens();
        settleLive(office.context());
        QTRY_COMPARE_WITH_TIMEOUT(homeCard(*office.home, QStringLiteral("carsWashed")),
                                  QStringLiteral("0"), kWaitMs);

        // The owner's channel is the only one so far: the instance that took it says so.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.a().upgrades() + cloud.b().upgrades(), 1, kWaitMs);
        const int held = cloud.a().upgrades() == 1 ? 0 : 1;
        CloudInstance &victim = cloud.instance(held);
        CloudInstance &left = cloud.instance(1 - held);

        StationComputer station(cloud.proxyUrl(), account.akwa.code, prepare);
        station.showHome();
        settleLive(station.context());
        OpenRecordForm form(station.context(), station.place);
        form.save(QStringLiteral("LT 0"));
        QTRY_COMPARE_WITH_TIMEOUT(homeCard(*office.home, QStringLiteral("carsWashed")),
                                  QStringLiteral("1"), kWaitMs);

        const int upgradesLeft = left.upgrades();
        ownerPath.pauseAccepting();
        const quint16 port = victim.port();
        victim.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!office.context().liveChannel().live(), kWaitMs);

        // While the owner has no channel, the station records through the instance left.
        const int more = 4;
        for (int i = 1; i <= more; ++i) {
            form.save(QStringLiteral("LT %1").arg(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(station.queued(), 0, kWaitMs);
        QCOMPARE(station.washes().size(), more + 1);
        QVERIFY(!office.context().liveChannel().live());

        // The owner's path opens again: its channel comes up on the instance left, the
        // refresh of its coming up brings what was missed.
        ownerPath.resumeAccepting();
        QTRY_VERIFY_WITH_TIMEOUT(office.context().liveChannel().live(), kWaitMs);
        QVERIFY(!victim.listening());
        QVERIFY(left.upgrades() > upgradesLeft);
        const QString all = QString::number(more + 1);
        QTRY_COMPARE_WITH_TIMEOUT(homeCard(*office.home, QStringLiteral("carsWashed")), all,
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(office.log->rows()->count(), more + 1, kWaitMs);
        settle(office.context());
        QStringList stationIds = journalIds(station.t.db());
        QStringList ownerIds = journalIds(office.t.db());
        QCOMPARE(ownerIds.size(), more + 1);
        QCOMPARE(QSet<QString>(ownerIds.begin(), ownerIds.end()),
                 QSet<QString>(stationIds.begin(), stationIds.end()));

        // The killed instance back on its port; a wash still reaches the owner by a hint,
        // whichever instance the station's push lands on.
        victim.start(port);
        QTRY_VERIFY2_WITH_TIMEOUT(victim.listening(), victim.journalTail().constData(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(victim.ready(), kWaitMs);
        QCOMPARE(victim.port(), port);
        form.save(QStringLiteral("LT %1").arg(more + 1));
        QTRY_COMPARE_WITH_TIMEOUT(station.queued(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(homeCard(*office.home, QStringLiteral("carsWashed")),
                                  QString::number(more + 2), kWaitMs);
        settle(office.context());
        stationIds = journalIds(station.t.db());
        ownerIds = journalIds(office.t.db());
        QCOMPARE(ownerIds.size(), more + 2);
        QCOMPARE(QSet<QString>(ownerIds.begin(), ownerIds.end()),
                 QSet<QString>(stationIds.begin(), stationIds.end()));
        QCOMPARE(stationIds.size(), more + 2);
    }
};

QTEST_MAIN(TestLiveFailover)
#include "tst_live_failover.moc"
