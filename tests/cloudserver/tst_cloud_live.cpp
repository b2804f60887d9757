// The live channel (GET /sync/live upgraded to a WebSocket): which hint reaches which
// connection, the refusals before the upgrade, a logout closing its connection, hostile frames,
// and on PostgreSQL a hint crossing from one server to another on the same database.

#include "CloudAnswer.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "DevCloudProcess.h"
#include "LiveHint.h"
#include "Payloads.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;

namespace {

// Upper bound for each single wait, not a delay: a wait ends as soon as its condition holds, so
// only a failing test spends the full twenty seconds.
constexpr int kWaitMs = 20'000;

// The body carries no receive stamp, so the stamp a test later compares with the hint's can only
// have come from the server. Place and clientLocalId are the only parts that vary.
Json wash(const QString &placeId, const QString &clientLocalId) {
    return Json{{"clientLocalId", clientLocalId.toStdString()},
                {"placeId", placeId.toStdString()},
                {"plate", "LT 123 AB"},
                {"serviceName", "Lavage complet"},
                {"employeeName", "Awa"},
                {"amount", 2000},
                {"performedAt", "2025-03-15T10:00:00.000Z"},
                {"updatedAt", "2025-03-15T10:00:00.000Z"}};
}

Json closing(const QString &placeId, const QString &clientLocalId) {
    return Json{{"clientLocalId", clientLocalId.toStdString()},
                {"placeId", placeId.toStdString()},
                {"closedAt", "2025-03-15T20:00:00.000Z"},
                {"countedAmount", 4500},
                {"expectedAmount", 4500},
                {"expectedWashes", 2},
                {"employeeName", "Koffi"},
                {"note", "RAS"}};
}

// One live connection and the hints it heard, in order.
struct Listener {
    QWebSocket socket;
    QList<LiveHint> heard;
    // Texts that LiveHint::fromText could not parse, kept apart so that a malformed hint fails a
    // check instead of going unnoticed.
    QList<QByteArray> unreadable;

    // The handler is connected before the socket opens, so a hint sent right after the upgrade is
    // not lost. open() returns before the handshake is done; a test must wait for connected()
    // before it causes a change it expects to hear. The handler captures this, so a Listener has
    // to stay where it was built.
    Listener(quint16 port, const QString &token) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) {
                             if (const auto hint = LiveHint::fromText(text.toUtf8())) {
                                 heard << *hint;
                             } else {
                                 unreadable << text.toUtf8();
                             }
                         });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/sync/live").arg(port)));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket.open(request);
    }
    // qWaitFor runs the event loop, without which the handshake would not advance. A refused
    // upgrade shows up as false once the wait runs out.
    bool connected() {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; },
                               kWaitMs);
    }
    // The index of the first hint of that kind and place, or -1.
    qsizetype indexOf(LiveHint::Type type, const QString &placeId) const {
        for (qsizetype i = 0; i < heard.size(); ++i) {
            if (heard.at(i).type == type && heard.at(i).placeId == placeId) {
                return i;
            }
        }
        return -1;
    }
    // A hint that is already in the list satisfies this at once. To wait for a second change, use
    // another kind or another place, since the same pair would match the old hint.
    bool hears(LiveHint::Type type, const QString &placeId) {
        return QTest::qWaitFor([&] { return indexOf(type, placeId) >= 0; }, kWaitMs);
    }
};

// An HTTP exchange on a raw socket: what the server answered until it stopped or the answer
// looked whole.
QByteArray rawExchange(quint16 port, const QByteArray &request) {
    // This socket blocks and runs no event loop, so Listeners in the same test receive nothing
    // while it waits. A failed connection gives an empty answer, which then fails the caller's
    // check of the status line.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(kWaitMs)) {
        return {};
    }
    socket.write(request);
    QByteArray answer;
    // Ends when the answer is whole, when the server closes, or when nothing arrives for kWaitMs;
    // in the last two cases the caller gets whatever came so far.
    while (socket.waitForReadyRead(kWaitMs)) {
        answer += socket.readAll();
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end >= 0) {
            // The length is read only once the blank line has arrived, so its digits cannot be cut
            // short. With the blank line at byte 120 and a Content-Length of 25, the answer is
            // whole at 120 + 4 + 25 = 149 bytes. Without that header the answer ends at the blank
            // line.
            const qsizetype length = answer.indexOf("Content-Length: ") >= 0
                                         ? answer.mid(answer.indexOf("Content-Length: ") + 16)
                                               .split('\r')
                                               .first()
                                               .toLongLong()
                                         : 0;
            if (answer.size() >= end + 4 + length) {
                break;
            }
        }
    }
    return answer;
}

