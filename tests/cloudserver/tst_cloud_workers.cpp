// norvy-cloud answers requests side by side: a long push holds neither a small push of another
// station, nor its pulls, nor sign-ins; and pushes of one wash at once keep it once. On SQLite
// and on PostgreSQL.

#include "DevCloudProcess.h"
#include "PostgresCluster.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <set>
#include <vector>

using norvy::test::DevCloudProcess;
using norvy::test::PostgresCluster;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kSignIns = 3;
constexpr int kSamePushes = 16;
const char *const kPhone = "+22990001234";
const char *const kPassword = "secret1";

// One request on its own connection, its answer read without blocking: the test's event loop
// sees the answers of all the requests under way in the order they arrive.
class Call : public QObject {
public:
    int status = 0; // 0: no whole answer yet
    Json body;
    std::function<void()> done;

    Call(quint16 port, const QByteArray &method, const QByteArray &path, const QByteArray &token,
         const Json &json) {
        const QByteArray text =
            json.is_null() ? QByteArray() : QByteArray::fromStdString(json.dump());
        QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!token.isEmpty()) {
            head += "Authorization: Bearer " + token + "\r\n";
        }
        head +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(text.size()) +
            "\r\nConnection: close\r\n\r\n";
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { finish(); });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket.write(head + text);
    }

    // Blocks until the whole request has left (a long body takes several writes).
    bool sent() {
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(30000)) {
                return false;
            }
        }
        return true;
    }

private:
    void read() {
        m_data += m_socket.readAll();
        static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
        const qsizetype end = m_data.indexOf("\r\n\r\n");
        if (status != 0 || end < 0) {
            return;
        }
        const auto match = length.match(QString::fromLatin1(m_data.left(end + 2)));
        const qsizetype size = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        if (m_data.size() < end + 4 + size) {
            return;
        }
        const QByteArray text = m_data.mid(end + 4, size);
        body = Json::parse(text.begin(), text.end(), nullptr, false);
        status = m_data.mid(9, 3).toInt();
        finish();
    }
    void finish() {
        if (done) {
            std::exchange(done, nullptr)();
        }
    }

    QTcpSocket m_socket;
    QByteArray m_data;
};

QByteArray text(const Json &value) {
    return value.is_string() ? QByteArray::fromStdString(value.get<std::string>()) : QByteArray();
}

Json wash(const QByteArray &placeId, const QString &clientLocalId, int amount) {
    return Json{{"clientLocalId", clientLocalId.toStdString()},
                {"placeId", placeId.toStdString()},
                {"plate", "LT 123 AB"},
                {"serviceName", "Lavage complet"},
                {"employeeName", "Awa"},
                {"amount", amount},
                {"performedAt", "2025-03-15T10:00:00.000Z"},
                {"updatedAt", "2025-03-15T10:00:00.000Z"}};
}

} // namespace

class CloudWorkersTest : public QObject {
    Q_OBJECT

    // Waits for every call's answer (or the end of its connection); gives them in the order
    // they arrived.
    static std::vector<Call *> answered(const std::vector<Call *> &calls) {
        std::vector<Call *> order;
        QEventLoop loop;
        for (Call *call : calls) {
            call->done = [&, call] {
                order.push_back(call);
                if (order.size() == calls.size()) {
                    loop.quit();
                }
            };
        }
        loop.exec();
        return order;
    }

    static Json callNow(quint16 port, const QByteArray &method, const QByteArray &path,
                        const QByteArray &token, const Json &json = {}) {
        Call call(port, method, path, token, json);
        answered({&call});
        return call.status / 100 == 2 ? call.body : Json();
    }

    // A server with --workers 8 on the row's engine, and an owner with two places.
    struct Cloud {
        std::unique_ptr<DevCloudProcess> process;
        QByteArray token;
        QByteArray places[2];
    };
    static void startCloud(Cloud &cloud) {
        QFETCH_GLOBAL(bool, postgres);
        QStringList arguments{QStringLiteral("--workers"), QStringLiteral("8")};
        if (postgres) {
            PostgresCluster &cluster = PostgresCluster::shared();
            QVERIFY2(cluster.isRunning(), qPrintable(cluster.problem()));
            const QString url = cluster.newDatabase();
            QVERIFY(!url.isEmpty());
            arguments << QStringLiteral("--database") << url;
        }
        cloud.process = std::make_unique<DevCloudProcess>(arguments);
        QVERIFY(cloud.process->isRunning());
        const quint16 port = cloud.process->port();
        const Json registered = callNow(port, "POST", "/auth/register", {},
                                        Json{{"phone", kPhone}, {"password", kPassword}});
        QVERIFY(registered.is_object());
        cloud.token = text(registered.at("token"));
        const Json company =
            callNow(port, "POST", "/owner/companies", cloud.token, Json{{"name", "Lavage"}});
        QVERIFY(company.is_object());
        for (QByteArray &place : cloud.places) {
            const Json made =
                callNow(port, "POST", "/owner/companies/" + text(company.at("id")) + "/places",
                        cloud.token, Json{{"name", "Akwa"}});
            QVERIFY(made.is_object());
            place = text(made.at("id"));
        }
    }

private slots:
    void initTestCase_data() {
        QTest::addColumn<bool>("postgres");
        // The long push: a few seconds of work on either engine, many chunks on SQLite.
        QTest::addColumn<int>("bigPush");
        QTest::newRow("sqlite") << false << 20'000;
        QTest::newRow("postgresql") << true << 20'000;
    }

