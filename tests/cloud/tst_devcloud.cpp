/*
 * Drives CloudApi against a cloud process running on this computer and checks the rules both sides
 * depend on: accounts, catalogue, access rights, pushes and paged pulls. One process and one
 * client serve the whole run, and what a test stores stays there, so each test registers owners
 * under phone numbers of its own. The usual path is to register an owner with a company and a
 * place, push washes or closings in their wire form, then pull them back and compare. Washes and
 * closings draw their receive stamps from one growing sequence, and pulls with since rely on it.
 */
#include "ActivityWire.h"
#include "ClosingWire.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "DevCloudProcess.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <numeric>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;

namespace {

// A minimal wash in its push form. The plate comes from the client id, so "w1" gives "LT-w1", and
// the time is the same for every wash: an expected order can then only come from the cloud, not
// from performedAt.
Json wash(const QString &clientId, const QString &placeId, int amount = 2000) {
    Activity row;
    row.clientLocalId = clientId;
    row.plate = QStringLiteral("LT-%1").arg(clientId);
    row.serviceName = QStringLiteral("Lavage");
    row.servicePrice = amount;
    row.amount = amount;
    row.employeeName = QStringLiteral("Koffi");
    row.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
    // Sent as updatedAt; tests that need another station clock overwrite that member in the
    // returned JSON.
    row.clientUpdatedAt = row.performedAt;
    return activityWire(row, placeId);
}

// A closing in its push form; counted varies to show what the cloud kept.
Json closing(const QString &clientId, const QString &placeId, qint64 counted = 15000) {
    // The closing time is fixed as well, so closings differ only by client id, place and counted
    // amount.
    TillClosing row;
    row.clientLocalId = clientId;
    row.closedAt = QStringLiteral("2025-03-03T19:00:00.000Z");
    row.countedAmount = counted;
    row.expectedAmount = 16000;
    row.expectedWashes = 8;
    row.employeeName = QStringLiteral("Awa");
    row.note = QStringLiteral("Soir");
    return closingWire(row, placeId);
}

// Turns a refused call into its HTTP status and a completed one into 0. The call has to await
// inside the function passed in, or the exception would not arise here; exceptions of other types
// pass through to the test.
int apiStatus(const std::function<void()> &call) {
    try {
        call();
    } catch (const ApiError &error) {
        return error.status();
    }
    return 0;
}

} // namespace

// Members are destroyed in reverse order: the client goes first, then the network manager it works
// with, and the cloud process last.
class TestDevCloud : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    QNetworkAccessManager m_network;
    // Created in initTestCase, once the cloud's address can be asked for.
    std::unique_ptr<CloudApi> m_api;

    // An owner with one company and one place.
    struct Owner {
        QString token;
        QString companyId;
        PlaceRecord place;
    };
    // Three requests that build on each other: the token allows the company, and the company id
    // allows the place. The phone must not have been used before in this run, because a second
    // registration is refused with 409.
    Owner newOwner(const QString &phone) {
        Owner owner;
        owner.token = await(m_api->registerOwner(phone, QStringLiteral("secret1"))).token;
        owner.companyId =
            await(m_api->createCompany(owner.token, QStringLiteral("Lavage ") + phone));
        owner.place =
            await(m_api->createPlace(owner.token, owner.companyId, QStringLiteral("Akwa")));
        return owner;
    }

    // Two owners, three places and a token of each kind, for the closings' access table.
    struct Rights {
        // Owner A has two places, a.place and a2, so the table can tell rights on a place from
        // rights of its owner.
        Owner a;
        PlaceRecord a2;
        Owner b;
        // Keyed by the caller names used in the rows of closingsAccess_data.
        QHash<QString, QString> tokens;
    };
    // Filled by the first closingsAccess row and kept for the following ones, since their fixed
    // phone numbers can be registered only once.
    std::optional<Rights> m_rights;

