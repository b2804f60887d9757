/*
 * Checks which line a person reads when a cloud call, the network or local code fails. The cloud
 * rows make a real HTTP round trip: a scripted server sends one canned answer, the API client
 * turns it into an exception, `await` rethrows it, and the catch block hands it to `failureText`.
 * Local failures skip the network and are thrown directly. Expected lines are looked up by key at
 * run time, so rewording the catalogue does not break the tests. The last test follows a failure
 * further, from a pending activity through a flush to the stored sync error.
 */
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "Connectivity.h"
#include "FailureText.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <functional>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// Builds a whole answer from its parts, for rows that need their own content type or an unusual
// status line. `statusLine` is the code, a space and the reason, without the HTTP version.
QByteArray raw(const QByteArray &statusLine, const QByteArray &type, const QByteArray &body) {
    // The length is counted in bytes from the body itself, so an empty body announces 0 and the
    // client knows the answer is complete.
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// A refusal the cloud explains in its own `error` text reads as the cloud wrote it; every
// other failure reads as a French line of the catalogue: never the transport's words, a bare
// code, a refused session's or a server fault's own message.
class TestFailureText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // cloudText: what failureText shows when the cloud's words win, empty when the catalogue's
    // line does; key: the catalogue's line, always the one catalogueFailureText gives.
    void serverAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("cloudText");
        QTest::addColumn<QString>("key");
        const auto json = &ScriptedServer::json;
        // A complaint about the `name` field has a line of its own. The next row sends the same
        // code with `placeId` and falls back to the general validation line.
        QTest::addRow("name of blanks refused")
            << json(
                   "400 Bad Request",
                   R"({"code":"VALIDATION_ERROR","error":{"fieldErrors":{"name":["Required"]},"formErrors":[]}})")
            << ""
            << "failureNameRequired";
        QTest::addRow("other field refused")
            << json(
                   "400 Bad Request",
                   R"({"code":"VALIDATION_ERROR","error":{"fieldErrors":{"placeId":["Required"]}}})")
            << ""
            << "authErrorValidation";
        QTest::addRow("bare code")
            << json("400 Bad Request", R"({"code":"VALIDATION_ERROR"})") << ""
            << "authErrorValidation";
        // With no code in the body, the 422 status has to be enough to reach the validation line.
        // Here `error` is an object, not a text, so nothing in it may be shown.
        QTest::addRow("error object without a code")
            << json("422 Unprocessable Entity", R"({"error":{"formErrors":["Invalid"]}})") << ""
            << "authErrorValidation";
        QTest::addRow("bad request explained")
            << json("400 Bad Request", R"({"error":"Invalid JSON body"})") << "Invalid JSON body"
            << "authErrorValidation";
        QTest::addRow("in use") << json("409 Conflict", R"({"error":"Service utilisé"})")
                                << "Service utilisé"
                                << "failureConflict";
        QTest::addRow("explained beside a code")
            << json("409 Conflict", R"({"code":"IN_USE","error":"Service utilisé"})")
            << "Service utilisé"
            << "failureConflict";
        QTest::addRow("code alone") << json("409 Conflict", R"({"code":"IN_USE"})") << ""
                                    << "failureConflict";
        // Two blanks count as no text; otherwise the reader would see an empty-looking message.
        QTest::addRow("blank error text") << json("409 Conflict", R"({"error":"  "})") << ""
                                          << "failureConflict";
        QTest::addRow("error a number") << json("409 Conflict", R"({"error":409})") << ""
                                        << "failureConflict";
        // Valid JSON that is not an object: the words inside the array must not be taken for an
        // explanation.
        QTest::addRow("array body") << json("409 Conflict", R"(["Service utilisé"])") << ""
                                    << "failureConflict";
        QTest::addRow("forbidden explained")
            << json("403 Forbidden", R"({"error":"Accès refusé"})") << "Accès refusé"
            << "authErrorForbidden";
        QTest::addRow("forbidden") << json("403 Forbidden", "{}") << ""
                                   << "authErrorForbidden";
        QTest::addRow("gone explained")
            << json("404 Not Found", R"({"error":"Not found"})") << "Not found"
            << "failureNotFound";
        QTest::addRow("gone") << json("404 Not Found", "") << ""
                              << "failureNotFound";
        // A status with no line of its own among these rows gets the general refusal.
        QTest::addRow("another refusal") << json("418 I'm a teapot", "{}") << ""
                                         << "failureRefused";
        QTest::addRow("too large") << json("413 Payload Too Large", "{}") << ""
                                   << "failureTooLarge";
        QTest::addRow("too many requests") << json("429 Too Many Requests", "{}") << ""
                                           << "failureBusy";
        // A refused session and a server fault read alike whatever the body says.
        QTest::addRow("token refused")
            << json("401 Unauthorized", R"({"error":"Invalid token"})") << ""
            << "authErrorSession";
        QTest::addRow("server error")
            << json("500 Internal Server Error", R"({"error":"Internal error"})") << ""
            << "authErrorServer";
        // The trailing space leaves the reason phrase empty, so the line has to come from the
        // number 500 alone.
        QTest::addRow("empty 500") << raw("500 ", "application/json", "") << ""
                                   << "authErrorServer";
        QTest::addRow("proxy's HTML 502")
            << raw("502 Bad Gateway", "text/html", "<html><body>Bad Gateway</body></html>") << ""
            << "authErrorServer";
        // The HTTP exchange succeeds here, and the failure arises only because the body lacks what
        // the call needs.
        QTest::addRow("success without what is needed")
            << json("200 OK", R"({"unexpected":true})") << ""
            << "failureBadResponse";
    }
    void serverAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, cloudText);
        QFETCH(QString, key);
        ScriptedServer server(answer);
        QNetworkAccessManager network;
        CloudApi api(network, server.baseUrl(), QString());
        QString catalogueLine = TextCatalogue::lookup(key);
        // Without this check, an empty catalogue line and an empty result would compare equal and
        // the row would pass.
        QVERIFY(!catalogueLine.isEmpty());
        // The 418 is fixed, matching the "another refusal" row. A new row whose line contains
        // `{status}` but which answers with another status would fail the comparison.
        catalogueLine.replace(QLatin1String("{status}"), QLatin1String("418"));
        QString line, alwaysCatalogue;
        try {
            // `linkPlace` is used for the 200 row because it must read something out of the
            // answer; the refusals fail on their status, so `bootstrap` serves for them.
            if (key == QLatin1String("failureBadResponse")) {
                await(api.linkPlace(QStringLiteral("ABC-042")));
            } else {
                await(api.bootstrap(QStringLiteral("t")));
            }
            QFAIL("no failure");
        } catch (const std::exception &failure) {
            line = failureText(failure);
            alwaysCatalogue = catalogueFailureText(failure);
        }
        // For "in use" the shown line is "Service utilisé", while `catalogueFailureText` must
        // still give the `failureConflict` line for the same exception.
        QCOMPARE(line, cloudText.isEmpty() ? catalogueLine : cloudText);
        QCOMPARE(alwaysCatalogue, catalogueLine);
    }

    void transportFailures() {
        QNetworkAccessManager network;
        // Nothing listens on port 1: the connection is refused.
        CloudApi refused(network, QStringLiteral("http://127.0.0.1:1"), QString());
        QString line;
        try {
            await(refused.bootstrap(QStringLiteral("t")));
        } catch (const std::exception &failure) {
            line = failureText(failure);
        }
        QCOMPARE(line, catalogueText("authErrorNetwork"));

        // Braces are needed: with parentheses this would declare a function instead of a server.
        ScriptedServer silent{QByteArray()}; // reads the request and never answers
        CloudApi stalled(network, silent.baseUrl(), QString());
        // The connection itself succeeds, so this limit is what turns the server's silence into a
        // failure.
        stalled.setInactivityTimeout(200);
        // Cleared so that, if the second call raised nothing, the first call's text would not
        // linger in the comparison.
        line.clear();
        try {
            await(stalled.bootstrap(QStringLiteral("t")));
        } catch (const std::exception &failure) {
            line = failureText(failure);
        }
        QCOMPARE(line, catalogueText("failureTimeout"));
    }

    void otherFailures_data() {
        // Each row holds a callable rather than an exception object, so the throw happens inside
        // the test's try block with its exact type. The lambdas are wrapped explicitly because the
        // streamed type must match the column's.
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("key");
        QTest::addRow("database") << std::function<void()>([] {
            throw LocalDbError(QStringLiteral("disk I/O error"), 10);
        }) << "errorGeneric";
        QTest::addRow("anything else")
            << std::function<void()>([] { throw std::runtime_error("bad_alloc"); })
            << "errorGeneric";
        // The same line as for an HTTP 413, reached here through the error's kind without any
        // status from a server.
        QTest::addRow("answer too large") << std::function<void()>([] {
            throw NetworkError(QStringLiteral("trop volumineuse"), NetworkError::TooLarge);
        }) << "failureTooLarge";
    }
    void otherFailures() {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, key);
        try {
            raise();
            QFAIL("nothing raised");
        } catch (const std::exception &failure) {
            QCOMPARE(failureText(failure), TextCatalogue::lookup(key));
        }
    }

    // The sync badge's tooltip is the stored last error: a refused connection reads in French.
    void badgeSaysItInFrench() {
        TempContext t;
        t.context->setConfiguredApiBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        CatalogRepository catalog(t.db());
        // The activity below refers to its place by this local row id, so the place is inserted
        // first.
        const qint64 place = await(catalog.insertPlace("p1", "c1", QString(), "Akwa", "A-1"));
        await(t.context->session().setTokens(QStringLiteral("owner-token"), QString()));
        Activity wash;
        wash.placeId = place;
        wash.clientLocalId = QStringLiteral("w1");
        wash.plate = QStringLiteral("LT-1");
        wash.serviceName = QStringLiteral("Lavage");
        wash.amount = 2000;
        wash.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
        wash.clientUpdatedAt = wash.performedAt;
        await(ActivityJournal(t.db()).insertPendingActivity(wash));
        // Not wrapped in a try: a failed upload is expected to be recorded in the connectivity
        // state, and an exception escaping here would break the test.
        await(t.context->activitySync().flushPending());
        QCOMPARE(t.context->connectivity().syncState(), Connectivity::Failed);
        QCOMPARE(t.context->connectivity().lastSyncError(), catalogueText("authErrorNetwork"));
    }
};

// Provides the event loop that the network calls need, without requiring a display.
QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failure_text.moc"