// A null token leaves out the Authorization header altogether, while an empty but non-null one
// would still send it. The default key is tied to the accept value that hostileFramesClose
// compares, so the two must change together.
QByteArray upgradeRequest(const QByteArray &token,
                          const QByteArray &key = "dGhlIHNhbXBsZSBub25jZQ==",
                          const QByteArray &version = "13") {
    QByteArray request = "GET /sync/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Key: " +
                         key + "\r\nSec-WebSocket-Version: " + version + "\r\n";
    if (!token.isNull()) {
        request += "Authorization: Bearer " + token + "\r\n";
    }
    return request + "\r\n";
}

} // namespace

// The tests share one server process, started in initTestCase, and stay apart by registering new
// businesses on it. What a connection must not hear is mostly proved by order: a later change it
// must hear is awaited, then the list is checked for anything extra. Tests that need a second
// server, or one they can stop, start their own.
class TestCloudLive : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    // Declared before m_api, which is built on it, so that it is destroyed after it.
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;
    // Counts the calls of business() and numbers their phones. logoutClosesTheConnection rebuilds
    // the latest phone from it, so no other business may be made between its own business() call
    // and its login.
    int m_phones = 0;
    // Gives each change() its own id, used as clientLocalId or as a name, so that no push repeats
    // an earlier one and no rename keeps the old name.
    int m_ids = 0;

    // serviceId and extraId name items made along with the place, so that the "service changed"
    // and "extra deleted" changes have something to act on.
    struct Place {
        QString id;
        QString code;
        QString serviceId;
        QString extraId;
    };
    struct Business {
        QString token;
        Place a;
        Place b;
    };

    // Hands back the status unchecked. change() compares it; the helpers that read only the body
    // rely on text() to fail when an expected member is missing.
    std::pair<int, Json> ask(const QString &path, const QByteArray &method, const QString &token,
                             const std::optional<Json> &body = std::nullopt) {
        return test::cloudAnswer(*m_api, path, method, token, body);
    }
    // at() throws when the member is missing and get() throws when it is not a string, so an error
    // answer stops the test here instead of passing an empty id or token on.
    static QString text(const Json &value, const char *member) {
        return QString::fromStdString(value.at(member).get<std::string>());
    }
    // Creating the place's items gives catalogue hints to an owner who is already connected;
    // newPlacesHeardRefusedElementsNot has to allow for them.
    Place place(const QString &token, const QString &companyId, const QString &name) {
        Place p;
        const Json made = ask(QStringLiteral("/owner/companies/%1/places").arg(companyId), "POST",
                              token, Json{{"name", name.toStdString()}})
                              .second;
        p.id = text(made, "id");
        p.code = text(made, "code");
        p.serviceId = text(ask(QStringLiteral("/owner/places/%1/services").arg(p.id), "POST", token,
                               Json{{"name", "Complet"}, {"price", 2000}})
                               .second,
                           "id");
        p.extraId = text(ask(QStringLiteral("/owner/places/%1/extras").arg(p.id), "POST", token,
                             Json{{"name", "Cire"}, {"price", 500}})
                             .second,
                         "id");
        return p;
    }
    // Call this before opening the business's Listeners. The hints of its own setup then go
    // unheard, which the checks for exactly one hint depend on.
    Business business() {
        Business b;
        // The counter is padded to four digits: the seventh business gets +22997000007.
        const QString phone = QStringLiteral("+2299700%1").arg(++m_phones, 4, 10, QLatin1Char('0'));
        b.token = await(m_api->registerOwner(phone, QStringLiteral("secret1"))).token;
        const QString company = await(m_api->createCompany(b.token, QStringLiteral("Lavo")));
        b.a = place(b.token, company, QStringLiteral("Akwa"));
        b.b = place(b.token, company, QStringLiteral("Bonapriso"));
        return b;
    }
    // Each call links one more computer to the place and returns that computer's token; it does
    // not return an earlier one.
    QString placeToken(const Place &p) {
        return text(ask(QStringLiteral("/places/link"), "POST", QString(),
                        Json{{"code", p.code.toStdString()}})
                        .second,
                    "token");
    }

    // One change of that kind at the place, which must be accepted.
    void change(const QString &kind, const QString &token, const Place &p) {
        const QString id = QStringLiteral("live-%1").arg(++m_ids);
        // The pair starts as status 0 and a null body, so a kind that matches no branch below
        // fails the status check rather than passing as a change that was never made.
        std::pair<int, Json> answer;
        if (kind == QStringLiteral("washes")) {
            answer = ask(QStringLiteral("/sync/activities"), "POST", token,
                         Json{{"activities", Json::array({wash(p.id, id)})}});
        } else if (kind == QStringLiteral("closings")) {
            answer = ask(QStringLiteral("/sync/closings"), "POST", token,
                         Json{{"closings", Json::array({closing(p.id, id)})}});
        } else if (kind == QStringLiteral("service created")) {
            answer = ask(QStringLiteral("/owner/places/%1/services").arg(p.id), "POST", token,
                         Json{{"name", id.toStdString()}, {"price", 1000}});
        } else if (kind == QStringLiteral("service changed")) {
            answer = ask(QStringLiteral("/owner/services/%1").arg(p.serviceId), "PATCH", token,
                         Json{{"name", id.toStdString()}, {"price", 1500}});
        } else if (kind == QStringLiteral("extra deleted")) {
            answer = ask(QStringLiteral("/owner/extras/%1").arg(p.extraId), "DELETE", token);
        } else if (kind == QStringLiteral("employee created")) {
            answer = ask(QStringLiteral("/owner/places/%1/employees").arg(p.id), "POST", token,
                         Json{{"name", id.toStdString()}});
        } else if (kind == QStringLiteral("vehicle type created")) {
            answer = ask(QStringLiteral("/owner/places/%1/vehicle-types").arg(p.id), "POST", token,
                         Json{{"name", id.toStdString()}});
        } else if (kind == QStringLiteral("place renamed")) {
            answer = ask(QStringLiteral("/owner/places/%1").arg(p.id), "PATCH", token,
                         Json{{"name", id.toStdString()}});
        }
        // A failed check returns from this helper only. The test is marked as failed but runs on,
        // and its next wait for the hint may then last the full kWaitMs.
        QCOMPARE(answer.first, 200);
        // A sync push answers 200 even when it skips an element, so acceptance shows only in the
        // serverId of that element's result. The catalogue routes give no results array and skip
        // this check.
        if (answer.second.contains("results")) {
            QVERIFY(answer.second["results"][0].contains("serverId"));
        }
    }
    // The newest receive stamp of a place's washes or closings, as a pull gives it.
    QString newestStamp(const QString &kind, const QString &token, const QString &placeId) {
        const bool washes = kind == QStringLiteral("washes");
        const Json pulled =
            ask(QStringLiteral("/sync/%1?placeId=%2")
                    .arg(washes ? QStringLiteral("activities") : QStringLiteral("closings"),
                         placeId),
                "GET", token)
                .second;
        // Starts empty, which sorts before any stamp, and stays empty if the place has no rows.
        // The comparison is of text, so it finds the newest only because the stamps sort as text
        // in time order.
        QString newest;
        for (const Json &row : pulled.at(washes ? "activities" : "closings")) {
            newest = qMax(newest, text(row, "receivedAt"));
        }
        return newest;
    }

