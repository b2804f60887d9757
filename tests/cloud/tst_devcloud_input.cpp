/*
 * Drives the cloud server in process, without sockets, by handing a method, path, query,
 * authorization value and body to `answer` and checking the status, JSON body or raw text that
 * comes back. Each test makes its own temporary directory and database, so accounts and places
 * never pass from one test to another. The tests that need data build it through the same calls:
 * registering yields a token, the token creates a company, the company a place, and the place id
 * is needed for pushes and pulls. The last two tests instead write tables by hand in an earlier
 * layout, close that connection, and then open the server on the result.
 */
#include "CloudServer.h"
#include "SqlConnection.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

using norvy::server::CloudServer;

// The reference cloud answers any request with a status, never a crash.
class TestDevCloudInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with hostileRequests by the `_data` suffix and runs that test once per
    // row. Values are streamed in column order and must have the column's exact type, hence the
    // QByteArray wrappers; a bare literal is stored as a QString, which suits the path column.
    void hostileRequests_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addRow("unknown route")
            << QByteArray("GET") << "/nothing/here" << QByteArray() << 404;
        // The body is a valid registration, so the 404 can only come from the path. If the dot
        // segments were resolved to /auth/register, the account would be created instead.
        QTest::addRow("dot segments")
            << QByteArray("POST") << "/owner/../auth/register"
            << QByteArray(R"({"phone":"+22990","password":"secret1"})") << 404;
        // The same valid body again: an encoded slash must stay inside one path segment and not be
        // decoded into the separator that would reach /auth/register.
        QTest::addRow("encoded slash")
            << QByteArray("POST") << "/auth%2Fregister"
            << QByteArray(R"({"phone":"+22990","password":"secret1"})") << 404;
        QTest::addRow("array body")
            << QByteArray("POST") << "/auth/login" << QByteArray("[1,2,3]") << 400;
        QTest::addRow("broken json")
            << QByteArray("POST") << "/auth/login" << QByteArray("{\"phone\":") << 400;
        // 200000 arrays opened and none closed. The answer has to be an ordinary 400, so reading
        // the body must not use up the stack however deep the nesting goes.
        QTest::addRow("deep json")
            << QByteArray("POST") << "/auth/login" << QByteArray(200000, '[') << 400;
        // One byte over the limit, so the row follows the constant if it changes. Spaces alone are
        // not valid JSON either; getting 413 and not 400 shows that the size is judged before the
        // content.
        QTest::addRow("too large") << QByteArray("POST") << "/auth/register"
                                   << QByteArray(CloudServer::kMaxBodyBytes + 1, ' ') << 413;
        QTest::addRow("wrong types") << QByteArray("POST") << "/auth/register"
                                     << QByteArray(R"({"phone":12345,"password":["x"]})") << 400;
        // Sent without a token, yet 404 is expected and not 401: a path that matches no route is
        // refused before anyone is asked to identify themselves. The next row is the counterpart,
        // a real route without a token.
        QTest::addRow("nul in path")
            << QByteArray("GET") << "/owner/%00/bootstrap" << QByteArray() << 404;
        QTest::addRow("no token") << QByteArray("GET") << "/owner/bootstrap" << QByteArray() << 401;
        // An object where a code string belongs gets the same 404 as a code nobody holds, not a
        // 400 and not a match.
        QTest::addRow("unknown code")
            << QByteArray("POST") << "/places/link" << QByteArray(R"({"code":{"$gt":""}})") << 404;
    }
    void hostileRequests() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Declared before the server so that it is destroyed after it: the database is closed by
        // the time the directory is removed. The other tests keep the same order.
        QTemporaryDir dir;
        CloudServer server(dir.filePath(QStringLiteral("cloud.db")));
        QCOMPARE(server.answer(method, path, QString(), QByteArray(), body).status, status);
    }

    // Refusals a person can meet carry French text (the program shows it unchanged); the
    // texts the program reads as protocol stay as the contract has them.
    void refusalTexts() {
        // Two owners are needed because the 403 below requires a valid token that belongs to
        // someone other than the company's owner.
        QTemporaryDir dir;
        CloudServer server(dir.filePath(QStringLiteral("cloud.db")));
        const auto ownerA = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                          R"({"phone":"+22993","password":"secret1"})");
        const auto ownerB = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                          R"({"phone":"+22994","password":"secret1"})");
        // The registration reply already carries a token, so no login is needed. The "Bearer "
        // prefix is part of the value passed to `answer`.
        const QByteArray a =
            "Bearer " + QByteArray::fromStdString(ownerA.body.at("token").get<std::string>());
        const QByteArray b =
            "Bearer " + QByteArray::fromStdString(ownerB.body.at("token").get<std::string>());
        const auto company =
            server.answer("POST", "/owner/companies", QString(), a, R"({"name":"Lavage"})");
        const QString companyPlaces =
            QStringLiteral("/owner/companies/%1/places")
                .arg(QString::fromStdString(company.body.at("id").get<std::string>()));
        // A reply object without an "error" member gives an empty string, so the comparison fails
        // showing both texts instead of ending in an exception.
        const auto errorOf = [](const norvy::server::Reply &reply) {
            return QString::fromStdString(reply.body.value("error", std::string()));
        };

        // Owner B names a company that exists but belongs to owner A, which is a 403; the next
        // request names a service that does not exist and gets a 404.
        const auto forbidden =
            server.answer("POST", companyPlaces, QString(), b, R"({"name":"Akwa"})");
        QCOMPARE(forbidden.status, 403);
        QCOMPARE(errorOf(forbidden), QStringLiteral("Accès refusé"));
        const auto missing =
            server.answer("PATCH", "/owner/services/nothing", QString(), a, R"({"name":"x"})");
        QCOMPARE(missing.status, 404);
        QCOMPARE(errorOf(missing), QStringLiteral("Introuvable"));
        const auto code =
            server.answer("POST", "/places/link", QString(), QByteArray(), R"({"code":"ZZZ"})");
        QCOMPARE(code.status, 404);
        QCOMPARE(errorOf(code), QStringLiteral("Code d’accès inconnu"));

        // From here on the texts are the English ones that the program reads as protocol.
        // Translating them along with the French ones would break the client.
        const auto token = server.answer("GET", "/owner/bootstrap", QString(), "Bearer x", {});
        QCOMPARE(errorOf(token), QStringLiteral("Invalid token"));
        // The phone is registered above, so only the password is wrong. The machine-readable code
        // is checked beside the text.
        const auto login = server.answer("POST", "/auth/login", QString(), QByteArray(),
                                         R"({"phone":"+22993","password":"wrong12"})");
        QCOMPARE(errorOf(login), QStringLiteral("Invalid credentials"));
        QVERIFY(login.body.at("code") == "AUTH_INVALID_CREDENTIALS");
        // Even with the very same password, registering a phone a second time is refused; it does
        // not act as a login.
        const auto again = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                         R"({"phone":"+22993","password":"secret1"})");
        QCOMPARE(errorOf(again), QStringLiteral("Phone already registered"));
        QVERIFY(again.body.at("code") == "AUTH_PHONE_REGISTERED");
    }

    // Elements of the wrong type inside a well-formed list never fail the whole push: the request
    // gets 200 and each element is reported as skipped.
    void syncTakesAnyElements() {
        QTemporaryDir dir;
        CloudServer server(dir.filePath(QStringLiteral("cloud.db")));
        const auto created = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                           R"({"phone":"+22991","password":"secret1"})");
        QCOMPARE(created.status, 201);
        const QByteArray bearer =
            "Bearer " + QByteArray::fromStdString(created.body.at("token").get<std::string>());
        const auto reply = server.answer("POST", "/sync/activities", QString(), bearer,
                                         R"({"activities":[1,"x",null,{},{"clientLocalId":5}]})");
        QCOMPARE(reply.status, 200);
        // One result per element sent, including null and the empty object, so the sender can
        // match results to what it pushed.
        QCOMPARE(reply.body.at("results").size(), size_t(5));
        for (const auto &result : reply.body.at("results")) {
            QVERIFY(result.at("skipped").get<bool>());
        }
        // `%2E%2E` decodes to "..", which is the id of no place. The expected 404 also means that
        // the negative page and the non-numeric limit do not turn the reply into another status.
        QCOMPARE(
            server.answer("GET", "/sync/activities", "placeId=%2E%2E&page=-4&limit=abc", bearer, {})
                .status,
            404);
    }

    // One bad wash or closing of a push is refused naming its members at fault; the others
    // of the same push are stored, and stored with the known members only.
    void pushRefusesByField_data() {
        // The list name serves twice, as the last part of the /sync/ path and as the key of the
        // array in the body, so both must stay the same word.
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("member");
        // Raw JSON text rather than a string value, so that a row can hold a number, a quoted
        // string or an array. It has to be well formed, because the test parses it before sending.
        QTest::addColumn<QByteArray>("value"); // JSON
        QTest::addRow("negative amount") << "activities"
                                         << "amount" << QByteArray("-3500");
        QTest::addRow("amount as text") << "activities"
                                        << "amount" << QByteArray("\"3500\"");
        QTest::addRow("date not a date") << "activities"
                                         << "performedAt" << QByteArray("\"mardi\"");
        QTest::addRow("100 KB plate")
            << "activities"
            << "plate" << QByteArray("\"" + QByteArray(100 * 1024, 'A') + "\"");
        // Sixty arrays one inside another, all closed: valid JSON, so the refusal has to come from
        // the check on the member and not from the parser.
        QTest::addRow("extras too deep") << "activities"
                                         << "extras" << QByteArray(60, '[') + QByteArray(60, ']');
        QTest::addRow("employee a list") << "activities"
                                         << "employeeName" << QByteArray("[]");
        QTest::addRow("closing negative count") << "closings"
                                                << "countedAmount" << QByteArray("-5");
        // It has the shape of a date, but there is no month 13; matching digits and dashes would
        // not be enough to refuse it.
        QTest::addRow("closing date not a date") << "closings"
                                                 << "closedAt" << QByteArray("\"2025-13-01\"");
        QTest::addRow("closing note too long")
            << "closings"
            << "note" << QByteArray("\"" + QByteArray(10001, 'n') + "\"");
    }
    // Sends three items, good, spoiled, good, and then pulls the place back, so both the per-item
    // results and what was really stored are checked.
    void pushRefusesByField() {
        QFETCH(QString, list);
        QFETCH(QString, member);
        QFETCH(QByteArray, value);
        using norvy::server::Json;
        QTemporaryDir dir;
        CloudServer server(dir.filePath(QStringLiteral("cloud.db")));
        const auto created = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                           R"({"phone":"+22995","password":"secret1"})");
        const QByteArray bearer =
            "Bearer " + QByteArray::fromStdString(created.body.at("token").get<std::string>());
        const auto company =
            server.answer("POST", "/owner/companies", QString(), bearer, R"({"name":"Lavage"})");
        const auto place = server.answer(
            "POST",
            QStringLiteral("/owner/companies/%1/places")
                .arg(QString::fromStdString(company.body.at("id").get<std::string>())),
            QString(), bearer, R"({"name":"Akwa"})");
        const std::string placeId = place.body.at("id").get<std::string>();
        const bool washes = list == QStringLiteral("activities");
        // Builds an item that is accepted as it stands, in the shape of the list under test. In a
        // wash the figures agree: 3000 for the service plus 500 for the extra makes 3500, less 0
        // commission leaves 3500. In a closing, 15000 counted against 16000 expected is still
        // valid, since the two may differ. `colour` is a member the server does not know, there to
        // prove below that it is dropped.
        const auto valid = [&](const std::string &id) {
            if (washes) {
                return Json{{"clientLocalId", id},
                            {"placeId", placeId},
                            {"plate", "LT-1"},
                            {"serviceName", "Lavage"},
                            {"servicePrice", 3000},
                            {"extras", Json::array({Json{{"name", "Cire"}, {"price", 500}}})},
                            {"amount", 3500},
                            {"commissionAmount", 0},
                            {"amountAfterCommission", 3500},
                            {"paymentMethod", "cash"},
                            {"employeeName", "Awa"},
                            {"performedAt", "2025-03-03T10:00:00.000Z"},
                            {"updatedAt", "2025-03-03T10:00:00.000Z"},
                            {"colour", "rouge"}};
            }
            return Json{{"clientLocalId", id},
                        {"placeId", placeId},
                        {"closedAt", "2025-03-03T19:00:00.000Z"},
                        {"countedAmount", 15000},
                        {"expectedAmount", 16000},
                        {"expectedWashes", 8},
                        {"employeeName", "Awa"},
                        {"employeeServerId", nullptr},
                        {"note", ""},
                        {"updatedAt", "2025-03-03T19:00:00.000Z"},
                        {"colour", "rouge"}};
        };
        // Starts from a valid item and replaces a single member, so any error reported can be
        // traced to that member alone.
        Json bad = valid("bad");
        bad[member.toStdString()] = Json::parse(value.toStdString());
        // The spoiled item stands in the middle on purpose: the one after it shows that the server
        // goes on past a refusal, not just that it kept what came before.
        const Json pushed{{list.toStdString(), Json::array({valid("a"), bad, valid("b")})}};
        const auto reply = server.answer("POST", QStringLiteral("/sync/") + list, QString(), bearer,
                                         QByteArray::fromStdString(pushed.dump()));
        QCOMPARE(reply.status, 200);
        const Json &results = reply.body.at("results");
        QCOMPARE(results.size(), std::size_t(3));
        // Results keep the order of the push, so index 1 is the spoiled item. The whole result is
        // printed on failure, as the row name alone would not tell what the server answered.
        QVERIFY2(results[1].value("skipped", false), results[1].dump().c_str());
        QVERIFY(results[1].at("clientLocalId") == "bad");
        QVERIFY(results[1].at("code") == "VALIDATION_ERROR");
        // Exactly one member is blamed. For the negative amount, -3500 no longer agrees with the
        // 3500 after commission, yet only `amount` may be named.
        QCOMPARE(results[1].at("fieldErrors").size(), std::size_t(1));
        QVERIFY2(results[1].at("fieldErrors").contains(member.toStdString()),
                 results[1].dump().c_str());
        // A serverId is the sign that an item was stored; both neighbours of the refused one must
        // have it.
        for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
            QVERIFY2(results[i].at("serverId").is_string(), results[i].dump().c_str());
        }

        // A pull is read from the reply's `text`, which holds the list already serialised, and has
        // to be parsed here; the other replies are read from `body`.
        const auto pulled = server.answer(
            "GET", QStringLiteral("/sync/") + list,
            QStringLiteral("placeId=%1&page=0").arg(QString::fromStdString(placeId)), bearer, {});
        const Json held = Json::parse(pulled.text.toStdString()).at(list.toStdString());
        QCOMPARE(held.size(), std::size_t(2));
        // Size 2 alone would not show which two were kept, so the refused id is looked for as
        // well. The absent `colour` shows that stored items hold known members only, even when the
        // item was accepted with extra ones.
        for (const Json &item : held) {
            QVERIFY(item.at("clientLocalId") != "bad");
            QVERIFY2(!item.contains("colour"), item.dump().c_str());
        }
        // A body that is not a list stays a refusal of the whole request.
        QCOMPARE(server
                     .answer("POST", QStringLiteral("/sync/") + list, QString(), bearer,
                             QByteArray::fromStdString(Json{{list.toStdString(), 7}}.dump()))
                     .status,
                 400);
    }

    // Elements of a closings push that are not whole closings are skipped one by one, with
    // the reason; the valid one beside them is stored; none of them is ever served.
    void closingsRefuseBadElements() {
        QTemporaryDir dir;
        CloudServer server(dir.filePath(QStringLiteral("cloud.db")));
        const auto created = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                           R"({"phone":"+22992","password":"secret1"})");
        const QByteArray bearer =
            "Bearer " + QByteArray::fromStdString(created.body.at("token").get<std::string>());
        const auto company =
            server.answer("POST", "/owner/companies", QString(), bearer, R"({"name":"Lavage"})");
        const auto place = server.answer(
            "POST",
            QStringLiteral("/owner/companies/%1/places")
                .arg(QString::fromStdString(company.body.at("id").get<std::string>())),
            QString(), bearer, R"({"name":"Akwa"})");
        const std::string placeId = place.body.at("id").get<std::string>();
        // The baseline for every spoiled copy below, and itself the last element pushed. Keep it
        // valid when the checks change, otherwise the refusals no longer prove anything about the
        // replaced member.
        const norvy::server::Json valid{{"clientLocalId", "ok"},
                                        {"placeId", placeId},
                                        {"closedAt", "2025-03-03T19:00:00.000Z"},
                                        {"countedAmount", 15000},
                                        {"expectedAmount", 16000},
                                        {"expectedWashes", 8},
                                        {"employeeName", "Awa"},
                                        {"employeeServerId", nullptr},
                                        {"note", ""},
                                        {"updatedAt", "2025-03-03T19:00:00.000Z"}};
        // Elements that are not closings at all: a number, a string, null and an empty object.
        // They come before the spoiled closings in the list.
        norvy::server::Json list =
            norvy::server::Json::array({1, "x", nullptr, norvy::server::Json::object()});
        // Each pair replaces one member of the valid closing. Several are near misses: 10.5 is not
        // whole, "15000" is text, " " is a name of blanks only, and employeeServerId may be null
        // but not a number. A member may appear more than once, which is why this is a list of
        // pairs and not a map.
        const std::vector<std::pair<const char *, norvy::server::Json>> spoiled{
            {"countedAmount", -5},
            {"countedAmount", 10.5},
            {"countedAmount", "15000"},
            {"countedAmount", 100000001},
            {"expectedAmount", nullptr},
            {"expectedWashes", -1},
            {"employeeName", " "},
            {"employeeName", 3},
            {"clientLocalId", ""},
            {"closedAt", "hier"},
            {"updatedAt", norvy::server::Json::array()},
            {"note", norvy::server::Json::object()},
            {"employeeServerId", 12}};
        // Numbers the spoiled copies so that each has its own id and none can pass for a repeat of
        // another or of the valid one.
        int bad = 0;
        for (const auto &[member, value] : spoiled) {
            norvy::server::Json c = valid;
            c[member] = value;
            // The copy that tests clientLocalId must keep its spoiled value; the others get
            // "bad-1", "bad-2" and so on. With 13 pairs, one of them for clientLocalId, the last
            // is "bad-12". `member` is a C string, so one side is made a std::string to compare
            // the characters and not the pointers.
            c["clientLocalId"] = member == std::string("clientLocalId")
                                     ? value
                                     : norvy::server::Json("bad-" + std::to_string(++bad));
            list.push_back(c);
        }
        // Pushed last, after 4 + 13 refused elements, so the loop below can take everything but
        // the final result and `back()` is the valid one.
        list.push_back(valid);
        const auto reply = server.answer(
            "POST", "/sync/closings", QString(), bearer,
            QByteArray::fromStdString(norvy::server::Json{{"closings", list}}.dump()));
        QCOMPARE(reply.status, 200);
        const norvy::server::Json &results = reply.body.at("results");
        // 18 elements in, 18 results out. The loop and `back()` rely on this match of positions.
        QCOMPARE(results.size(), list.size());
        // Stops one short of the end, where the valid closing is. Adding to `i` instead of
        // subtracting from the unsigned size avoids a wrap to a huge number if the size were 0.
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            QVERIFY2(results[i].value("skipped", false), results[i].dump().c_str());
            QCOMPARE(QString::fromStdString(results[i].value("reason", std::string())),
                     QStringLiteral("invalid"));
        }
        QVERIFY(results.back().at("serverId").is_string());
        const auto pulled = server.answer(
            "GET", "/sync/closings",
            QStringLiteral("placeId=%1&page=0").arg(QString::fromStdString(placeId)), bearer, {});
        QCOMPARE(pulled.status, 200);
        const auto held = norvy::server::Json::parse(pulled.text.toStdString()).at("closings");
        // Any refused closing that had been stored after all would show up here as a second item.
        QCOMPARE(held.size(), std::size_t(1));
        QVERIFY(held[0].at("clientLocalId") == norvy::server::Json("ok"));
        // A value that is not a list refuses the whole request, unlike a bad element within a
        // list.
        QCOMPARE(
            server.answer("POST", "/sync/closings", QString(), bearer, R"({"closings":7})").status,
            400);
        // No placeId at all is a malformed request, 400.
        QCOMPARE(server.answer("GET", "/sync/closings", "page=0", bearer, {}).status, 400);

        // A cloud without closings: 404 whoever asks, and the washes as ever.
        server.setClosingsEnabled(false);
        // Same server, database, token and place as the pull that returned 200 above, so the
        // switch alone accounts for the 404.
        QCOMPARE(server
                     .answer("GET", "/sync/closings",
                             QStringLiteral("placeId=%1").arg(QString::fromStdString(placeId)),
                             bearer, {})
                     .status,
                 404);
        // The list still holds the valid closing and was answered with 200 earlier; now the route
        // is refused before its elements are looked at.
        QCOMPARE(
            server
                .answer("POST", "/sync/closings", QString(), bearer,
                        QByteArray::fromStdString(norvy::server::Json{{"closings", list}}.dump()))
                .status,
            404);
        // No wash was ever pushed to this place: an empty list is a 200, and switching closings
        // off leaves this route alone.
        QCOMPARE(server
                     .answer("GET", "/sync/activities",
                             QStringLiteral("placeId=%1").arg(QString::fromStdString(placeId)),
                             bearer, {})
                     .status,
                 200);
    }

    // A database written before washes were stored in their pulled form opens (it gains the
    // new columns and indexes) and still serves its washes, each completed with its serverId
    // and a receivedAt earlier than any later store (asked since then, it still comes).
    void olderDatabase() {
        // Lets the server create a current database, puts the washes table back into an older form
        // by hand, and reopens it. The expected pull is compared as text, so member order counts
        // too.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cloud.db"));
        // Kept outside the block because the token and the place are used again after the first
        // server is gone.
        QByteArray bearer;
        QString placeId;
        {
            // The block ends this server's life before the database is opened a second time to be
            // altered.
            CloudServer server(path);
            const auto created = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                               R"({"phone":"+22991","password":"secret1"})");
            bearer =
                "Bearer " + QByteArray::fromStdString(created.body.at("token").get<std::string>());
            const auto company = server.answer("POST", "/owner/companies", QString(), bearer,
                                               R"({"name":"Lavage"})");
            const auto place = server.answer(
                "POST",
                QStringLiteral("/owner/companies/%1/places")
                    .arg(QString::fromStdString(company.body.at("id").get<std::string>())),
                QString(), bearer, R"({"name":"Akwa"})");
            placeId = QString::fromStdString(place.body.at("id").get<std::string>());
        }
        // The stored JSON claims serverId "stale" while its row id will be "s1". The pull must
        // give the row's id, so this tells a corrected member from one passed through.
        const QString pushed =
            QStringLiteral(R"({"clientLocalId":"w1","placeId":"%1","plate":"LT-1","amount":1500,)"
                           R"("updatedAt":"2025-03-03T10:00:00.000Z","serverId":"stale"})")
                .arg(placeId);
        {
            // Scoped as well, so the connection is closed before the new server opens the same
            // database.
            norvy::SqlConnection old;
            old.open(path);
            // Dropping schema_migrations removes the record of the steps already applied, and the
            // recreated table has neither a received_at nor a with_server_id column. The account,
            // company and place remain, which keeps the token and place id usable.
            old.executeScript(QStringLiteral(R"SQL(
DROP TABLE schema_migrations;
DROP TABLE activities;
CREATE TABLE activities (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL, client_local_id TEXT NOT NULL,
    updated_at TEXT NOT NULL, data TEXT NOT NULL, UNIQUE (place_id, client_local_id));
)SQL"));
            old.execute(QStringLiteral("INSERT INTO activities (id, place_id, client_local_id, "
                                       "updated_at, data) VALUES ('s1', $1, 'w1', $2, $3)"),
                        {placeId, QStringLiteral("2025-03-03T10:00:00.000Z"), pushed});
        }
        // Opening is what brings the older table up to date; nothing else is called before the
        // pull.
        CloudServer server(path);
        const auto pulled =
            server.answer("GET", "/sync/activities",
                          QStringLiteral("placeId=%1&page=0").arg(placeId), bearer, QByteArray());
        QCOMPARE(pulled.status, 200);
        // Built by editing the pushed text instead of writing it anew: "stale" becomes "s1", and
        // everything else must come back unchanged.
        QString expected = pushed;
        expected.replace(QStringLiteral("\"stale\""), QStringLiteral("\"s1\""));
        // Inserts just before the closing brace, at size - 1, so receivedAt is expected as the
        // last member. The 1970 stamp stands for a wash whose arrival time was not kept and sorts
        // before any real one.
        expected.insert(expected.size() - 1,
                        QStringLiteral(R"(,"receivedAt":"1970-01-01T00:00:00.000Z")"));
        QCOMPARE(QString::fromUtf8(pulled.text),
                 QStringLiteral(R"({"activities":[%1]})").arg(expected));
        // `since` equals the wash's own stamp, so the bound must be inclusive. Mind the `%3A`:
        // QString::arg reads it as marker %3 and leaves it alone only because %1 is lower;
        // chaining a second `arg` here would overwrite the encoded colons.
        const auto since = server.answer(
            "GET", "/sync/activities",
            QStringLiteral("placeId=%1&page=0&since=1970-01-01T00%3A00%3A00.000Z").arg(placeId),
            bearer, QByteArray());
        QCOMPARE(since.text, pulled.text);
    }

    // A database of the server from before numbered schema steps: its washes get their place's
    // positions in the order they came (pages walk them each once), its places' stamps go on
    // after the last one kept, and items made now come after the old ones.
    void databaseBeforeNumberedSteps() {
        // Writes a whole older database by hand, with washes of two places interleaved, then
        // checks paging, the stamp of a new wash and the order of services after the server has
        // opened it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cloud.db"));
        const QByteArray token = "old-owner-token";
        {
            norvy::SqlConnection old;
            old.open(path);
            // There is no schema_migrations table here, as this layout predates it. Salt and
            // digest are filler for the NOT NULL columns: the owner is recognised by token and
            // never logs in with a password. The services carry seq 1 and 2, which the last check
            // depends on.
            old.executeScript(QStringLiteral(R"SQL(
CREATE TABLE users (id TEXT PRIMARY KEY, phone TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL DEFAULT '', salt BLOB NOT NULL, digest BLOB NOT NULL);
CREATE TABLE tokens (hash TEXT PRIMARY KEY, kind TEXT NOT NULL, user_id TEXT, place_id TEXT);
CREATE TABLE companies (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE places (id TEXT PRIMARY KEY, company_id TEXT NOT NULL,
    name TEXT NOT NULL, code TEXT NOT NULL UNIQUE, seq INTEGER);
CREATE TABLE services (id TEXT PRIMARY KEY, place_id TEXT NOT NULL,
    name TEXT NOT NULL, price TEXT NOT NULL, vehicle_prices TEXT NOT NULL DEFAULT '[]',
    commission_options TEXT NOT NULL DEFAULT '[]', seq INTEGER);
CREATE TABLE extras (id TEXT PRIMARY KEY, place_id TEXT NOT NULL,
    name TEXT NOT NULL, price TEXT NOT NULL, seq INTEGER);
CREATE TABLE employees (id TEXT PRIMARY KEY, place_id TEXT NOT NULL, name TEXT NOT NULL,
    seq INTEGER);
CREATE TABLE vehicle_types (id TEXT PRIMARY KEY, place_id TEXT NOT NULL, name TEXT NOT NULL,
    seq INTEGER);
CREATE TABLE activities (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL, client_local_id TEXT NOT NULL,
    updated_at TEXT NOT NULL, data TEXT NOT NULL, with_server_id INTEGER NOT NULL DEFAULT 0,
    received_at TEXT NOT NULL DEFAULT '', UNIQUE (place_id, client_local_id));
CREATE TABLE closings (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL, client_local_id TEXT NOT NULL,
    data TEXT NOT NULL, received_at TEXT NOT NULL, UNIQUE (place_id, client_local_id));
INSERT INTO users (id, phone, salt, digest) VALUES ('u1', '+22991', x'00', x'00');
INSERT INTO companies (id, owner_id, name) VALUES ('c1', 'u1', 'Lavage');
INSERT INTO places (id, company_id, name, code, seq) VALUES ('pA', 'c1', 'Akwa', 'AAA-001', 1);
INSERT INTO places (id, company_id, name, code, seq) VALUES ('pB', 'c1', 'Bali', 'BBB-002', 2);
INSERT INTO services (id, place_id, name, price, seq) VALUES ('s1', 'pA', 'Simple', '1000', 1);
INSERT INTO services (id, place_id, name, price, seq) VALUES ('s2', 'pA', 'Complet', '3000', 2)
)SQL"));
            // Only the SHA-256 of the token is stored, as lowercase hex, while the request carries
            // the token itself. The hash here must match the form the server computes, or all the
            // requests below lose their owner.
            old.execute(QStringLiteral("INSERT INTO tokens (hash, kind, user_id) "
                                       "VALUES ($1, 'owner', 'u1')"),
                        {QString::fromLatin1(
                            QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex())});
            // Washes of the two places arrived interleaved; place A's last stamp is far ahead.
            for (int i = 0; i < 5; ++i) {
                // Even numbers go to pA and odd ones to pB: pA gets w0, w2, w4 and pB gets w1, w3.
                // In the table's common sequence, neither place has consecutive numbers.
                const QString place = i % 2 == 0 ? QStringLiteral("pA") : QStringLiteral("pB");
                // Stamps rise by a second, w2 getting 00:00:02, except for w4, which is set in
                // 2099. The pattern has room for a single digit, so more than ten washes would
                // need another one.
                const QString received = i == 4
                                             ? QStringLiteral("2099-01-01T00:00:00.000Z")
                                             : QStringLiteral("2025-01-01T00:00:0%1.000Z").arg(i);
                // The first `arg` fills both %1 markers, and the second call fills %2 and %3
                // together. For i = 2 this gives w2, pA, s2 and the stamp ending in 02.000Z.
                const QString data =
                    QStringLiteral(R"({"clientLocalId":"w%1","placeId":"%2","serverId":"s%1",)"
                                   R"("receivedAt":"%3"})")
                        .arg(i)
                        .arg(place, received);
                // `$4` is used twice, so updated_at and received_at hold the same stamp and five
                // bound values fill the row. The 1 goes with data that already contains its
                // serverId.
                old.execute(QStringLiteral("INSERT INTO activities (id, place_id, client_local_id, "
                                           "updated_at, data, with_server_id, received_at) VALUES "
                                           "($1, $2, $3, $4, $5, 1, $4)"),
                            {QStringLiteral("s%1").arg(i), place, QStringLiteral("w%1").arg(i),
                             received, data});
            }
        }
        CloudServer server(path);
        const QByteArray bearer = "Bearer " + token;
        // Returns the client ids in the order served, which is what the paging checks compare. An
        // error reply has no "activities" to read, so it ends the test with an exception rather
        // than looking like an empty page.
        const auto ids = [&](const QString &query) {
            const auto got = server.answer("GET", "/sync/activities", query, bearer, QByteArray());
            const auto page = nlohmann::json::parse(got.text.toStdString());
            QStringList list;
            for (const auto &wash : page.at("activities")) {
                list << QString::fromStdString(wash.at("clientLocalId").get<std::string>());
            }
            return list;
        };
        // Pages count the washes of one place only: two per page gives w0 and w2, then w4 alone,
        // with nothing repeated or lost to the pB washes in between.
        QCOMPARE(ids(QStringLiteral("placeId=pA&page=0&limit=2")),
                 (QStringList{QStringLiteral("w0"), QStringLiteral("w2")}));
        QCOMPARE(ids(QStringLiteral("placeId=pA&page=1&limit=2")),
                 QStringList{QStringLiteral("w4")});
        QCOMPARE(ids(QStringLiteral("placeId=pB&page=0&limit=2")),
                 (QStringList{QStringLiteral("w1"), QStringLiteral("w3")}));

        // The new wash's own dates are in January 2025, earlier than w4's stamp, so its place at
        // the end cannot come from them.
        const auto pushed = server.answer(
            "POST", "/sync/activities", QString(), bearer,
            R"({"activities":[{"clientLocalId":"w5","placeId":"pA","plate":"LT","serviceName":"S",)"
            R"("employeeName":"E","performedAt":"2025-01-02T00:00:00.000Z",)"
            R"("updatedAt":"2025-01-02T00:00:00.000Z","amount":1000}]})");
        QCOMPARE(pushed.status, 200);
        // w5 joins w4 on the second page: its position follows on from those given to the old
        // washes.
        QCOMPARE(ids(QStringLiteral("placeId=pA&page=1&limit=2")),
                 (QStringList{QStringLiteral("w4"), QStringLiteral("w5")}));
        // After the last stamp kept, so that a walk since it finds the new wash.
        QCOMPARE(ids(QStringLiteral("placeId=pA&page=0&since=2099-01-01T00%3A00%3A00.000Z")),
                 (QStringList{QStringLiteral("w4"), QStringLiteral("w5")}));

        // The price is sent as a number although the older table keeps prices as text; the
        // creation must still succeed.
        const auto made = server.answer("POST", "/owner/places/pA/services", QString(), bearer,
                                        R"({"name":"Moteur","price":500})");
        QCOMPARE(made.status, 201);
        const auto boot = server.answer("GET", "/owner/bootstrap", QString(), bearer, QByteArray());
        QStringList services;
        for (const auto &item : boot.body.at("services")) {
            services << QString::fromStdString(item.at("name").get<std::string>());
        }
        // The order is that of creation, the old seq 1 and 2 and then the new service. By name,
        // Complet would come first, so a change of sorting is noticed.
        QCOMPARE(services, (QStringList{QStringLiteral("Simple"), QStringLiteral("Complet"),
                                        QStringLiteral("Moteur")}));
    }
};

// Provides a main with a QCoreApplication, so the tests run without a display. The .moc include
// has to follow, because the Q_OBJECT class is declared in a source file and its generated code
// needs the full class above it.
QTEST_GUILESS_MAIN(TestDevCloudInput)
#include "tst_devcloud_input.moc"
