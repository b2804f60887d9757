// norvy-cloud keeps hostile input at the door: the request reader's limits and framing, JSON
// nested too deep, a declared body over the cap refused before it is sent, a chunked body cut
// at the cap, heads too large, a slow sender and an idle connection cut by the time limits, and
// the server accepting again after descriptors ran out.

#include "CloudServer.h"
#include "DevCloudProcess.h"
#include "HttpRequestReader.h"
#include "RawHttp.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

using norvy::server::CloudServer;
using norvy::server::HttpRequestReader;
using norvy::test::DevCloudProcess;
using Json = nlohmann::ordered_json;

namespace {

// Long enough for any answer the server owes at once; a server that waits for more from the
// client than it sent never answers within it.
constexpr int kWaitMilliseconds = 20'000;

using Answer = norvy::test::RawAnswer;

Answer readAnswer(QTcpSocket &socket) {
    return norvy::test::readRawAnswer(socket, kWaitMilliseconds);
}

Answer exchange(quint16 port, const QByteArray &bytes) {
    return norvy::test::rawExchange(port, bytes, kWaitMilliseconds);
}

QByteArray post(const QByteArray &path, const QByteArray &body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// Waits until the server closes the connection.
bool closedByServer(QTcpSocket &socket) {
    while (socket.state() == QAbstractSocket::ConnectedState) {
        if (!socket.waitForReadyRead(kWaitMilliseconds) &&
            socket.state() == QAbstractSocket::ConnectedState &&
            socket.error() == QAbstractSocket::SocketTimeoutError) {
            return false;
        }
        socket.readAll();
    }
    return true;
}

QString errorOf(const Answer &answer) {
    const Json body = answer.json();
    return body.is_object() ? QString::fromStdString(body.value("error", std::string()))
                            : QString();
}

QByteArray deepJson(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class CloudDoorTest : public QObject {
    Q_OBJECT

private slots:
    // The reader's outcome, whether the bytes come all at once or one by one.
    void reader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("refusal"); // 0: a complete request
        QTest::addColumn<QByteArray>("body");

        const QByteArray head = "POST /auth/login HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("by length")
            << head + "Content-Length: 5\r\n\r\nhello" << 0 << QByteArray("hello");
        QTest::newRow("no body") << QByteArray("GET /healthz HTTP/1.1\r\n\r\n") << 0
                                 << QByteArray();
        QTest::newRow("chunked")
            << head + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n"
            << 0 << QByteArray("helloabc");
        QTest::newRow("chunked with trailer")
            << head + "Transfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\nX-T: 1\r\n\r\n"
            << 0 << QByteArray("hi");
        QTest::newRow("bare line feeds")
            << QByteArray("POST /a HTTP/1.0\nContent-Length: 2\n\nok") << 0 << QByteArray("ok");
        // The reader's limits here: a head of 256 bytes, 4 fields, a body of 16 bytes.
        QTest::newRow("head too large") << head + "X-Long: " + QByteArray(300, 'a') + "\r\n\r\n"
                                        << 431 << QByteArray();
        QTest::newRow("too many fields") << head + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n"
                                         << 431 << QByteArray();
        QTest::newRow("declared over the cap") << head + "Content-Length: 17\r\n\r\n"
                                               << 413 << QByteArray();
        QTest::newRow("declared far over the cap")
            << head + "Content-Length: 99999999999999999999999\r\n\r\n"
            << 413 << QByteArray();
        QTest::newRow("chunks over the cap")
            << head + "Transfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n9\r\n"
            << 413 << QByteArray();
        QTest::newRow("length and chunks")
            << head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
            << 400 << QByteArray();
        QTest::newRow("two lengths") << head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n"
                                     << 400 << QByteArray();
        QTest::newRow("folded field") << head + "X-A: 1\r\n b\r\n\r\n" << 400 << QByteArray();
        QTest::newRow("bad chunk size") << head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
                                        << 400 << QByteArray();
        QTest::newRow("no line after chunk")
            << head + "Transfer-Encoding: chunked\r\n\r\n2\r\nhiXX\r\n"
            << 400 << QByteArray();
        QTest::newRow("other encoding") << head + "Transfer-Encoding: gzip\r\n\r\n"
                                        << 501 << QByteArray();
        QTest::newRow("other version")
            << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505 << QByteArray();
        QTest::newRow("absolute target")
            << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400 << QByteArray();
    }
    void reader() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        QFETCH(QByteArray, body);
        const HttpRequestReader::Limits limits{256, 4, 16};
        for (const bool oneByOne : {false, true}) {
            HttpRequestReader reader(limits);
            qsizetype at = 0;
            while (at < bytes.size() && reader.state() != HttpRequestReader::State::Complete &&
                   reader.state() != HttpRequestReader::State::Refused) {
                const QByteArrayView part =
                    QByteArrayView(bytes).sliced(at, oneByOne ? 1 : bytes.size() - at);
                const qsizetype taken = reader.feed(part);
                QVERIFY(taken <= part.size());
                at += taken;
                if (taken == 0) {
                    break;
                }
            }
            if (refusal != 0) {
                QCOMPARE(reader.state(), HttpRequestReader::State::Refused);
                QCOMPARE(reader.refusalStatus(), refusal);
                QVERIFY(!reader.refusalText().isEmpty());
            } else {
                QCOMPARE(reader.state(), HttpRequestReader::State::Complete);
                QCOMPARE(at, bytes.size());
                QCOMPARE(reader.take().body, body);
                QVERIFY(!reader.started());
            }
        }
    }

    // Requests one after the other on a connection are read one at a time: the reader stops
    // at the end of the first, and the next starts clean.
    void readerStopsAtTheEndOfARequest() {
        const QByteArray first = "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
        const QByteArray second = "GET /b HTTP/1.1\r\nConnection: close\r\n\r\n";
        HttpRequestReader reader(HttpRequestReader::Limits{});
        const QByteArray both = first + second;
        QCOMPARE(reader.feed(both), first.size());
        const auto one = reader.take();
        QCOMPARE(one.target, QByteArray("/a"));
        QVERIFY(one.keepAlive);
        QCOMPARE(reader.feed(QByteArrayView(both).sliced(first.size())), second.size());
        const auto two = reader.take();
        QCOMPARE(two.target, QByteArray("/b"));
        QVERIFY(!two.keepAlive);
    }

    void nesting_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("tooDeep");
        QTest::newRow("at the limit") << deepJson(CloudServer::kMaxJsonDepth) << false;
        QTest::newRow("one past") << deepJson(CloudServer::kMaxJsonDepth + 1) << true;
        QTest::newRow("objects") << QByteArray(R"({"a":{"b":{"c":[1,{"d":2}]}}})") << false;
        QTest::newRow("brackets in a string")
            << "{\"a\":\"" + QByteArray(1000, '[') + "\"}" << false;
        QTest::newRow("escaped quote in a string")
            << "{\"a\":\"\\\"" + QByteArray(1000, '{') + "\"}" << false;
        QTest::newRow("after a string") << "{\"a\":\"x\",\"b\":" + deepJson(100) + "}" << true;
        QTest::newRow("unclosed") << QByteArray(100'000, '[') << true;
    }
    void nesting() {
        QFETCH(QByteArray, json);
        QFETCH(bool, tooDeep);
        QCOMPARE(CloudServer::nestsDeeperThan(json, CloudServer::kMaxJsonDepth), tooDeep);
    }

    // A sign-in body nested 100,000 deep is refused in French, and the server goes on.
    void deepJsonRefused() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        const Answer refused = exchange(cloud.port(), post("/auth/login", deepJson(100'000)));
        QCOMPARE(refused.status, 400);
        QCOMPARE(errorOf(refused), QStringLiteral("Requête illisible : JSON trop imbriqué"));
        const Answer pushed = exchange(
            cloud.port(), post("/sync/activities", "{\"activities\":" + deepJson(1000) + "}"));
        QCOMPARE(pushed.status, 400);
        QCOMPARE(exchange(cloud.port(), "GET /healthz HTTP/1.1\r\n\r\n").status, 200);
    }

    // A declared length over the cap is answered 413 on the head alone (the body never sent),
    // in French, and the connection closes; so are heads too large or with too many fields.
    void refusedOnTheHead_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("huge length")
            << QByteArray("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 200000000\r\n"
                          "\r\n")
            << 413 << QStringLiteral("Requête trop volumineuse");
        QTest::newRow("just over the cap")
            << "POST /sync/activities HTTP/1.1\r\nContent-Length: " +
                   QByteArray::number(CloudServer::kMaxBodyBytes + 1) + "\r\n\r\n"
            << 413 << QStringLiteral("Requête trop volumineuse");
        QByteArray many = "GET /healthz HTTP/1.1\r\n";
        for (int i = 0; i <= CloudServer::kMaxHeaderFields; ++i) {
            many += "X-Field-" + QByteArray::number(i) + ": 1\r\n";
        }
        QTest::newRow("too many fields")
            << many + "\r\n"
            << 431 << QStringLiteral("En-têtes de requête trop nombreux");
        QTest::newRow("head too large")
            << "GET /healthz HTTP/1.1\r\nX-Long: " + QByteArray(CloudServer::kMaxHeadBytes, 'a') +
                   "\r\n\r\n"
            << 431 << QStringLiteral("En-têtes de requête trop volumineux");
        QTest::newRow("endless head")
            << "GET /healthz HTTP/1.1\r\nX-Long: " + QByteArray(CloudServer::kMaxHeadBytes * 4, 'a')
            << 431 << QStringLiteral("En-têtes de requête trop volumineux");
    }
    void refusedOnTheHead() {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(QString, error);
        // A server that waited for the body would answer 408 only after ten minutes.
        DevCloudProcess cloud({QStringLiteral("--request-timeout"), QStringLiteral("600")});
        QVERIFY(cloud.isRunning());
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
        QVERIFY(socket.waitForConnected(kWaitMilliseconds));
        socket.write(head);
        const Answer answer = readAnswer(socket);
        QCOMPARE(answer.status, status);
        QCOMPARE(errorOf(answer), error);
        QVERIFY(answer.closesConnection());
        QVERIFY(closedByServer(socket));
    }

    // A chunked body is read as well as a declared one, and cut once it grows past the cap.
    void chunkedBodies() {
        DevCloudProcess cloud({QStringLiteral("--request-timeout"), QStringLiteral("600")});
        QVERIFY(cloud.isRunning());
        const QByteArray head =
            "POST /auth/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray registration = R"({"phone":"+22990005555","password":"secret1"})";
        QByteArray chunks;
        for (qsizetype at = 0; at < registration.size(); at += 10) {
            const QByteArray part = registration.mid(at, 10);
            chunks += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        const Answer registered = exchange(cloud.port(), head + chunks + "0\r\n\r\n");
        QCOMPARE(registered.status, 201);
        QVERIFY(registered.json().contains("token"));

        // Chunks up to the cap exactly, then one more chunk's size: refused on that line.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
        QVERIFY(socket.waitForConnected(kWaitMilliseconds));
        socket.write(head);
        const QByteArray mebibyte(1024 * 1024, ' ');
        for (qsizetype sent = 0; sent < CloudServer::kMaxBodyBytes; sent += mebibyte.size()) {
            socket.write("100000\r\n" + mebibyte + "\r\n");
            while (socket.bytesToWrite() > 0) {
                QVERIFY(socket.waitForBytesWritten(kWaitMilliseconds));
            }
        }
        socket.write("1\r\n");
        const Answer cut = readAnswer(socket);
        QCOMPARE(cut.status, 413);
        QCOMPARE(errorOf(cut), QStringLiteral("Requête trop volumineuse"));
        QVERIFY(cut.closesConnection());
        QVERIFY(closedByServer(socket));
    }

    // A client that sends its request a byte at a time, never finishing it, is cut by the
    // time limit to send a request (408), though it is never idle.
    void slowSenderCut() {
        DevCloudProcess cloud({QStringLiteral("--request-timeout"), QStringLiteral("1"),
                               QStringLiteral("--idle-timeout"), QStringLiteral("600")});
        QVERIFY(cloud.isRunning());
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
        QVERIFY(socket.waitForConnected(kWaitMilliseconds));
        socket.write("POST /auth/login HTTP/1.1\r\nX-Slow: ");
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, &socket, [&] { socket.write("a"); });
        trickle.start(50);
        QByteArray received;
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [&] { received += socket.readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(received.contains("\r\n\r\n") ||
                                     socket.state() != QAbstractSocket::ConnectedState,
                                 kWaitMilliseconds);
        trickle.stop();
        QVERIFY2(received.startsWith("HTTP/1.1 408 "), received.constData());
        QVERIFY(received.toLower().contains("\r\nconnection: close\r\n"));
        QVERIFY(received.contains("Délai d’envoi de la requête dépassé"));
    }

    // Idle connections are closed: one that never sent anything, and one after its answer.
    void idleConnectionsClosed() {
        DevCloudProcess cloud({QStringLiteral("--idle-timeout"), QStringLiteral("1"),
                               QStringLiteral("--request-timeout"), QStringLiteral("600")});
        QVERIFY(cloud.isRunning());
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
        QVERIFY(silent.waitForConnected(kWaitMilliseconds));
        QTcpSocket kept;
        kept.connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
        QVERIFY(kept.waitForConnected(kWaitMilliseconds));
        kept.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        const Answer first = readAnswer(kept);
        QCOMPARE(first.status, 200);
        QVERIFY(!first.closesConnection());

        QVERIFY(closedByServer(silent));
        QVERIFY(closedByServer(kept));
    }

    // Out of descriptors, the server stops accepting for a moment only: once the clients
    // close their connections, it answers again.
    void descriptorsRunOutAndRecover() {
        DevCloudProcess cloud({QStringLiteral("--idle-timeout"), QStringLiteral("600"),
                               QStringLiteral("--workers"), QStringLiteral("2")},
                              DevCloudProcess::Journal::Kept, 64);
        QVERIFY(cloud.isRunning());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 100; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
        }
        QTRY_VERIFY_WITH_TIMEOUT(cloud.journal().contains("cannot accept connections"),
                                 kWaitMilliseconds);
        held.clear();

        QCOMPARE(exchange(cloud.port(), "GET /healthz HTTP/1.1\r\n\r\n").status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(cloud.journal().contains("accepting connections again"),
                                 kWaitMilliseconds);
        QCOMPARE(exchange(cloud.port(), post("/auth/register",
                                             R"({"phone":"+22990006666","password":"secret1"})"))
                     .status,
                 201);
    }
};

QTEST_GUILESS_MAIN(CloudDoorTest)
#include "tst_cloud_door.moc"
