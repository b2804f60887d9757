#include "AppContext.h"
#include "Connectivity.h"
#include "LiveChannel.h"
#include "Session.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <climits>

using namespace norvy;
using namespace std::chrono_literals;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// A cloud written by hand on a TCP server, for what the real one never does: it answers the
// upgrade (or refuses it), then never reads again, so pings go unanswered; it sends what the
// test gives it.
// Which wait follows the end of an attempt.
enum class Wait { First, Spread, Longest };

class HandCloud : public QObject {
public:
    enum class Answer { Upgrade, NotFound, Unauthorized };

    explicit HandCloud(Answer answer)
        : m_answer(answer) {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

    // The upgrade requests, in order.
    QList<QByteArray> heads;

    // One unmasked text frame to the latest connection.
    void send(const QByteArray &text) { frame(0x81, text); }
    // A close frame with this code.
    void close(quint16 code) {
        QByteArray body;
        body.append(char(code >> 8)).append(char(code & 0xff));
        frame(0x88, body);
    }

private:
    void read(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        socket->disconnect(this); // from now on nothing is read: pings stay unanswered
        const QByteArray head = buffer.left(end);
        heads << head;
        if (m_answer == Answer::NotFound || m_answer == Answer::Unauthorized) {
            socket->write(m_answer == Answer::NotFound
                              ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                              : "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        QByteArray key;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:")) {
                key = line.mid(line.indexOf(':') + 1).trimmed();
            }
        }
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
        m_latest = socket;
    }

    void frame(char opcode, const QByteArray &payload) {
        QVERIFY(m_latest);
        QByteArray bytes;
        bytes.append(opcode);
        if (payload.size() < 126) {
            bytes.append(char(payload.size()));
        } else {
            QVERIFY(payload.size() < 65536);
            bytes.append(char(126))
                .append(char(payload.size() >> 8))
                .append(char(payload.size() & 0xff));
        }
        m_latest->write(bytes + payload);
    }

    Answer m_answer;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QPointer<QTcpSocket> m_latest;
};

// A computer whose channel draws its jitter from `jitter`, on the cloud at baseUrl.
struct Computer {
    TempContext t;
    double jitter = 0.5;
    explicit Computer(const QString &baseUrl, const LiveChannel::Timing &timing = {}) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        channel().setTiming(timing);
        channel().setRandom([this] { return jitter; });
    }
    LiveChannel &channel() { return t.context->liveChannel(); }
    void signIn(const QString &token = QStringLiteral("owner-token")) {
        await(t.context->session().setTokens(token, QString()));
    }
};

QByteArray hint(const char *type, const char *place) {
    return QByteArrayLiteral("{\"type\":\"") + type + "\",\"placeId\":\"" + place +
           "\",\"receivedAt\":\"2026-03-03T10:00:00.000Z\"}";
}

