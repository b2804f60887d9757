/*
 * Checks that an owner's computer picks up what other devices sent to the cloud, against a cloud
 * process started for the run. Each test opens a fresh account, signs in an owner's computer,
 * links a station by access code, lets the station push washes, then shows the home or reloads
 * from the settings and compares the figures with the local database. The office and the station
 * have separate contexts, so washes travel between them only through the cloud. Waiting checks are
 * used where a result arrives in the background, plain ones once the work has settled.
 */
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "ActivityWire.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "OwnerAccount.h"
#include "OwnerComputer.h"
#include "OwnerHomeModel.h"
#include "OwnerPageChromeModel.h"
#include "OwnerSettingsModel.h"
#include "Program.h"
#include "RecordListModel.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::homeCard;
using norvy::test::OwnerComputer;
using norvy::test::Program;
using norvy::test::TempContext;

namespace {

// Noon UTC in the middle of a month: the fixed wash times used below, on 14 and 15 March, all fall
// in the month the home totals.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-15T12:00:00.000Z"), Qt::ISODateWithMs);

// An owner's account on the cloud: one company, two places with a service each.
struct Account {
    // Passed explicitly to the calls made through the shared API client, so one client can serve
    // all accounts.
    QString token;
    QString company;
    // The ids in these records are the cloud's. A local database numbers its places itself, so go
    // through localPlace() before using one in a local query.
    PlaceRecord akwa;
    PlaceRecord deido;
    ServiceRecord akwaService;
};

// Each step needs the result of an earlier one: the token opens the company, the company id the
// places, a place id its service. Both services are called "Lavage" at 2000, but only Akwa's is
// kept, because it is the one the reload tests rename.
Account newAccount(CloudApi &api, const QString &phone) {
    Account a;
    a.token = await(api.registerOwner(phone, QStringLiteral("secret1"))).token;
    a.company = await(api.createCompany(a.token, QStringLiteral("Lavo Express")));
    a.akwa = await(api.createPlace(a.token, a.company, QStringLiteral("Akwa")));
    a.deido = await(api.createPlace(a.token, a.company, QStringLiteral("Deido")));
    const std::optional<Json> none;
    a.akwaService =
        await(api.createService(a.token, a.akwa.id, QStringLiteral("Lavage"), 2000, none, none));
    await(api.createService(a.token, a.deido.id, QStringLiteral("Lavage"), 2000, none, none));
    return a;
}

// The owner's office computer, signed in: the catalogue and history hydrated as after a
// sign-in, the owner's clock fixed.
struct OwnerMachine : OwnerComputer {
    // The clock is set through the callback handed to the base class. With the date fixed, "this
    // month" is March 2025 on whatever day the tests run.
    OwnerMachine(const QString &baseUrl, const Account &account)
        : OwnerComputer(baseUrl, account.token,
                        [](AppContext &context) { context.setClock([] { return kNow; }); }) {}
    // Finds the local row id for a cloud place id by scanning the catalogue. Returns -1 when the
    // place is not in the local database.
    qint64 localPlace(const QString &serverId) {
        for (const Place &p : await(CatalogRepository(t.db()).listPlaces())) {
            if (p.serverId == serverId) {
                return p.id;
            }
        }
        return -1;
    }
    // Washes of the journal whose client id appears more than once for its place.
    qint64 doubled() {
        // Counts repeated ids, not surplus rows: one wash stored three times gives 1. The same
        // client id under two places is no repeat. COUNT(*) without an outer GROUP BY yields one
        // row even on an empty table, so first() has a row to read.
        const auto rows = await(t.db().select(QStringLiteral(
            "SELECT COUNT(*) AS n FROM (SELECT place_id, client_local_id FROM activities "
            "GROUP BY place_id, client_local_id HAVING COUNT(*) > 1)")));
        return rows.first().value(QStringLiteral("n")).toLongLong();
    }
    void settle() { norvy::test::settle(context()); }
};

// The owner home as a navigation builds it: a frame and the home inside, this month's
// figures of all places.
struct HomeScreen {
    OwnerPageChromeModel frame;
    OwnerHomeModel home;
    explicit HomeScreen(AppContext &context)
        : frame(context)
        , home(context) {
        // Connected before show(), so that a place change emitted while the frame is being shown
        // already reaches the home.
        QObject::connect(&frame, &OwnerPageChromeModel::placeChange, &home,
                         &OwnerHomeModel::setPlace);
        home.setPeriod(QStringLiteral("month"));
        frame.show();
    }
};

// A station's computer linked with the place's access code: it records washes with its own
// clock and pushes them with the place token.
struct Station {
    // A context of its own, with its own database and session, so taking the office offline leaves
    // the station able to push.
    TempContext t;
    // The station's local id for the linked place, set from the applied catalogue. It means
    // nothing in the office's database.
    qint64 place = 0;
    int recorded = 0;
    Station(const QString &baseUrl, const QString &code) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        // The link answer carries both the catalogue and the place token. The catalogue goes in
        // first to obtain the local place id; the token is stored in the second slot, with the
        // owner's slot left empty.
        const PlaceLinkPayload link = await(t.context->cloudApi().linkPlace(code));
        place = await(CatalogRepository(t.db()).applyEmployeeCatalog(link));
        await(t.context->session().setMode(Session::Employee));
        await(t.context->session().setTokens(QString(), link.token));
    }
    // A wash recorded when the station's clock read `at`, then pushed.
    QString record(const QString &at, qint64 amount = 2000) {
        // Only queues the wash in the local journal; call push() to send it. That split lets one
        // push carry two washes. `at` becomes both the time of the wash and its update time.
        Activity a;
        a.placeId = place;
        // The object's address keeps ids apart between stations alive together, and the counter
        // does so within one station. The counter is raised here first, so the plate below uses
        // the same number: the first wash ends in "-1" and has plate "ST 1".
        a.clientLocalId = QStringLiteral("station-%1-%2").arg(quintptr(this)).arg(++recorded);
        a.plate = QStringLiteral("ST %1").arg(recorded);
        a.serviceName = QStringLiteral("Lavage");
        a.servicePrice = amount;
        a.amount = amount;
        a.amountAfterCommission = amount;
        a.employeeName = QStringLiteral("Koffi");
        a.performedAt = at;
        a.clientUpdatedAt = at;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
        return a.clientLocalId;
    }
    void push() {
        await(t.context->activitySync().flushPending());
        // The journal is read back because a flush can end with washes still queued. QFAIL records
        // the failure and leaves push() only; the calling test runs on to its next check.
        if (!await(ActivityJournal(t.db()).listUnsyncedActivities()).isEmpty()) {
            QFAIL("the station's washes did not reach the cloud");
        }
    }
};

} // namespace

