#include "ActivityWire.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "DevCloudProcess.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;

namespace {

Json wash(const QString &clientId, const QString &placeId, int amount = 2000) {
    Activity row;
    row.clientLocalId = clientId;
    row.plate = QStringLiteral("LT-%1").arg(clientId);
    row.serviceName = QStringLiteral("Lavage");
    row.servicePrice = amount;
    row.amount = amount;
    row.employeeName = QStringLiteral("Koffi");
    row.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
    row.clientUpdatedAt = row.performedAt;
    return activityWire(row, placeId);
}

int apiStatus(const std::function<void()> &call) {
    try {
        call();
    } catch (const ApiError &error) {
        return error.status();
    }
    return 0;
}

} // namespace

class TestDevCloud : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;

    // An owner with one company and one place.
    struct Owner {
        QString token;
        QString companyId;
        PlaceRecord place;
    };
    Owner newOwner(const QString &phone) {
        Owner owner;
        owner.token = await(m_api->registerOwner(phone, QStringLiteral("secret1"))).token;
        owner.companyId =
            await(m_api->createCompany(owner.token, QStringLiteral("Lavage ") + phone));
        owner.place =
            await(m_api->createPlace(owner.token, owner.companyId, QStringLiteral("Akwa")));
        return owner;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_cloud.isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud.baseUrl(), QString());
    }

    void accounts() {
        try {
            await(m_api->registerOwner(QStringLiteral("+2"), QStringLiteral("12345")));
            QFAIL("short phone and password must be refused");
        } catch (const ApiError &error) {
            QCOMPARE(error.status(), 400);
            QCOMPARE(error.message(), QStringLiteral("VALIDATION_ERROR"));
            const Json &fields = error.body().at("error").at("fieldErrors");
            QVERIFY(QString::fromStdString(fields.at("phone").dump()).contains("at least 3"));
            QVERIFY(QString::fromStdString(fields.at("password").dump()).contains("at least 6"));
        }
        const AuthResult created = await(m_api->registerOwner("+22990000001", "secret1"));
        QVERIFY(created.token.size() >= 64);
        QCOMPARE(created.userName, QString());
        try {
            await(m_api->registerOwner("+22990000001", "another1"));
            QFAIL("a taken phone must be refused");
        } catch (const ApiError &error) {
            QCOMPARE(error.status(), 409);
            QCOMPARE(error.message(), QStringLiteral("Phone already registered"));
            QCOMPARE(QString::fromStdString(error.body().at("code").get<std::string>()),
                     QStringLiteral("AUTH_PHONE_REGISTERED"));
        }
        try {
            await(m_api->login("+22990000001", "wrong-password"));
            QFAIL("a wrong password must be refused");
        } catch (const ApiError &error) {
            QCOMPARE(error.status(), 401);
            QCOMPARE(error.message(), QStringLiteral("Invalid credentials"));
            QCOMPARE(QString::fromStdString(error.body().at("code").get<std::string>()),
                     QStringLiteral("AUTH_INVALID_CREDENTIALS"));
        }
        const AuthResult again = await(m_api->login("+22990000001", "secret1"));
        QVERIFY(again.token != created.token);
        QVERIFY(await(m_api->bootstrap(again.token)).companies.empty()); // the new token works
    }

    void catalogueRoundTrip() {
        const Owner owner = newOwner("+22990000002");
        QVERIFY(QRegularExpression("^[A-Z]{3}-[0-9]{3}$").match(owner.place.code).hasMatch());
        QCOMPARE(owner.place.companyId, owner.companyId);
        const QString t = owner.token;
        const QString p = owner.place.id;
        const NamedRecord type = await(m_api->createVehicleType(t, p, "Berline"));
        const Json prices =
            Json::array({Json{{"vehicleTypeId", type.id.toStdString()}, {"price", 2500.5}}});
        const Json commissions = Json::parse(R"([{"percent":10}])");
        const ServiceRecord service =
            await(m_api->createService(t, p, "Lavage", 2000, prices, commissions));
        QCOMPARE(service.vehiclePrices.dump(), prices.dump());
        const ExtraRecord extra = await(m_api->createExtra(t, p, "Cire", 500));
        const NamedRecord employee = await(m_api->createEmployee(t, p, "Koffi"));
        const PlaceRecord renamed = await(m_api->updatePlace(t, p, "Akwa Nord"));
        QCOMPARE(renamed.name, QStringLiteral("Akwa Nord"));
        QCOMPARE(renamed.code, owner.place.code);
        await(m_api->updateService(t, service.id, "Lavage+", 2200, Json::array(), Json::array()));
        await(m_api->updateExtra(t, extra.id, "Cire+", 600));
        await(m_api->updateEmployee(t, employee.id, "Koffi A."));
        await(m_api->updateVehicleType(t, type.id, "Berline+"));

        BootstrapPayload boot = await(m_api->bootstrap(t));
        QCOMPARE(boot.places.size(), size_t(1));
        QCOMPARE(boot.places.front().name, QStringLiteral("Akwa Nord"));
        QCOMPARE(boot.services.front().name, QStringLiteral("Lavage+"));
        QCOMPARE(boot.services.front().placeId, p);
        QCOMPARE(boot.services.front().price, 2200.0);
        QCOMPARE(boot.extras.front().price, 600.0);
        QCOMPARE(boot.employees.front().name, QStringLiteral("Koffi A."));
        QCOMPARE(boot.vehicleTypes.front().name, QStringLiteral("Berline+"));

        const PlaceLinkPayload link = await(m_api->linkPlace(owner.place.code.toLower()));
        QVERIFY(!link.token.isEmpty());
        QCOMPARE(link.place.id, p);
        QCOMPARE(link.place.companyName, QStringLiteral("Lavage +22990000002"));
        QCOMPARE(link.services.size(), size_t(1));
        QCOMPARE(link.employees.front().name, QStringLiteral("Koffi A."));
        QCOMPARE(apiStatus([&] { await(m_api->linkPlace("ZZZ-999x")); }), 404);

        await(m_api->deleteService(t, service.id));
        await(m_api->deleteExtra(t, extra.id));
        await(m_api->deleteEmployee(t, employee.id));
        await(m_api->deleteVehicleType(t, type.id));
        boot = await(m_api->bootstrap(t));
        QVERIFY(boot.services.empty() && boot.extras.empty() && boot.employees.empty() &&
                boot.vehicleTypes.empty());
    }

    void authorization() {
        const Owner a = newOwner("+22990000003");
        const Owner b = newOwner("+22990000004");
        const ServiceRecord service = await(
            m_api->createService(a.token, a.place.id, "Lavage", 1000, std::nullopt, std::nullopt));
        const QString placeToken = await(m_api->linkPlace(a.place.code)).token;

        QCOMPARE(apiStatus([&] { await(m_api->bootstrap(QString())); }), 401);
        QCOMPARE(apiStatus([&] { await(m_api->bootstrap("not-a-token")); }), 401);
        QCOMPARE(apiStatus([&] { await(m_api->createPlace(b.token, a.companyId, "Intrus")); }),
                 403);
        QCOMPARE(apiStatus([&] { await(m_api->updatePlace(b.token, a.place.id, "Intrus")); }), 403);
        QCOMPARE(apiStatus([&] { await(m_api->createExtra(b.token, a.place.id, "Intrus", 1)); }),
                 403);
        QCOMPARE(apiStatus([&] { await(m_api->deleteService(b.token, service.id)); }), 403);
        QCOMPARE(apiStatus([&] { await(m_api->deleteService(b.token, "missing")); }), 404);
        QCOMPARE(apiStatus(
                     [&] { await(m_api->pullActivities(b.token, a.place.id, 0, 500, QString())); }),
                 403);
        // A place token reaches its own washes only.
        QCOMPARE(apiStatus([&] { await(m_api->bootstrap(placeToken)); }), 403);
        QCOMPARE(apiStatus([&] { await(m_api->deleteService(placeToken, service.id)); }), 403);
        QCOMPARE(apiStatus([&] {
                     await(m_api->pullActivities(placeToken, b.place.id, 0, 500, QString()));
                 }),
                 403);
        const Json batch = Json::array({wash("mine", a.place.id), wash("theirs", b.place.id)});
        const auto results = await(m_api->syncActivities(placeToken, batch));
        QCOMPARE(results.size(), size_t(2));
        QVERIFY(!results[0].skipped && !results[0].serverId.isEmpty());
        QVERIFY(results[1].skipped);
        // Owner B cannot write washes into A's place either.
        QVERIFY(
            await(m_api->syncActivities(b.token, Json::array({wash("x", a.place.id)})))[0].skipped);
        QCOMPARE(await(m_api->pullActivities(placeToken, a.place.id, 0, 500, QString())).size(),
                 size_t(1));
        // The service survived every refused call.
        QCOMPARE(await(m_api->bootstrap(a.token)).services.size(), size_t(1));
    }

    void syncIsIdempotent() {
        const Owner owner = newOwner("+22990000005");
        Json batch = Json::array();
        for (int i = 0; i < 3; ++i) {
            batch.push_back(wash(QStringLiteral("w%1").arg(i), owner.place.id));
        }
        Json incomplete = wash("broken", owner.place.id);
        incomplete.erase("plate");
        batch.push_back(incomplete);
        const auto first = await(m_api->syncActivities(owner.token, batch));
        batch[0]["amount"] = 9999; // the same wash, changed
        const auto second = await(m_api->syncActivities(owner.token, batch));
        QCOMPARE(first.size(), size_t(4));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!first[i].serverId.isEmpty());
            QCOMPARE(second[i].serverId, first[i].serverId);
            QCOMPARE(second[i].clientLocalId, QStringLiteral("w%1").arg(i));
        }
        QVERIFY(first[3].skipped);
        const auto pulled =
            await(m_api->pullActivities(owner.token, owner.place.id, 0, 500, QString()));
        QCOMPARE(pulled.size(), size_t(3));
        QCOMPARE(pulled[0].amount, 9999.0);
        QCOMPARE(pulled[0].serverId, first[0].serverId);
        QCOMPARE(pulled[0].performedAt, QStringLiteral("2025-03-03T10:00:00.000Z"));
    }

    void paging_data() {
        QTest::addColumn<int>("washes");
        QTest::addColumn<QList<int>>("pages");
        QTest::addRow("1200") << 1200 << QList<int>{500, 500, 200};
        QTest::addRow("exactly 500") << 500 << QList<int>{500, 0};
    }
    void paging() {
        QFETCH(int, washes);
        QFETCH(QList<int>, pages);
        static int owners = 10;
        const Owner owner = newOwner(QStringLiteral("+229900000%1").arg(++owners));
        Json batch = Json::array();
        for (int i = 0; i < washes; ++i) {
            batch.push_back(wash(QStringLiteral("w%1").arg(i), owner.place.id));
        }
        await(m_api->syncActivities(owner.token, batch));
        QSet<QString> seen;
        for (int page = 0; page < pages.size(); ++page) {
            const auto got =
                await(m_api->pullActivities(owner.token, owner.place.id, page, 500, QString()));
            QCOMPARE(int(got.size()), pages.at(page));
            for (const auto &w : got) {
                seen.insert(w.clientLocalId);
            }
        }
        QCOMPARE(seen.size(), washes);
    }
};

QTEST_GUILESS_MAIN(TestDevCloud)
#include "tst_devcloud.moc"
