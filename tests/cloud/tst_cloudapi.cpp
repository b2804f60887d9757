/*
 * Points CloudApi at small scripted servers and checks what it makes of their answers and what
 * bytes it sends them. A test normally builds a raw HTTP answer, starts a ScriptedServer with it,
 * gives the server's base URL to a fresh client, then compares the decoded result, the exception
 * type or the recorded requests. The server has to exist before the client, since the client takes
 * its address from it. A few tests need no server: the base URL, the error texts, the refused
 * connection and the push form of a wash. In the table tests, a function ending in _data fills
 * rows and its namesake runs once per row.
 */
#include "ActivityWire.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "ScriptedServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;

namespace {

// Builds one complete HTTP answer from a status line given without its line end. Content-Length is
// counted from the body, so the client knows where the answer stops: "bonjour" gives 7, an empty
// body gives 0.
QByteArray answer(const QByteArray &statusLine, const QByteArray &body,
                  const QByteArray &type = "application/json") {
    return statusLine + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// The network manager is a member, so it outlives the CloudApi objects that the test functions
// create on their stacks around it.
class TestCloudApi : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;

private Q_SLOTS:
    // The rows fix how a configured address is tidied: outer spaces go, one trailing slash goes,
    // and an address with nothing left gives way to the default.
    void baseUrl_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected");
        QTest::addRow("one slash") << "https://api.example.test/"
                                   << "https://api.example.test";
        // Only the last slash is dropped, so a doubled one leaves the other in place.
        QTest::addRow("two slashes keep one") << "https://api.example.test//"
                                              << "https://api.example.test/";
        // Three spaces are trimmed to nothing and then count as not configured, just like the
        // empty row below.
        QTest::addRow("blank") << "   "
                               << "https://default.example.test";
        QTest::addRow("empty") << ""
                               << "https://default.example.test";
        QTest::addRow("trimmed") << "  http://127.0.0.1:8787 "
                                 << "http://127.0.0.1:8787";
    }
    void baseUrl() {
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        // The third argument is the fallback address; it shows up in the result for the blank and
        // empty rows alone.
        CloudApi api(m_network, configured, QStringLiteral("https://default.example.test"));
        QCOMPARE(api.apiBaseUrl(), expected);
    }

