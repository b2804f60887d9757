// norvy-cloud's rate limits at the doors without a token: failed sign-ins per phone and per
// address, registrations per address, failed place-code links per address; 429 with
// Retry-After; whose X-Forwarded-For counts; and the counts kept in the database, where a
// window's end frees its attempts. On SQLite and on PostgreSQL.

#include "CloudStorage.h"
#include "DevCloudProcess.h"
#include "PostgresCluster.h"
#include "SqlConnection.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <optional>

using norvy::server::CloudStorage;
using norvy::test::DevCloudProcess;
using norvy::test::PostgresCluster;
using Json = nlohmann::ordered_json;

namespace {

struct Answer {
    int status = 0;
    Json body;
    QByteArray retryAfter; // empty: no header
};

Answer call(quint16 port, const QByteArray &path, const Json &body,
            const QByteArray &forwardedFor = {}, const QByteArray &token = {}) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000)) {
        return {};
    }
    const QByteArray text = QByteArray::fromStdString(body.dump());
    QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!forwardedFor.isEmpty()) {
        head += "X-Forwarded-For: " + forwardedFor + "\r\n";
    }
    if (!token.isEmpty()) {
        head += "Authorization: Bearer " + token + "\r\n";
    }
    head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(text.size()) +
            "\r\nConnection: close\r\n\r\n";
    socket.write(head + text);
    // The answer is whole once its body's length has arrived (the connection may stay open).
    static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
    QByteArray data;
    qsizetype end = -1;
    for (;;) {
        data += socket.readAll();
        end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            const auto match = length.match(QString::fromLatin1(data.left(end + 2)));
            if (data.size() >= end + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0)) {
                break;
            }
        }
        if (!socket.waitForReadyRead(30000)) {
            return {};
        }
    }
    static const QRegularExpression retry(QStringLiteral("(?i)\r\nretry-after: *([^\r]*)"));
    const auto match = retry.match(QString::fromLatin1(data.left(end + 2)));
    const QByteArray rest = data.mid(end + 4);
    return Answer{data.mid(9, 3).toInt(), Json::parse(rest.begin(), rest.end(), nullptr, false),
                  match.hasMatch() ? match.captured(1).toLatin1() : QByteArray()};
}

Json signIn(const QString &phone, const char *password = "wrong-one") {
    return Json{{"phone", phone.toStdString()}, {"password", password}};
}

// A refusal by a rate limit: French words for the person, and when to try again.
bool isRefusal(const Answer &answer, int windowSeconds, QString &why) {
    bool whole = false;
    const int seconds = answer.retryAfter.toInt(&whole);
    why = QStringLiteral("status %1, Retry-After “%2”, body %3")
              .arg(answer.status)
              .arg(QString::fromLatin1(answer.retryAfter),
                   QString::fromStdString(answer.body.dump()));
    return answer.status == 429 && whole && seconds >= 1 && seconds <= windowSeconds &&
           answer.body.is_object() && answer.body.contains("error") &&
           answer.body.at("error").is_string() &&
           QString::fromStdString(answer.body.at("error").get<std::string>())
               .contains(QStringLiteral("Réessayez"));
}

// An owner with a place: the place's code.
QByteArray ownerWithPlace(quint16 port, const char *phone) {
    const Answer owner =
        call(port, "/auth/register", Json{{"phone", phone}, {"password", "secret1"}});
    if (owner.status != 201) {
        return {};
    }
    const QByteArray token = QByteArray::fromStdString(owner.body.at("token").get<std::string>());
    const Answer company = call(port, "/owner/companies", Json{{"name", "Lavage Akwa"}}, {}, token);
    if (company.status != 201) {
        return {};
    }
    const Json place =
        call(port,
             "/owner/companies/" +
                 QByteArray::fromStdString(company.body.at("id").get<std::string>()) + "/places",
             Json{{"name", "Akwa Nord"}}, {}, token)
            .body;
    return place.is_object() && place.contains("code")
               ? QByteArray::fromStdString(place.at("code").get<std::string>())
               : QByteArray();
}

} // namespace