private Q_SLOTS:
    // Runs before the other tests; if the cloud is not running, the failure here makes QtTest skip
    // them all.
    void initTestCase() {
        QVERIFY(m_cloud.isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud.baseUrl(), QString());
    }

    void accounts() {
        try {
            // The phone has 2 characters where 3 are needed and the password 5 where 6 are needed.
            // Both faults must come back in one answer.
            await(m_api->registerOwner(QStringLiteral("+2"), QStringLiteral("12345")));
            QFAIL("short phone and password must be refused");
        } catch (const ApiError &error) {
            QCOMPARE(error.status(), 400);
            // In this answer error is an object holding the field messages, so the client shows
            // the code as the message.
            QCOMPARE(error.message(), QStringLiteral("VALIDATION_ERROR"));
            const Json &fields = error.body().at("error").at("fieldErrors");
            QVERIFY(QString::fromStdString(fields.at("phone").dump()).contains("at least 3"));
            QVERIFY(QString::fromStdString(fields.at("password").dump()).contains("at least 6"));
        }
        const AuthResult created = await(m_api->registerOwner("+22990000001", "secret1"));
        // Only a lower bound on the length: the token is otherwise opaque to the client.
        QVERIFY(created.token.size() >= 64);
        // Registration asks for a phone and a password only, so there is no name to return.
        QCOMPARE(created.userName, QString());
        try {
            // The password differs from the first one, which shows that the phone alone decides
            // the conflict.
            await(m_api->registerOwner("+22990000001", "another1"));
            QFAIL("a taken phone must be refused");
        } catch (const ApiError &error) {
            QCOMPARE(error.status(), 409);
            // This time error is a string and becomes the message, while the code can still be
            // read from the body.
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
        // Each login issues a token of its own instead of handing back the one from registration.
        QVERIFY(again.token != created.token);
        QVERIFY(await(m_api->bootstrap(again.token)).companies.empty()); // the new token works
    }

    // Creates one entry of each kind, changes it, reads it back as the owner and as a linked
    // station, then deletes it. With a single entry per kind, front() is always the entry under
    // test.
    void catalogueRoundTrip() {
        const Owner owner = newOwner("+22990000002");
        QVERIFY(QRegularExpression("^([2-9A-HJ-NP-Z]{4}-){2}[2-9A-HJ-NP-Z]{4}$")
                    .match(owner.place.code)
                    .hasMatch());
        QCOMPARE(owner.place.companyId, owner.companyId);
        const QString t = owner.token;
        const QString p = owner.place.id;
        // The vehicle type comes first because the service's price list refers to its id.
        const NamedRecord type = await(m_api->createVehicleType(t, p, "Berline"));
        const Json prices =
            Json::array({Json{{"vehicleTypeId", type.id.toStdString()}, {"price", 2500.5}}});
        const Json commissions = Json::parse(R"([{"percent":10}])");
        const ServiceRecord service =
            await(m_api->createService(t, p, "Lavage", 2000, prices, commissions));
        // Compares the JSON text, so the fraction 2500.5 and the member order must both survive
        // the trip.
        QCOMPARE(service.vehiclePrices.dump(), prices.dump());
        const ExtraRecord extra = await(m_api->createExtra(t, p, "Cire", 500));
        const NamedRecord employee = await(m_api->createEmployee(t, p, "Koffi"));
        const PlaceRecord renamed = await(m_api->updatePlace(t, p, "Akwa Nord"));
        QCOMPARE(renamed.name, QStringLiteral("Akwa Nord"));
        // The code is what linkPlace takes, so renaming a place must not change it.
        QCOMPARE(renamed.code, owner.place.code);
        await(m_api->updateService(t, service.id, "Lavage+", 2200, Json::array(), Json::array()));
        await(m_api->updateExtra(t, extra.id, "Cire+", 600));
        await(m_api->updateEmployee(t, employee.id, "Koffi A."));
        await(m_api->updateVehicleType(t, type.id, "Berline+"));

        // A single read after all the updates, so each one must have been stored and not merely
        // echoed in its own answer.
        BootstrapPayload boot = await(m_api->bootstrap(t));
        QCOMPARE(boot.places.size(), size_t(1));
        QCOMPARE(boot.places.front().name, QStringLiteral("Akwa Nord"));
        QCOMPARE(boot.services.front().name, QStringLiteral("Lavage+"));
        QCOMPARE(boot.services.front().placeId, p);
        QCOMPARE(boot.services.front().price, 2200.0);
        QCOMPARE(boot.extras.front().price, 600.0);
        QCOMPARE(boot.employees.front().name, QStringLiteral("Koffi A."));
        QCOMPARE(boot.vehicleTypes.front().name, QStringLiteral("Berline+"));

        // Linking takes no owner token, only the code, and the code is accepted in lower case as
        // well.
        const PlaceLinkPayload link = await(m_api->linkPlace(owner.place.code.toLower()));
        QVERIFY(!link.token.isEmpty());
        QCOMPARE(link.place.id, p);
        // The company name that newOwner made from this test's phone number.
        QCOMPARE(link.place.companyName, QStringLiteral("Lavage +22990000002"));
        QCOMPARE(link.services.size(), size_t(1));
        QCOMPARE(link.employees.front().name, QStringLiteral("Koffi A."));
        // A code that belongs to no place is reported as 404, as an unknown id is elsewhere.
        QCOMPARE(apiStatus([&] { await(m_api->linkPlace("ZZZ-999x")); }), 404);

        await(m_api->deleteService(t, service.id));
        await(m_api->deleteExtra(t, extra.id));
        await(m_api->deleteEmployee(t, employee.id));
        await(m_api->deleteVehicleType(t, type.id));
        // Read again after the deletions; the four lists must all be empty.
        boot = await(m_api->bootstrap(t));
        QVERIFY(boot.services.empty() && boot.extras.empty() && boot.employees.empty() &&
                boot.vehicleTypes.empty());
    }

    // Separates three refusals: 401 for a caller the cloud does not know, 403 for a known caller
    // without rights, 404 for a thing that does not exist.
    void authorization() {
        const Owner a = newOwner("+22990000003");
        const Owner b = newOwner("+22990000004");
        const ServiceRecord service = await(
            m_api->createService(a.token, a.place.id, "Lavage", 1000, std::nullopt, std::nullopt));
        // A station's token, obtained from the place code. It stands for one place, not for the
        // owner.
        const QString placeToken = await(m_api->linkPlace(a.place.code)).token;

        // An empty token means that no Authorization header is sent, so this is the anonymous
        // caller.
        QCOMPARE(apiStatus([&] { await(m_api->bootstrap(QString())); }), 401);
        QCOMPARE(apiStatus([&] { await(m_api->bootstrap("not-a-token")); }), 401);
        QCOMPARE(apiStatus([&] { await(m_api->createPlace(b.token, a.companyId, "Intrus")); }),
                 403);
        QCOMPARE(apiStatus([&] { await(m_api->updatePlace(b.token, a.place.id, "Intrus")); }), 403);
        QCOMPARE(apiStatus([&] { await(m_api->createExtra(b.token, a.place.id, "Intrus", 1)); }),
                 403);
        QCOMPARE(apiStatus([&] { await(m_api->deleteService(b.token, service.id)); }), 403);
        // The id exists nowhere, so the answer is 404, where the service of another owner just
        // above gives 403.
        QCOMPARE(apiStatus([&] { await(m_api->deleteService(b.token, "missing")); }), 404);
        QCOMPARE(apiStatus(
                     [&] { await(m_api->pullActivities(b.token, a.place.id, 0, 500, QString())); }),
                 403);
        // A place token reaches its own washes only.
        QCOMPARE(apiStatus([&] { await(m_api->bootstrap(placeToken)); }), 403);
        // The service belongs to the token's own place; even there a place token may not change
        // the catalogue.
        QCOMPARE(apiStatus([&] { await(m_api->deleteService(placeToken, service.id)); }), 403);
        QCOMPARE(apiStatus([&] {
                     await(m_api->pullActivities(placeToken, b.place.id, 0, 500, QString()));
                 }),
                 403);
        // One wash the token may write and one it may not, in the same push, to show that the
        // refusal of one does not stop the other.
        const Json batch = Json::array({wash("mine", a.place.id), wash("theirs", b.place.id)});
        const auto results = await(m_api->syncActivities(placeToken, batch));
        // A refused element still has its result, at the same index as in the batch.
        QCOMPARE(results.size(), size_t(2));
        QVERIFY(!results[0].skipped && !results[0].serverId.isEmpty());
        QVERIFY(results[1].skipped);
        // Owner B cannot write washes into A's place either.
        QVERIFY(
            await(m_api->syncActivities(b.token, Json::array({wash("x", a.place.id)})))[0].skipped);
        // Only "mine" is there, so the place token can read its own place and the refused wash "x"
        // left nothing behind.
        QCOMPARE(await(m_api->pullActivities(placeToken, a.place.id, 0, 500, QString())).size(),
                 size_t(1));
        // The service survived every refused call.
        QCOMPARE(await(m_api->bootstrap(a.token)).services.size(), size_t(1));
    }

    // Who may write and read a place's till closings: exactly who may for its washes. A
    // refused element is skipped (the rest of the push goes on); a refused read is 403, an
    // unknown place 404; no token at all, 401. A closing taken is never edited: pushed again,
    // even with other amounts, it keeps its id, its amounts and its receive stamp.
    void closingsAccess_data() {
        QTest::addColumn<QString>("caller");
        // When true, the push and the pull both name a place id that does not exist.
        QTest::addColumn<bool>("unknownPlace");
        QTest::addColumn<QString>("push"); // taken, skipped or the status of the whole request
        // 200 means the pull goes through; the test translates it, because apiStatus reports a
        // completed call as 0.
        QTest::addColumn<int>("pullStatus");
        QTest::addRow("owner, own place") << "owner A" << false << "taken" << 200;
        QTest::addRow("another owner") << "owner B" << false << "skipped" << 403;
        QTest::addRow("place token of the place") << "place A1" << false << "taken" << 200;
        // The place has the same owner, yet the token is refused: it is bound to its own place.
        QTest::addRow("place token of another place of the owner")
            << "place A2" << false << "skipped" << 403;
        QTest::addRow("place token of another owner's place")
            << "place B" << false << "skipped" << 403;
        // Push and pull report this differently: the element is skipped, while the read as a whole
        // fails with 404.
        QTest::addRow("owner, unknown place") << "owner A" << true << "skipped" << 404;
        // Without a valid identity nothing is looked at element by element; the whole push is
        // refused.
        QTest::addRow("no token") << "none" << false << "401" << 401;
        QTest::addRow("unknown token") << "forged" << false << "401" << 401;
    }
    // Pushes one closing as the row's caller, then counts what owner A's first place holds. If it
    // was taken, the same closing is pushed again with another amount to show that it stays as
    // first received.
    void closingsAccess() {
        QFETCH(QString, caller);
        QFETCH(bool, unknownPlace);
        QFETCH(QString, push);
        QFETCH(int, pullStatus);
        if (!m_rights) {
            Rights r;
            r.a = newOwner("+22990000101");
            r.a2 = await(m_api->createPlace(r.a.token, r.a.companyId, QStringLiteral("Deido")));
            r.b = newOwner("+22990000102");
            // The forged token is 64 characters long, the least that the accounts test accepts for
            // a real one, but no login issued it.
            r.tokens = {{"owner A", r.a.token},
                        {"owner B", r.b.token},
                        {"place A1", await(m_api->linkPlace(r.a.place.code)).token},
                        {"place A2", await(m_api->linkPlace(r.a2.code)).token},
                        {"place B", await(m_api->linkPlace(r.b.place.code)).token},
                        {"none", QString()},
                        {"forged", QString(64, QLatin1Char('f'))}};
            // Stored only once every request above has succeeded, so a half-built set is not kept.
            m_rights = r;
        }
        const Rights &r = *m_rights;
        const QString token = r.tokens.value(caller);
        const QString placeId = unknownPlace ? QStringLiteral("no-such-place") : r.a.place.id;
        // Taken from the row's name. The rows share one place, and a client id used twice would
        // return the earlier closing instead of adding one.
        const QString clientId =
            QStringLiteral("k-") + QString::fromLatin1(QTest::currentDataTag());
        // Always read with owner A's token, whoever pushed, so the count shows what the cloud
        // stored and not what the caller may see.
        auto held = [&] {
            return await(m_api->pullClosings(r.a.token, r.a.place.id, QString(), 0, 500)).closings;
        };
        // Earlier rows leave closings behind, so the check below is on the difference.
        const std::size_t before = held().size();

        // Declared outside the call so it can be read afterwards; it stays empty when the whole
        // push is refused.
        std::vector<SyncResult> results;
        const int status = apiStatus([&] {
            results = await(m_api->pushClosings(token, Json::array({closing(clientId, placeId)})));
        });
        if (push == QLatin1String("401")) {
            QCOMPARE(status, 401);
        } else {
            QCOMPARE(status, 0);
            QCOMPARE(results.size(), size_t(1));
            QCOMPARE(results[0].clientLocalId, clientId);
            QCOMPARE(results[0].skipped, push == QLatin1String("skipped"));
            // A skipped element has no server id, and a taken one must have one.
            QCOMPARE(results[0].serverId.isEmpty(), push == QLatin1String("skipped"));
        }
        std::vector<PulledClosing> after = held();
        QCOMPARE(after.size(), before + (push == QLatin1String("taken") ? 1 : 0));

        if (push == QLatin1String("taken")) {
            // A copy, because the list it comes from is replaced further down.
            const PulledClosing first = after.back();
            QCOMPARE(first.clientLocalId, clientId);
            QCOMPARE(first.serverId, results[0].serverId);
            QCOMPARE(first.countedAmount, 15000);
            // The same client id with 99000 instead of 15000. The answer repeats the first server
            // id, and the checks below must still find 15000, the same stamp and no second
            // closing.
            const auto again =
                await(m_api->pushClosings(token, Json::array({closing(clientId, placeId, 99000)})));
            QCOMPARE(again.size(), size_t(1));
            QCOMPARE(again[0].serverId, first.serverId);
            after = held();
            QCOMPARE(after.size(), before + 1);
            QCOMPARE(after.back().countedAmount, 15000);
            QCOMPARE(after.back().receivedAt, first.receivedAt);
            QCOMPARE(after.back().note, first.note);
        }
        QCOMPARE(apiStatus([&] { await(m_api->pullClosings(token, placeId, QString(), 0, 500)); }),
                 pullStatus == 200 ? 0 : pullStatus);
    }

    // Pages of at most 500 closings; since selects by the cloud's receive stamp, which grows
    // strictly across washes and closings alike.
    void closingsPagesAndSince() {
        const Owner owner = newOwner("+22990000103");
        // p0 to p519, each with its index as counted amount; with "last" added further down, the
        // place holds 521 closings.
        Json batch = Json::array();
        for (int i = 0; i < 520; ++i) {
            batch.push_back(closing(QStringLiteral("p%1").arg(i), owner.place.id, i));
        }
        QCOMPARE(await(m_api->pushClosings(owner.token, batch)).size(), size_t(520));
        // A wash stored between two pushes of closings, to see where its stamp falls among theirs.
        await(m_api->syncActivities(owner.token, Json::array({wash("between", owner.place.id)})));
        await(m_api->pushClosings(owner.token, Json::array({closing("last", owner.place.id, 7)})));
        const auto first =
            await(m_api->pullClosings(owner.token, owner.place.id, QString(), 0, 1000));
        // 1000 were asked for, but a page holds at most 500.
        QCOMPARE(first.listed, 500);
        QCOMPARE(first.closings.size(), size_t(500));
        const auto second =
            await(m_api->pullClosings(owner.token, owner.place.id, QString(), 1, 500));
        // Page 1 starts at row 500, which leaves p500 to p519 and "last": 20 + 1 = 21.
        QCOMPARE(second.closings.size(), size_t(21));
        QCOMPARE(second.closings.back().clientLocalId, QStringLiteral("last"));
        QStringList seen;
        QString previous;
        for (const auto *page : {&first, &second}) {
            for (const PulledClosing &c : page->closings) {
                // The stamps are UTC texts of one fixed form, so comparing them as text compares
                // the times. The empty start value sorts before them all.
                QVERIFY2(c.receivedAt > previous, qPrintable(c.receivedAt));
                previous = c.receivedAt;
                seen << c.clientLocalId;
            }
        }
        QCOMPARE(seen.size(), 521);
        QCOMPARE(seen.first(), QStringLiteral("p0"));
        const QString washStamp =
            await(m_api->pullActivities(owner.token, owner.place.id, 0, 500, QString()))
                .front()
                .receivedAt;
        // Index 19 of the second page is 500 + 19, that is p519, the last closing stored before
        // the wash. The wash's stamp must lie between that one and the stamp of "last".
        QVERIFY(washStamp > second.closings.at(19).receivedAt);
        QVERIFY(washStamp < second.closings.back().receivedAt);
        // Since the stamp of p519: that closing again, and the last one.
        const auto since = await(m_api->pullClosings(owner.token, owner.place.id,
                                                     second.closings.at(19).receivedAt, 0, 500));
        QCOMPARE(since.closings.size(), size_t(2));
        QCOMPARE(since.closings.front().clientLocalId, QStringLiteral("p519"));
        QCOMPARE(since.closings.back().clientLocalId, QStringLiteral("last"));
    }

    // Pushes the same batch twice, with one wash changed in between and one that lacks a plate.
    // Unlike a closing, a wash pushed again takes the new values but keeps its server id.
    void syncIsIdempotent() {
        const Owner owner = newOwner("+22990000005");
        Json batch = Json::array();
        for (int i = 0; i < 3; ++i) {
            batch.push_back(wash(QStringLiteral("w%1").arg(i), owner.place.id));
        }
        Json incomplete = wash("broken", owner.place.id);
        // Without a plate the element must be skipped, while the three before it are stored.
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
        // Two pushes of three good washes leave three rows, not six, and the incomplete one is not
        // among them.
        QCOMPARE(pulled.size(), size_t(3));
        QCOMPARE(pulled[0].amount, 9999.0);
        QCOMPARE(pulled[0].serverId, first[0].serverId);
        QCOMPARE(pulled[0].performedAt, QStringLiteral("2025-03-03T10:00:00.000Z"));
    }

    // A push longer than the cloud stores in one go, one of its washes sent twice, and the
    // retry of a push that was cut midway (its first washes already stored): every wash is
    // kept once, under the id it first got, as last sent; a walk by receive stamp meets each
    // once, and the pages without since hold them in the order they first reached the cloud.
    void longPushKeepsEachWashOnce() {
        const Owner owner = newOwner(QStringLiteral("+22993000002"));
        constexpr int kWashes = 1300;
        // Plays the push that was cut: l0 to l599 are already stored when the full batch comes.
        Json cut = Json::array();
        for (int i = 0; i < 600; ++i) {
            cut.push_back(wash(QStringLiteral("l%1").arg(i), owner.place.id));
        }
        const auto stored = await(m_api->syncActivities(owner.token, cut));
        Json retry = Json::array();
        for (int i = 0; i < kWashes; ++i) {
            retry.push_back(wash(QStringLiteral("l%1").arg(i), owner.place.id));
        }
        // l700 a second time in the same batch, with 7000 instead of 2000; the later element must
        // win.
        retry.push_back(wash(QStringLiteral("l700"), owner.place.id, 7000));
        const auto results = await(m_api->syncActivities(owner.token, retry));
        QCOMPARE(results.size(), size_t(kWashes + 1));
        for (int i = 0; i < 600; ++i) {
            QCOMPARE(results[size_t(i)].serverId, stored[size_t(i)].serverId);
        }
        // Index 1300 is the repeated l700, which must get the id given at index 700.
        QCOMPARE(results[kWashes].serverId, results[700].serverId);

        QStringList order;
        QString since = QStringLiteral("1970-01-01T00:00:00.000Z");
        // Since includes the wash at the mark, so later asks bring at most 499 new ones: 500, then
        // 499, then the last 301. Three asks are enough, and 10 only bounds the loop.
        for (int asks = 0; asks < 10; ++asks) {
            const auto got =
                await(m_api->pullActivities(owner.token, owner.place.id, 0, 500, since));
            for (const PulledActivity &w : got) {
                // Leaves out the wash at the mark, which the previous ask already returned.
                if (w.receivedAt > since) {
                    order << w.clientLocalId;
                }
                if (w.clientLocalId == QStringLiteral("l700")) {
                    QCOMPARE(w.amount, 7000.0);
                    QCOMPARE(w.serverId, results[700].serverId);
                }
            }
            if (got.size() < 500) {
                break;
            }
            // A full page has to end on a later stamp, or the next ask would return the same
            // washes again.
            QVERIFY(got.back().receivedAt > since);
            since = got.back().receivedAt;
        }
        QStringList expected;
        for (int i = 0; i < kWashes; ++i) {
            expected << QStringLiteral("l%1").arg(i);
        }
        // The count and the set together prove each wash once. The order is not compared, because
        // a wash stored again gets a new stamp and moves in this walk.
        QCOMPARE(order.size(), kWashes);
        QCOMPARE(QSet<QString>(order.begin(), order.end()),
                 QSet<QString>(expected.begin(), expected.end()));
        // Without since: each once, in the order they first reached the cloud.
        QStringList firstOrder;
        // 1300 washes fill pages of 500, 500 and 300.
        for (int page = 0; page < 3; ++page) {
            for (const PulledActivity &w :
                 await(m_api->pullActivities(owner.token, owner.place.id, page, 500, QString()))) {
                firstOrder << w.clientLocalId;
            }
        }
        // Here the exact order counts: the retry must not move the washes that were stored first.
        QCOMPARE(firstOrder, expected);
    }

    void paging_data() {
        QTest::addColumn<int>("washes");
        QTest::addColumn<QList<int>>("pages");
        QTest::addRow("1200") << 1200 << QList<int>{500, 500, 200};
        // When the last page is exactly full, the next one is an empty list and not an error.
        QTest::addRow("exactly 500") << 500 << QList<int>{500, 0};
    }
    void paging() {
        QFETCH(int, washes);
        QFETCH(QList<int>, pages);
        // Static, so it goes on counting from row to row and each row registers a new phone: the
        // first ends in 11, the second in 12.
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
        // The page sizes add up to the number pushed, so a set of that size means no wash appeared
        // on two pages.
        QCOMPARE(seen.size(), washes);
    }

    // Without since, page N is rows [N × limit, (N + 1) × limit) of the washes in the order
    // they first reached the cloud, whatever order the pages are asked in and whatever was
    // pushed or changed between two asks. Each wash comes back as it was pushed, with its
    // serverId and the cloud's receivedAt.
    void pagingAcrossChanges_data() {
        QTest::addColumn<int>("washes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QList<int>>("pages"); // asked in this order
        QTest::addColumn<int>("pushedAfterFirst");
        QTest::addColumn<QList<int>>("changedAfterFirst"); // pushed again, updated later
        // An empty since: each row of this table pages without one.
        const QString none;
        // 12 washes in pages of 5 give 5, 5 and 2, and page 3 is empty.
        QTest::addRow("in order") << 12 << 5 << none << QList<int>{0, 1, 2, 3} << 0 << QList<int>{};
        // Page 2 and page 1 are asked twice and must be the same each time; page 7 lies far past
        // the end and is empty.
        QTest::addRow("out of order")
            << 12 << 5 << none << QList<int>{2, 0, 1, 2, 7, 1} << 0 << QList<int>{};
        // After page 0 the total grows to 16, so page 2 is now full and page 3 holds one wash.
        QTest::addRow("more pushed meanwhile")
            << 12 << 5 << none << QList<int>{0, 1, 2, 3} << 4 << QList<int>{};
        QTest::addRow("more pushed, out of order")
            << 12 << 5 << none << QList<int>{1, 3, 0, 2, 3} << 4 << QList<int>{};
        // w0 is on the page already read and w6 on the next one; both must keep their positions
        // and only change in content.
        QTest::addRow("changed meanwhile")
            << 12 << 5 << none << QList<int>{0, 1, 2} << 0 << QList<int>{0, 6};
    }
    // Keeps its own copy of what the cloud should hold and cuts each expected page from it, then
    // compares that with the page the cloud returns.
    void pagingAcrossChanges() {
        QFETCH(int, washes);
        QFETCH(int, limit);
        QFETCH(QString, since);
        QFETCH(QList<int>, pages);
        QFETCH(int, pushedAfterFirst);
        QFETCH(QList<int>, changedAfterFirst);
        static int owners = 0;
        const Owner owner = newOwner(QStringLiteral("+2299100%1").arg(++owners));
        // What the cloud should hold, in push order: each wash as it should be pulled.
        std::vector<Json> held;
        // Sends the washes and records them in held as they should come back. A failed check in
        // here leaves only this lambda, so callers ask currentTestFailed afterwards.
        const auto push = [&](const std::vector<int> &indexes, const QString &updatedAt) {
            Json batch = Json::array();
            for (int i : indexes) {
                Json w = wash(QStringLiteral("w%1").arg(i), owner.place.id, 1000 + i);
                // Without a given time the day follows 1 + i % 3, so w0 to w3 get days 1, 2, 3 and
                // 1. Ordering by this time instead of by arrival would be noticed.
                w["updatedAt"] =
                    updatedAt.isEmpty()
                        ? QStringLiteral("2025-03-0%1T10:00:00.000Z").arg(1 + i % 3).toStdString()
                        : updatedAt.toStdString();
                w["note"] = "é → \"ok\"";
                batch.push_back(w);
            }
            const auto results = await(m_api->syncActivities(owner.token, batch));
            QCOMPARE(results.size(), indexes.size());
            for (std::size_t k = 0; k < indexes.size(); ++k) {
                QVERIFY(!results[k].serverId.isEmpty());
                Json pulled = batch[k];
                pulled.erase("note"); // a member the wash form does not know is not kept
                // Added last, after the pushed members, because the comparison is on the JSON text
                // and thus on member order.
                pulled["serverId"] = results[k].serverId.toStdString();
                const auto i = std::size_t(indexes[k]);
                // An index already in held is a wash pushed again: it must keep its server id and
                // its position. New indexes have to arrive in ascending order, because the
                // position in held is the index.
                if (i < held.size()) {
                    QCOMPARE(QString::fromStdString(held[i].at("serverId").get<std::string>()),
                             results[k].serverId);
                    held[i] = pulled;
                } else {
                    held.push_back(pulled);
                }
            }
        };
        std::vector<int> first(washes);
        std::iota(first.begin(), first.end(), 0);
        push(first, QString());
        QVERIFY(!QTest::currentTestFailed());
        for (int n = 0; n < pages.size(); ++n) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("placeId"), owner.place.id);
            query.addQueryItem(QStringLiteral("page"), QString::number(pages[n]));
            query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
            if (!since.isEmpty()) {
                query.addQueryItem(QStringLiteral("since"), since);
            }
            const QString path =
                QStringLiteral("/sync/activities?") + query.toString(QUrl::FullyEncoded);
            const QByteArray get = QByteArrayLiteral("GET");
            const std::optional<Json> noBody;
            // Asked as a plain request, so the returned JSON is compared whole and not only the
            // fields a PulledActivity holds.
            Json got = await(m_api->apiRequest(path, get, noBody, owner.token));
            for (Json &w : got.at("activities")) {
                // The stamp cannot be predicted, so only its length is checked, 24 characters as
                // in 2025-03-03T10:00:00.000Z, and it is removed before the comparison.
                QVERIFY(w.value("receivedAt", std::string()).size() == 24);
                w.erase("receivedAt");
            }
            Json expected = Json::array();
            int matching = 0;
            for (const Json &w : held) {
                if (!since.isEmpty() &&
                    QString::fromStdString(w.at("updatedAt").get<std::string>()) < since) {
                    continue;
                }
                // Page 1 with a limit of 5 takes positions 5 to 9.
                if (matching >= pages[n] * limit && matching < (pages[n] + 1) * limit) {
                    expected.push_back(w);
                }
                ++matching;
            }
            QCOMPARE(QString::fromStdString(got.at("activities").dump()),
                     QString::fromStdString(expected.dump()));
            // Changes the cloud once, between the first ask and the others; pages asked afterwards
            // are compared with the updated copy.
            if (n == 0) {
                std::vector<int> later(pushedAfterFirst);
                // New washes continue the numbering: after 12 washes, four more are w12 to w15.
                std::iota(later.begin(), later.end(), washes);
                if (!later.empty()) {
                    push(later, QString());
                }
                if (!changedAfterFirst.isEmpty()) {
                    // A time later than the others pushed, so an order by station time would move
                    // these washes to the end.
                    push(std::vector<int>(changedAfterFirst.begin(), changedAfterFirst.end()),
                         QStringLiteral("2025-03-09T10:00:00.000Z"));
                }
                QVERIFY(!QTest::currentTestFailed());
            }
        }
    }

    // With since, the washes the cloud stored at or after that receivedAt, in the order it
    // stored them: a station's clock (updatedAt) plays no part, and a wash pushed again comes
    // back with a new receivedAt. Asking again since the last receivedAt seen misses nothing.
    void sinceIsTheCloudsReceiveOrder_data() {
        QTest::addColumn<QString>("laterUpdatedAt"); // of the second push
        QTest::addColumn<bool>("pushedAgain");       // the first wash again, changed
        // The first wash carries 2025-03-05T12:00, so this second one looks six hours older
        // although it arrives later.
        QTest::addRow("station clock 6 hours behind") << "2025-03-05T06:00:00.000Z" << false;
        QTest::addRow("pushed a day after it was recorded") << "2025-03-04T12:00:00.000Z" << false;
        QTest::addRow("clock ahead") << "2025-03-06T12:00:00.000Z" << false;
        // The second push is the first wash itself with a new amount, not another wash.
        QTest::addRow("changed on the cloud") << "2025-03-05T06:00:00.000Z" << true;
    }
    // Pulls once to learn the stamp of the first wash, pushes again, then asks since that stamp.
    // The second push must appear whatever time its station gave it.
    void sinceIsTheCloudsReceiveOrder() {
        QFETCH(QString, laterUpdatedAt);
        QFETCH(bool, pushedAgain);
        static int owners = 0;
        const Owner owner = newOwner(QStringLiteral("+2299200%1").arg(++owners));
        const auto pull = [&](const QString &since) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("placeId"), owner.place.id);
            query.addQueryItem(QStringLiteral("page"), QStringLiteral("0"));
            query.addQueryItem(QStringLiteral("limit"), QStringLiteral("500"));
            query.addQueryItem(QStringLiteral("since"), since);
            const QString path =
                QStringLiteral("/sync/activities?") + query.toString(QUrl::FullyEncoded);
            const QByteArray get = QByteArrayLiteral("GET");
            const std::optional<Json> noBody;
            return await(m_api->apiRequest(path, get, noBody, owner.token)).at("activities");
        };
        Json first = wash(QStringLiteral("a"), owner.place.id);
        first["updatedAt"] = "2025-03-05T12:00:00.000Z";
        Json batch = Json::array({first});
        await(m_api->syncActivities(owner.token, batch));
        const Json seen = pull(QStringLiteral("1970-01-01T00:00:00.000Z"));
        QCOMPARE(int(seen.size()), 1);
        // The mark is the cloud's own stamp, not the updatedAt the wash was sent with.
        const std::string mark = seen[0].at("receivedAt").get<std::string>();

        Json later = pushedAgain ? first : wash(QStringLiteral("b"), owner.place.id);
        later["updatedAt"] = laterUpdatedAt.toStdString();
        // Differs from the default of 2000, so the new version can be told from the old one.
        later["amount"] = 7000;
        batch = Json::array({later});
        await(m_api->syncActivities(owner.token, batch));

        const Json since = pull(QString::fromStdString(mark));
        // The wash at the mark comes again (overlap), then the new version or the new wash.
        QCOMPARE(int(since.size()), pushedAgain ? 1 : 2);
        const Json &last = since.back();
        QCOMPARE(last.at("amount").get<int>(), 7000);
        QCOMPARE(QString::fromStdString(last.at("clientLocalId").get<std::string>()),
                 pushedAgain ? QStringLiteral("a") : QStringLiteral("b"));
        QVERIFY(last.at("receivedAt").get<std::string>() > mark);
        // Since is inclusive: asking from the newest stamp returns that one wash and nothing else.
        QVERIFY(pull(QString::fromStdString(last.at("receivedAt").get<std::string>())).size() == 1);
    }

    // Every store gets its own receivedAt, later than any before, even when many washes
    // arrive in one millisecond: a walk that asks again since the last one seen gets every
    // wash once, in the order the cloud stored them.
    void receiveStampsOnlyGrow() {
        const Owner owner = newOwner(QStringLiteral("+22993000001"));
        // All 40 go out in one push, so that many are likely to be stored within the same
        // millisecond.
        Json batch = Json::array();
        for (int i = 0; i < 40; ++i) {
            batch.push_back(wash(QStringLiteral("r%1").arg(i), owner.place.id));
        }
        await(m_api->syncActivities(owner.token, batch));
        QStringList order;
        QString since = QStringLiteral("1970-01-01T00:00:00.000Z");
        // The first ask brings 7 washes and later ones 6 new each besides the one at the mark: 7 +
        // 5 × 6 = 37, then a seventh ask returns 4 and ends the walk. 20 is only a bound.
        for (int asks = 0; asks < 20; ++asks) {
            // The page stays 0; it is the mark that moves forward.
            const auto got = await(m_api->pullActivities(owner.token, owner.place.id, 0, 7, since));
            for (const PulledActivity &w : got) {
                QVERIFY(w.receivedAt >= since);
                if (w.receivedAt > since) {
                    order << w.clientLocalId;
                }
            }
            if (got.size() < 7) {
                break;
            }
            // If a full page shared the mark's stamp, the walk could not get past it, which is why
            // stamps have to be distinct.
            QVERIFY(got.back().receivedAt > since);
            since = got.back().receivedAt;
        }
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            expected << QStringLiteral("r%1").arg(i);
        }
        // No wash is stored twice here, so stamp order and push order must agree exactly.
        QCOMPARE(order, expected);
    }
};

// No window is needed, only the event loop that drives the requests.
QTEST_GUILESS_MAIN(TestDevCloud)
#include "tst_devcloud.moc"
