/*
 * Runs the employee application against one DevCloudProcess, started once and shared by both
 * tests. Each test seeds its own place through m_api, opens a Program on the cloud's address, acts
 * on its screens and routes, and checks what is shown as well as what the device has stored. An
 * outage does not stop the process: the context is pointed at an address where nothing answers,
 * then pointed back. The steps of the first test build on each other, so a wash recorded early is
 * counted and looked up later.
 */
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "EmployeePlace.h"
#include "Program.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::Program;

namespace {

// A loopback address where nothing listens: the cloud, stopped.
QString deadCloudUrl() {
    // Port 0 lets the system pick a free port, so no fixed number has to be kept free on the
    // machine. Closing the probe leaves the address valid but without a listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// The wash of that plate in the journal: its sync status and washer, or empty.
struct Stored {
    QString status;
    QString employee;
    // The JSON text as it stands in the column; the test compares it character by character, so
    // key order and spacing count.
    QString extras;
};

// Reads the database rather than the screen. The plate must be given as it is stored, in capitals:
// "AB 12" finds the wash typed as "ab 12".
Stored stored(Program &p, const QString &plate) {
    const auto rows = await(p.context->localDb().select(
        QStringLiteral("SELECT sync_status, employee_name, extras_json FROM activities "
                       "WHERE plate = $1"),
        {plate}));
    // No row and several rows both give the empty result, so a wash saved twice fails the
    // comparison just as a missing one does.
    if (rows.size() != 1) {
        return {};
    }
    return {rows.first().value("sync_status").toString(),
            rows.first().value("employee_name").toString(),
            rows.first().value("extras_json").toString()};
}

} // namespace

// An employee device from the mode choice to leaving, through the real screens, offscreen,
// against the reference cloud.
class TestEmployeeJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    // Declared between the cloud and the API client: members are destroyed in reverse order, so
    // the client goes before the manager it was built with, and both go before the cloud process.
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;

    // An owner's place on the cloud with its catalogue and one wash recorded today.
    PlaceRecord makePlace(const QString &phone) {
        // Each call needs the result of an earlier one: the registration gives the token, the
        // token the company, the company the place, and the place's id carries the catalogue. The
        // two tests pass different phone numbers because they register on the same cloud.
        CloudApi &api = *m_api;
        const QString token = await(api.registerOwner(phone, "secret1")).token;
        const QString company = await(api.createCompany(token, "Lavo Express"));
        const PlaceRecord place = await(api.createPlace(token, company, "Akwa"));
        await(
            api.createService(token, place.id, "Lavage complet", 3000, std::nullopt, std::nullopt));
        await(api.createExtra(token, place.id, "Cire", 500));
        // Koffi is created before Awa, and recordAWash counts on that order when it picks the
        // second washer by index.
        await(api.createEmployee(token, place.id, "Koffi"));
        await(api.createEmployee(token, place.id, "Awa"));
        // The time is taken in UTC and the Z is written by the format itself. Using the present
        // moment puts the wash in today's figures, where the home is expected to show its 3000.
        const std::string now = QDateTime::currentDateTimeUtc()
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                                    .toStdString();
        // Uploaded the way a device sends its washes, as an array of one. The amount equals the
        // service price because there is no extra.
        const Json washes = Json::array({Json{{"placeId", place.id.toStdString()},
                                              {"clientLocalId", "from-the-owner"},
                                              {"plate", "LT-1"},
                                              {"serviceName", "Lavage complet"},
                                              {"servicePrice", 3000},
                                              {"extras", Json::array()},
                                              {"amount", 3000},
                                              {"paymentMethod", "cash"},
                                              {"employeeName", "Koffi"},
                                              {"performedAt", now},
                                              {"updatedAt", now}}});
        await(api.syncActivities(token, washes));
        return place;
    }

