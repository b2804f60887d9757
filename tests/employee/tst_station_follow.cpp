/*
 * Runs station computers and owner computers against one cloud process and checks that prices,
 * names, washes, till closings and refusals travel between them. The cloud is started once and
 * shared by all tests, so each test run opens an account of its own to keep its data apart. A
 * station speaks to the cloud through a fault proxy, which lets a test turn chosen answers into
 * errors. Tests change data through the owner's API or through a computer's forms, then wait on a
 * model, a queue or a database until the change arrives. Refresh intervals are shortened where a
 * test waits for a tick, and each computer is settled before it goes out of scope in most paths.
 */
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudAccount.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "EmployeeCatalogModel.h"
#include "EmployeePageChromeModel.h"
#include "FaultProxy.h"
#include "Formatting.h"
#include "NamedItemsModel.h"
#include "OpenRecordForm.h"
#include "OwnerClosingsModel.h"
#include "OwnerComputer.h"
#include "OwnerHomeModel.h"
#include "OwnerPageChromeModel.h"
#include "OwnerPlacesModel.h"
#include "OwnerServicesModel.h"
#include "PushRetry.h"
#include "RecordListModel.h"
#include "Session.h"
#include "Settings.h"
#include "SqlConnection.h"
#include "StationAccess.h"
#include "StationComputer.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "TillClosingForm.h"
#include "WashRefresh.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <memory>

using namespace norvy;
using namespace std::chrono_literals;
using namespace norvy::test;

namespace {

// Refreshes every few hundred milliseconds and reads the catalogue at each: a test waits for
// what a minute's tick would bring.
void quicken(AppContext &context) {
    // The first interval is the time between passes; the zero makes the catalogue due at every
    // pass instead of at some of them. A test that waits up to 15 s therefore has room for many
    // passes.
    context.washRefresh().setIntervals(300ms, 0ms);
}

// The proxy between a station's computer and the cloud, made before the computer uses it.
struct ProxiedPath {
    // Lives in a base class because bases are constructed in the order they are listed and before
    // any member. StationMachine lists ProxiedPath first, so proxy.baseUrl() can be called while
    // StationComputer is being built; as a member of StationMachine the proxy would not exist yet.
    FaultProxy proxy;
    explicit ProxiedPath(quint16 cloudPort)
        : proxy(cloudPort) {}
};

// A station's computer, talking to the cloud through a proxy that can refuse answers,
// linked with the place code through the real code screen.
struct StationMachine : ProxiedPath, StationComputer {
    // tillName: typed on the code screen when it joins (empty: left to its default).
    StationMachine(quint16 cloudPort, const QString &code, const QString &tillName = QString())
        : ProxiedPath(cloudPort)
        , StationComputer(proxy.baseUrl(), code, {}, tillName) {}
};

// The employee home of a station as a navigation shows it: the frame (home), the figures.
struct StationHome {
    // Members are built in this order and destroyed in reverse, so the frame that sends
    // placeChange exists before the home that receives it and outlives it.
    EmployeePageChromeModel frame;
    OwnerHomeModel home;
    explicit StationHome(AppContext &context)
        : frame(context)
        , home(context) {
        home.setWorkspace(QStringLiteral("employee"));
        // Connected before frame.show(), because a placeChange sent during the show would
        // otherwise be lost and the home would have no place to count washes for.
        QObject::connect(&frame, &EmployeePageChromeModel::placeChange, &home,
                         &OwnerHomeModel::setPlace);
        frame.setHome(true);
        frame.show();
    }
};

} // namespace

class TestStationFollow : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    // Declared before m_api, which is built on it: members are destroyed in reverse order, so the
    // API client goes first, then the network manager, and the cloud process last.
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;
    // Number of accounts made so far by this run. It is raised before use, so the first account
    // ends in 0001 and the second in 0002; no two tests share a place on the common cloud.
    int m_accounts = 0;

    // The proxies take the cloud's port rather than its whole URL, so the port is cut out of the
    // base URL the process reports.
    quint16 cloudPort() const { return quint16(QUrl(m_cloud->baseUrl()).port()); }

    CloudAccount account() {
        // The width of 4 with a '0' fill pads the counter, giving phone numbers of one length for
        // the first 9999 accounts.
        return CloudAccount::create(
            *m_api, QStringLiteral("+2299720%1").arg(++m_accounts, 4, 10, QLatin1Char('0')));
    }

    // Client ids of the place's washes on the cloud, as many times as the cloud holds them.
    QStringList onCloud(const CloudAccount &a) {
        // A list and not a set, so that a wash stored twice shows up as two entries. Callers rely
        // on this: two entries that make a set of two prove that nothing was sent twice.
        QStringList ids;
        for (const PulledActivity &w :
             await(m_api->pullActivities(a.token, a.akwa.id, 0, 500, QString()))) {
            ids << w.clientLocalId;
        }
        return ids;
    }

    // The cloud's own database, as its operator would read it.
    std::unique_ptr<SqlConnection> cloudDatabase() {
        auto db = std::make_unique<SqlConnection>();
        db->open(m_cloud->databasePath());
        // The cloud process keeps its own connection to this SQLite file while the tests run. With
        // the timeout, a statement here waits up to ten seconds for a lock the cloud holds instead
        // of failing at once as busy.
        db->select(QStringLiteral("PRAGMA busy_timeout = 10000"));
        return db;
    }
    // Counts the tokens of every account on the shared cloud, so the number means something only
    // as a before and after comparison with no new account or computer made in between. COUNT(*)
    // gives one row even for an empty table, so first() has a row to read. The temporary
    // connection lives until the end of the statement and is then closed.
    qint64 tokensOnCloud() {
        return cloudDatabase()
            ->select(QStringLiteral("SELECT COUNT(*) AS n FROM tokens"))
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }

