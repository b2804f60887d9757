#include "DevCloudServer.h"

#include <QTemporaryDir>
#include <QTest>

using norvy::devcloud::DevCloudServer;

// The reference cloud answers any request with a status, never a crash.
class TestDevCloudInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hostileRequests_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addRow("unknown route")
            << QByteArray("GET") << "/nothing/here" << QByteArray() << 404;
        QTest::addRow("dot segments")
            << QByteArray("POST") << "/owner/../auth/register"
            << QByteArray(R"({"phone":"+22990","password":"secret1"})") << 401;
        QTest::addRow("encoded slash")
            << QByteArray("POST") << "/auth%2Fregister"
            << QByteArray(R"({"phone":"+22990","password":"secret1"})") << 404;
        QTest::addRow("array body")
            << QByteArray("POST") << "/auth/login" << QByteArray("[1,2,3]") << 400;
        QTest::addRow("broken json")
            << QByteArray("POST") << "/auth/login" << QByteArray("{\"phone\":") << 400;
        QTest::addRow("deep json")
            << QByteArray("POST") << "/auth/login" << QByteArray(200000, '[') << 400;
        QTest::addRow("too large")
            << QByteArray("POST") << "/auth/register" << QByteArray(65 * 1024 * 1024, ' ') << 413;
        QTest::addRow("wrong types") << QByteArray("POST") << "/auth/register"
                                     << QByteArray(R"({"phone":12345,"password":["x"]})") << 400;
        QTest::addRow("nul in path")
            << QByteArray("GET") << "/owner/%00/bootstrap" << QByteArray() << 401;
        QTest::addRow("no token") << QByteArray("GET") << "/owner/bootstrap" << QByteArray() << 401;
        QTest::addRow("unknown code")
            << QByteArray("POST") << "/places/link" << QByteArray(R"({"code":{"$gt":""}})") << 404;
    }
    void hostileRequests() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QTemporaryDir dir;
        DevCloudServer server(dir.filePath(QStringLiteral("cloud.db")));
        QCOMPARE(server.answer(method, path, QString(), QByteArray(), body).status, status);
    }

    void syncTakesAnyElements() {
        QTemporaryDir dir;
        DevCloudServer server(dir.filePath(QStringLiteral("cloud.db")));
        const auto created = server.answer("POST", "/auth/register", QString(), QByteArray(),
                                           R"({"phone":"+22991","password":"secret1"})");
        QCOMPARE(created.status, 201);
        const QByteArray bearer =
            "Bearer " + QByteArray::fromStdString(created.body.at("token").get<std::string>());
        const auto reply = server.answer("POST", "/sync/activities", QString(), bearer,
                                         R"({"activities":[1,"x",null,{},{"clientLocalId":5}]})");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.at("results").size(), size_t(5));
        for (const auto &result : reply.body.at("results")) {
            QVERIFY(result.at("skipped").get<bool>());
        }
        QCOMPARE(
            server.answer("GET", "/sync/activities", "placeId=%2E%2E&page=-4&limit=abc", bearer, {})
                .status,
            404);
    }
};

QTEST_GUILESS_MAIN(TestDevCloudInput)
#include "tst_devcloud_input.moc"
