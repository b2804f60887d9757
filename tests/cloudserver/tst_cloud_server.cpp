// norvy-cloud as an operator runs it: health and readiness, the request journal, the backup
// command, a graceful stop in the middle of pushes, and the refusal of bad settings.

#include "DevCloudProcess.h"
#include "RawHttp.h"
#include "SqlConnection.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

using norvy::test::DevCloudProcess;
using Json = nlohmann::ordered_json;

namespace {

// Runs the norvy-cloud executable as a separate process and judges it from outside: by its HTTP
// answers, its journal, its exit code and the database file it leaves. Each test starts its own
// process, so no state passes from one test to another. Requests go over raw sockets, one
// connection each, which lets a test send half a request and finish it later. The usual path is
// makeOwner() for a token and a place, pushBody() for washes under a chosen prefix, then
// washesStored() to count that prefix in the file and compare it with what the server answered.
struct Answer {
    int status = 0; // 0: no answer (refused, or cut before the whole answer)
    Json body;
};

// bodySize is the length of the whole body, even when the caller sends only part of it at first,
// as stopDuringPushes() does. An empty token leaves the Authorization header out.
QByteArray requestHead(const QByteArray &method, const QByteArray &path, qsizetype bodySize,
                       const QByteArray &token) {
    QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty()) {
        head += "Authorization: Bearer " + token + "\r\n";
    }
    head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(bodySize) +
            "\r\nConnection: close\r\n\r\n";
    return head;
}

Answer readAnswer(QTcpSocket &socket) {
    const norvy::test::RawAnswer raw = norvy::test::readRawAnswer(socket, 40000);
    // Without an answer there is no body to parse, so the Json stays null.
    return {raw.status, raw.status == 0 ? Json() : raw.json()};
}

// A body left out is a null Json and is sent as no bytes with Content-Length 0; an empty object
// would be sent as "{}". A failed connection gives status 0, the same as an answer that was cut.
Answer call(quint16 port, const QByteArray &method, const QByteArray &path, const Json &body = {},
            const QByteArray &token = {}) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000)) {
        return {};
    }
    const QByteArray text = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    socket.write(requestHead(method, path, text.size(), token) + text);
    return readAnswer(socket);
}

// Throws when the value is not a JSON string, so an answer of the wrong shape ends the test
// instead of passing on an empty id.
QByteArray text(const Json &value) {
    return QByteArray::fromStdString(value.get<std::string>());
}

// An owner with one company and one place: its token and the place's id.
struct Owner {
    QByteArray token;
    // Empty when the registration or the place was refused. The tests check this field before they
    // go on.
    QByteArray placeId;
};

// Takes three requests in a fixed order, as each needs the one before: the registration gives the
// token, the company needs the token, and the place needs the company's id in its path.
Owner makeOwner(quint16 port, const char *phone, const char *password) {
    Owner owner;
    const Answer registered =
        call(port, "POST", "/auth/register", Json{{"phone", phone}, {"password", password}});
    if (registered.status != 201) {
        return owner;
    }
    owner.token = text(registered.body.at("token"));
    const Answer company =
        call(port, "POST", "/owner/companies", Json{{"name", "Lavage Akwa"}}, owner.token);
    const Answer place =
        call(port, "POST", "/owner/companies/" + text(company.body.at("id")) + "/places",
             Json{{"name", "Akwa Nord"}}, owner.token);
    owner.placeId = place.status == 201 ? text(place.body.at("id")) : QByteArray();
    return owner;
}

// Local ids are the prefix and a running number: "push3" with 40 washes gives push3-0 to push3-39.
// Each push in a test needs its own prefix, or washesStored() could not tell them apart.
Json pushBody(const QByteArray &placeId, const QString &prefix, int count) {
    Json washes = Json::array();
    for (int i = 0; i < count; ++i) {
        washes.push_back(
            Json{{"clientLocalId", QStringLiteral("%1-%2").arg(prefix).arg(i).toStdString()},
                 {"placeId", placeId.toStdString()},
                 {"plate", "LT 123 AB"},
                 {"serviceName", "Lavage complet"},
                 {"employeeName", "Awa"},
                 {"amount", 2500},
                 {"performedAt", "2025-03-15T10:00:00.000Z"},
                 {"updatedAt", "2025-03-15T10:00:00.000Z"}});
    }
    return Json{{"activities", washes}};
}