private Q_SLOTS:
    // Qt Test calls this once before the other tests, and a failure here keeps them from running.
    // The process comes first because the API client needs the base URL it reports.
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud->baseUrl(), QString());
    }

    // The tag in the second column selects a branch of computersAgree(). A new row needs a branch
    // of its own there: a tag that matches none would pass after checking nothing but the link.
    void computersAgree_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("a price raised reaches the station's next wash") << "price";
        QTest::addRow("a service removed while picked") << "removed";
        QTest::addRow("the code changed: 404, then the new code") << "code";
        QTest::addRow("the place token refused: 401 on a push") << "401";
        QTest::addRow("the place token refused: 403 on a push") << "403";
        QTest::addRow("the place token left idle past the cloud's limit") << "expired";
        QTest::addRow("a push failing with 500 is retried without a new wash") << "500";
        QTest::addRow("two station computers of one place") << "two";
        QTest::addRow("the owner's home left open receives a station's wash") << "home";
        QTest::addRow("a second owner computer follows a rename") << "rename";
        QTest::addRow("a station's till closing reaches the owner's list") << "closing";
    }
    // Runs once per row. The shared opening makes a fresh account and a station already linked to
    // its place, so whatever a branch then changes on the cloud happens after the link and has to
    // be noticed by the station itself.
    void computersAgree() {
        QFETCH(QString, kind);
        const CloudAccount a = account();
        StationMachine station(cloudPort(), a.akwa.code);
        // The interval is shortened for every row, but most branches show a home at a chosen
        // moment, so that what they check beforehand is still the state from before the change.
        quicken(station.context());
        StationAccess &access = station.context().stationAccess();
        const Json noPrices = Json::array();

        if (kind == QStringLiteral("price")) {
            OpenRecordForm open(station.context(), station.place);
            QCOMPARE(open.form.total(), 2000);
            await(m_api->updateService(a.token, a.complet.id, QStringLiteral("Complet"), 3500,
                                       noPrices, noPrices));
            EmployeeCatalogModel servicesList(station.context());
            await(servicesList.loadPlace(station.place));
            // The cloud already says 3500, yet the list reads 2000: it is filled from the
            // station's own catalogue, which has not been refreshed. This proves that the 3500
            // seen further down came through a refresh and not through the loading of the list.
            QCOMPARE(servicesList.services()->get(0).value(QStringLiteral("price")).toString(),
                     formatMoney(2000.0));
            StationHome home(station.context());
            // The open form keeps its pick, priced as the catalogue now stands.
            QTRY_COMPARE_WITH_TIMEOUT(open.form.total(), 3500, 15000);
            // The station's list of services, left open, too.
            QTRY_COMPARE_WITH_TIMEOUT(
                servicesList.services()->get(0).value(QStringLiteral("price")).toString(),
                formatMoney(3500.0), 15000);
            // The pick is still the same row, so the new total comes from a changed price and not
            // from another service having been chosen.
            QCOMPARE(open.form.serviceIndex(), 0);
            open.save(QStringLiteral("LT 1"));
            QCOMPARE(station.washes().size(), 1);
            // The wash takes the price as refreshed, not the 2000 that stood when the form was
            // opened.
            QCOMPARE(station.washes().first().amount, 3500);
            // No wash was touched by the catalogue.
            settle(station.context());
            QCOMPARE(station.washes().size(), 1);
        } else if (kind == QStringLiteral("removed")) {
            const std::optional<Json> none;
            await(m_api->createService(a.token, a.akwa.id, QStringLiteral("Rapide"), 1500, none,
                                       none));
            // Linking again with the same code brings Rapide into the station's catalogue at once,
            // without waiting for a refresh. The form opened next then has two services to choose
            // from.
            station.link(a.akwa.code);
            OpenRecordForm open(station.context(), station.place);
            // Index 0 is Complet here. Once Complet is removed the same index is Rapide, which is
            // why chooseService(0) below leads to a total of 1500.
            QCOMPARE(open.form.serviceIndex(), 0);
            QCOMPARE(open.form.employeeName(), QStringLiteral("Koffi"));
            // Removed on the cloud and in the catalogue before the form heard of it: the save
            // says so instead of recording the old price.
            await(m_api->deleteService(a.token, a.complet.id));
            // These two calls do by hand what a refresh would do, writing the catalogue directly
            // to the station's database. No home is shown yet, so the form still holds the removed
            // service when the save comes.
            const auto link = await(station.context().cloudApi().linkPlace(a.akwa.code));
            await(CatalogRepository(station.t.db()).followLinkedPlace(link));
            open.save(QStringLiteral("LT 1"));
            QCOMPARE(open.form.error(), catalogueText("recordServiceGone"));
            QCOMPARE(open.form.serviceIndex(), -1);
            // A second attempt with nothing picked must record nothing either: the form does not
            // fall back on the first service left in the list.
            await(open.form.saveNow());
            QCOMPARE(station.washes().size(), 0);
            // Picking a service is what clears the error, and it takes the total from that
            // service.
            open.form.chooseService(0);
            QCOMPARE(open.form.error(), QString());
            QCOMPARE(open.form.total(), 1500);
            // The washer removed while the form is open: said as the refresh lands.
            await(m_api->deleteEmployee(a.token, a.koffi.id));
            // Shown only now, so that the refresh delivers the washer's removal to the open form.
            // The service checks above needed the form not to have heard.
            StationHome home(station.context());
            QTRY_COMPARE_WITH_TIMEOUT(open.form.error(), catalogueText("recordEmployeeGone"),
                                      15000);
            QCOMPARE(open.form.employeeIndex(), -1);
            QCOMPARE(station.washes().size(), 0);
            // Koffi was the place's one employee, so nobody is left to pick. The wash is still
            // recorded: the removal is reported to the user but does not block the till.
            open.save(QStringLiteral("LT 1"));
            QCOMPARE(station.washes().size(), 1);
            QCOMPARE(station.washes().first().serviceName, QStringLiteral("Rapide"));
            QCOMPARE(station.washes().first().amount, 1500);
        } else if (kind == QStringLiteral("code") || kind == QStringLiteral("401") ||
                   kind == QStringLiteral("403") || kind == QStringLiteral("expired")) {
            // The code used for linking again at the end. It changes only in the two rows that
            // renew it; the 403 and expired rows link again with the code they began with.
            QString code = a.akwa.code;
            if (kind == QStringLiteral("code") || kind == QStringLiteral("401")) {
                // Renewing the code also ends the place token the station holds. The "code" row
                // lets the refresh find this out, the "401" row lets a push find it out.
                code = await(m_api->renewPlaceCode(a.token, a.akwa.id)).code;
                QVERIFY(code != a.akwa.code);
            } else if (kind == QStringLiteral("expired")) {
                // Sets the last use of the token back to zero, far beyond any idle limit, so the
                // test need not wait. One row affected shows that the place had exactly one token,
                // the station's, and that the update hit it.
                QCOMPARE(
                    cloudDatabase()
                        ->execute(QStringLiteral("UPDATE tokens SET last_used_at = 0 WHERE kind = "
                                                 "'place' AND place_id = $1"),
                                  {a.akwa.id})
                        .rowsAffected,
                    1);
            }
            OpenRecordForm open(station.context(), station.place);
            std::unique_ptr<StationHome> home;
            // Only these two rows show a home, whose refresh meets the refusal before any wash is
            // saved. The 401 and 403 rows show none, so there the push of the first wash is the
            // request that meets it.
            if (kind == QStringLiteral("code") || kind == QStringLiteral("expired")) {
                home = std::make_unique<StationHome>(station.context());
                QTRY_VERIFY_WITH_TIMEOUT(access.refused(), 15000);
                QVERIFY(home->frame.accessRefused());
            } else if (kind == QStringLiteral("403")) {
                // The token itself stays good on the cloud; the proxy turns a single answer into a
                // 403. It is armed right before the save so that the push receives it.
                station.proxy.armStatus(403, 1);
            }
            // Recorded while refused: kept, queued, never dropped.
            open.save(QStringLiteral("LT 1"));
            open.save(QStringLiteral("LT 2"));
            settle(station.context());
            QVERIFY(access.refused());
            QCOMPARE(station.washes().size(), 2);
            // In the 403 row the one armed refusal is used up by then and the cloud would accept a
            // further push, so the length of the queue is not fixed. In the other rows the cloud
            // itself refuses the token and both washes must still be queued.
            if (kind != QStringLiteral("403")) {
                QCOMPARE(station.queued(), 2);
            }
            // The new code: the station is linked again and its queue goes out, once.
            station.link(code);
            QVERIFY(!access.refused());
            // Flushed explicitly, so the check does not depend on when the link or a timer would
            // send the queue. If the link has already sent it, this finds nothing left to send.
            await(station.context().activitySync().flushPending());
            QCOMPARE(station.queued(), 0);
            const QStringList ids = onCloud(a);
            QCOMPARE(ids.size(), 2);
            // Two entries and two distinct ids: neither wash was lost and neither was stored
            // twice, though each was offered to the cloud under both the old and the new link.
            QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 2);
            // The refusal is kept in the settings too, not just in memory. It has to be cleared
            // there as well, or it could come back when the settings are next read.
            QCOMPARE(await(getSetting(station.t.db(), SettingKey::StationRefused)),
                     std::optional<QString>(QString()));
        } else if (kind == QStringLiteral("500")) {
            // The delays are set before the failure so that the first retry already uses them.
            // With two failures armed, the push at the save takes the first 500, the retry after
            // 200 ms takes the second, and the retry 400 ms later goes through.
            station.context().pushRetry().setDelays({200ms, 400ms});
            station.proxy.armStatus(500, 2);
            OpenRecordForm open(station.context(), station.place);
            open.save(QStringLiteral("LT 1"));
            // Can be checked without waiting because the save helper returns after the push has
            // been answered; other tests read queued() right after a save for the same reason.
            QCOMPARE(station.context().connectivity().syncState(), Connectivity::Failed);
            QVERIFY(station.context().pushRetry().scheduled());
            // No new wash: the retries alone bring it to the cloud.
            QTRY_COMPARE_WITH_TIMEOUT(station.queued(), 0, 15000);
            QTRY_COMPARE(station.context().connectivity().syncState(), Connectivity::Synced);
            QCOMPARE(onCloud(a).size(), 1);
            // With the queue empty no further retry may stay planned, or the station would go on
            // pushing nothing.
            QVERIFY(!station.context().pushRetry().scheduled());
        } else if (kind == QStringLiteral("two")) {
            // A full second computer, with its own proxy and database, linked with the same code.
            // The wash can reach it through the cloud alone.
            StationMachine second(cloudPort(), a.akwa.code);
            quicken(second.context());
            OpenRecordForm open(station.context(), station.place);
            open.save(QStringLiteral("LT 1"));
            QCOMPARE(station.queued(), 0);
            StationHome home(second.context());
            QTRY_COMPARE_WITH_TIMEOUT(homeCard(home.home, QStringLiteral("carsWashed")),
                                      QStringLiteral("1"), 15000);
            QCOMPARE(second.washes().size(), 1);
            QCOMPARE(home.home.freshLine().startsWith(QStringLiteral("À jour à ")), true);
            // And back: the first computer's home counts the second's wash.
            OpenRecordForm other(second.context(), second.place);
            other.save(QStringLiteral("LT 2"));
            StationHome first(station.context());
            // Two cars: the first computer's own LT 1 and the LT 2 it has just pulled. A home that
            // counted only the washes of its own computer would stay at 1.
            QTRY_COMPARE_WITH_TIMEOUT(homeCard(first.home, QStringLiteral("carsWashed")),
                                      QStringLiteral("2"), 15000);
            // The second computer is local to this branch and is destroyed at its end, so its
            // running work is finished here. The settle at the end of the test covers only the
            // first station.
            settle(second.context());
        } else if (kind == QStringLiteral("home")) {
            // The owner's computer speaks to the cloud directly, with the account's token instead
            // of a place code.
            OwnerComputer office(m_cloud->baseUrl(), a.token);
            quicken(office.context());
            OwnerPageChromeModel frame(office.context());
            OwnerHomeModel home(office.context());
            QObject::connect(&frame, &OwnerPageChromeModel::placeChange, &home,
                             &OwnerHomeModel::setPlace);
            frame.show();
            // Waits for a first refresh to be reported, so that the 0 checked next is a real count
            // and not a card that has not been filled yet.
            QTRY_VERIFY_WITH_TIMEOUT(!home.freshLine().isEmpty(), 15000);
            QCOMPARE(homeCard(home, QStringLiteral("carsWashed")), QStringLiteral("0"));
            OpenRecordForm open(station.context(), station.place);
            open.save(QStringLiteral("LT 1"));
            QCOMPARE(station.queued(), 0);
            // Nothing shown again: the minute's tick brings it.
            QTRY_COMPARE_WITH_TIMEOUT(homeCard(home, QStringLiteral("carsWashed")),
                                      QStringLiteral("1"), 15000);
            settle(office.context());
        } else if (kind == QStringLiteral("rename")) {
            // Added before the second computer is made, so that they come with its first load and
            // are no part of the changes followed later.
            await(m_api->createEmployee(a.token, a.akwa.id, QStringLiteral("Awa")));
            await(m_api->createExtra(a.token, a.akwa.id, QStringLiteral("Cire"), 500));
            OwnerComputer second(m_cloud->baseUrl(), a.token);
            OpenRecordForm open(station.context(), station.place);
            open.save(QStringLiteral("LT 1"));
            // The catalogue screens open on the second computer, as the frame tells them.
            OwnerPageChromeModel frame(second.context());
            OwnerServicesModel servicesScreen(second.context());
            NamedItemsModel employeesScreen(second.context());
            employeesScreen.setKind(NamedItemsModel::Employees);
            // Counts how often the frame announces a place. One announcement belongs to the first
            // show; a second would make the screens reload and lose what was typed, so the count
            // must still be 1 after the rename.
            int placeChanges = 0;
            QObject::connect(&frame, &OwnerPageChromeModel::placeChange, &servicesScreen,
                             &OwnerServicesModel::setPlace);
            QObject::connect(&frame, &OwnerPageChromeModel::placeChange, &employeesScreen,
                             &NamedItemsModel::setPlace);
            QObject::connect(&frame, &OwnerPageChromeModel::placeChange,
                             [&placeChanges] { ++placeChanges; });
            frame.show();
            settle(second.context());
            QTRY_COMPARE_WITH_TIMEOUT(employeesScreen.items()->count(), 2, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(servicesScreen.extras()->count(), 1, 15000);
            // Typed and not saved: an employee's name, an option's price.
            const int awaRow =
                employeesScreen.items()->get(0).value(QStringLiteral("name")).toString() ==
                        QStringLiteral("Awa")
                    ? 0
                    : 1;
            employeesScreen.setName(awaRow, QStringLiteral("Awa D"));
            // Differs on purpose from the 500 on the cloud, so a refresh that overwrote the field
            // would be seen at once.
            servicesScreen.setExtraPrice(0, QStringLiteral("700"));
            QCOMPARE(placeChanges, 1);
            // Made quick only after the typing and the first count of placeChanges, so that the
            // fast passes meet a screen with unsaved text in it.
            quicken(second.context());
            const auto before = await(second.t.db().select(
                QStringLiteral("SELECT id, plate FROM activities ORDER BY id")));
            // The id of the place in this computer's own database, as used by the repository calls
            // below; a.akwa.id is the cloud's id and serves the API calls.
            const qint64 akwa = *await(getSelectedPlaceId(second.t.db()));
            const qint64 serviceId =
                await(CatalogRepository(second.t.db()).listServicesByPlace(akwa)).first().id;
            // Changed through the API, as if another computer of the owner had done it. The second
            // computer is told nothing and has to learn of all three changes by refreshing.
            await(m_api->updateService(a.token, a.complet.id, QStringLiteral("Complet premium"),
                                       2500, noPrices, noPrices));
            await(m_api->updateEmployee(a.token, a.koffi.id, QStringLiteral("Koffi A.")));
            await(m_api->updatePlace(a.token, a.akwa.id, QStringLiteral("Akwa Centre")));
            // The macro evaluates its expression again at each try, so the database is queried
            // afresh until the name arrives. The database is awaited first, the open screens after
            // it.
            QTRY_COMPARE_WITH_TIMEOUT(
                await(CatalogRepository(second.t.db()).listServicesByPlace(akwa)).first().name,
                QStringLiteral("Complet premium"), 15000);
            settle(second.context());
            // The open screens show it; what was typed stays; the screen was not told of its
            // place again (which would have read it afresh).
            QTRY_COMPARE_WITH_TIMEOUT(
                servicesScreen.services()->get(0).value(QStringLiteral("name")).toString(),
                QStringLiteral("Complet premium"), 15000);
            QCOMPARE(servicesScreen.services()->get(0).value(QStringLiteral("priceText")),
                     formatMoney(2500.0));
            QCOMPARE(servicesScreen.extras()->get(0).value(QStringLiteral("price")),
                     QStringLiteral("700"));
            QCOMPARE(servicesScreen.extras()->get(0).value(QStringLiteral("name")),
                     QStringLiteral("Cire"));
            QTRY_COMPARE_WITH_TIMEOUT(
                employeesScreen.items()->get(1 - awaRow).value(QStringLiteral("name")).toString(),
                QStringLiteral("Koffi A."), 15000);
            QCOMPARE(employeesScreen.items()->get(awaRow).value(QStringLiteral("name")),
                     QStringLiteral("Awa D"));
            QTRY_COMPARE_WITH_TIMEOUT(frame.placeNames(),
                                      QStringList{QStringLiteral("Akwa Centre")}, 15000);
            QCOMPARE(placeChanges, 1);
            const auto services = await(CatalogRepository(second.t.db()).listServicesByPlace(akwa));
            QCOMPARE(services.size(), 1);
            QCOMPARE(services.first().id, serviceId); // followed in place, by cloud id
            QCOMPARE(services.first().price, 2500);
            QCOMPARE(
                await(CatalogRepository(second.t.db()).listEmployeesByPlace(akwa)).first().name,
                QStringLiteral("Koffi A."));
            // No wash rewritten, the selection kept.
            const auto after = await(second.t.db().select(
                QStringLiteral("SELECT id, plate FROM activities ORDER BY id")));
            // Without the check on the size, two empty results would also compare equal and the
            // test would prove nothing about washes.
            QCOMPARE(after.size(), 1);
            QCOMPARE(after, before);
            QCOMPARE(*await(getSelectedPlaceId(second.t.db())), akwa);
        } else if (kind == QStringLiteral("closing")) {
            OwnerComputer office(m_cloud->baseUrl(), a.token);
            quicken(office.context());
            OwnerPageChromeModel frame(office.context());
            OwnerClosingsModel list(office.context());
            QObject::connect(&frame, &OwnerPageChromeModel::placeChange, &list,
                             &OwnerClosingsModel::setPlace);
            frame.show();
            // A refresh must have completed before the list is read, so that its 0 rows mean no
            // closing exists and not that nothing has been fetched yet.
            QTRY_VERIFY_WITH_TIMEOUT(office.context().washRefresh().lastRefreshed().isValid(),
                                     15000);
            await(list.load());
            QCOMPARE(list.rows()->count(), 0);
            // Two cash washes at the station, then the evening's count, 500 short.
            OpenRecordForm open(station.context(), station.place);
            open.save(QStringLiteral("LT 1"));
            open.save(QStringLiteral("LT 2"));
            TillClosingForm till(station.context());
            await(till.loadPlaceNow(station.place));
            // Two washes at 2000 each, with no earlier closing to start from. The 3500 counted
            // below then gives a difference of 3500 - 4000 = -500.
            QCOMPARE(till.expectedAmount(), 4000);
            till.chooseEmployee(0);
            till.setCounted(QStringLiteral("3500"));
            till.setNote(QStringLiteral("billet déchiré"));
            await(till.confirmNow());
            QVERIFY(till.lastStored().has_value());
            settle(station.context());
            // Sent once; the office's tick brings it, with what was counted and by whom.
            QCOMPARE(await(ClosingBook(station.t.db()).listUnsyncedClosings()).size(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(list.rows()->count(), 1, 15000);
            const TillClosing seen = list.read().first();
            // The same client id on both sides shows that the office holds the very closing the
            // station stored, and not merely one with equal amounts.
            QCOMPARE(seen.clientLocalId, till.lastStored()->clientLocalId);
            QCOMPARE(seen.countedAmount, 3500);
            QCOMPARE(seen.expectedAmount, 4000);
            QCOMPARE(seen.journalAmount, 4000);
            QCOMPARE(seen.employeeName, QStringLiteral("Koffi"));
            QCOMPARE(seen.note, QStringLiteral("billet déchiré"));
            QCOMPARE(seen.syncStatus, ClosingBook::Synced);
            // Counted minus expected, so a drawer that is short gives a negative total.
            QCOMPARE(list.totalDifference(), -500);
            settle(office.context());
        }
        settle(station.context());
    }

    // Two tills of one place, each closing its own drawer: a till's expected cash is that of
    // its own washes since its own last closing, whatever the other till recorded or closed
    // and in whichever order their washes and closings reach each other; the owner's list
    // names the till of each closing.
    void eachTillClosesItsOwnCash() {
        const CloudAccount a = account();
        StationMachine first(cloudPort(), a.akwa.code, QStringLiteral("Caisse 1"));
        StationMachine second(cloudPort(), a.akwa.code, QStringLiteral("Caisse 2"));
        quicken(first.context());
        quicken(second.context());
        OpenRecordForm one(first.context(), first.place);
        one.save(QStringLiteral("LT 1"));
        one.save(QStringLiteral("LT 2"));
        OpenRecordForm two(second.context(), second.place);
        // The wash that tells the tills apart: the place has taken 6000 in all, 4000 of it at
        // Caisse 1 and 2000 at Caisse 2.
        two.save(QStringLiteral("LT 3"));
        QCOMPARE(first.queued(), 0);
        QCOMPARE(second.queued(), 0);
        // Each computer learns the other's washes.
        StationHome firstHome(first.context());
        StationHome secondHome(second.context());
        QTRY_COMPARE_WITH_TIMEOUT(first.washes().size(), 3, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(second.washes().size(), 3, 15000);
        for (const Activity &wash : second.washes()) {
            QCOMPARE(wash.tillName, wash.plate == QStringLiteral("LT 3")
                                        ? QStringLiteral("Caisse 2")
                                        : QStringLiteral("Caisse 1"));
        }

        // Closes the till of one station with a new form and checks the expected cash twice: as
        // the form shows it before confirming, and as it was stored afterwards. The place must be
        // loaded first, since the expected amount is worked out from it.
        const auto close = [](StationMachine &station, qint64 expected, const QString &counted) {
            TillClosingForm till(station.context());
            await(till.loadPlaceNow(station.place));
            QCOMPARE(till.expectedAmount(), expected);
            till.chooseEmployee(0);
            till.setCounted(counted);
            await(till.confirmNow());
            QVERIFY(till.lastStored().has_value());
            QCOMPARE(till.lastStored()->expectedAmount, expected);
        };
        // This computer already holds all three washes, so an amount taken from the whole place
        // would be 6000. Only the two recorded under its own till name may count.
        close(first, 4000, QStringLiteral("4000"));
        settle(first.context());
        // The second till's drawer holds its own wash only, before and after it hears of the
        // first till's closing.
        close(second, 2000, QStringLiteral("2000"));
        settle(second.context());
        // Both databases must hold both closings before the next check, which is about a till that
        // knows of the other's closing.
        QTRY_COMPARE_WITH_TIMEOUT(await(ClosingBook(second.t.db()).countClosings()), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(await(ClosingBook(first.t.db()).countClosings()), 2, 15000);
        for (StationMachine *station : {&first, &second}) {
            TillClosingForm till(station->context());
            await(till.loadPlaceNow(station->place));
            // Each till has closed its own washes and recorded none since, so nothing is expected,
            // even with the other till's wash and closing in the same database.
            QCOMPARE(till.expectedAmount(), 0);
        }

        OwnerComputer office(m_cloud->baseUrl(), a.token);
        OwnerPageChromeModel frame(office.context());
        OwnerClosingsModel list(office.context());
        QObject::connect(&frame, &OwnerPageChromeModel::placeChange, &list,
                         &OwnerClosingsModel::setPlace);
        frame.show();
        settle(office.context());
        await(list.load());
        QCOMPARE(list.rows()->count(), 2);
        // A set, because the order in which the two closings are listed does not matter here, only
        // that both till names arrive.
        QSet<QString> tills;
        for (const TillClosing &closing : list.read()) {
            tills << closing.tillName;
            QCOMPARE(closing.journalAmount, closing.countedAmount); // neither is short
        }
        // The inner parentheses keep the comma between the braces from being read by the
        // preprocessor as another macro argument.
        QCOMPARE(tills, (QSet<QString>{QStringLiteral("Caisse 1"), QStringLiteral("Caisse 2")}));
        QCOMPARE(list.totalDifference(), 0);
        QCOMPARE(list.rows()->get(0).value(QStringLiteral("tillName")).toString().isEmpty(), false);
        settle(first.context());
        settle(second.context());
    }

    // The owner's places screen: the computers linked to a place by the till names they gave,
    // one withdrawn (refused at its next push, its washes kept), the place's code renewed
    // (every computer refused); a cloud without the list says so and nothing breaks.
    void ownerHandlesComputers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("withdraw one computer") << "withdraw";
        QTest::addRow("renew the place's code") << "renew";
        QTest::addRow("a cloud without computers") << "without";
    }
    void ownerHandlesComputers() {
        QFETCH(QString, kind);
        const CloudAccount a = account();
        StationMachine first(cloudPort(), a.akwa.code, QStringLiteral("Caisse 1"));
        StationMachine second(cloudPort(), a.akwa.code); // its default name
        const QString secondName =
            await(tillIdentity(second.t.db())).name; // "Caisse " and four symbols
        QVERIFY(secondName.startsWith(QStringLiteral("Caisse ")));
        // The owner gets a proxy of its own, so that an armed error hits the owner's requests and
        // leaves the two stations alone.
        FaultProxy ownerProxy(cloudPort());
        OwnerComputer office(ownerProxy.baseUrl(), a.token);
        const qint64 akwa = await(CatalogRepository(office.t.db()).listPlaces()).first().id;
        OwnerPlacesModel places(office.context());
        if (kind == QStringLiteral("without")) {
            // Armed after the owner's computer has its places and right before the load, so that
            // the single 404 falls on the request for the linked computers.
            ownerProxy.armStatus(404, 1);
        }
        await(places.loadNow());
        // The same model is read again after the withdrawal or the renewal below: the screen
        // updates it in place, so the pointer is fetched once.
        RecordListModel *computers = places.computersOf(akwa);
        const QString note =
            places.places()->get(0).value(QStringLiteral("computersNote")).toString();
        if (kind == QStringLiteral("without")) {
            QCOMPARE(note, catalogueText("linkedComputersUnavailable"));
            QCOMPARE(computers->count(), 0);
            // A cloud that cannot list computers is reported by the note beside the place. It is
            // not an error of the screen, whose places are still shown.
            QCOMPARE(places.error(), QString());
            return;
        }
        QCOMPARE(note, QString());
        QCOMPARE(computers->count(), 2);
        QCOMPARE(computers->get(0).value(QStringLiteral("tillName")).toString(),
                 QStringLiteral("Caisse 1"));
        QCOMPARE(computers->get(1).value(QStringLiteral("tillName")).toString(), secondName);
        QCOMPARE(computers->get(0).value(QStringLiteral("lastSeen")).toString(),
                 fillPlaceholders(catalogueText("computerLastSeen"),
                                  {{QStringLiteral("when"), catalogueText("agoNow")}}));

        // The stations that the chosen action must have cut off: the withdrawn one, or both after
        // a renewal. The pointers refer to locals that outlive the loop below.
        QList<StationMachine *> refused;
        if (kind == QStringLiteral("withdraw")) {
            // Asking only opens the confirmation, which names the till; withdrawNow() carries it
            // out and closes it. The id is read from the row before the withdrawal, since
            // afterwards index 0 is the other computer.
            places.askWithdraw(akwa, computers->get(0).value(QStringLiteral("id")).toString());
            QVERIFY(places.withdrawOpen());
            QVERIFY(places.withdrawTitle().contains(QStringLiteral("Caisse 1")));
            await(places.withdrawNow());
            QCOMPARE(places.error(), QString());
            QCOMPARE(places.success(), catalogueText("computerWithdrawn"));
            QVERIFY(!places.withdrawOpen());
            QCOMPARE(computers->count(), 1);
            QCOMPARE(computers->get(0).value(QStringLiteral("tillName")).toString(), secondName);
            refused << &first;
        } else {
            places.askRenew(akwa);
            QVERIFY(places.renewOpen());
            await(places.renewNow());
            QCOMPARE(places.error(), QString());
            // Read from the office's own database, to show that the renewal stored the new code
            // there as well as showing it on the screen.
            const QString code = await(CatalogRepository(office.t.db()).listPlaces()).first().code;
            QVERIFY(code != a.akwa.code);
            QVERIFY(places.success().contains(code));
            QCOMPARE(places.places()->get(0).value(QStringLiteral("code")).toString(), code);
            // A renewal unlinks every computer of the place, so the list is empty and the note,
            // blank until now, says that none is linked. This differs from the note for a cloud
            // that has no such list.
            QCOMPARE(computers->count(), 0);
            QCOMPARE(places.places()->get(0).value(QStringLiteral("computersNote")).toString(),
                     catalogueText("noLinkedComputers"));
            refused << &first << &second;
        }
        // Refused at its next push, exactly as after a new code: the wash stays, queued.
        for (StationMachine *station : refused) {
            OpenRecordForm open(station->context(), station->place);
            open.save(QStringLiteral("LT 9"));
            settle(station->context());
            QVERIFY(station->context().stationAccess().refused());
            // This save is the station's first wash, and no home is shown that would pull others,
            // so one wash and one queued entry are the same wash: kept and not sent.
            QCOMPARE(station->washes().size(), 1);
            QCOMPARE(station->queued(), 1);
        }
        if (kind == QStringLiteral("withdraw")) {
            // The counterpart: withdrawing one computer ends that computer's token alone, so the
            // other still pushes its wash under the unchanged code.
            OpenRecordForm open(second.context(), second.place);
            open.save(QStringLiteral("LT 8"));
            settle(second.context());
            QVERIFY(!second.context().stationAccess().refused());
            QCOMPARE(second.queued(), 0);
        }
        settle(first.context());
        settle(second.context());
        settle(office.context());
    }

    // A station's follow reads its place with its own token: however often it follows, the
    // cloud holds no new token. A cloud that cannot read a place by its token (404) is linked
    // again with the code, sent with the token, and answers that same token.
    void followMakesNoNewToken() {
        const CloudAccount a = account();
        StationMachine station(cloudPort(), a.akwa.code);
        quicken(station.context()); // the catalogue is due at every pass
        const QString token = station.context().session().placeToken();
        // Taken after the account and the station exist, because both add tokens. From here on the
        // count must stand still.
        const qint64 before = tokensOnCloud();
        WashRefresh &refresh = station.context().washRefresh();
        for (int i = 0; i < 3; ++i) {
            await(refresh.refreshOnce());
        }
        // Changed only after the three ordinary passes, so the 3500 found at the end can have come
        // only through the pass that meets the 404.
        await(m_api->updateService(a.token, a.complet.id, QStringLiteral("Complet"), 3500,
                                   Json::array(), Json::array()));
        station.proxy.armStatus(404, 1); // the read by token, as a cloud without it answers
        await(refresh.refreshOnce());
        QCOMPARE(tokensOnCloud(), before);
        QCOMPARE(station.context().session().placeToken(), token);
        // A 404 on the read by token does not count as a refusal by itself. The code is still
        // valid here, so the link that follows succeeds; in the "code" row of computersAgree() the
        // code had changed too, and the station ended up refused.
        QVERIFY(!station.context().stationAccess().refused());
        // The fallback's link did follow the catalogue.
        QCOMPARE(await(CatalogRepository(station.t.db()).listServicesByPlace(station.place))
                     .first()
                     .price,
                 3500);
        settle(station.context());
    }
};

// Supplies main() with an application object and runs the private slots above. The generated moc
// file is included after the class because the class is defined in this source file and not in a
// header.
QTEST_MAIN(TestStationFollow)
#include "tst_station_follow.moc"
