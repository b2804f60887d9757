// How norvy-cloud works out its settings: option, environment, file, default, in that order,
// and the settings it refuses.

#include "CloudSettings.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using norvy::server::ClientAddress;
using norvy::server::CloudSettings;
using norvy::server::RateLimit;
using norvy::server::RateLimits;

class CloudSettingsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // @DIR@ in a text stands for the test's own folder.
    QString inDir(QString text) const {
        return text.replace(QStringLiteral("@DIR@"), m_dir.path());
    }

    // The default configuration file holds `config` (none at all when it is empty).
    CloudSettings resolve(const QStringList &arguments, const QStringList &environment,
                          const QString &config) {
        const QString defaultFile = m_dir.filePath(QStringLiteral("norvy-cloud.conf"));
        QFile::remove(defaultFile);
        if (!config.isEmpty()) {
            QFile file(defaultFile);
            if (!file.open(QIODevice::WriteOnly)) {
                qFatal("cannot write the configuration file");
            }
            file.write(inDir(config).toUtf8());
        }
        QProcessEnvironment env;
        for (const QString &pair : environment) {
            env.insert(pair.section(QLatin1Char('='), 0, 0),
                       inDir(pair.section(QLatin1Char('='), 1)));
        }
        QStringList args{QStringLiteral("norvy-cloud")};
        for (const QString &argument : arguments) {
            args << inDir(argument);
        }
        return CloudSettings::resolve(args, env, defaultFile);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void resolution_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("config");
        // Expected: "host:port" and the database file when valid, else a part of the problem.
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("problem");

        const QString here = QDir::current().filePath(QStringLiteral("norvy-cloud.db"));
        const QString file = QStringLiteral("# the station's cloud\n"
                                            "listen = 0.0.0.0:9000\n"
                                            "\n"
                                            "database = sqlite:/srv/file.db   # kept on /srv\n");
        QTest::newRow("defaults, no file")
            << QStringList{} << QStringList{} << QString() << "127.0.0.1:8787" << here << QString();
        QTest::newRow("state folder of systemd")
            << QStringList{} << QStringList{"STATE_DIRECTORY=/var/lib/norvy-cloud"} << QString()
            << "127.0.0.1:8787"
            << "/var/lib/norvy-cloud/norvy-cloud.db" << QString();
        QTest::newRow("file over defaults")
            << QStringList{} << QStringList{} << file << "0.0.0.0:9000"
            << "/srv/file.db" << QString();
        QTest::newRow("environment over file")
            << QStringList{}
            << QStringList{"NORVY_CLOUD_LISTEN=127.0.0.1:9100",
                           "NORVY_CLOUD_DATABASE=sqlite:/srv/env.db"}
            << file << "127.0.0.1:9100"
            << "/srv/env.db" << QString();
        QTest::newRow("option over environment")
            << QStringList{"--listen", "[::1]:9200", "--database", "sqlite:///srv/opt.db"}
            << QStringList{"NORVY_CLOUD_LISTEN=127.0.0.1:9100",
                           "NORVY_CLOUD_DATABASE=sqlite:/srv/env.db"}
            << file << "::1:9200"
            << "/srv/opt.db" << QString();
        QTest::newRow("a file named by the environment")
            << QStringList{} << QStringList{"NORVY_CLOUD_CONFIG=@DIR@/norvy-cloud.conf"} << file
            << "0.0.0.0:9000"
            << "/srv/file.db" << QString();
        QTest::newRow("the tests' shorthands")
            << QStringList{"--port", "0", "--db", "/tmp/cloud.db"} << QStringList{} << file
            << "127.0.0.1:0"
            << "/tmp/cloud.db" << QString();
        QTest::newRow("localhost") << QStringList{"--listen", "localhost:80"} << QStringList{}
                                   << QString() << "127.0.0.1:80" << here << QString();

        QTest::newRow("named file missing (option)")
            << QStringList{"--config", "@DIR@/absent.conf"} << QStringList{} << QString()
            << QString() << QString() << "no configuration file";
        QTest::newRow("named file missing (environment)")
            << QStringList{} << QStringList{"NORVY_CLOUD_CONFIG=@DIR@/absent.conf"} << file
            << QString() << QString() << "no configuration file";
        QTest::newRow("unknown key in the file")
            << QStringList{} << QStringList{} << QStringLiteral("port = 80\n") << QString()
            << QString() << "unknown setting “port”";
        QTest::newRow("a line without =")
            << QStringList{} << QStringList{} << QStringLiteral("listen 0.0.0.0:80\n") << QString()
            << QString() << "norvy-cloud.conf:1: expected";
        for (const char *bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:70000", "127.0.0.1:http",
                                "127.0.0.1:-1", ":8787", "example.org:80", "::1:8787",
                                "[127.0.0.1]:80", "[::1]8787", "0.0.0.0:80 trailing"}) {
            QTest::newRow(qPrintable(QStringLiteral("listen %1").arg(QLatin1String(bad))))
                << QStringList{"--listen", bad} << QStringList{} << QString() << QString()
                << QString() << "is not HOST:PORT";
        }
        QTest::newRow("listen from the file checked too")
            << QStringList{} << QStringList{} << QStringLiteral("listen = 8787\n") << QString()
            << QString() << "is not HOST:PORT";
        QTest::newRow("another database scheme")
            << QStringList{"--database", "mysql://cloud:s3cret@db/norvy"} << QStringList{}
            << QString() << QString() << QString() << "“mysql:” is not supported";
        QTest::newRow("a bare path is no URL")
            << QStringList{"--database", "/srv/cloud.db"} << QStringList{} << QString() << QString()
            << QString() << "expected a URL";
        QTest::newRow("sqlite: without a file")
            << QStringList{"--database", "sqlite:"} << QStringList{} << QString() << QString()
            << QString() << "names no file";
        QTest::newRow("--port beside --listen")
            << QStringList{"--port", "0", "--listen", "127.0.0.1:1"} << QStringList{} << QString()
            << QString() << QString() << "give one";
        QTest::newRow("a certificate without its key")
            << QStringList{"--tls-cert", "/etc/ssl/cloud.pem"} << QStringList{} << QString()
            << QString() << QString() << "give both or neither";
        QTest::newRow("an unknown option")
            << QStringList{"--listne", "127.0.0.1:1"} << QStringList{} << QString() << QString()
            << QString() << "listne";
        QTest::newRow("an unknown command")
            << QStringList{"restore", "x.db"} << QStringList{} << QString() << QString()
            << QString() << "unknown command";
        QTest::newRow("backup without its file")
            << QStringList{"backup"} << QStringList{} << QString() << QString() << QString()
            << "backup takes one argument";
    }

    void resolution() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, config);
        QFETCH(QString, listen);
        QFETCH(QString, database);
        QFETCH(QString, problem);

        const CloudSettings settings = resolve(arguments, environment, config);
        if (!problem.isEmpty()) {
            QVERIFY2(settings.problem().contains(problem), qPrintable(settings.problem()));
            // A database URL may carry a password: a refusal never repeats it.
            QVERIFY(!settings.problem().contains(QStringLiteral("s3cret")));
            return;
        }
        QVERIFY2(settings.isValid(), qPrintable(settings.problem()));
        QCOMPARE(QStringLiteral("%1:%2")
                     .arg(settings.listenAddress().toString())
                     .arg(settings.listenPort()),
                 listen);
        QCOMPARE(settings.databasePath(), database);
    }

    // What else the command line decides: the command, TLS, closings.
    void commandAndSwitches() {
        const CloudSettings backup =
            resolve({QStringLiteral("backup"), QStringLiteral("/srv/copy.db")}, {}, {});
        QVERIFY2(backup.isValid(), qPrintable(backup.problem()));
        QCOMPARE(backup.command(), CloudSettings::Command::Backup);
        QCOMPARE(backup.backupFile(), QStringLiteral("/srv/copy.db"));

        // A PostgreSQL URL is passed on whole (to libpq); it names no file.
        const QString url = QStringLiteral("postgresql://cloud:s3cret@db:5433/norvy");
        const CloudSettings postgres = resolve({QStringLiteral("--database"), url}, {}, {});
        QVERIFY2(postgres.isValid(), qPrintable(postgres.problem()));
        QCOMPARE(postgres.databaseUrl(), url);
        QVERIFY(postgres.databasePath().isEmpty());
        const CloudSettings sqlite =
            resolve({QStringLiteral("--db"), QStringLiteral("/srv/cloud.db")}, {}, {});
        QCOMPARE(sqlite.databaseUrl(), QStringLiteral("sqlite:/srv/cloud.db"));

        const CloudSettings serve = resolve({}, {}, {});
        QCOMPARE(serve.command(), CloudSettings::Command::Serve);
        QVERIFY(!serve.usesTls());
        QVERIFY(serve.closingsEnabled());
        QVERIFY(serve.configFile().isEmpty()); // the missing default file is no error

        const CloudSettings tls =
            resolve({}, {QStringLiteral("NORVY_CLOUD_TLS_KEY=/etc/k.pem")},
                    QStringLiteral("tls-cert = /etc/c.pem\ntls-key = /etc/file-k.pem\n"));
        QVERIFY2(tls.isValid(), qPrintable(tls.problem()));
        QVERIFY(tls.usesTls());
        QCOMPARE(tls.tlsCertificate(), QStringLiteral("/etc/c.pem"));
        QCOMPARE(tls.tlsKey(), QStringLiteral("/etc/k.pem"));
        QVERIFY(!tls.configFile().isEmpty());

        QVERIFY(!resolve({QStringLiteral("--without-closings")}, {}, {}).closingsEnabled());
        QVERIFY(!resolve({}, {QStringLiteral("NORVY_DEVCLOUD_WITHOUT_CLOSINGS=1")}, {})
                     .closingsEnabled());
        QCOMPARE(resolve({QStringLiteral("--help")}, {}, {}).command(),
                 CloudSettings::Command::Help);
    }

    // The request workers: option, environment, file, else twice the cores (at least four);
    // never fewer than two.
    void workers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("workers"); // 0: refused
        QTest::newRow("default") << QStringList{} << QStringList{} << QString()
                                 << qBound(8, 2 * QThread::idealThreadCount(), 256);
        QTest::newRow("file") << QStringList{} << QStringList{} << QStringLiteral("workers = 6\n")
                              << 6;
        QTest::newRow("environment over file")
            << QStringList{} << QStringList{"NORVY_CLOUD_WORKERS=5"}
            << QStringLiteral("workers = 6\n") << 5;
        QTest::newRow("option over environment")
            << QStringList{"--workers", "12"} << QStringList{"NORVY_CLOUD_WORKERS=5"} << QString()
            << 12;
        for (const char *bad : {"1", "0", "-3", "257", "four", ""}) {
            QTest::newRow(qPrintable(QStringLiteral("workers “%1”").arg(QLatin1String(bad))))
                << QStringList{"--workers", bad} << QStringList{} << QString() << 0;
        }
        QTest::newRow("file checked too")
            << QStringList{} << QStringList{} << QStringLiteral("workers = 2.5\n") << 0;
    }

    void workers() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, config);
        QFETCH(int, workers);
        const CloudSettings settings = resolve(arguments, environment, config);
        if (workers == 0) {
            QVERIFY2(settings.problem().startsWith(QStringLiteral("workers:")),
                     qPrintable(settings.problem()));
            return;
        }
        QVERIFY2(settings.isValid(), qPrintable(settings.problem()));
        QCOMPARE(settings.workers(), workers);
    }

    // The time limits, in seconds: option, environment, file, else 30 to send a request and
    // 60 idle; whole numbers from 1 to 3600 only.
    void timeLimits_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("request"); // 0: refused
        QTest::addColumn<int>("idle");
        QTest::newRow("default") << QStringList{} << QStringList{} << QString() << 30 << 60;
        QTest::newRow("file") << QStringList{} << QStringList{}
                              << QStringLiteral("request-timeout = 5\nidle-timeout = 7\n") << 5
                              << 7;
        QTest::newRow("environment over file")
            << QStringList{} << QStringList{"NORVY_CLOUD_IDLE_TIMEOUT=9"}
            << QStringLiteral("idle-timeout = 7\n") << 30 << 9;
        QTest::newRow("option over environment")
            << QStringList{"--request-timeout", "1", "--idle-timeout", "3600"}
            << QStringList{"NORVY_CLOUD_REQUEST_TIMEOUT=4"} << QString() << 1 << 3600;
        for (const char *bad : {"0", "-1", "3601", "1.5", "soon", ""}) {
            QTest::newRow(qPrintable(QStringLiteral("request “%1”").arg(QLatin1String(bad))))
                << QStringList{"--request-timeout", bad} << QStringList{} << QString() << 0 << 0;
        }
        QTest::newRow("idle checked too")
            << QStringList{} << QStringList{} << QStringLiteral("idle-timeout = 0\n") << 0 << 0;
    }

    void timeLimits() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, config);
        QFETCH(int, request);
        QFETCH(int, idle);
        const CloudSettings settings = resolve(arguments, environment, config);
        if (request == 0) {
            QVERIFY2(!settings.isValid() &&
                         settings.problem().contains(QStringLiteral("-timeout:")),
                     qPrintable(settings.problem()));
            return;
        }
        QVERIFY2(settings.isValid(), qPrintable(settings.problem()));
        QCOMPARE(settings.requestTimeoutSeconds(), request);
        QCOMPARE(settings.idleTimeoutSeconds(), idle);
    }

    // The rate limits, through the same order of sources; "off" lifts one.
    void rateLimits_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("key");  // the setting looked at
        QTest::addColumn<int>("attempts"); // -1: refused
        QTest::addColumn<int>("seconds");
        QTest::newRow("default per phone")
            << QStringList{} << QStringList{} << QString() << "sign-in-limit-phone" << 5 << 900;
        QTest::newRow("default registration") << QStringList{} << QStringList{} << QString()
                                              << "register-limit-address" << 10 << 3600;
        QTest::newRow("file, in hours")
            << QStringList{} << QStringList{} << QStringLiteral("link-limit-address = 20/2h\n")
            << "link-limit-address" << 20 << 7200;
        QTest::newRow("environment over file, in seconds")
            << QStringList{} << QStringList{"NORVY_CLOUD_SIGN_IN_LIMIT_ADDRESS=30/90s"}
            << QStringLiteral("sign-in-limit-address = 20/2h\n") << "sign-in-limit-address" << 30
            << 90;
        QTest::newRow("option over environment, blanks")
            << QStringList{"--sign-in-limit-phone", " 3 / 10m "}
            << QStringList{"NORVY_CLOUD_SIGN_IN_LIMIT_PHONE=off"} << QString()
            << "sign-in-limit-phone" << 3 << 600;
        QTest::newRow("off") << QStringList{"--register-limit-address", "off"} << QStringList{}
                             << QString() << "register-limit-address" << 0 << 0;
        for (const char *bad : {"0/15m", "5/0m", "5", "5/15", "5/15d", "five/15m", "5/169h", ""}) {
            QTest::newRow(qPrintable(QStringLiteral("refused “%1”").arg(QLatin1String(bad))))
                << QStringList{"--link-limit-address", bad} << QStringList{} << QString()
                << "link-limit-address" << -1 << 0;
        }
    }
    void rateLimits() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, config);
        QFETCH(QString, key);
        QFETCH(int, attempts);
        QFETCH(int, seconds);
        const CloudSettings settings = resolve(arguments, environment, config);
        if (attempts < 0) {
            QVERIFY2(settings.problem().startsWith(key + QLatin1Char(':')),
                     qPrintable(settings.problem()));
            return;
        }
        QVERIFY2(settings.isValid(), qPrintable(settings.problem()));
        const RateLimits limits = settings.rateLimits();
        const RateLimit limit =
            key == QStringLiteral("sign-in-limit-phone")      ? limits.signInPerPhone
            : key == QStringLiteral("sign-in-limit-address")  ? limits.signInPerAddress
            : key == QStringLiteral("register-limit-address") ? limits.registrationPerAddress
                                                              : limits.linkPerAddress;
        QCOMPARE(limit, (RateLimit{attempts, seconds}));
    }

    void trustedProxies() {
        QVERIFY(resolve({}, {}, {}).trustedProxies().isEmpty());
        const CloudSettings settings =
            resolve({}, {}, QStringLiteral("trusted-proxies = 127.0.0.1, ::1 10.0.0.0/8\n"));
        QVERIFY2(settings.isValid(), qPrintable(settings.problem()));
        QCOMPARE(settings.trustedProxies().size(), 3);
        QCOMPARE(settings.trustedProxies().at(2),
                 (ClientAddress::Subnet{QHostAddress(QStringLiteral("10.0.0.0")), 8}));
        for (const char *bad : {"localhost", "10.0.0.0/33", "1.2.3"}) {
            const QString problem =
                resolve({QStringLiteral("--trusted-proxies"), QLatin1String(bad)}, {}, {})
                    .problem();
            QVERIFY2(problem.startsWith(QStringLiteral("trusted-proxies:")), bad);
        }
    }

    // Whose request it is: the peer, or behind trusted proxies the right-most address of
    // X-Forwarded-For that is not a trusted proxy.
    void clientAddress_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QByteArray>("forwardedFor");
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<QString>("client");
        QTest::newRow("no proxy trusted") << "127.0.0.1" << QByteArray("198.51.100.1") << ""
                                          << "127.0.0.1";
        QTest::newRow("peer not among the trusted")
            << "192.0.2.1" << QByteArray("198.51.100.1") << "127.0.0.1"
            << "192.0.2.1";
        QTest::newRow("trusted peer, no header") << "127.0.0.1" << QByteArray() << "127.0.0.1"
                                                 << "127.0.0.1";
        QTest::newRow("trusted peer") << "127.0.0.1" << QByteArray("198.51.100.1") << "127.0.0.1"
                                      << "198.51.100.1";
        QTest::newRow("what the client wrote is passed over")
            << "127.0.0.1" << QByteArray("203.0.113.9, 198.51.100.1") << "127.0.0.1"
            << "198.51.100.1";
        QTest::newRow("a chain of trusted proxies")
            << "127.0.0.1" << QByteArray("203.0.113.9,198.51.100.1, 10.1.2.3")
            << "127.0.0.1 10.0.0.0/8"
            << "198.51.100.1";
        QTest::newRow("all trusted: the farthest")
            << "127.0.0.1" << QByteArray("10.1.2.3") << "127.0.0.1 10.0.0.0/8"
            << "10.1.2.3";
        QTest::newRow("not an address: the last proxy")
            << "127.0.0.1" << QByteArray("198.51.100.1, 10.1.2.3, junk") << "127.0.0.1 10.0.0.0/8"
            << "127.0.0.1";
        QTest::newRow("port and brackets dropped")
            << "127.0.0.1" << QByteArray("[2001:db8::7]:443") << "127.0.0.1"
            << "2001:db8::7";
        QTest::newRow("IPv4 through an IPv6 socket")
            << "::ffff:127.0.0.1" << QByteArray("198.51.100.1:5000") << "127.0.0.1"
            << "198.51.100.1";
        QTest::newRow("IPv6 proxy") << "::1" << QByteArray("2001:db8::7") << "::1"
                                    << "2001:db8::7";
    }
    void clientAddress() {
        QFETCH(QString, peer);
        QFETCH(QByteArray, forwardedFor);
        QFETCH(QString, trusted);
        QFETCH(QString, client);
        QList<ClientAddress::Subnet> subnets;
        for (const QString &proxy : trusted.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            subnets << ClientAddress::parseSubnet(proxy).value();
        }
        QCOMPARE(ClientAddress::of(QHostAddress(peer), forwardedFor, subnets), client);
    }

    // How long tokens may go unused: option, environment, file, else 30 and 180 days.
    void tokenIdleDays_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("ownerDays"); // 0: refused
        QTest::addColumn<int>("placeDays");
        QTest::newRow("default") << QStringList{} << QStringList{} << QString() << 30 << 180;
        QTest::newRow("file") << QStringList{} << QStringList{}
                              << QStringLiteral("owner-token-idle-days = 7\n"
                                                "place-token-idle-days = 60\n")
                              << 7 << 60;
        QTest::newRow("environment over file")
            << QStringList{} << QStringList{"NORVY_CLOUD_OWNER_TOKEN_IDLE_DAYS=3"}
            << QStringLiteral("owner-token-idle-days = 7\n") << 3 << 180;
        QTest::newRow("option over environment")
            << QStringList{"--owner-token-idle-days", "1", "--place-token-idle-days", "3650"}
            << QStringList{"NORVY_CLOUD_OWNER_TOKEN_IDLE_DAYS=3"} << QString() << 1 << 3650;
        for (const char *bad : {"0", "-1", "3651", "1.5", "a month", ""}) {
            QTest::newRow(qPrintable(QStringLiteral("days “%1”").arg(QLatin1String(bad))))
                << QStringList{"--owner-token-idle-days", bad} << QStringList{} << QString() << 0
                << 0;
        }
        QTest::newRow("station's days checked in the file too")
            << QStringList{} << QStringList{} << QStringLiteral("place-token-idle-days = 0\n") << 0
            << 0;
    }
    void tokenIdleDays() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, config);
        QFETCH(int, ownerDays);
        QFETCH(int, placeDays);
        const CloudSettings settings = resolve(arguments, environment, config);
        if (ownerDays == 0) {
            QVERIFY2(settings.problem().contains(QStringLiteral("-token-idle-days: ")),
                     qPrintable(settings.problem()));
            return;
        }
        QVERIFY2(settings.isValid(), qPrintable(settings.problem()));
        QCOMPARE(settings.ownerTokenIdleDays(), ownerDays);
        QCOMPARE(settings.placeTokenIdleDays(), placeDays);
    }
};

QTEST_GUILESS_MAIN(CloudSettingsTest)
#include "tst_cloud_settings.moc"