// The dash before the % matters: "push1%" would also count the washes of push10 to push19, while
// "push1-%" counts those of push1 alone. count(*) gives a row even when nothing matches, so at(0)
// has one to read.
qint64 washesStored(norvy::SqlConnection &db, const QString &prefix) {
    return db
        .select(
            QStringLiteral("SELECT count(*) AS c FROM activities WHERE client_local_id LIKE $1"),
            {prefix + QStringLiteral("-%")})
        .at(0)
        .value(QStringLiteral("c"))
        .toLongLong();
}

} // namespace

class CloudServerTest : public QObject {
    Q_OBJECT

private slots:
    void healthAndReadiness() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        const Answer health = call(cloud.port(), "GET", "/healthz");
        QCOMPARE(health.status, 200);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(health.body, (Json{{"status", "ok"}}));
        QCOMPARE(call(cloud.port(), "GET", "/readyz").status, 200);

        // The database removed under the running server: its writes would go nowhere anyone
        // reads, so it is no longer ready, while it is still alive.
        QVERIFY(QFile::remove(cloud.databasePath()));
        QCOMPARE(call(cloud.port(), "GET", "/readyz").status, 503);
        QCOMPARE(call(cloud.port(), "GET", "/healthz").status, 200);
    }

    void journalLineHoldsNoSecret() {
        DevCloudProcess cloud({}, DevCloudProcess::Journal::Kept);
        QVERIFY(cloud.isRunning());
        // makeOwner() sends three requests and three more follow: these are the six lines awaited
        // before the journal is read.
        const Owner owner = makeOwner(cloud.port(), "+22990001234", "motdepasse9");
        QVERIFY(!owner.placeId.isEmpty());
        QCOMPARE(call(cloud.port(), "POST", "/auth/login",
                      Json{{"phone", "+22990001234"}, {"password", "motdepasse9"}})
                     .status,
                 200);
        // The place id and the date are in the query on purpose: the journal has to name the route
        // without them.
        QCOMPARE(call(cloud.port(), "GET",
                      "/sync/activities?placeId=" + owner.placeId + "&since=2025-01-01", {},
                      owner.token)
                     .status,
                 200);
        // A refused sign-in must be journalled too, and without the password that was tried.
        QCOMPARE(call(cloud.port(), "POST", "/auth/login",
                      Json{{"phone", "+22990001234"}, {"password", "wrong-one"}})
                     .status,
                 401);
        // Each line is written before its answer leaves: only the pipe's reading is awaited.
        QTRY_VERIFY(cloud.journal().count('\n') >= 6);

        const QByteArray journal = cloud.journal();
        // The whole line has to fit, from ^ to $, so an extra field fails. "req=0a1b2c3d POST
        // /auth/login 200 12ms" fits and is kept below as "POST /auth/login 200", without the id
        // and the duration, which change from run to run.
        static const QRegularExpression line(
            QStringLiteral("^req=[0-9a-f]{8} (GET|POST|PATCH|DELETE|PUT|OTHER) (/\\S*) (\\d{3}) "
                           "\\d+ms$"));
        QStringList routes;
        // Without trimmed() the last newline would give an empty entry, which does not fit the
        // pattern.
        for (const QByteArray &entry : journal.trimmed().split('\n')) {
            const auto match = line.match(QString::fromUtf8(entry));
            QVERIFY2(match.hasMatch(), entry.constData());
            routes << match.captured(1) + QLatin1Char(' ') + match.captured(2) + QLatin1Char(' ') +
                          match.captured(3);
        }
        QVERIFY2(routes.contains(QStringLiteral("POST /auth/login 200")),
                 qPrintable(routes.join(QLatin1Char('|'))));
        QVERIFY(routes.contains(QStringLiteral("POST /auth/login 401")));
        // The journal holds the route's pattern, not the path requested, so the company's id does
        // not show.
        QVERIFY(routes.contains(QStringLiteral("POST /owner/companies/{id}/places 201")));
        QVERIFY(routes.contains(QStringLiteral("GET /sync/activities 200")));
        // The phone is looked for with and without its plus sign, so that a form with the plus
        // escaped is found as well. "since" and the date stand for the query string as a whole.
        for (const QByteArray &secret :
             {QByteArray("+22990001234"), QByteArray("22990001234"), QByteArray("motdepasse9"),
              QByteArray("wrong-one"), owner.token, owner.placeId, QByteArray("since"),
              QByteArray("2025-01-01")}) {
            QVERIFY2(!journal.contains(secret), secret.constData());
        }
    }

    void backupHoldsPushedWashes() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        const Owner owner = makeOwner(cloud.port(), "+22990005678", "secret1");
        QVERIFY(!owner.placeId.isEmpty());
        const Answer pushed =
            call(cloud.port(), "POST", "/sync/activities",
                 pushBody(owner.placeId, QStringLiteral("kept"), 30), owner.token);
        QCOMPARE(pushed.status, 200);

        // Taken while the server runs; a second backup replaces the first file.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        // Both rounds write to the same path, so the second one meets an existing file and must
        // still succeed.
        for (int round = 0; round < 2; ++round) {
            QProcess backup;
            backup.start(
                DevCloudProcess::executable(),
                {QStringLiteral("backup"), copy, QStringLiteral("--db"), cloud.databasePath()});
            QVERIFY(backup.waitForFinished(30000));
            // Checked before the exit code, which means nothing after a crash.
            QCOMPARE(backup.exitStatus(), QProcess::NormalExit);
            QVERIFY2(backup.exitCode() == 0, backup.readAllStandardError().constData());
        }
        // No partial file may stay beside the finished copy.
        QVERIFY(!QFile::exists(copy + QStringLiteral(".part")));
        // Hashes and tokens: the copy is its owner's alone, whatever the caller's umask.
        QCOMPARE(QFileInfo(copy).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                      QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        // The copy is opened by itself while the server still runs on the original, so it must be
        // complete without any help from the server.
        norvy::SqlConnection db;
        db.open(copy);
        // Exactly 30 after two rounds: the second backup replaced the first and did not add to it.
        QCOMPARE(washesStored(db, QStringLiteral("kept")), 30);
        // SQLite answers this check with the single row "ok" when it finds no damage.
        QCOMPARE(db.select(QStringLiteral("PRAGMA integrity_check")).at(0).first().toString(),
                 QStringLiteral("ok"));

        // A source that does not exist must fail with 1 and must not be created on the way: SQLite
        // by default makes a missing file when it opens one, and the backup would then be a copy
        // of nothing.
        QProcess missing;
        missing.start(DevCloudProcess::executable(),
                      {QStringLiteral("backup"), dir.filePath(QStringLiteral("other.db")),
                       QStringLiteral("--db"), dir.filePath(QStringLiteral("absent.db"))});
        QVERIFY(missing.waitForFinished(30000));
        QCOMPARE(missing.exitCode(), 1);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("absent.db"))));
    }

    // SIGTERM while 20 pushes are under way, each sent in two halves around the signal: a
    // push answered 200 has every wash stored, one refused or cut has none; the exit is clean.
    void stopDuringPushes() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        const Owner owner = makeOwner(cloud.port(), "+22990009999", "secret1");
        QVERIFY(!owner.placeId.isEmpty());

        constexpr int kPushes = 20;
        constexpr int kWashes = 40;
        // Held by pointer because a QTcpSocket can be neither copied nor moved.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<QByteArray> rests;
        for (int i = 0; i < kPushes; ++i) {
            const QByteArray body = QByteArray::fromStdString(
                pushBody(owner.placeId, QStringLiteral("push%1").arg(i), kWashes).dump());
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
            QVERIFY(socket->waitForConnected(10000));
            // The head announces the full length but only half of the body follows, so no push can
            // be complete when the signal comes.
            socket->write(requestHead("POST", "/sync/activities", body.size(), owner.token) +
                          body.left(body.size() / 2));
            // No event loop runs here: without this wait the half could still be in Qt's buffer
            // when the server is told to stop.
            QVERIFY(socket->waitForBytesWritten(10000));
            rests.push_back(body.mid(body.size() / 2));
            sockets.push_back(std::move(socket));
        }

        // Sent only after all 20 first halves have left, so that each push is already begun.
        cloud.sendStop();
        for (int i = 0; i < kPushes; ++i) {
            // A connection the server already dropped refuses the rest: that push is cut.
            if (sockets[i]->state() == QAbstractSocket::ConnectedState) {
                // The results of the write and the wait are not checked: the server may close the
                // connection at any moment, and such a push counts as cut.
                sockets[i]->write(rests[i]);
                sockets[i]->waitForBytesWritten(10000);
            }
        }
        // Read only after every second half is sent. Reading inside the loop above would finish
        // the pushes one at a time instead of letting them overlap during the stop.
        std::vector<Answer> answers;
        for (auto &socket : sockets) {
            answers.push_back(readAnswer(*socket));
        }
        // Awaited before the file is opened, so the counts below are final.
        QCOMPARE(cloud.waitForExit(), 0);

        norvy::SqlConnection db;
        db.open(cloud.databasePath());
        int answered = 0;
        for (int i = 0; i < kPushes; ++i) {
            const QString prefix = QStringLiteral("push%1").arg(i);
            const qint64 stored = washesStored(db, prefix);
            if (answers[i].status == 200) {
                ++answered;
                // All 40 or none: a push stored in part fails in either branch, and so does one
                // that was stored but whose answer was lost.
                QCOMPARE(stored, kWashes);
                QCOMPARE(answers[i].body.at("results").size(), size_t(kWashes));
            } else {
                // The only other outcome allowed is no answer at all. Any error status fails the
                // test.
                QVERIFY2(answers[i].status == 0, qPrintable(QString::number(answers[i].status)));
                QCOMPARE(stored, 0);
            }
        }
        // Reported but not checked: how many pushes get through depends on timing, and even none
        // would pass.
        qInfo("%d of %d pushes answered before the stop", answered, kPushes);
    }

    // Each row gives the arguments and a piece of the message that must tell the operator what is
    // wrong.
    void refusesBadSettings_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("another database")
            << QStringList{"--database", "mysql://db/norvy"} << "“mysql:” is not supported";
        QTest::newRow("a missing named file")
            << QStringList{"--config", "/nonexistent/norvy-cloud.conf"} << "no configuration file";
        // An address without a port.
        QTest::newRow("a bad listen") << QStringList{"--listen", "127.0.0.1"} << "HOST:PORT";
    }

    void refusesBadSettings() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QProcess cloud;
        // Starts from the current environment, because setProcessEnvironment() replaces all of it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the state directory at the temporary one, in place of any value inherited from
        // the machine.
        environment.insert(QStringLiteral("STATE_DIRECTORY"), dir.path());
        cloud.setProcessEnvironment(environment);
        cloud.start(DevCloudProcess::executable(), arguments);
        // A server that accepted the setting would keep running, and the wait would fail after 30
        // seconds.
        QVERIFY(cloud.waitForFinished(30000));
        QCOMPARE(cloud.exitStatus(), QProcess::NormalExit);
        // Bad settings end with 2, while the failed backup above ends with 1.
        QCOMPARE(cloud.exitCode(), 2);
        const QString error = QString::fromUtf8(cloud.readAllStandardError());
        QVERIFY2(error.startsWith(QStringLiteral("norvy-cloud: ")) && error.contains(says),
                 qPrintable(error));
        QVERIFY(cloud.readAllStandardOutput().isEmpty()); // never said it listens
    }
};

QTEST_GUILESS_MAIN(CloudServerTest)
#include "tst_cloud_server.moc"
