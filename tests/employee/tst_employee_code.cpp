/*
 * Exercises the linking of an employee's computer to a place by code, from the typed text through
 * the HTTP exchange to the stored settings, catalogue, journal and current screen. Tests that link
 * build a Device with its own database, pointed at a server, and drive an EmployeeCodeModel on it.
 * ScriptedServer plays fixed answers and records the requests, which suits failures and checks of
 * what is sent; DevCloudProcess runs a reference cloud for complete links. One such cloud and its
 * CloudApi are shared by the whole class, so each place made on it gets its own owner's phone
 * number.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "DevCloudProcess.h"
#include "EmployeeCodeModel.h"
#include "EmployeePlace.h"
#include "Error.h"
#include "Router.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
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

// The lists are present but empty and the company name is null, enough for a link to succeed. The
// pieces are joined into one JSON text at compile time. The id p1 is the one the pull asks for
// afterwards.
const QByteArray kLinkAnswer =
    R"({"token":"place-token","place":{"id":"p1","companyId":"c1","name":"Akwa",)"
    R"("code":"AKW-001","companyName":null},"services":[],"extras":[],"employees":[],)"
    R"("vehicleTypes":[]})";

// Keeps a setting that was never written apart from one stored empty. The tests rely on this: a
// refused code leaves the place token absent, while a link writes some settings as empty text.
QString setting(TempContext &t, const QString &key) {
    return await(getSetting(t.db(), key)).value_or(QStringLiteral("<absent>"));
}

// A device in employee mode without a link, talking to the cloud at baseUrl.
struct Device {
    // Owns the context and its database. A model built on context() has to go first, which the
    // tests ensure by declaring it after the Device.
    TempContext t;
    explicit Device(const QString &baseUrl) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        await(t.context->session().setMode(Session::Employee));
    }
    AppContext &context() { return *t.context; }
    // Types the code, submits it and waits for the attempt to end.
    void link(EmployeeCodeModel &model, const QString &code) {
        model.setCode(code);
        model.submit();
        // Checked right after submit() to show that the call returns while the exchange is still
        // running. A failed check here leaves only this helper, not the calling test, which
        // carries on to its own checks.
        QVERIFY(model.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!model.busy(), 15000);
    }
    qint64 count(const QString &table) {
        // A table name cannot be bound as a parameter, so it is joined into the statement; pass
        // only fixed names from the code.
        const auto rows =
            await(t.db().select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table));
        // COUNT(*) without grouping gives one row even for an empty table, so first() has
        // something to read.
        return rows.first().value(QStringLiteral("n")).toLongLong();
    }
};

// An owner's place on the reference cloud, with its catalogue and one wash already pushed.
struct CloudPlace {
    QString ownerToken;
    PlaceRecord place;
};

// Creates things in the order they depend on each other: owner, company, place, then what the
// place holds. linkKeepsTheOwnerToken() expects exactly these numbers: one service, one extra, two
// employees, one vehicle type and one wash. Changing them here means changing them there.
CloudPlace makeCloudPlace(CloudApi &api, const QString &phone, const QString &name) {
    CloudPlace made;
    made.ownerToken = await(api.registerOwner(phone, "secret1")).token;
    const QString company = await(api.createCompany(made.ownerToken, "Lavo Express"));
    made.place = await(api.createPlace(made.ownerToken, company, name));
    const QString &token = made.ownerToken;
    const QString &id = made.place.id;
    await(api.createService(token, id, "Lavage complet", 3000, std::nullopt, std::nullopt));
    await(api.createExtra(token, id, "Cire", 500));
    await(api.createEmployee(token, id, "Koffi"));
    await(api.createEmployee(token, id, "Awa"));
    await(api.createVehicleType(token, id, "SUV"));
    // The local id is built from the place name, as in cloud-Akwa, so a test can recognise the
    // wash after a pull. Its date, 5 March, is a day before the wash that linkAgainAfterLeaving()
    // adds, which settles their order in the list.
    const Json washes = Json::array({Json{{"placeId", id.toStdString()},
                                          {"clientLocalId", "cloud-" + name.toStdString()},
                                          {"plate", "LT-1"},
                                          {"serviceName", "Lavage complet"},
                                          {"servicePrice", 3000},
                                          {"extras", Json::array()},
                                          {"amount", 3000},
                                          {"paymentMethod", "cash"},
                                          {"employeeName", "Koffi"},
                                          {"performedAt", "2025-03-05T09:00:00.000Z"},
                                          {"updatedAt", "2025-03-05T09:00:00.000Z"}}});
    await(api.syncActivities(token, washes));
    return made;
}

} // namespace

class TestEmployeeCode : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    // Declared before m_api, which is built on it, so that it is destroyed after it.
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;

private Q_SLOTS:
    // Runs once, before the other tests. If the cloud did not start, the failed check makes Qt
    // Test skip them all instead of letting each one time out.
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud->baseUrl(), QString());
    }

    void errorText_data() {
        QTest::addColumn<QString>("kind"); // api, network, database, answer
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const QString invalid = QStringLiteral("Code invalide ou inconnu.");
        const QString generic = QStringLiteral("Une erreur s’est produite.");
        QTest::addRow("404 whatever it says") << "api" << 404 << "Place gone" << invalid;
        QTest::addRow("404 without message") << "api" << 404 << "" << invalid;
        QTest::addRow("400 invalid in capitals") << "api" << 400 << "Code INVALID" << invalid;
        QTest::addRow("422 invalide") << "api" << 422 << "Code Invalide" << invalid;
        QTest::addRow("400 not found") << "api" << 400 << "Place NOT FOUND" << invalid;
        // The message is searched as well as the status, so a gateway error that quotes a 404
        // still reads as an unknown code.
        QTest::addRow("502 mentioning 404") << "api" << 502 << "upstream 404" << invalid;
        // Other server messages are shown in their own words once trimmed; a blank one, as in the
        // next row, gives way to the generic text.
        QTest::addRow("500 its own message, trimmed")
            << "api" << 500 << "  Serveur en maintenance  "
            << "Serveur en maintenance";
        QTest::addRow("500 blank message") << "api" << 500 << "   " << generic;
        const QString busy = catalogueText("failureBusy");
        QTest::addRow("429 its own words") << "api" << 429 << "Trop de tentatives." << busy;
        // 429 must be decided before the message is searched for "invalid". Otherwise someone who
        // only has to wait would be told that the code is wrong.
        QTest::addRow("429 mentioning invalid codes")
            << "api" << 429 << "Trop de codes invalides" << busy;
        QTest::addRow("429 without message") << "api" << 429 << "" << busy;
        // Failures that are not an answer from the service get the generic text; their technical
        // message is not shown to the user.
        QTest::addRow("no answer") << "network" << 0 << "Connection refused" << generic;
        QTest::addRow("local database") << "database" << 0 << "disk I/O error" << generic;
        QTest::addRow("unreadable answer") << "answer" << 0 << "« token » manquant" << generic;
    }
    void errorText() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // A table cell holds plain values, so the row names the kind of error and the object is
        // built here. The status matters only for "api".
        if (kind == QStringLiteral("api")) {
            QCOMPARE(placeCodeErrorText(ApiError(status, message, Json::object())), expected);
        } else if (kind == QStringLiteral("network")) {
            QCOMPARE(placeCodeErrorText(NetworkError(message)), expected);
        } else if (kind == QStringLiteral("database")) {
            QCOMPARE(placeCodeErrorText(LocalDbError(message, 10)), expected);
        } else {
            QCOMPARE(placeCodeErrorText(BadResponseError(message)), expected);
        }
    }

    // Blanks and small letters reach the cloud as typed; the refusal keeps the code shown. The
    // till's name goes with it, trimmed: the one typed (kept for the washes to come), else the
    // computer's default.
    void codeSentAsTyped_data() {
        QTest::addColumn<QString>("typedTill");
        QTest::addColumn<QString>("sentTill"); // "default": defaultTillName of the till id
        QTest::addRow("no till name typed") << ""
                                            << "default";
        QTest::addRow("a till name typed") << "  Caisse 1 "
                                           << "Caisse 1";
    }
    void codeSentAsTyped() {
        QFETCH(QString, typedTill);
        QFETCH(QString, sentTill);
        ScriptedServer cloud(ScriptedServer::json("404 Not Found", R"({"error":"Invalid code"})"));
        Device d(cloud.baseUrl());
        EmployeeCodeModel model(d.context());
        // Set before link(), because the name travels in the same request as the code.
        model.setTillName(typedTill);
        d.link(model, QStringLiteral("  abc-042 "));
        QCOMPARE(cloud.requests.size(), 1);
        const QByteArray &request = cloud.requests.first();
        QVERIFY(request.startsWith("POST /places/link "));
        // The body starts after the blank line that ends the HTTP headers; the 4 skips the
        // "\r\n\r\n" itself.
        const Json body = Json::parse(request.mid(request.indexOf("\r\n\r\n") + 4).toStdString());
        QCOMPARE(QString::fromStdString(body.at("code").get<std::string>()),
                 QStringLiteral("  abc-042 "));
        // Read after the refusal, to show that the till's name is kept even when the code is not
        // accepted.
        const TillIdentity till = await(tillIdentity(d.t.db()));
        QCOMPARE(QString::fromStdString(body.at("tillName").get<std::string>()),
                 sentTill == QStringLiteral("default") ? defaultTillName(till.id) : sentTill);
        QCOMPARE(till.name, QString::fromStdString(body.at("tillName").get<std::string>()));
        QCOMPARE(model.error(), catalogueText("employeeCodeErrorInvalid"));
        QCOMPARE(model.code(), QStringLiteral("  abc-042 "));
        QCOMPARE(setting(d.t, SettingKey::PlaceToken), QStringLiteral("<absent>"));
    }

    // An empty field is not submitted; a second submit while the first runs is ignored.
    void oneExchangeAtATime() {
        ScriptedServer cloud{QByteArray()}; // reads the request, never answers
        Device d(cloud.baseUrl());
        EmployeeCodeModel model(d.context());
        model.submit();
        QVERIFY(!model.busy());
        model.setCode(QStringLiteral("AKW-001"));
        model.submit();
        QVERIFY(model.busy());
        // Waits until the request has reached the server. Closing earlier could end the exchange
        // before anything was sent, and a count of one would prove nothing about the second
        // submit.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.requests.size(), 1, 10000);
        // Gives the second submit a valid, different code, so that only the running exchange can
        // be the reason it is ignored.
        model.setCode(QStringLiteral("AKW-002"));
        model.submit();                 // ignored: busy
        d.context().cloudApi().close(); // the waiting exchange ends as a network failure
        QTRY_VERIFY_WITH_TIMEOUT(!model.busy(), 10000);
        QCOMPARE(cloud.requests.size(), 1);
        QCOMPARE(model.error(), catalogueText("errorGeneric"));
    }

    // A pull that fails does not stop the link: the home opens with what the journal holds.
    void failedPullStillLinks() {
        // The answers are played in order: the link succeeds, then the pull that follows it gets
        // the 500.
        ScriptedServer cloud({ScriptedServer::json("200 OK", kLinkAnswer),
                              ScriptedServer::json("500 Internal Server Error", "{}")});
        Device d(cloud.baseUrl());
        EmployeeCodeModel model(d.context());
        d.link(model, QStringLiteral("AKW-001"));
        // Polled instead of compared once: link() waits only for busy() to fall, and the change of
        // screen may come just after.
        QTRY_COMPARE(d.context().router().currentPath(), QStringLiteral("/employee/home"));
        QCOMPARE(model.error(), QString());
        QCOMPARE(cloud.requests.size(), 2);
        QVERIFY(cloud.requests.at(1).startsWith("GET /sync/activities?placeId=p1"));
        QCOMPARE(setting(d.t, SettingKey::PlaceToken), QStringLiteral("place-token"));
        QCOMPARE(setting(d.t, SettingKey::AccessToken), QString()); // none kept, none invented
    }

    // The place written fails (the local table is gone): the token stays stored, the error is
    // shown, the screen stays.
    void failedCatalogueWrite() {
        ScriptedServer cloud(ScriptedServer::json("200 OK", kLinkAnswer));
        Device d(cloud.baseUrl());
        // Dropped once the Device has set up its database, so the catalogue write fails while the
        // settings can still be written.
        await(d.t.db().execute(QStringLiteral("DROP TABLE employees")));
        EmployeeCodeModel model(d.context());
        d.link(model, QStringLiteral("AKW-001"));
        QCOMPARE(model.error(), catalogueText("errorGeneric"));
        QCOMPARE(setting(d.t, SettingKey::PlaceToken), QStringLiteral("place-token"));
        // The token is stored before the catalogue is written and the selected place only
        // afterwards, so a failure in between leaves the first without the second.
        QCOMPARE(setting(d.t, SettingKey::SelectedPlaceId), QStringLiteral("<absent>"));
        QVERIFY(d.context().router().currentPath() != QStringLiteral("/employee/home"));
    }

    // A real code on a device where an owner is signed in.
    void linkKeepsTheOwnerToken() {
        const CloudPlace cloud = makeCloudPlace(*m_api, "+22990000001", "Akwa");
        Device d(m_cloud->baseUrl());
        // The blanks around the token are deliberate: it is expected back trimmed. Signing the
        // owner in before the link is what would reveal a link that overwrites this token.
        await(d.context().session().setTokens(QStringLiteral(" owner-token "), QString()));
        EmployeeCodeModel model(d.context());
        // In small letters on purpose. The model sends the code as typed, so it is the cloud that
        // has to accept either case.
        d.link(model, cloud.place.code.toLower());
        QCOMPARE(model.error(), QString());
        QTRY_COMPARE(d.context().router().currentPath(), QStringLiteral("/employee/home"));

        QCOMPARE(setting(d.t, SettingKey::AccessToken), QStringLiteral("owner-token"));
        QVERIFY(!setting(d.t, SettingKey::PlaceToken).isEmpty());
        // The session's copy in memory and the stored setting must agree, or requests made now and
        // after a restart would carry different tokens.
        QCOMPARE(d.context().session().placeToken(), setting(d.t, SettingKey::PlaceToken));
        // Empty, not absent: the link writes both settings, but it settles only the place, and no
        // employee has been chosen yet.
        QCOMPARE(setting(d.t, SettingKey::EmployeeSelfName), QString());
        QCOMPARE(setting(d.t, SettingKey::EmployeeServerId), QString());
        QCOMPARE(setting(d.t, SettingKey::EmployeePlaceServerId), cloud.place.id);

        CatalogRepository catalog(d.t.db());
        const QList<Place> places = await(catalog.listPlaces());
        QCOMPARE(places.size(), 1);
        QCOMPARE(places.first().serverId, cloud.place.id);
        QCOMPARE(places.first().name, QStringLiteral("Akwa"));
        QCOMPARE(places.first().companyName, QStringLiteral("Lavo Express"));
        // The selected place is kept as the local row id, whereas EmployeePlaceServerId above
        // holds the cloud's id. The two are not interchangeable.
        QCOMPARE(setting(d.t, SettingKey::SelectedPlaceId), QString::number(places.first().id));
        QCOMPARE(await(catalog.listServicesByPlace(places.first().id)).size(), 1);
        QCOMPARE(await(catalog.listExtrasByPlace(places.first().id)).size(), 1);
        QCOMPARE(await(catalog.listEmployeesByPlace(places.first().id)).size(), 2);
        QCOMPARE(await(catalog.listVehicleTypesByPlace(places.first().id)).size(), 1);
        // The wash the cloud held for the place, merged as synced.
        const QList<Activity> washes =
            await(ActivityJournal(d.t.db()).listRecentActivities(places.first().id));
        QCOMPARE(washes.size(), 1);
        QCOMPARE(washes.first().clientLocalId, QStringLiteral("cloud-Akwa"));
        QCOMPARE(washes.first().syncStatus, QStringLiteral("synced"));
    }

    void wrongCode() {
        Device d(m_cloud->baseUrl());
        EmployeeCodeModel model(d.context());
        d.link(model, QStringLiteral("ZZZ-999"));
        QCOMPARE(model.error(), QStringLiteral("Code invalide ou inconnu."));
        QCOMPARE(model.code(), QStringLiteral("ZZZ-999"));
        QCOMPARE(setting(d.t, SettingKey::PlaceToken), QStringLiteral("<absent>"));
        // A refused code leaves no place behind in the catalogue either.
        QCOMPARE(d.count(QStringLiteral("places")), 0);
    }

    // The cloud stops taking codes from this address after too many unknown ones: the screen
    // says to wait, and keeps the code typed.
    void tooManyCodes() {
        // A process of its own, because a limit this low on the shared cloud would get in the way
        // of the other tests. The first unknown code is still answered as invalid, and the second
        // already as one too many.
        DevCloudProcess limited({QStringLiteral("--link-limit-address"), QStringLiteral("1/15m")});
        QVERIFY(limited.isRunning());
        Device d(limited.baseUrl());
        EmployeeCodeModel model(d.context());
        d.link(model, QStringLiteral("ZZZ-998"));
        QCOMPARE(model.error(), catalogueText("employeeCodeErrorInvalid"));
        d.link(model, QStringLiteral("ZZZ-997"));
        QCOMPARE(model.error(), catalogueText("failureBusy"));
        QCOMPARE(model.code(), QStringLiteral("ZZZ-997"));
        QCOMPARE(setting(d.t, SettingKey::PlaceToken), QStringLiteral("<absent>"));
    }

    // Leaving keeps the first place and its washes; a second code adds its own place.
    void linkAgainAfterLeaving() {
        const CloudPlace first = makeCloudPlace(*m_api, "+22990000002", "Akwa");
        const CloudPlace second = makeCloudPlace(*m_api, "+22990000003", "Deido");
        Device d(m_cloud->baseUrl());
        {
            // The inner scope ends this model before the device leaves the place, so the second
            // link starts from a fresh one.
            EmployeeCodeModel model(d.context());
            d.link(model, first.place.code);
            QCOMPARE(model.error(), QString());
        }
        // Read while the place is still linked. The local id stays good after leaving, and the
        // journal is queried with it at the end.
        const qint64 akwa = await(loadEmployeePlace(d.t.db()))->id;
        // Stands for a wash recorded here that the cloud does not have yet. It goes straight into
        // the journal, so no exchange is involved.
        Activity pending;
        pending.placeId = akwa;
        pending.clientLocalId = QStringLiteral("local-1");
        pending.plate = QStringLiteral("AB 12");
        pending.serviceName = QStringLiteral("Lavage complet");
        pending.performedAt = QStringLiteral("2025-03-06T10:00:00.000Z");
        pending.clientUpdatedAt = pending.performedAt;
        await(ActivityJournal(d.t.db()).insertPendingActivity(pending));

        await(d.context().session().logoutEmployeePlace());
        // Puts the device back in the mode its constructor gave it, ready for another code.
        await(d.context().session().setMode(Session::Employee));
        {
            EmployeeCodeModel model(d.context());
            d.link(model, second.place.code);
            QCOMPARE(model.error(), QString());
        }
        const QList<Place> places = await(CatalogRepository(d.t.db()).listPlaces());
        QCOMPARE(places.size(), 2);
        QCOMPARE(places.at(0).serverId, first.place.id);
        QCOMPARE(places.at(1).serverId, second.place.id);
        // Both places remain listed, but the employee's place follows the latest link.
        QCOMPARE(await(loadEmployeePlace(d.t.db()))->id, places.at(1).id);
        ActivityJournal journal(d.t.db());
        const QList<Activity> kept = await(journal.listRecentActivities(akwa));
        QCOMPARE(kept.size(), 2); // the pulled one and the one still pending
        // The most recent wash comes first: the local one of 6 March before the pulled one of 5
        // March.
        QCOMPARE(kept.first().clientLocalId, QStringLiteral("local-1"));
        QCOMPARE(kept.first().syncStatus, QStringLiteral("pending"));
        // Washes stay with their own place: the second has only the one pulled by its own link.
        QCOMPARE(await(journal.listRecentActivities(places.at(1).id)).size(), 1);
    }
};

QTEST_MAIN(TestEmployeeCode)
#include "tst_employee_code.moc"