class CloudRateLimitsTest : public QObject {
    Q_OBJECT

private slots:
    // Each door takes `limit` attempts in its window, then refuses with 429 and Retry-After;
    // another phone or address still gets in. The proxy is trusted, so that each request can
    // name its address.
    void doors_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("perPhone"); // the same phone each time, else the same address
        QTest::addColumn<int>("status");    // each attempt's answer below the limit
        QTest::addColumn<int>("window");
        QTest::newRow("sign-in per phone")
            << "--sign-in-limit-phone" << QByteArray("/auth/login") << true << 401 << 900;
        QTest::newRow("sign-in per address")
            << "--sign-in-limit-address" << QByteArray("/auth/login") << false << 401 << 900;
        QTest::newRow("registration per address, successes too")
            << "--register-limit-address" << QByteArray("/auth/register") << false << 201 << 3600;
        QTest::newRow("link per address")
            << "--link-limit-address" << QByteArray("/places/link") << false << 404 << 900;
    }
    void doors() {
        QFETCH(QString, setting);
        QFETCH(QByteArray, path);
        QFETCH(bool, perPhone);
        QFETCH(int, status);
        QFETCH(int, window);
        constexpr int kLimit = 3;
        DevCloudProcess cloud({setting, QStringLiteral("%1/%2s").arg(kLimit).arg(window),
                               QStringLiteral("--trusted-proxies"), QStringLiteral("127.0.0.1")});
        QVERIFY(cloud.isRunning());
        const auto body = [&](int i) {
            const QString phone =
                QStringLiteral("+2299000%1").arg(perPhone ? 0 : i, 4, 10, QLatin1Char('0'));
            return path == "/places/link"
                       ? Json{{"code", QStringLiteral("ZZZ-%1")
                                           .arg(i, 3, 10, QLatin1Char('0'))
                                           .toStdString()}}
                       : Json{{"phone", phone.toStdString()}, {"password", "secret1"}};
        };
        const auto address = [&](int i) {
            return perPhone ? QByteArray("198.51.100.") + QByteArray::number(i + 1)
                            : QByteArray("198.51.100.1");
        };
        for (int i = 0; i < kLimit; ++i) {
            QCOMPARE(call(cloud.port(), path, body(i), address(i)).status, status);
        }
        QString why;
        const Answer refused = call(cloud.port(), path, body(kLimit), address(kLimit));
        QVERIFY2(isRefusal(refused, window, why), qPrintable(why));
        // A refusal is not an attempt: the next one is refused the same way.
        QVERIFY2(
            isRefusal(call(cloud.port(), path, body(kLimit + 1), address(kLimit + 1)), window, why),
            qPrintable(why));
        // Another phone (from the same address), or another address (for the same phone).
        const Json other = perPhone ? signIn(QStringLiteral("+22991112222")) : body(kLimit + 2);
        QCOMPARE(call(cloud.port(), path, other, perPhone ? address(0) : "203.0.113.5").status,
                 status);
    }

    // A full phone refuses even the right password, without looking at it; a success forgets
    // that phone's failures, never the address's; a place's own code does not count, nor
    // does it clear the address's unknown codes.
    void successes() {
        DevCloudProcess cloud({QStringLiteral("--sign-in-limit-phone"), QStringLiteral("3/15m"),
                               QStringLiteral("--sign-in-limit-address"), QStringLiteral("4/15m"),
                               QStringLiteral("--link-limit-address"), QStringLiteral("2/15m")});
        QVERIFY(cloud.isRunning());
        const quint16 port = cloud.port();
        const QByteArray code = ownerWithPlace(port, "+22990001111");
        QVERIFY(!code.isEmpty());
        QCOMPARE(
            call(port, "/auth/register", signIn(QStringLiteral("+22990002222"), "secret2")).status,
            201);

        const QString first = QStringLiteral("+22990001111");
        QCOMPARE(call(port, "/auth/login", signIn(first)).status, 401);
        QCOMPARE(call(port, "/auth/login", signIn(first)).status, 401);
        QCOMPARE(call(port, "/auth/login", signIn(first, "secret1")).status, 200);
        // Without the success forgetting them, the second of these would be the phone's fourth.
        QCOMPARE(call(port, "/auth/login", signIn(first)).status, 401);
        QCOMPARE(call(port, "/auth/login", signIn(first)).status, 401);
        // The address's four failures stand: even the other owner's right password waits.
        QString why;
        QVERIFY2(
            isRefusal(call(port, "/auth/login", signIn(QStringLiteral("+22990002222"), "secret2")),
                      900, why),
            qPrintable(why));

        QCOMPARE(call(port, "/places/link", Json{{"code", "ZZZ-000"}}).status, 404);
        QCOMPARE(call(port, "/places/link", Json{{"code", code.toStdString()}}).status, 200);
        QCOMPARE(call(port, "/places/link", Json{{"code", code.toStdString()}}).status, 200);
        QCOMPARE(call(port, "/places/link", Json{{"code", "ZZZ-001"}}).status, 404);
        QVERIFY2(
            isRefusal(call(port, "/places/link", Json{{"code", code.toStdString()}}), 900, why),
            qPrintable(why));
    }

    void fullPhoneRefusesTheRightPassword() {
        DevCloudProcess cloud({QStringLiteral("--sign-in-limit-phone"), QStringLiteral("2/15m")});
        QVERIFY(cloud.isRunning());
        const QString phone = QStringLiteral("+22990003333");
        QCOMPARE(call(cloud.port(), "/auth/register", signIn(phone, "secret3")).status, 201);
        QCOMPARE(call(cloud.port(), "/auth/login", signIn(phone)).status, 401);
        QCOMPARE(call(cloud.port(), "/auth/login", signIn(phone)).status, 401);
        QCOMPARE(call(cloud.port(), "/auth/login", signIn(phone, "secret3")).status, 429);
    }

    // X-Forwarded-For names the client only when the peer is a trusted proxy, and then its
    // right-most address that is not a trusted proxy. Failed sign-ins, two per address.
    void forwardedFor_data() {
        QTest::addColumn<QString>("trusted"); // empty: no option
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<QList<int>>("statuses");
        QTest::newRow("untrusted peer: ignored")
            << "" << QList<QByteArray>{"198.51.100.1", "198.51.100.2", "198.51.100.3"}
            << QList<int>{401, 401, 429};
        QTest::newRow("peer not the trusted proxy: ignored")
            << "192.0.2.1" << QList<QByteArray>{"198.51.100.1", "198.51.100.2", "198.51.100.3"}
            << QList<int>{401, 401, 429};
        QTest::newRow("trusted peer: one count per client")
            << "127.0.0.1"
            << QList<QByteArray>{"198.51.100.1", "198.51.100.1", "198.51.100.2", "198.51.100.1"}
            << QList<int>{401, 401, 401, 429};
        QTest::newRow("the client's own entries passed over")
            << "127.0.0.1"
            << QList<QByteArray>{"203.0.113.9, 198.51.100.1", "203.0.113.8, 198.51.100.1",
                                 "198.51.100.1"}
            << QList<int>{401, 401, 429};
        QTest::newRow("behind two trusted proxies")
            << "127.0.0.1, 10.0.0.0/8"
            << QList<QByteArray>{"198.51.100.1, 10.0.0.5", "198.51.100.1", "198.51.100.1, 10.9.9.9"}
            << QList<int>{401, 401, 429};
        QTest::newRow("an IPv6 client by its /64")
            << "127.0.0.1"
            << QList<QByteArray>{"2001:db8::1", "2001:db8::2", "2001:db8:0:1::1", "2001:db8::3"}
            << QList<int>{401, 401, 401, 429};
    }
    void forwardedFor() {
        QFETCH(QString, trusted);
        QFETCH(QList<QByteArray>, headers);
        QFETCH(QList<int>, statuses);
        QStringList options{QStringLiteral("--sign-in-limit-address"), QStringLiteral("2/15m")};
        if (!trusted.isEmpty()) {
            options << QStringLiteral("--trusted-proxies") << trusted;
        }
        DevCloudProcess cloud(options);
        QVERIFY(cloud.isRunning());
        for (qsizetype i = 0; i < headers.size(); ++i) {
            const QString phone = QStringLiteral("+2299100%1").arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY2(call(cloud.port(), "/auth/login", signIn(phone), headers.at(i)).status ==
                         statuses.at(i),
                     headers.at(i).constData());
        }
    }

    // The counts in the database: an attempt counts until its window ends, then is deleted;
    // a refusal records nothing under any of its subjects.
    void windowsInTheDatabase() {
        QTemporaryDir dir;
        QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("cloud.db"));
        if (norvy::test::testsUsePostgres()) {
            url = PostgresCluster::shared().newDatabase();
            QVERIFY2(!url.isEmpty(), qPrintable(PostgresCluster::shared().problem()));
        }
        const auto store = CloudStorage::open(url);
        const CloudStorage::AttemptRule phone{QStringLiteral("phone"), 2, 1000};
        const CloudStorage::AttemptRule address{QStringLiteral("address"), 5, 1000};
        const auto both = QList<CloudStorage::AttemptRule>{phone, address};
        QCOMPARE(store->admitAttempt(both, 10'000).waitMs, 0);
        QCOMPARE(store->admitAttempt(both, 10'100).waitMs, 0);
        // Room again when the first of the two ends, at 11,000.
        const CloudStorage::Admission refused = store->admitAttempt(both, 10'200);
        QCOMPARE(refused.waitMs, 800);
        QVERIFY(refused.attempts.isEmpty());
        // The refusal took nothing from the address: three more fit in its five.
        const auto addressOnly = QList<CloudStorage::AttemptRule>{address};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(store->admitAttempt(addressOnly, 10'300).waitMs, 0);
        }
        QCOMPARE(store->admitAttempt(addressOnly, 10'300).waitMs, 700);
        // The first window ended: one phone attempt left in it.
        const auto phoneOnly = QList<CloudStorage::AttemptRule>{phone};
        const CloudStorage::Admission later = store->admitAttempt(phoneOnly, 11'000);
        QCOMPARE(later.waitMs, 0);
        QCOMPARE(later.attempts.size(), 1);
        // Forgotten, it leaves its place.
        store->forgetAttempts(later.attempts);
        QCOMPARE(store->admitAttempt(phoneOnly, 11'000).waitMs, 0);
        QCOMPARE(store->admitAttempt(phoneOnly, 11'000).waitMs, 100);
        store->forgetSubject(QStringLiteral("phone"));
        QCOMPARE(store->admitAttempt(phoneOnly, 11'000).waitMs, 0);

        // Long after every window, what is left is only the last attempt.
        QCOMPARE(store->admitAttempt(phoneOnly, 50'000).waitMs, 0);
        if (!norvy::test::testsUsePostgres()) {
            norvy::SqlConnection db;
            db.open(dir.filePath(QStringLiteral("cloud.db")));
            QCOMPARE(db.select(QStringLiteral("SELECT count(*) AS c FROM rate_attempts"))
                         .at(0)
                         .value(QStringLiteral("c"))
                         .toLongLong(),
                     1);
        }
    }
};

QTEST_GUILESS_MAIN(CloudRateLimitsTest)
#include "tst_cloud_rate_limits.moc"