private Q_SLOTS:
    void initTestCase() {
        // If this fails, Qt Test runs none of the test functions, so they can use m_cloud and
        // m_api without checking for null.
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud->baseUrl(), QString());
    }

    // A change is heard by the owner's connection and its place's, never by another place's
    // nor by another business; the hint names the place and, for washes and closings, the
    // newest stamp the push gave.
    void hintsReachTheirListenersOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<LiveHint::Type>("type");
        QTest::addRow("washes") << "washes" << LiveHint::Type::Washes;
        QTest::addRow("closings") << "closings" << LiveHint::Type::Closings;
        // These six kinds share one hint type: a hint says that the place's catalogue changed, not
        // which item did.
        for (const char *kind : {"service created", "service changed", "extra deleted",
                                 "employee created", "vehicle type created", "place renamed"}) {
            QTest::addRow("%s", kind) << kind << LiveHint::Type::Catalogue;
        }
    }
    void hintsReachTheirListenersOnly() {
        QFETCH(QString, kind);
        QFETCH(LiveHint::Type, type);
        const Business mine = business();
        const Business other = business();
        Listener owner(m_cloud->port(), mine.token);
        Listener placeA(m_cloud->port(), placeToken(mine.a));
        Listener placeB(m_cloud->port(), placeToken(mine.b));
        Listener stranger(m_cloud->port(), other.token);
        // All four must be connected before the first change. A connection that came up late would
        // miss the hint, and the checks that it heard nothing would then prove nothing.
        for (Listener *l : {&owner, &placeA, &placeB, &stranger}) {
            QVERIFY(l->connected());
        }

        change(kind, mine.token, mine.a);
        QVERIFY(owner.hears(type, mine.a.id));
        QVERIFY(placeA.hears(type, mine.a.id));
        // Place a has had a single push so far, so the newest stamp pulled is that push's own and
        // must equal the hint's. A catalogue change has no such row to pull, so only the presence
        // of a stamp is checked.
        if (type != LiveHint::Type::Catalogue) {
            const QString stamp = newestStamp(kind, mine.token, mine.a.id);
            QCOMPARE(owner.heard.at(owner.indexOf(type, mine.a.id)).receivedAt, stamp);
        } else {
            QVERIFY(!owner.heard.first().receivedAt.isEmpty());
        }

        // Changes heard after the first: what a connection heard before them is all it will
        // hear of the first.
        change(kind, mine.token, mine.b);
        change(kind, other.token, other.a);
        QVERIFY(placeB.hears(type, mine.b.id));
        QVERIFY(stranger.hears(type, other.a.id));
        QCOMPARE(placeB.indexOf(type, mine.a.id), -1);
        // One hint each, from the change just made at their own place. Had the first change leaked
        // to either connection, its list would hold two.
        QCOMPARE(placeB.heard.size(), 1);
        QCOMPARE(stranger.heard.size(), 1);
        QVERIFY(owner.hears(type, mine.b.id));
        QCOMPARE(placeA.indexOf(type, mine.b.id), -1);
        QCOMPARE(owner.indexOf(type, other.a.id), -1);
        for (Listener *l : {&owner, &placeA, &placeB, &stranger}) {
            QVERIFY(l->unreadable.isEmpty());
        }
    }

    // A place made after the owner connected is heard too; refused elements give no hint.
    void newPlacesHeardRefusedElementsNot() {
        Business mine = business();
        const Business other = business();
        Listener owner(m_cloud->port(), mine.token);
        Listener stranger(m_cloud->port(), other.token);
        QVERIFY(owner.connected());
        QVERIFY(stranger.connected());
        // The company itself is new too, so the owner's connection cannot be relying on a list of
        // places drawn up when it opened.
        const QString company = await(m_api->createCompany(mine.token, QStringLiteral("Neuf")));
        const Place later = place(mine.token, company, QStringLiteral("Deido"));

        // An invalid wash and one for another business's place: both skipped, neither heard.
        Json invalid = wash(later.id, QStringLiteral("bad"));
        invalid["amount"] = -5;
        const auto [status, answer] =
            ask(QStringLiteral("/sync/activities"), "POST", mine.token,
                Json{{"activities", Json::array({invalid, wash(other.a.id, "theirs")})}});
        QCOMPARE(status, 200);
        QVERIFY(!answer["results"][0].contains("serverId"));
        QVERIFY(!answer["results"][1].contains("serverId"));
        // The accepted pushes come after the refused one, so a wash hint given for a refused
        // element would reach its listener ahead of these.
        change(QStringLiteral("washes"), mine.token, later);
        change(QStringLiteral("washes"), other.token, other.a);
        QVERIFY(owner.hears(LiveHint::Type::Washes, later.id));
        QVERIFY(stranger.hears(LiveHint::Type::Washes, other.a.id));
        // The catalogue hints of the new place's items came first; no wash hint before.
        QCOMPARE(owner.indexOf(LiveHint::Type::Washes, later.id), owner.heard.size() - 1);
        // The wash refused for other.a would have been a second hint here; the only one heard
        // comes from the stranger's own push.
        QCOMPARE(stranger.heard.size(), 1);
    }

    // Each row spoils one thing: the 401 rows ask for a valid upgrade with a missing or unknown
    // token, and the 426 rows carry a valid token with a wrong upgrade. TOKEN stands in for the
    // real token, which exists only once the test has made its business.
    void refusalsBeforeTheUpgrade_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("shows");
        QTest::addRow("no token") << upgradeRequest(QByteArray()) << 401
                                  << QByteArray("{\"error\":\"Invalid token\"}");
        QTest::addRow("unknown token")
            << upgradeRequest("nope") << 401 << QByteArray("{\"error\":\"Invalid token\"}");
        QTest::addRow("plain GET") << QByteArray("GET /sync/live HTTP/1.1\r\nHost: x\r\n"
                                                 "Authorization: Bearer TOKEN\r\n\r\n")
                                   << 426 << QByteArray("Sec-WebSocket-Version: 13");
        QTest::addRow("bad key") << upgradeRequest("TOKEN", "short") << 426
                                 << QByteArray("Upgrade: websocket");
        QTest::addRow("old version") << upgradeRequest("TOKEN", "dGhlIHNhbXBsZSBub25jZQ==", "8")
                                     << 426 << QByteArray("WebSocket est attendue");
    }
    void refusalsBeforeTheUpgrade() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, shows);
        const Business mine = business();
        request.replace("TOKEN", mine.token.toUtf8());
        const QByteArray answer = rawExchange(m_cloud->port(), request);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
        QVERIFY2(answer.contains(shows), answer.constData());
        // The accept header belongs to a completed upgrade, so its absence shows that the refusal
        // came as plain HTTP.
        QVERIFY(!answer.contains("Sec-WebSocket-Accept"));
    }

    void logoutClosesTheConnection() {
        const Business mine = business();
        // A second login gives the same owner a second token, so that one can be logged out while
        // the other stays connected.
        const QString token =
            await(m_api->login(QStringLiteral("+2299700%1").arg(m_phones, 4, 10, QLatin1Char('0')),
                               QStringLiteral("secret1")))
                .token;
        Listener leaving(m_cloud->port(), token);
        Listener staying(m_cloud->port(), mine.token);
        QVERIFY(leaving.connected());
        QVERIFY(staying.connected());
        // The spy is set before the logout, since the close may arrive while the logout's answer
        // is still being awaited.
        QSignalSpy closed(&leaving.socket, &QWebSocket::disconnected);
        await(m_api->logout(token));
        QTRY_VERIFY_WITH_TIMEOUT(closed.size() == 1, kWaitMs);
        // 4401 lies in the range WebSocket leaves to applications (4000 to 4999) and has no
        // enumerator in Qt, hence the comparison as int. The reason is the same text as the 401
        // body before an upgrade.
        QCOMPARE(int(leaving.socket.closeCode()), 4401);
        QCOMPARE(leaving.socket.closeReason(), QStringLiteral("Invalid token"));
        // The owner's other token still hears.
        change(QStringLiteral("washes"), mine.token, mine.a);
        QVERIFY(staying.hears(LiveHint::Type::Washes, mine.a.id));
        QCOMPARE(staying.socket.state(), QAbstractSocket::ConnectedState);
    }

    // The owner ends stations' access: a withdrawn computer's connection closes as a logout's
    // does, and a new code closes every computer's of the place; the others go on hearing.
    void ownerEndsStationConnections_data() {
        QTest::addColumn<bool>("renew");
        QTest::addRow("one computer withdrawn") << false;
        QTest::addRow("the place's code renewed") << true;
    }
    void ownerEndsStationConnections() {
        QFETCH(bool, renew);
        const Business mine = business();
        const auto linked = [this](const QString &code) {
            return text(ask(QStringLiteral("/places/link"), "POST", QString(),
                            Json{{"code", code.toStdString()}})
                            .second,
                        "token");
        };
        Listener first(m_cloud->port(), linked(mine.a.code));
        Listener second(m_cloud->port(), linked(mine.a.code));
        Listener elsewhere(m_cloud->port(), linked(mine.b.code));
        QVERIFY(first.connected() && second.connected() && elsewhere.connected());
        QSignalSpy firstClosed(&first.socket, &QWebSocket::disconnected);
        QSignalSpy secondClosed(&second.socket, &QWebSocket::disconnected);
        if (renew) {
            await(m_api->renewPlaceCode(mine.token, mine.a.id));
        } else {
            // The test expects first to be the connection that closes, so it depends on the list
            // putting the computer linked first at the front.
            const auto computers = await(m_api->linkedComputers(mine.token, mine.a.id));
            QCOMPARE(computers.size(), size_t(2));
            await(m_api->withdrawComputer(mine.token, mine.a.id, computers.front().id));
        }
        QTRY_VERIFY_WITH_TIMEOUT(firstClosed.size() == 1, kWaitMs);
        QCOMPARE(int(first.socket.closeCode()), 4401);
        if (renew) {
            QTRY_VERIFY_WITH_TIMEOUT(secondClosed.size() == 1, kWaitMs);
            QCOMPARE(int(second.socket.closeCode()), 4401);
        }
        change(QStringLiteral("washes"), mine.token, mine.b);
        QVERIFY(elsewhere.hears(LiveHint::Type::Washes, mine.b.id));
        // After a renewal second is closed as well and has nothing left to hear. After a single
        // withdrawal it must still be served, although it was linked with the same code.
        if (!renew) {
            change(QStringLiteral("washes"), mine.token, mine.a);
            QVERIFY(second.hears(LiveHint::Type::Washes, mine.a.id));
        }
    }

    // Frames a client may not send close its connection with the code that says why; the
    // server serves the others meanwhile.
    void hostileFramesClose_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("code");
        // The byte strings are given with explicit lengths because some hold a zero byte, which
        // would otherwise end them early.
        const QByteArray mask("\x01\x02\x03\x04", 4);
        QTest::addRow("unmasked") << QByteArray("\x81\x02hi", 4) << 1002;
        // The second byte sets the mask bit and the length 126, which means that a 16-bit length
        // follows: 0x1388 is 5,000, above 4,096. Only 64 bytes of payload are sent, so the server
        // has to refuse on the announced length without waiting for the rest.
        QByteArray big("\x82\xFE\x13\x88", 4); // 5,000 bytes announced
        QTest::addRow("over 4 KiB") << big + mask + QByteArray(64, 'x') << 1009;
        QTest::addRow("bad opcode") << QByteArray("\x83\x80", 2) + mask << 1002;
        // The announced length is 0x0080, or 128, while a control frame may carry at most 125
        // bytes. The next row clears the final-fragment bit of a ping, which control frames may
        // not do either.
        QTest::addRow("long ping") << QByteArray("\x89\xFE\x00\x80", 4) + mask << 1002;
        QTest::addRow("fragmented ping") << QByteArray("\x09\x80", 2) + mask << 1002;
    }
    void hostileFramesClose() {
        QFETCH(QByteArray, frame);
        QFETCH(int, code);
        const Business mine = business();
        Listener other(m_cloud->port(), mine.token);
        QVERIFY(other.connected());

        // A plain socket does the handshake by hand because QWebSocket builds only well-formed,
        // masked frames.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_cloud->port());
        QVERIFY(socket.waitForConnected(kWaitMs));
        socket.write(upgradeRequest(mine.token.toUtf8()));
        QByteArray received;
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return received.contains("\r\n\r\n");
            },
            kWaitMs));
        QVERIFY2(received.startsWith("HTTP/1.1 101"), received.constData());
        QVERIFY(received.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        // Drops the response head but keeps any bytes after it, so that a frame arriving in the
        // same read is not lost.
        received = received.mid(received.indexOf("\r\n\r\n") + 4);
        socket.write(frame);
        QVERIFY(QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                // Four bytes are enough for a close: two of header and two of code. A disconnect
                // also ends the wait, which is why the size is checked again before the bytes are
                // indexed.
                return socket.state() == QAbstractSocket::UnconnectedState || received.size() >= 4;
            },
            kWaitMs));
        QVERIFY(received.size() >= 4);
        QCOMPARE(quint8(received.at(0)), quint8(0x88)); // a close, unmasked
        // The server's frame is not masked, so the code can be read directly, high byte first:
        // 0x03 and 0xEA give 3 * 256 + 234 = 1002.
        QCOMPARE((quint8(received.at(2)) << 8) | quint8(received.at(3)), code);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, kWaitMs);

        change(QStringLiteral("closings"), mine.token, mine.a);
        QVERIFY(other.hears(LiveHint::Type::Closings, mine.a.id));
    }

    // Pings are answered; a close is answered and ends the connection.
    void pingAndClose() {
        const Business mine = business();
        Listener listener(m_cloud->port(), mine.token);
        QVERIFY(listener.connected());
        QSignalSpy pong(&listener.socket, &QWebSocket::pong);
        listener.socket.ping("norvy");
        QTRY_VERIFY_WITH_TIMEOUT(pong.size() == 1, kWaitMs);
        // The pong signal carries the elapsed time first and the payload second, hence index 1.
        QCOMPARE(pong.first().at(1).toByteArray(), QByteArray("norvy"));
        QSignalSpy closed(&listener.socket, &QWebSocket::disconnected);
        listener.socket.close(QWebSocketProtocol::CloseCodeNormal);
        QTRY_VERIFY_WITH_TIMEOUT(closed.size() == 1, kWaitMs);
        QCOMPARE(listener.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    }

    // On a shared PostgreSQL database a push on one server is heard on another.
    void heardAcrossServers() {
        // Two servers can be tried together only on a database both can open, so the test is
        // skipped unless the shared server runs on PostgreSQL.
        if (!m_cloud->databaseUrl().startsWith(QStringLiteral("postgres"))) {
            QSKIP("one SQLite file serves one server");
        }
        DevCloudProcess second({QStringLiteral("--database"), m_cloud->databaseUrl()});
        QVERIFY(second.isRunning());
        const Business mine = business();
        // The token was issued through the first server but is presented to the second, so this
        // connection also needs the tokens to be read from the common database.
        Listener there(second.port(), placeToken(mine.a));
        Listener here(m_cloud->port(), mine.token);
        QVERIFY(there.connected());
        QVERIFY(here.connected());
        change(QStringLiteral("washes"), mine.token, mine.a);
        QVERIFY(there.hears(LiveHint::Type::Washes, mine.a.id));
        QVERIFY(here.hears(LiveHint::Type::Washes, mine.a.id));
        // Heard once each, though both servers listen.
        change(QStringLiteral("closings"), mine.token, mine.a);
        QVERIFY(there.hears(LiveHint::Type::Closings, mine.a.id));
        QVERIFY(here.hears(LiveHint::Type::Closings, mine.a.id));
        // One wash hint and one closing hint make two. If a server passed on both its own push and
        // the copy from the database, the doubled wash hint would raise the count.
        QCOMPARE(there.heard.size(), 2);
        QCOMPARE(here.heard.size(), 2);
    }

    // A stopping server sends its live clients elsewhere (1001).
    void stopSaysGoingAway() {
        // Uses a server of its own, since stopping m_cloud would break the tests that share it.
        DevCloudProcess stopping;
        QVERIFY(stopping.isRunning());
        CloudApi api(m_network, stopping.baseUrl(), QString());
        const QString token =
            await(api.registerOwner(QStringLiteral("+22997999999"), QStringLiteral("secret1")))
                .token;
        Listener listener(stopping.port(), token);
        QVERIFY(listener.connected());
        QSignalSpy closed(&listener.socket, &QWebSocket::disconnected);
        stopping.sendStop();
        QTRY_VERIFY_WITH_TIMEOUT(closed.size() == 1, kWaitMs);
        QCOMPARE(listener.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        // Closing the live clients must not keep the process from ending, and it must end with
        // status 0.
        QCOMPARE(stopping.waitForExit(), 0);
    }
};

// The sockets and qWaitFor need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestCloudLive)
#include "tst_cloud_live.moc"