// The cloud process and API client are shared by all tests, while accounts are not. A new test
// should call account() rather than reuse data, or washes from another test would enter its
// counts.
class TestOwnerRefresh : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    // Declared before m_api, which is built on it, so that it is destroyed after it.
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;
    int m_accounts = 0;

    // Pads the counter to four digits, so the first number ends in 0001 and the second in 0002.
    // Each data row calls this too, and so registers its own owner.
    Account account() {
        return newAccount(*m_api,
                          QStringLiteral("+2299710%1").arg(++m_accounts, 4, 10, QLatin1Char('0')));
    }

private Q_SLOTS:
    // Qt Test runs this once before the other tests. The process has to be up before its base URL
    // is handed to the client.
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud->baseUrl(), QString());
    }

    // A station pushes; the owner's home, shown again, shows it without a new sign-in.
    void homeShowsWashesOfOtherDevices_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("count");   // this month's washes afterwards
        QTest::addColumn<QString>("revenue"); // and their amount
        QTest::addRow("station clock 6 hours behind") << "behind"
                                                      << "2"
                                                      << "4\u202F000";
        QTest::addRow("pushed a day after it was recorded") << "late"
                                                            << "2"
                                                            << "4\u202F000";
        // The corrected wash replaces the first one: the count stays at 1 and the amount goes from
        // 2000 to 5000. A second row would give 2 and 7 000.
        QTest::addRow("changed on the cloud") << "changed"
                                              << "1"
                                              << "5\u202F000";
        QTest::addRow("offline when shown, then the network returns") << "offline"
                                                                      << "2"
                                                                      << "4\u202F000";
        // The first wash plus two more make three, 6000 in all. Two refreshes running close
        // together must not store any of them twice.
        QTest::addRow("two frames shown quickly") << "twice"
                                                  << "3"
                                                  << "6\u202F000";
    }
    void homeShowsWashesOfOtherDevices() {
        QFETCH(QString, kind);
        QFETCH(QString, count);
        QFETCH(QString, revenue);
        const Account a = account();
        OwnerMachine office(m_cloud->baseUrl(), a);
        Station station(m_cloud->baseUrl(), a.akwa.code);

        // A first wash, on time; the owner's home learns it from the background refresh.
        const QString first = station.record(QStringLiteral("2025-03-15T11:00:00.000Z"));
        station.push();
        {
            // Establishes the starting figure of 1, so that a later change can only come from the
            // second showing. The block destroys this screen before the next one is built;
            // otherwise it could do the refreshing in its place.
            HomeScreen screen(office.context());
            QTRY_COMPARE_WITH_TIMEOUT(homeCard(screen.home, "carsWashed"), QStringLiteral("1"),
                                      15000);
            office.settle();
        }

        if (kind == QStringLiteral("behind")) {
            // Six hours before the 11:00 wash the office already holds, though pushed after it. A
            // refresh asking only for washes performed later than the newest known one would miss
            // it.
            station.record(QStringLiteral("2025-03-15T05:00:00.000Z"));
            station.push();
        } else if (kind == QStringLiteral("late")) {
            // Performed the previous day but still in March, so the monthly count must include it.
            station.record(QStringLiteral("2025-03-14T11:00:00.000Z"));
            station.push();
        } else if (kind == QStringLiteral("changed")) {
            // Corrected on the cloud from another computer, under the same client id and with
            // an older updatedAt than the version the office already holds.
            Activity row;
            // The shared client id is what makes this the same wash. The place is not set on the
            // row, since activityWire() is given the cloud's place id separately.
            row.clientLocalId = first;
            row.plate = QStringLiteral("ST 1");
            row.serviceName = QStringLiteral("Lavage");
            row.servicePrice = 5000;
            row.amount = 5000;
            row.employeeName = QStringLiteral("Koffi");
            row.performedAt = QStringLiteral("2025-03-15T10:00:00.000Z");
            row.clientUpdatedAt = row.performedAt;
            Json batch = Json::array({activityWire(row, a.akwa.id)});
            const auto results = await(m_api->syncActivities(a.token, batch));
            QCOMPARE(int(results.size()), 1);
        } else if (kind == QStringLiteral("offline")) {
            // Only the office goes offline; the station's push below still reaches the cloud.
            office.context().connectivity().setOnline(false);
            station.record(QStringLiteral("2025-03-15T11:30:00.000Z"));
            station.push();
        } else if (kind == QStringLiteral("twice")) {
            station.record(QStringLiteral("2025-03-15T11:10:00.000Z"));
            station.record(QStringLiteral("2025-03-15T11:20:00.000Z"));
            station.push();
        }

        HomeScreen again(office.context());
        if (kind == QStringLiteral("offline")) {
            // Settled before comparing, because QTRY_COMPARE passes at the first match and a 1
            // seen too early would prove nothing. The screen is then kept, so the new wash must
            // appear on it when the network returns, without another showing.
            office.settle();
            QTRY_COMPARE(homeCard(again.home, "carsWashed"), QStringLiteral("1"));
            office.context().connectivity().setOnline(true);
        }
        std::unique_ptr<HomeScreen> other;
        if (kind == QStringLiteral("twice")) {
            // Built straight after the first, with no wait between them, so the second showing can
            // meet a refresh still under way.
            other = std::make_unique<HomeScreen>(office.context());
        }
        QTRY_COMPARE_WITH_TIMEOUT(homeCard(again.home, "carsWashed"), count, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(homeCard(again.home, "revenue"), revenue, 15000);
        office.settle();
        if (other) {
            // No waiting here: after settle() the second screen must already show the same count,
            // even if the first one's refresh did the work.
            QCOMPARE(homeCard(other->home, "carsWashed"), count);
        }
        QCOMPARE(office.doubled(), 0);
        // The refresh pulls; only pushes move the badge.
        QCOMPARE(office.context().connectivity().syncState(), Connectivity::Synced);
    }

    // "Recharger le catalogue": a service renamed from another computer appears, an unsent
    // wash stays queued and is pushed afterwards, the selected place stays selected, and
    // the history of the other devices arrives.
    void reloadFromTheSettings() {
        const Account a = account();
        OwnerMachine office(m_cloud->baseUrl(), a);
        const qint64 deido = office.localPlace(a.deido.id);
        // Deido is selected while the washes and the renamed service belong to Akwa, so the reload
        // must refresh a place other than the selected one.
        await(setSelectedPlaceId(office.t.db(), deido));
        Station station(m_cloud->baseUrl(), a.akwa.code);
        station.record(QStringLiteral("2025-03-15T09:00:00.000Z"));
        station.push();

        // Recorded here while the cloud could not be reached: still queued.
        office.context().connectivity().setOnline(false);
        // Written straight to the journal as pending, with no flush, so it exists only in the
        // office's database until the explicit push near the end.
        Activity queued;
        queued.placeId = office.localPlace(a.akwa.id);
        queued.clientLocalId = QStringLiteral("office-queued");
        queued.plate = QStringLiteral("OF 1");
        queued.serviceName = QStringLiteral("Lavage");
        queued.amount = 2000;
        queued.employeeName = QStringLiteral("Awa");
        queued.performedAt = QStringLiteral("2025-03-15T10:00:00.000Z");
        queued.clientUpdatedAt = queued.performedAt;
        await(ActivityJournal(office.t.db()).insertPendingActivity(queued));
        office.context().connectivity().setOnline(true);

        const Json noPrices = Json::array();
        await(m_api->updateService(a.token, a.akwaService.id, QStringLiteral("Lavage premium"),
                                   2500, noPrices, noPrices));

        OwnerSettingsModel settings(office.context());
        // The spy must exist before the reload starts, or an early signal would go uncounted.
        QSignalSpy reloaded(&settings, &OwnerSettingsModel::catalogueReloaded);
        QVERIFY(settings.canReload());
        settings.reloadCatalogue();
        QTRY_COMPARE_WITH_TIMEOUT(settings.reloadSuccess(),
                                  QStringLiteral("Catalogue et historique rechargés."), 15000);
        QCOMPARE(settings.reloadError(), QString());
        QCOMPARE(reloaded.count(), 1);
        // Waited for, since the success text may appear before the busy state ends.
        QTRY_VERIFY(!settings.busy());
        // The station's pulled wash plus the office's own queued one.
        QTRY_COMPARE(settings.washCount(), QStringLiteral("2"));

        // Local ids are looked up again after the reload, so these checks hold by cloud id whether
        // or not the reload gave the places new rows.
        const qint64 akwa = office.localPlace(a.akwa.id);
        const auto services = await(CatalogRepository(office.t.db()).listServicesByPlace(akwa));
        QCOMPARE(services.size(), 1);
        QCOMPARE(services.first().name, QStringLiteral("Lavage premium"));
        QCOMPARE(await(getSelectedPlaceId(office.t.db())), office.localPlace(a.deido.id));
        const auto unsent = await(ActivityJournal(office.t.db()).listUnsyncedActivities());
        // Neither the network's return nor the reload may push the queued wash or drop it; it
        // leaves the queue at the flush below.
        QCOMPARE(unsent.size(), 1);
        QCOMPARE(unsent.first().clientLocalId, QStringLiteral("office-queued"));

        await(office.context().activitySync().flushPending());
        QVERIFY(await(ActivityJournal(office.t.db()).listUnsyncedActivities()).isEmpty());
        QStringList onCloud;
        for (const PulledActivity &w :
             await(m_api->pullActivities(a.token, a.akwa.id, 0, 500, QString()))) {
            onCloud << w.clientLocalId;
        }
        QVERIFY(onCloud.contains(QStringLiteral("office-queued")));
        // One id from the station and one from the office. A third would mean a wash was sent
        // twice or under another id.
        QCOMPARE(onCloud.size(), 2);
    }

    // A reload that fails shows the failure and changes nothing; without the network or the
    // owner token it cannot be started.
    void reloadFailure_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        // In French, whatever the cloud or the transport said.
        QTest::addRow("token refused") << "token" << catalogueText("authErrorSession");
        QTest::addRow("no answer") << "network" << catalogueText("authErrorNetwork");
    }
    void reloadFailure() {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        const Account a = account();
        OwnerMachine office(m_cloud->baseUrl(), a);
        const qint64 deido = office.localPlace(a.deido.id);
        await(setSelectedPlaceId(office.t.db(), deido));
        const auto placesBefore = await(CatalogRepository(office.t.db()).listPlaces());
        const RowCounts before = await(CatalogRepository(office.t.db()).countLocalRows());
        const Json noPrices = Json::array();
        // Gives the cloud a name that differs from the local one, so a reload that wrote part of
        // its result before failing would show up as "Renommé" in the checks below.
        await(m_api->updateService(a.token, a.akwaService.id, QStringLiteral("Renommé"), 2500,
                                   noPrices, noPrices));
        if (failure == QStringLiteral("token")) {
            // Replaces the good token on the office only; the shared client keeps using the
            // account's own.
            await(office.context().session().setTokens(QStringLiteral("not-a-token"), QString()));
        } else {
            // An address on this same machine, so the outcome does not depend on an outside
            // network.
            office.context().setConfiguredApiBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        }

        OwnerSettingsModel settings(office.context());
        QSignalSpy reloaded(&settings, &OwnerSettingsModel::catalogueReloaded);
        settings.reloadCatalogue();
        QTRY_COMPARE_WITH_TIMEOUT(settings.reloadError(), shown, 15000);
        QTRY_VERIFY(!settings.busy());
        // After a failure the success and progress texts must both be empty and no reload
        // signalled, so the error is the only message left.
        QCOMPARE(settings.reloadSuccess(), QString());
        QCOMPARE(settings.reloadProgress(), QString());
        QCOMPARE(reloaded.count(), 0);
        const auto placesAfter = await(CatalogRepository(office.t.db()).listPlaces());
        QCOMPARE(placesAfter.size(), placesBefore.size());
        const RowCounts after = await(CatalogRepository(office.t.db()).countLocalRows());
        QCOMPARE(after.services, before.services);
        QCOMPARE(after.activities, before.activities);
        const qint64 akwa = office.localPlace(a.akwa.id);
        QCOMPARE(await(CatalogRepository(office.t.db()).listServicesByPlace(akwa)).first().name,
                 QStringLiteral("Lavage"));
        QCOMPARE(await(getSelectedPlaceId(office.t.db())), deido);

        office.context().connectivity().setOnline(false);
        // canReload() is tried with one condition removed at a time: first the network, then the
        // owner token. In the "token" row it is true again at the second check although the cloud
        // refuses that token, so it tells that a token is present, not that it is accepted.
        QVERIFY(!settings.canReload());
        office.context().connectivity().setOnline(true);
        QVERIFY(settings.canReload());
        await(office.context().session().setTokens(QString(), QString()));
        QVERIFY(!settings.canReload());
    }

    // Through the real window: the home's record entry opens the record form, and a wash of
    // a station shows on the home once the owner comes back to it.
    void throughTheWindow() {
        const Account a = account();
        Program p(m_cloud->baseUrl());
        Session &session = p.context->session();
        // The sign-in is done by hand: mode and token first, then the account's data written to
        // the local database, then onboarding marked complete, all before the home is opened.
        await(session.setMode(Session::Owner));
        await(session.setTokens(a.token, QString()));
        const BootstrapPayload payload = await(p.context->cloudApi().bootstrap(a.token));
        await(p.context->ownerAccount().applyOwnerBootstrapToLocal(payload, a.token));
        await(session.setOnboardingComplete(true));
        await(p.context->router().navigate(QStringLiteral("/owner/home"), false));
        QTRY_VERIFY_WITH_TIMEOUT(p.button(catalogueText("menuRecord")), 10000);

        Station station(m_cloud->baseUrl(), a.akwa.code);
        // No clock is fixed in this test, so the wash is stamped with the program's current time
        // to fall within the period the home shows. It is converted to UTC first because the
        // closing Z in the format is literal text and converts nothing.
        const QString now =
            p.context->now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        // An amount no other fixture uses, so finding "4 321" in the window can only mean this
        // wash arrived.
        station.record(now, 4321);
        station.push();
        // Leaves the home and comes back, because the wash was pushed while the home was already
        // open and it is the return that must bring it in.
        await(p.context->router().navigate(QStringLiteral("/owner/log"), false));
        await(p.context->router().navigate(QStringLiteral("/owner/home"), false));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("4\u202F321")), 15000);

        QVERIFY(p.clickButton(catalogueText("menuRecord")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/owner/record"), 10000);
        QTRY_VERIFY(p.shownText(catalogueText("recordTitle")));
    }
};

// Supplies main() and runs the private slots in the order declared, with each _data slot feeding
// rows to its test. The .moc include has to follow the class, since a Q_OBJECT class defined in a
// .cpp file gets its meta-object code that way.
QTEST_MAIN(TestOwnerRefresh)
#include "tst_owner_refresh.moc"
