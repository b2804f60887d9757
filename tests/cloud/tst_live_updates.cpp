#include "ActivityJournal.h"
#include "AppContext.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "ClosingBook.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "EmployeeCodeModel.h"
#include "EmployeePageChromeModel.h"
#include "LiveChannel.h"
#include "OwnerAccount.h"
#include "OwnerClosingsModel.h"
#include "OwnerHomeModel.h"
#include "OwnerLogModel.h"
#include "OwnerPageChromeModel.h"
#include "Session.h"
#include "Settings.h"
#include "SyncBadgeModel.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "TillClosingForm.h"
#include "WashRecordForm.h"
#include "WashRefresh.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace norvy;
using namespace std::chrono_literals;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::TempContext;

// Every computer here refreshes on the channel's hints alone: the minute's tick waits hours,
// so whatever arrives within the test's bounds came through the channel.

namespace {

QString cardValue(const OwnerHomeModel &home, const QString &key) {
    for (const QVariantMap &card : home.cards()->records()) {
        if (card.value(QStringLiteral("key")) == key) {
            return card.value(QStringLiteral("value")).toString();
        }
    }
    return QStringLiteral("<no card>");
}

// An owner's account on the cloud: one place with a service and a washer.
struct Account {
    QString token;
    PlaceRecord akwa;
    ServiceRecord complet;
};

void withoutTick(AppContext &context) {
    context.washRefresh().setIntervals(10h, 10h);
}

// The channel up and what its coming up asked for done: from here only hints refresh.
void settleLive(AppContext &context) {
    QTRY_VERIFY_WITH_TIMEOUT(context.liveChannel().live(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!context.washRefresh().running() &&
                                 !context.washRefresh().hintsPending() &&
                                 context.background().running() == 0,
                             15000);
}

// A station's computer linked with the place's code through the code screen, its home shown.
struct StationMachine {
    TempContext t;
    qint64 place = 0;
    std::unique_ptr<EmployeePageChromeModel> frame;
    StationMachine(const QString &baseUrl, const QString &code) {
        context().setConfiguredApiBaseUrl(baseUrl);
        withoutTick(context());
        await(context().session().setMode(Session::Employee));
        EmployeeCodeModel screen(context());
        screen.setCode(code);
        screen.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!screen.busy(), 15000);
        QCOMPARE(screen.error(), QString());
        place = *await(getSelectedPlaceId(t.db()));
        frame = std::make_unique<EmployeePageChromeModel>(context());
        frame->setHome(true);
        frame->show();
        settleLive(context());
    }
    AppContext &context() { return *t.context; }
};

// The record form of a station, open on its place.
struct OpenForm {
    WashRecordForm form;
    OpenForm(AppContext &context, qint64 place)
        : form(context) {
        form.setBannerDelay(0);
        await(form.loadPlaceNow(place));
    }
    void save(const QString &plate) {
        form.setPlate(plate);
        await(form.saveNow());
    }
};

// The owner's office computer, signed in as after a sign-in, its home, log and closings open
// in one frame.
struct OwnerMachine {
    TempContext t;
    std::unique_ptr<OwnerPageChromeModel> frame;
    std::unique_ptr<OwnerHomeModel> home;
    std::unique_ptr<OwnerLogModel> log;
    std::unique_ptr<OwnerClosingsModel> closings;
    OwnerMachine(const QString &baseUrl, const Account &account) {
        context().setConfiguredApiBaseUrl(baseUrl);
        withoutTick(context());
        Session &session = context().session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(account.token, QString()));
        const BootstrapPayload payload = await(context().cloudApi().bootstrap(account.token));
        await(context().ownerAccount().applyOwnerBootstrapToLocal(payload, account.token));
        await(session.setOnboardingComplete(true));
        frame = std::make_unique<OwnerPageChromeModel>(context());
        home = std::make_unique<OwnerHomeModel>(context());
        log = std::make_unique<OwnerLogModel>(context());
        closings = std::make_unique<OwnerClosingsModel>(context());
        QObject::connect(frame.get(), &OwnerPageChromeModel::placeChange, home.get(),
                         &OwnerHomeModel::setPlace);
        QObject::connect(frame.get(), &OwnerPageChromeModel::placeChange, log.get(),
                         &OwnerLogModel::setPlace);
        QObject::connect(frame.get(), &OwnerPageChromeModel::placeChange, closings.get(),
                         &OwnerClosingsModel::setPlace);
        frame->show();
        settleLive(context());
        QTRY_COMPARE_WITH_TIMEOUT(cardValue(*home, QStringLiteral("carsWashed")),
                                  QStringLiteral("0"), 15000);
    }
    AppContext &context() { return *t.context; }
    qint64 washes() { return await(ActivityJournal(t.db()).countActivities()); }
};

} // namespace

class TestLiveUpdates : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;
    int m_accounts = 0;

    Account account() {
        Account a;
        const QString phone =
            QStringLiteral("+2299730%1").arg(++m_accounts, 4, 10, QLatin1Char('0'));
        a.token = await(m_api->registerOwner(phone, QStringLiteral("secret1"))).token;
        const QString company = await(m_api->createCompany(a.token, QStringLiteral("Lavo")));
        a.akwa = await(m_api->createPlace(a.token, company, QStringLiteral("Akwa")));
        const std::optional<Json> none;
        a.complet = await(
            m_api->createService(a.token, a.akwa.id, QStringLiteral("Complet"), 2000, none, none));
        await(m_api->createEmployee(a.token, a.akwa.id, QStringLiteral("Koffi")));
        return a;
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
        const Account a = account();
        const Account other = account();
        OwnerMachine office(m_cloud->baseUrl(), a);
        SyncBadgeModel badge(office.context().connectivity(), office.context().activitySync(),
                             office.context().washRefresh());
        QVERIFY(badge.tooltip().contains(catalogueText("syncLive")));
        QSignalSpy hinted(&office.context().liveChannel(), &LiveChannel::washesHinted);
        StationMachine elsewhere(m_cloud->baseUrl(), other.akwa.code);
        StationMachine station(m_cloud->baseUrl(), a.akwa.code);

        OpenForm away(elsewhere.context(), elsewhere.place);
        away.save(QStringLiteral("XX 1"));
        QCOMPARE(await(ActivityJournal(elsewhere.t.db()).listUnsyncedActivities()).size(), 0);
        OpenForm open(station.context(), station.place);
        open.save(QStringLiteral("LT 1"));
        QCOMPARE(await(ActivityJournal(station.t.db()).listUnsyncedActivities()).size(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(cardValue(*office.home, QStringLiteral("carsWashed")),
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
        const Account a = account();
        OwnerMachine office(m_cloud->baseUrl(), a);
        StationMachine station(m_cloud->baseUrl(), a.akwa.code);
        QCOMPARE(office.closings->rows()->count(), 0);

        OpenForm open(station.context(), station.place);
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
        const Account a = account();
        StationMachine station(m_cloud->baseUrl(), a.akwa.code);
        OpenForm open(station.context(), station.place);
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
