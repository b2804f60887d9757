#include "ActivityJournal.h"
#include "AppContext.h"
#include "ClosingBook.h"
#include "CloudAccount.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "LiveChannel.h"
#include "OpenRecordForm.h"
#include "OwnerClosingsModel.h"
#include "OwnerComputer.h"
#include "OwnerHomeModel.h"
#include "OwnerLogModel.h"
#include "StationComputer.h"
#include "SyncBadgeModel.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "TillClosingForm.h"
#include "WashRefresh.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace norvy;
using namespace norvy::test;

// Every computer here refreshes on the channel's hints alone: the minute's tick waits hours,
// so whatever arrives within the test's bounds came through the channel.

namespace {

// A station's computer linked through the code screen, its home shown, its channel up.
struct StationMachine : StationComputer {
    StationMachine(const QString &baseUrl, const QString &code)
        : StationComputer(baseUrl, code, withoutTick) {
        showHome();
        settleLive(context());
    }
};

// The owner's office computer, its home, log and closings open in one frame, its channel up.
struct OwnerMachine : OwnerComputer {
    OwnerMachine(const QString &baseUrl, const CloudAccount &account)
        : OwnerComputer(baseUrl, account.token, withoutTick) {
        showScreens();
        settleLive(context());
        QTRY_COMPARE_WITH_TIMEOUT(homeCard(*home, QStringLiteral("carsWashed")),
                                  QStringLiteral("0"), 15000);
    }
};

} // namespace

class TestLiveUpdates : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;
    int m_accounts = 0;

    CloudAccount account() {
        return CloudAccount::create(
            *m_api, QStringLiteral("+2299730%1").arg(++m_accounts, 4, 10, QLatin1Char('0')));
    }

private Q_SLOTS:
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud->baseUrl(), QString());
    }

    // A station's wash reaches the owner's home and log, and the badge says updates come
    // live; another business's wash, pushed first, never reaches this owner.
    void washReachesTheOwner() {
        const CloudAccount a = account();
        const CloudAccount other = account();
        OwnerMachine office(m_cloud->baseUrl(), a);
        SyncBadgeModel badge(office.context().connectivity(), office.context().activitySync(),
                             office.context().washRefresh());
        QVERIFY(badge.tooltip().contains(catalogueText("syncLive")));
        QSignalSpy hinted(&office.context().liveChannel(), &LiveChannel::washesHinted);
        StationMachine elsewhere(m_cloud->baseUrl(), other.akwa.code);
        StationMachine station(m_cloud->baseUrl(), a.akwa.code);

        OpenRecordForm away(elsewhere.context(), elsewhere.place);
        away.save(QStringLiteral("XX 1"));
        QCOMPARE(await(ActivityJournal(elsewhere.t.db()).listUnsyncedActivities()).size(), 0);
        OpenRecordForm open(station.context(), station.place);
        open.save(QStringLiteral("LT 1"));
        QCOMPARE(await(ActivityJournal(station.t.db()).listUnsyncedActivities()).size(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(homeCard(*office.home, QStringLiteral("carsWashed")),
                                  QStringLiteral("1"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(office.log->rows()->count(), 1, 15000);
        // The other business's hint would have come before this one's on the same connection.
        for (const QList<QVariant> &args : hinted) {
            QCOMPARE(args.at(0).toString(), a.akwa.id);
        }
        QCOMPARE(office.washes(), 1);

        // Offline, the channel is closed and the badge no longer says it.
        office.context().connectivity().setOnline(false);
        QVERIFY(!office.context().liveChannel().live());
        QVERIFY(!badge.tooltip().contains(catalogueText("syncLive")));
    }

    // A till closing of the station reaches the owner's list of closings.
    void closingReachesTheOwner() {
        const CloudAccount a = account();
        OwnerMachine office(m_cloud->baseUrl(), a);
        StationMachine station(m_cloud->baseUrl(), a.akwa.code);
        QCOMPARE(office.closings->rows()->count(), 0);

        OpenRecordForm open(station.context(), station.place);
        open.save(QStringLiteral("LT 1"));
        TillClosingForm till(station.context());
        await(till.loadPlaceNow(station.place));
        QCOMPARE(till.expectedAmount(), 2000);
        till.chooseEmployee(0);
        till.setCounted(QStringLiteral("1500"));
        await(till.confirmNow());
        QVERIFY(till.lastStored().has_value());
        QTRY_COMPARE_WITH_TIMEOUT(await(ClosingBook(station.t.db()).listUnsyncedClosings()).size(),
                                  0, 15000);

        QTRY_COMPARE_WITH_TIMEOUT(office.closings->rows()->count(), 1, 15000);
        QCOMPARE(office.closings->read().first().clientLocalId, till.lastStored()->clientLocalId);
        QCOMPARE(office.closings->read().first().countedAmount, 1500);
    }

    // A price the owner changes reaches the station's open record form.
    void priceReachesTheStation() {
        const CloudAccount a = account();
        StationMachine station(m_cloud->baseUrl(), a.akwa.code);
        OpenRecordForm open(station.context(), station.place);
        QCOMPARE(open.form.total(), 2000);
        const Json noPrices = Json::array();
        await(m_api->updateService(a.token, a.complet.id, QStringLiteral("Complet"), 3500, noPrices,
                                   noPrices));
        QTRY_COMPARE_WITH_TIMEOUT(open.form.total(), 3500, 15000);
        open.save(QStringLiteral("LT 1"));
        QCOMPARE(await(ActivityJournal(station.t.db()).listRecentActivities(std::nullopt, 10))
                     .first()
                     .amount,
                 3500);
    }
};

QTEST_MAIN(TestLiveUpdates)
#include "tst_live_updates.moc"