// A port nobody listens on.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class TestLiveChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waits_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<qint64>("wait");
        // Between half the ceiling and the ceiling; the ceiling doubles from 1 s to 60 s.
        QTest::addRow("first, least") << 1 << 0.0 << qint64(500);
        QTest::addRow("first, most") << 1 << 1.0 << qint64(1000);
        QTest::addRow("second, middle") << 2 << 0.5 << qint64(1500);
        QTest::addRow("sixth, most") << 6 << 1.0 << qint64(32000);
        QTest::addRow("seventh reaches the longest") << 7 << 1.0 << qint64(60000);
        QTest::addRow("seventh, least") << 7 << 0.0 << qint64(30000);
        QTest::addRow("far on, least") << 1000 << 0.0 << qint64(30000);
        QTest::addRow("endless, most") << INT_MAX << 1.0 << qint64(60000);
        QTest::addRow("jitter out of range") << 1 << 7.0 << qint64(1000);
    }
    void waits() {
        QFETCH(int, failures);
        QFETCH(double, jitter);
        QFETCH(qint64, wait);
        QCOMPARE(LiveChannel::waitAfter(failures, jitter, {}).count(), wait);
    }

    // After a connection that was up: drawn over the drop spread, the doubling as a floor.
    void waitsAfterDrop_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<qint64>("wait");
        QTest::addRow("least") << 1 << 0.0 << qint64(1000);
        QTest::addRow("middle") << 1 << 0.5 << qint64(10500);
        QTest::addRow("most") << 1 << 1.0 << qint64(20000);
        QTest::addRow("after many failures, the doubling's floor") << 8 << 0.0 << qint64(30000);
    }
    void waitsAfterDrop() {
        QFETCH(int, failures);
        QFETCH(double, jitter);
        QFETCH(qint64, wait);
        QCOMPARE(LiveChannel::waitAfterDrop(failures, jitter, {}).count(), wait);
    }

    void addresses_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        QTest::addRow("http") << "http://127.0.0.1:8080"
                              << "ws://127.0.0.1:8080/sync/live";
        QTest::addRow("https, a path") << "https://cloud.norvy.example/api"
                                       << "wss://cloud.norvy.example/api/sync/live";
    }
    void addresses() {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QCOMPARE(LiveChannel::channelUrl(base), url);
    }

    // Offline or without a token nothing is tried; a token while online opens at once, with
    // the bearer in the upgrade request; another token opens again with it.
    void triesOnlyOnlineWithAToken() {
        HandCloud cloud(HandCloud::Answer::Upgrade);
        Computer c(cloud.baseUrl());
        QVERIFY(!c.channel().trying());
        c.t.context->connectivity().setOnline(false);
        c.signIn();
        QVERIFY(!c.channel().trying());
        QCOMPARE(c.channel().attempts(), 0);

        c.t.context->connectivity().setOnline(true);
        QCOMPARE(c.channel().attempts(), 1);
        QTRY_VERIFY(c.channel().live());
        QVERIFY(cloud.heads.at(0).startsWith("GET /sync/live HTTP/1.1"));
        QVERIFY(cloud.heads.at(0).contains("Authorization: Bearer owner-token"));

        c.signIn(QStringLiteral("other-token"));
        QTRY_COMPARE(cloud.heads.size(), 2);
        QVERIFY(cloud.heads.at(1).contains("Authorization: Bearer other-token"));
        QTRY_VERIFY(c.channel().live());

        // A station hears with its place token; with none it has no channel.
        await(c.t.context->session().setMode(Session::Employee));
        QVERIFY(!c.channel().trying());
        QVERIFY(!c.channel().live());
        await(c.t.context->session().setTokens(QStringLiteral("other-token"),
                                               QStringLiteral("place-token")));
        QTRY_COMPARE(cloud.heads.size(), 3);
        QVERIFY(cloud.heads.at(2).contains("Authorization: Bearer place-token"));

        c.t.context->connectivity().setOnline(false);
        QVERIFY(!c.channel().trying());
        QVERIFY(!c.channel().live());
        QCOMPARE(c.channel().attempts(), 3);
    }

    // How the end of an attempt sets the wait before the next: a cloud that refuses the
    // upgrade, or ends the token, is asked again at the longest wait; a cloud that stops
    // while connected, anywhere in the drop spread (here its end: the jitter is 1); a cloud
    // that cannot be reached, after the first.
    void waitAfterAnEnd_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("closeCode"); // sent once upgraded; 0: none
        QTest::addColumn<int>("wait");
        QTest::addRow("no such endpoint (404)")
            << int(HandCloud::Answer::NotFound) << 0 << int(Wait::Longest);
        QTest::addRow("token refused (401)")
            << int(HandCloud::Answer::Unauthorized) << 0 << int(Wait::Longest);
        QTest::addRow("token ended (4401)")
            << int(HandCloud::Answer::Upgrade) << 4401 << int(Wait::Longest);
        QTest::addRow("cloud stopping (1001)")
            << int(HandCloud::Answer::Upgrade) << 1001 << int(Wait::Spread);
        QTest::addRow("nobody listening") << -1 << 0 << int(Wait::First);
    }
    void waitAfterAnEnd() {
        QFETCH(int, answer);
        QFETCH(int, closeCode);
        QFETCH(int, wait);
        HandCloud cloud(answer < 0 ? HandCloud::Answer::Upgrade : HandCloud::Answer(answer));
        Computer c(answer < 0 ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                              : cloud.baseUrl());
        c.jitter = 1.0;
        c.signIn();
        if (closeCode != 0) {
            QTRY_VERIFY(c.channel().live());
            cloud.close(quint16(closeCode));
        }
        QTRY_VERIFY(c.channel().pendingWait() > 0ms);
        QVERIFY(!c.channel().live());
        QCOMPARE(c.channel().attempts(), 1);
        const LiveChannel::Timing timing;
        QCOMPARE(c.channel().pendingWait(), wait == int(Wait::Longest)  ? timing.longestWait
                                            : wait == int(Wait::Spread) ? timing.dropSpread
                                                                        : timing.firstWait);
    }

    // Attempts that keep failing wait longer and longer, each as the table says; a
    // connection that stayed up a while starts the waits again from the first.
    void waitsGrow_data() {
        QTest::addColumn<bool>("reachable"); // else nobody listens
        QTest::addColumn<int>("steadyAfterMs");
        QTest::addColumn<bool>("grows");
        QTest::addRow("never connected") << false << 600000 << true;
        QTest::addRow("up, never long enough") << true << 600000 << true;
        QTest::addRow("up long enough each time") << true << 1 << false;
    }
    void waitsGrow() {
        QFETCH(bool, reachable);
        QFETCH(int, steadyAfterMs);
        QFETCH(bool, grows);
        HandCloud cloud(HandCloud::Answer::Upgrade); // silent once upgraded
        LiveChannel::Timing timing;
        timing.pingEvery = 20ms;
        timing.silenceLimit = 100ms;
        timing.firstWait = 10ms;
        timing.longestWait = 10min;
        timing.steadyAfter = std::chrono::milliseconds(steadyAfterMs);
        timing.dropSpread = 0ms; // the doubling alone
        Computer c(reachable ? cloud.baseUrl()
                             : QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
                   timing);
        c.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(c.channel().attempts() >= 4 && c.channel().pendingWait() > 0ms,
                                 20000);
        const int failures = grows ? c.channel().attempts() : 1;
        QCOMPARE(c.channel().pendingWait(), LiveChannel::waitAfter(failures, 0.5, timing));
        QCOMPARE(c.channel().pendingWait() >= 40ms, grows);
    }

    // A connection that hears nothing, its pings unanswered, is dropped and made again.
    void silentConnectionIsMadeAgain() {
        HandCloud cloud(HandCloud::Answer::Upgrade);
        LiveChannel::Timing timing;
        timing.pingEvery = 20ms;
        timing.silenceLimit = 200ms;
        timing.firstWait = 10ms;
        timing.longestWait = 20ms;
        timing.dropSpread = 0ms;
        Computer c(cloud.baseUrl(), timing);
        QSignalSpy flips(&c.channel(), &LiveChannel::liveChanged);
        c.signIn();
        QTRY_VERIFY(cloud.heads.size() >= 2);
        QTRY_VERIFY(flips.count() >= 3); // up, down, up again
        QVERIFY(c.channel().attempts() >= 2);
    }

    // Each hint reaches its signal with its place; a message that is not a hint is dropped
    // and the connection stays.
    void hintsAndNoise() {
        HandCloud cloud(HandCloud::Answer::Upgrade);
        Computer c(cloud.baseUrl());
        QSignalSpy washes(&c.channel(), &LiveChannel::washesHinted);
        QSignalSpy closings(&c.channel(), &LiveChannel::closingsHinted);
        QSignalSpy catalogue(&c.channel(), &LiveChannel::catalogueHinted);
        c.signIn();
        QTRY_VERIFY(c.channel().live());
        cloud.send("not json");
        cloud.send("[1,2]");
        cloud.send(hint("prices", "p1"));
        cloud.send(hint("washes", "")); // no place
        cloud.send("{\"type\":\"washes\",\"placeId\":\"p1\",\"pad\":\"" + QByteArray(2000, 'x') +
                   "\"}"); // longer than any hint
        cloud.send(hint("washes", "p1"));
        cloud.send(hint("closings", "p2"));
        cloud.send(hint("catalogue", "p3"));
        QTRY_COMPARE(catalogue.count(), 1); // the last sent: every message before it was read
        QCOMPARE(washes.count(), 1);
        QCOMPARE(washes.at(0).at(0).toString(), QStringLiteral("p1"));
        QCOMPARE(closings.count(), 1);
        QCOMPARE(closings.at(0).at(0).toString(), QStringLiteral("p2"));
        QCOMPARE(catalogue.at(0).at(0).toString(), QStringLiteral("p3"));
        QVERIFY(c.channel().live());
        QCOMPARE(c.channel().attempts(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLiveChannel)
#include "tst_live_channel.moc"