    // Together the rows set an order of choice: a string in error, then code, then a fixed text
    // when error is an object, then the status text, and "Request failed" when nothing else is
    // left.
    void errorMessage_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("expected");
        // A bare JSON string is not an object with an error member, so its text is ignored and the
        // status text is shown.
        QTest::addRow("string body") << R"("oops")"
                                     << "Bad Gateway"
                                     << "Bad Gateway";
        QTest::addRow("null body, no text") << "null"
                                            << ""
                                            << "Request failed";
        QTest::addRow("error string") << R"({"error":"Invalid token"})"
                                      << "Unauthorized"
                                      << "Invalid token";
        // An error string that is present but empty still ends the search: the result is the last
        // fallback, not "Unauthorized".
        QTest::addRow("empty error string") << R"({"error":""})"
                                            << "Unauthorized"
                                            << "Request failed";
        QTest::addRow("error wins over code")
            << R"({"error":"Phone already registered","code":"AUTH_PHONE_REGISTERED"})"
            << ""
            << "Phone already registered";
        QTest::addRow("code") << R"({"code":"AUTH_INVALID_CREDENTIALS"})"
                              << ""
                              << "AUTH_INVALID_CREDENTIALS";
        // Here error holds an object and cannot be shown as text, so the code is used instead.
        QTest::addRow("validation") << R"({"code":"VALIDATION_ERROR","error":{"fieldErrors":{}}})"
                                    << ""
                                    << "VALIDATION_ERROR";
        // With no code to fall back on, an error object yields the fixed text, which goes ahead of
        // the status text "Bad Request".
        QTest::addRow("error object only") << R"({"error":{"fieldErrors":{}}})"
                                           << "Bad Request"
                                           << "Validation error";
        QTest::addRow("array") << R"([1,2])"
                               << "Conflict"
                               << "Conflict";
        QTest::addRow("empty object") << "{}"
                                      << ""
                                      << "Request failed";
    }
    void errorMessage() {
        QFETCH(QString, body);
        QFETCH(QString, statusText);
        QFETCH(QString, expected);
        QCOMPARE(apiErrorMessage(Json::parse(body.toStdString()), statusText), expected);
    }

    // Answers the reference cloud never gives, from a scripted server.
    void transportAnswers_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status"); // 0: success
        // Compared only when the request fails; the success rows leave it empty.
        QTest::addColumn<QString>("message");
        // The compact dump of the result on success, or of the body carried by the ApiError on
        // failure.
        QTest::addColumn<QString>("body");
        // HTML cannot be read as JSON, so the error carries an empty object and takes its message
        // from the status line.
        QTest::addRow("502 html") << answer("HTTP/1.1 502 Bad Gateway", "<html>down</html>",
                                            "text/html")
                                  << 502 << "Bad Gateway"
                                  << "{}";
        // The status line ends right after the code and the body is empty, which leaves only the
        // last fallback as message.
        QTest::addRow("500 empty, no status text")
            << answer("HTTP/1.1 500 ", "") << 500 << "Request failed"
            << "{}";
        QTest::addRow("401 invalid token")
            << answer("HTTP/1.1 401 Unauthorized", R"({"error":"Invalid token"})") << 401
            << "Invalid token"
            << R"({"error":"Invalid token"})";
        // Written by hand because answer() would add a Content-Length; a 204 has no body, and the
        // caller gets an empty object.
        QTest::addRow("204 empty") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 0 << ""
                                   << "{}";
        // At this level an unreadable body under a 200 is no error: apiRequest returns an empty
        // object. Calls that need certain members, such as bootstrap, refuse such answers
        // themselves.
        QTest::addRow("200 not json") << answer("HTTP/1.1 200 OK", "bonjour") << 0 << ""
                                      << "{}";
        // b stands before a, and 1 beside 1.5, so the row fails if parsing sorts the members or
        // turns whole numbers into fractions.
        QTest::addRow("200 keeps number forms")
            << answer("HTTP/1.1 200 OK", R"({"b":1,"a":1.5})") << 0 << ""
            << R"({"b":1,"a":1.5})";
    }
    void transportAnswers() {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, body);
        ScriptedServer server(raw);
        CloudApi api(m_network, server.baseUrl(), QString());
        try {
            const Json result =
                await(api.apiRequest("/owner/bootstrap", "GET", std::nullopt, QString()));
            // Reached only when nothing was thrown, so a row that expects a failure stops here,
            // for example with 502 against 0.
            QCOMPARE(status, 0);
            QCOMPARE(QString::fromStdString(result.dump()), body);
        } catch (const ApiError &error) {
            QCOMPARE(error.status(), status);
            QCOMPARE(error.message(), message);
            QCOMPARE(QString::fromStdString(error.body().dump()), body);
        }
    }

    // One server gives the same 204 to every request and records it; the checks then read the
    // recorded bytes in the order they were sent.
    void requestHeadersAndPaths() {
        ScriptedServer server(answer("HTTP/1.1 204 No Content", ""));
        // The added slash must be dropped by the client, otherwise the paths checked below would
        // start with two slashes.
        CloudApi api(m_network, server.baseUrl() + "/", QString());
        // The id holds the three characters that would end a path segment, start a query or start
        // a fragment; each must go out percent-encoded.
        await(api.deleteService(QStringLiteral("owner-token"), QStringLiteral("a/b?c#d")));
        // Ids that a URL would read as a move are refused before anything is sent.
        for (const char *id : {"..", ".", ""}) {
            QVERIFY_THROWS_EXCEPTION(Error, await(api.deleteExtra(QStringLiteral("owner-token"),
                                                                  QString::fromLatin1(id))));
        }
        // Two dots followed by a letter are an ordinary name, not a step up the path, so this id
        // is sent unchanged.
        await(api.deleteExtra(QStringLiteral("owner-token"), QStringLiteral("..x")));
        await(api.apiRequest("/owner/bootstrap", "GET", std::nullopt, QString()));
        // One deleteService, one deleteExtra with "..x" and one plain GET make three. The refused
        // ids would raise the count had they been sent, and the indexes used below rely on it.
        QCOMPARE(server.requests.size(), 3);
        const QByteArray first = server.requests.at(0);
        // The id stays one path segment of the intended endpoint.
        QVERIFY2(first.startsWith("DELETE /owner/services/a%2Fb%3Fc%23d HTTP/1.1"),
                 first.constData());
        QVERIFY(first.contains("Authorization: Bearer owner-token"));
        // The JSON type is announced even on a DELETE. Header names ignore case, hence the
        // lowering before the search.
        QVERIFY(first.toLower().contains("content-type: application/json"));
        QVERIFY2(server.requests.at(1).startsWith("DELETE /owner/extras/..x HTTP/1.1"),
                 server.requests.at(1).constData());
        // This request was made with an empty token, so the whole Authorization header must be
        // missing, not just its value.
        const QByteArray get = server.requests.at(2);
        QVERIFY(get.toLower().contains("content-type: application/json"));
        QVERIFY(!get.contains("Authorization"));

        ScriptedServer pulls(answer("HTTP/1.1 200 OK", R"({"activities":[]})"));
        CloudApi pullApi(m_network, pulls.baseUrl(), QString());
        // Unencoded, the ampersand in the place id would start a second parameter named x. Page 0
        // must still be written out, because it is a given value, while the empty since is left
        // out.
        await(pullApi.pullActivities(QStringLiteral("t"), QStringLiteral("P&x=1"), 0, 500,
                                     QString()));
        // The opposite case: absent page and limit vanish from the query, and the colons of the
        // time stamp are encoded as %3A.
        await(pullApi.pullActivities(QStringLiteral("t"), QStringLiteral("P"), std::nullopt,
                                     std::nullopt, QStringLiteral("2025-03-03T10:00:00.000Z")));
        QVERIFY2(pulls.requests.at(0).startsWith(
                     "GET /sync/activities?placeId=P%26x%3D1&page=0&limit=500 HTTP/1.1"),
                 pulls.requests.at(0).constData());
        QVERIFY2(pulls.requests.at(1).startsWith(
                     "GET /sync/activities?placeId=P&since=2025-03-03T10%3A00%3A00.000Z HTTP/1.1"),
                 pulls.requests.at(1).constData());
    }

    // Compares the tail of each recorded request from the opening brace on, so the whole body is
    // covered: a null written for an absent list would break the match.
    void bodiesLeaveOutAbsentFields() {
        ScriptedServer server(
            answer("HTTP/1.1 201 Created", R"({"id":"s1","name":"Lavage","price":1500})"));
        CloudApi api(m_network, server.baseUrl(), QString());
        const ServiceRecord created =
            await(api.createService("t", "p1", "Lavage", 1500, std::nullopt, std::nullopt));
        QCOMPARE(created.id, QStringLiteral("s1"));
        // Whole francs go out as integers; a fraction (never produced here) stays a number.
        QVERIFY(server.requests.first().endsWith(R"({"name":"Lavage","price":1500})"));
        // The server repeats its service answer, whose id, name and price are enough for an extra
        // too; what counts here is the request body.
        await(api.createExtra("t", "p1", "Cire", 250.5));
        QVERIFY(server.requests.last().endsWith(R"({"name":"Cire","price":250.5})"));
    }

    void hostileAnswersFailCleanly_data() {
        QTest::addColumn<QByteArray>("raw");
        // Selects the expected outcome: "bad" is BadResponseError, "one place" is a partial
        // success, and the remaining value means NetworkError.
        QTest::addColumn<QString>("kind");
        // The brackets are balanced, so this is well-formed JSON; a reader that calls itself once
        // per level would go 10000 calls deep.
        QByteArray deep(10000, '[');
        deep += QByteArray(10000, ']');
        QTest::addRow("too deep") << answer("HTTP/1.1 200 OK", deep) << "bad";
        // All six lists are there, but one has the wrong type, which refuses the whole answer.
        QTest::addRow("string for array")
            << answer(
                   "HTTP/1.1 200 OK",
                   R"({"companies":"x","places":[],"services":[],"extras":[],"employees":[],"vehicleTypes":[]})")
            << "bad";
        QTest::addRow("missing array") << answer("HTTP/1.1 200 OK", R"({"companies":[]})") << "bad";
        // One row the program cannot read is left out; the rest of the answer is read.
        QTest::addRow("element not object")
            << answer("HTTP/1.1 200 OK",
                      R"({"companies":[],"places":[1,{"id":"p1","name":"Akwa"},{"name":"x"}],)"
                      R"("services":[],"extras":[],"employees":[],"vehicleTypes":[]})")
            << "one place";
        // Announces 40 × 1024 × 1024 = 41943040 bytes and sends one brace. The request must end as
        // a NetworkError instead of waiting for the rest.
        QTest::addRow("announced 40 MiB")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 41943040\r\n\r\n{") << "network";
    }
    void hostileAnswersFailCleanly() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, kind);
        ScriptedServer server(raw);
        CloudApi api(m_network, server.baseUrl(), QString());
        // Three seconds without progress end a request, which bounds the wait for an answer that
        // stops midway.
        api.setInactivityTimeout(3000);
        if (kind == "bad") {
            QVERIFY_THROWS_EXCEPTION(BadResponseError, await(api.bootstrap("t")));
        } else if (kind == "one place") {
            const BootstrapPayload payload = await(api.bootstrap("t"));
            // Of the three elements, the number 1 is no object and {"name":"x"} has no id, so p1
            // alone remains. A failed size check returns, so front() is not reached on an empty
            // list.
            QCOMPARE(payload.places.size(), std::size_t(1));
            QCOMPARE(payload.places.front().id, QStringLiteral("p1"));
        } else {
            QVERIFY_THROWS_EXCEPTION(NetworkError, await(api.bootstrap("t")));
        }
    }

    // The rename's answer is stored over the local place: only a usable name is taken.
    void renamedPlaceAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("stored"); // name|code; empty: refused
        QTest::addRow("name and code")
            << QByteArray(R"({"name":"Akwa Nord","code":"A-2"})") << "Akwa Nord|A-2";
        // A code left out and a code of null, in the next row, both come back as an empty string.
        QTest::addRow("code left out") << QByteArray(R"({"name":"Akwa Nord"})") << "Akwa Nord|";
        QTest::addRow("code null")
            << QByteArray(R"({"name":"Akwa Nord","code":null})") << "Akwa Nord|";
        QTest::addRow("name missing") << QByteArray(R"({"code":"A-2"})") << "";
        QTest::addRow("name empty") << QByteArray(R"({"name":"","code":"A-2"})") << "";
        QTest::addRow("name a list") << QByteArray(R"({"name":["Akwa"],"code":"A-2"})") << "";
        // A code of the wrong type refuses the answer as a whole, although its name could be used.
        QTest::addRow("code a number") << QByteArray(R"({"name":"Akwa","code":12})") << "";
        QTest::addRow("cut short") << QByteArray("{\"name\":\"Akwa No") << "";
    }
    void renamedPlaceAnswer() {
        QFETCH(QByteArray, body);
        QFETCH(QString, stored);
        ScriptedServer server(answer("HTTP/1.1 200 OK", body));
        CloudApi api(m_network, server.baseUrl(), QString());
        // An empty expectation stands for refusal; the early return keeps such rows away from the
        // comparisons below.
        if (stored.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(BadResponseError, await(api.updatePlace("t", "p1", "Akwa")));
            return;
        }
        const PlaceRecord place = await(api.updatePlace("t", "p1", "Akwa"));
        // The scripted answers hold no id, so this one can only come from the id passed to
        // updatePlace.
        QCOMPARE(place.id, QStringLiteral("p1"));
        // Joined with a bar so one column covers both fields: "Akwa Nord|" means the name was
        // taken and the code is empty.
        QCOMPARE(place.name + QLatin1Char('|') + place.code, stored);
    }

    void tokenIsRequired_data() {
        // Each body arrives under a 200, so the refusal rests on the token alone: it must be a
        // string and not empty, and the number 42 is not converted.
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("missing") << QByteArray(R"({"user":{"name":"Awa"}})");
        QTest::addRow("empty") << QByteArray(R"({"token":"","user":{}})");
        QTest::addRow("number") << QByteArray(R"({"token":42})");
    }
    void tokenIsRequired() {
        QFETCH(QByteArray, body);
        ScriptedServer server(answer("HTTP/1.1 200 OK", body));
        CloudApi api(m_network, server.baseUrl(), QString());
        QVERIFY_THROWS_EXCEPTION(BadResponseError, await(api.login("+22990000000", "secret")));
    }

    void silentServerTimesOut() {
        ScriptedServer server{QByteArray()};
        CloudApi api(m_network, server.baseUrl(), QString());
        api.setInactivityTimeout(300);
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(NetworkError, await(api.bootstrap("t")));
        // Far above the 300 ms limit to allow for a slow machine, yet low enough to show that the
        // configured limit is the one that ended the wait.
        QVERIFY(timer.elapsed() < 10000);
    }

    // The inactivity limit counts real progress, not single bytes: a drip ends like silence,
    // a slow but steady answer longer than the limit still arrives.
    void slowAnswers_data() {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("headersAtOnce");
        QTest::addColumn<int>("perTick");
        QTest::addColumn<bool>("arrives");
        // One byte every 300 ms makes about ten bytes per 3-second window: never silent, but too
        // little to count as progress.
        QTest::addRow("drip after the headers") << 300 << true << 1 << false;
        QTest::addRow("drip from the first byte") << 300 << false << 1 << false;
        // The body of 81928 bytes needs 21 ticks of 4096, a little over 4 s. That is longer than
        // the 3 s limit, so the limit must start again as data comes in.
        QTest::addRow("steady 4 KiB per 200 ms for 4 s") << 200 << true << 4096 << true;
    }
    void slowAnswers() {
        QFETCH(int, intervalMs);
        QFETCH(bool, headersAtOnce);
        QFETCH(int, perTick);
        QFETCH(bool, arrives);
        constexpr int kWindowMs = 3000;
        const QByteArray body = "{\"a\":\"" + QByteArray(80 * 1024, 'x') + "\"}";
        const QByteArray raw = answer("HTTP/1.1 200 OK", body);
        ScriptedServer server(raw);
        // The second argument is the number of bytes sent at once. Adding 4 to the index of the
        // blank line takes in the whole header block; 0 makes the drip start with the status line.
        server.setDrip(intervalMs, headersAtOnce ? raw.indexOf("\r\n\r\n") + 4 : 0, perTick);
        CloudApi api(m_network, server.baseUrl(), QString());
        api.setInactivityTimeout(kWindowMs);

        bool done = false;
        QString failure;
        qsizetype received = 0;
        // The coroutine reaches its captures through this lambda object, so the lambda is kept in
        // a named variable that lives until the request has ended.
        auto request = [&]() -> QCoro::Task<void> {
            try {
                const Json result =
                    co_await api.apiRequest("/owner/bootstrap", "GET", std::nullopt, QString());
                received = qsizetype(result.value("a", std::string()).size());
            } catch (const NetworkError &error) {
                failure = error.message();
            }
            // Set on both paths, after received or failure has its value, so whoever sees done can
            // read the outcome.
            done = true;
        };
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::Task<void> running = request();
        // The condition also turns true after 60 s, before the macro's own 70 s limit. The macro
        // would otherwise return from the test while the coroutine still refers to its local
        // variables.
        QTRY_VERIFY_WITH_TIMEOUT(done || elapsed.elapsed() > 60000, 70000);
        if (!done) {
            // Closing the client is meant to end the pending request; the wait for done comes
            // before QFAIL because QFAIL returns and destroys what the coroutine uses.
            api.close();
            QTRY_VERIFY(done);
            QFAIL("the answer held the request for a minute");
        }
        if (arrives) {
            QCOMPARE(failure, QString());
            QCOMPARE(received, 80 * 1024);
        } else {
            // The exact text tells the inactivity limit apart from other network failures.
            QCOMPARE(failure, QStringLiteral("le cloud ne répond pas (délai dépassé)"));
            // 3000 × 95 / 100 - 50 = 2800 ms, the earliest moment at which the limit may end the
            // request.
            QVERIFY(elapsed.elapsed() >= kWindowMs * 95 / 100 - 50); // timers may fire early
        }
    }

    // No listener is expected on port 1 of the local machine, so the failure comes from
    // connecting, before any HTTP answer exists.
    void refusedConnectionIsNetworkError() {
        CloudApi api(m_network, QStringLiteral("http://127.0.0.1:1"), QString());
        QVERIFY_THROWS_EXCEPTION(NetworkError, await(api.bootstrap("t")));
    }

    // Checks the exact text activityWire produces, member order included, first for a sparse row
    // and then for a full one.
    void pushForm() {
        Activity row;
        row.clientLocalId = "u-1";
        row.plate = "LT-1";
        row.vehicleType = "";
        row.serviceName = "Lavage";
        row.servicePrice = 3000;
        // Extras that cannot be parsed are sent as an empty list, so the wash itself still goes
        // out.
        row.extrasJson = "not json";
        row.amount = 3500;
        row.commissionLabel = QString();
        row.commissionAmount = 0;
        // With no commission taken, the stored 0 is not sent: the expected text has the full
        // amount, 3500.
        row.amountAfterCommission = 0;
        row.paymentMethod = "mobile_money";
        row.employeeName = "Koffi";
        row.employeeServerId = "";
        // Local time one hour ahead of UTC: 14:05 must be sent as 13:05 with milliseconds and a Z.
        row.performedAt = "2025-03-03T14:05:00+01:00";
        row.clientUpdatedAt = "2025-03-03T13:05:00.000Z";
        QCOMPARE(
            QString::fromStdString(activityWire(row, "p-1").dump()),
            QStringLiteral(
                R"({"clientLocalId":"u-1","placeId":"p-1","plate":"LT-1",)"
                R"("serviceName":"Lavage","servicePrice":3000,"extras":[],"amount":3500,)"
                R"("commissionAmount":0,"amountAfterCommission":3500,)"
                R"("paymentMethod":"mobile_money","employeeName":"Koffi",)"
                R"("performedAt":"2025-03-03T13:05:00.000Z","updatedAt":"2025-03-03T13:05:00.000Z"})"));
        // Fills in what the first pass left empty, so vehicleType, commissionLabel and
        // employeeServerId now appear. The commission is 10 % of 3500, that is 350, and 3150
        // remains.
        row.vehicleType = "Berline";
        row.commissionLabel = "10 %";
        row.commissionAmount = 350;
        row.amountAfterCommission = 3150;
        row.employeeServerId = "m-1";
        // Valid extras must be embedded as a JSON list, not as a quoted string.
        row.extrasJson = R"([{"name":"Cire","price":500}])";
        const Json full = activityWire(row, "p-1");
        QCOMPARE(
            QString::fromStdString(full.dump()),
            QStringLiteral(
                R"({"clientLocalId":"u-1","placeId":"p-1","plate":"LT-1",)"
                R"("vehicleType":"Berline","serviceName":"Lavage","servicePrice":3000,)"
                R"("extras":[{"name":"Cire","price":500}],"amount":3500,)"
                R"("commissionLabel":"10 %","commissionAmount":350,)"
                R"("amountAfterCommission":3150,"paymentMethod":"mobile_money",)"
                R"("employeeName":"Koffi","employeeServerId":"m-1",)"
                R"("performedAt":"2025-03-03T13:05:00.000Z","updatedAt":"2025-03-03T13:05:00.000Z"})"));
    }
};

// Runs the tests under a QCoreApplication: the network needs an event loop but no window.
QTEST_GUILESS_MAIN(TestCloudApi)
#include "tst_cloudapi.moc"