    // On the record screen: a plate, the second washer, the extra, saved.
    void recordAWash(Program &p, const QString &plate) {
        // Returns once the wash is in the local database, not once it is pushed, so it works the
        // same with the cloud stopped.
        QTRY_VERIFY_WITH_TIMEOUT(p.named(QStringLiteral("plateField")), 10000);
        QQuickItem *washers = nullptr;
        // Both washers must be loaded before the choice below, as index 1 exists only when the
        // count is 2.
        QTRY_VERIFY((washers = p.named(QStringLiteral("employeeChoice"))) &&
                    washers->property("count").toInt() == 2);
        QVERIFY(p.shownText(catalogueText("recordSelectWasher")));
        QVERIFY(p.type(QStringLiteral("plateField"), plate));
        // Invokes activated on the item directly instead of opening the list and clicking a line.
        // The index starts at 0, so 1 is the second washer.
        QVERIFY(QMetaObject::invokeMethod(washers, "activated", Q_ARG(int, 1))); // Awa
        QVERIFY(p.clickButton(QStringLiteral("Cire (+500)")));
        // The total is 3000 for the service plus 500 for the extra, with a narrow no-break space
        // between the thousands. No step picks a service, so the place's single one must already
        // be counted.
        QTRY_VERIFY(p.shownText(QStringLiteral("3\u202F500")));
        QVERIFY(p.clickButton(catalogueText("save")));
        // Saving ends after the click returns, hence the polling. The plate is looked up in
        // capitals, which also checks that the form converts it.
        QTRY_COMPARE_WITH_TIMEOUT(stored(p, plate.toUpper()).employee, QStringLiteral("Awa"),
                                  10000);
    }

private Q_SLOTS:
    // Runs once before the tests. The client comes second because the base URL is read from the
    // running process.
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud->baseUrl(), QString());
    }

    void fromTheModeChoiceToLeaving() {
        const PlaceRecord place = makePlace(QStringLiteral("+22991000001"));
        // Both addresses are taken before the program starts, so the test can switch between them
        // while the cloud keeps its data.
        const QString cloud = m_cloud->baseUrl();
        const QString stopped = deadCloudUrl();
        Program p(cloud);
        p.window()->resize(960, 1300); // the whole record form in view, Save included
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/welcome"), 5000);
        QVERIFY(p.clickButton(catalogueText("welcomeCta")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/mode"), 5000);
        QVERIFY(p.clickButton(catalogueText("modeEmployee")));
        QVERIFY(p.clickButton(catalogueText("continue")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/employee/code"), 5000);

        // The code, typed in small letters, then Enter.
        QTRY_VERIFY(p.named(QStringLiteral("placeCodeField")));
        QVERIFY(p.button(catalogueText("settingsLogoutOwner")) == nullptr); // no owner here
        QVERIFY(p.type(QStringLiteral("placeCodeField"), place.code.toLower() + "\r"));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/employee/home"), 15000);
        // The owner's wash of today, pulled at the link.
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("3\u202F000")), 10000);
        QVERIFY(p.shownText(QStringLiteral("Akwa")));
        QVERIFY(p.shownText(QStringLiteral("Lavo Express")));

        // The cloud stops; a wash for the second washer with the extra.
        p.context->setConfiguredApiBaseUrl(stopped);
        QVERIFY(p.clickButton(catalogueText("menuRecord")));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/record"));
        recordAWash(p, QStringLiteral("ab 12"));
        // Waiting for Failed shows that a push was attempted. Only then does "pending" below mean
        // that the wash outlived a failed push, rather than that none had begun yet.
        QTRY_COMPARE_WITH_TIMEOUT(p.context->connectivity().syncState(), Connectivity::Failed,
                                  15000);
        Stored first = stored(p, QStringLiteral("AB 12"));
        QCOMPARE(first.status, QStringLiteral("pending"));
        QCOMPARE(first.extras, QStringLiteral(R"([{"name":"Cire","price":500}])"));
        // What the log shows: the employee place's washes, newest first.
        const qint64 local = await(loadEmployeePlace(p.context->localDb()))->id;
        QList<Activity> log =
            await(ActivityJournal(p.context->localDb()).listRecentActivities(local, 250));
        // Two washes: LT-1, pulled from the cloud at the link, and AB 12, recorded on this device.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.first().plate, QStringLiteral("AB 12"));
        QCOMPARE(log.first().syncStatus, QStringLiteral("pending"));

        // The cloud is back; the home's frame pushes when shown.
        p.context->setConfiguredApiBaseUrl(cloud);
        QVERIFY(p.clickButton(catalogueText("back")));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/home"));
        // The test calls no sync itself; going back to the home is what has to set off the push.
        QTRY_COMPARE_WITH_TIMEOUT(stored(p, QStringLiteral("AB 12")).status,
                                  QStringLiteral("synced"), 15000);
        QTRY_COMPARE(p.context->connectivity().syncState(), Connectivity::Synced);
        log = await(ActivityJournal(p.context->localDb()).listRecentActivities(local, 250));
        QCOMPARE(log.first().syncStatus, QStringLiteral("synced"));

        // Another wash with the cloud stopped.
        p.context->setConfiguredApiBaseUrl(stopped);
        QVERIFY(p.clickButton(catalogueText("menuRecord")));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/record"));
        // Left unsent on purpose: the checks after leaving need a wash that is still pending.
        recordAWash(p, QStringLiteral("cd 34"));

        // The read-only lists.
        QVERIFY(p.clickButton(catalogueText("back")));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/home"));
        QVERIFY(p.clickButton(catalogueText("menuManageServices")));
        // The price is waited for because the list loads after the click; the other texts of the
        // screen are then checked at once.
        QTRY_VERIFY(p.shownText(QStringLiteral("3\u202F000 F CFA")));
        QVERIFY(p.shownText(QStringLiteral("Lavage complet")));
        QVERIFY(p.shownText(QStringLiteral("Cire")));
        QVERIFY(p.shownText(QStringLiteral("500 F CFA")));
        QVERIFY(p.clickButton(catalogueText("back")));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/home"));
        QVERIFY(p.clickButton(catalogueText("menuManageEmployees")));
        QTRY_VERIFY(p.shownText(QStringLiteral("Koffi")));
        QVERIFY(p.shownText(QStringLiteral("Awa")));

        // Leaving the session.
        QVERIFY(p.clickButton(catalogueText("back")));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/home"));
        QVERIFY(p.clickButton(catalogueText("menuSettings")));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/settings"));
        QVERIFY(p.clickButton(catalogueText("settingsLogoutPlace")));
        // The dialog's button has the same text as the page's, so the title must be seen before
        // the second click, or the page's button could be hit again.
        QTRY_VERIFY(p.shownText(catalogueText("settingsLogoutPlaceConfirmTitle")));
        QVERIFY(p.clickButton(catalogueText("settingsLogoutPlace"))); // the dialog's, drawn last
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/mode"), 10000);
        // The context still points at the dead address, so CD 34 cannot have been sent. Leaving
        // must keep it, while the token and the mode are emptied.
        QCOMPARE(stored(p, QStringLiteral("CD 34")).status, QStringLiteral("pending"));
        QCOMPARE(p.setting(SettingKey::PlaceToken), QString());
        QCOMPARE(p.setting(SettingKey::Mode), QString());

        // A restart reads everything back from storage: the emptied mode leads to /mode rather
        // than /welcome, and the unsent wash is still there.
        p.close();
        p.open(cloud);
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/mode"), 5000);
        QCOMPARE(stored(p, QStringLiteral("CD 34")).status, QStringLiteral("pending"));
    }

    // A device where an owner is signed in: the code screen offers the owner's logout, the
    // link keeps the owner's token; /employee/who forwards to the home and is forgotten.
    void ownerDeviceLinksAndWhoForwards() {
        const PlaceRecord place = makePlace(QStringLiteral("+22991000002"));
        Program p(m_cloud->baseUrl());
        Session &session = p.context->session();
        // The first token is the owner's and the second the place's, so this device has an owner
        // but no link yet.
        await(session.setTokens(QStringLiteral("owner-token"), QString()));
        await(session.setMode(Session::Employee));
        await(p.context->router().navigate(QStringLiteral("/employee/code"), true));
        QTRY_VERIFY(p.named(QStringLiteral("placeCodeField")));
        QTRY_VERIFY(p.button(catalogueText("settingsLogoutOwner")));
        QVERIFY(p.type(QStringLiteral("placeCodeField"), place.code));
        QVERIFY(p.clickButton(catalogueText("linkPlace")));
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), QStringLiteral("/employee/home"), 15000);
        // The link adds a place token beside the owner's token and must not overwrite it.
        QCOMPARE(p.setting(SettingKey::AccessToken), QStringLiteral("owner-token"));
        QVERIFY(!p.setting(SettingKey::PlaceToken).isEmpty());

        await(p.context->router().navigate(QStringLiteral("/employee/who"), false));
        QTRY_COMPARE(p.path(), QStringLiteral("/employee/home"));
        // If the forwarding route stayed in the history, going back would land on it and be sent
        // to the home again.
        QVERIFY(!p.context->router().history().contains(QStringLiteral("/employee/who")));
    }
};

QTEST_MAIN(TestEmployeeJourney)
#include "tst_employee_journey.moc"