    // While one station pushes a long queue, another station's push and pull and owners'
    // sign-ins (a password's hashing each) are all answered before that push is.
    void longPushHoldsNoOne() {
        Cloud cloud;
        startCloud(cloud);
        if (QTest::currentTestFailed()) {
            return;
        }
        QFETCH_GLOBAL(int, bigPush);
        const quint16 port = cloud.process->port();
        Json washes = Json::array();
        for (int i = 0; i < bigPush; ++i) {
            washes.push_back(wash(cloud.places[0], QStringLiteral("big-%1").arg(i), 2500));
        }
        Call big(port, "POST", "/sync/activities", cloud.token, Json{{"activities", washes}});
        QVERIFY(big.sent());

        std::vector<std::unique_ptr<Call>> others;
        others.push_back(std::make_unique<Call>(
            port, "POST", "/sync/activities", cloud.token,
            Json{{"activities", Json::array({wash(cloud.places[1], "small-1", 3000)})}}));
        others.push_back(
            std::make_unique<Call>(port, "GET",
                                   "/sync/activities?placeId=" + cloud.places[1] +
                                       "&page=0&limit=50&since=1970-01-01T00%3A00%3A00.000Z",
                                   cloud.token, Json()));
        for (int i = 0; i < kSignIns; ++i) {
            others.push_back(
                std::make_unique<Call>(port, "POST", "/auth/login", QByteArray(),
                                       Json{{"phone", kPhone}, {"password", kPassword}}));
        }
        std::vector<Call *> calls{&big};
        for (const auto &call : others) {
            calls.push_back(call.get());
        }
        const std::vector<Call *> order = answered(calls);

        QCOMPARE(order.back(), &big);
        QCOMPARE(big.status, 200);
        QCOMPARE(big.body.at("results").size(), size_t(bigPush));
        for (const auto &call : others) {
            QCOMPARE(call->status, 200);
        }
        QCOMPARE(others[0]->body.at("results").at(0).contains("serverId"), true);
        QVERIFY(others[1]->body.at("activities").is_array());
        for (int i = 0; i < kSignIns; ++i) {
            QVERIFY(!text(others[2 + i]->body.at("token")).isEmpty());
        }
    }

    // Pushes of the same wash at once, each with a different amount: every one is answered
    // with the same server id, and the cloud keeps that wash once, as one of them sent it.
    void samePushesKeepOneWash() {
        Cloud cloud;
        startCloud(cloud);
        if (QTest::currentTestFailed()) {
            return;
        }
        const quint16 port = cloud.process->port();
        std::vector<std::unique_ptr<Call>> pushes;
        std::vector<Call *> calls;
        for (int i = 0; i < kSamePushes; ++i) {
            // Each also carries a wash of its own, so that pushes differ in what they add.
            const Json body{
                {"activities",
                 Json::array({wash(cloud.places[0], "same", 1000 + i),
                              wash(cloud.places[0], QStringLiteral("own-%1").arg(i), 2000)})}};
            pushes.push_back(
                std::make_unique<Call>(port, "POST", "/sync/activities", cloud.token, body));
            calls.push_back(pushes.back().get());
        }
        answered(calls);

        std::set<QByteArray> sameIds;
        for (const auto &push : pushes) {
            QCOMPARE(push->status, 200);
            const Json &results = push->body.at("results");
            QCOMPARE(results.size(), size_t(2));
            QVERIFY(!text(results.at(0).at("serverId")).isEmpty());
            QVERIFY(!text(results.at(1).at("serverId")).isEmpty());
            sameIds.insert(text(results.at(0).at("serverId")));
        }
        QCOMPARE(sameIds.size(), size_t(1));

        const Json pulled = callNow(
            port, "GET", "/sync/activities?placeId=" + cloud.places[0] + "&page=0&limit=500",
            cloud.token);
        QVERIFY(pulled.is_object());
        QCOMPARE(pulled.at("activities").size(), size_t(kSamePushes + 1));
        int same = 0;
        for (const Json &row : pulled.at("activities")) {
            if (row.at("clientLocalId") == "same") {
                ++same;
                QCOMPARE(text(row.at("serverId")), *sameIds.begin());
                const int amount = row.at("amount").get<int>();
                QVERIFY(amount >= 1000 && amount < 1000 + kSamePushes);
            }
        }
        QCOMPARE(same, 1);
    }
};

QTEST_GUILESS_MAIN(CloudWorkersTest)
#include "tst_cloud_workers.moc"
