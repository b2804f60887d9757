// norvy-cloud: the Norvy cloud server.
//   norvy-cloud [--listen HOST:PORT] [--database URL] [--config FILE] [--tls-cert F --tls-key F]
//               [--workers N] [--request-timeout S] [--idle-timeout S]
//   norvy-cloud backup FILE
// The tests and scripts/run start it on loopback with --port N (0: any free port) --db FILE.

#include "CloudServer.h"
#include "CloudSettings.h"
#include "SqlConnection.h"
#include "StopSignal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <cstdio>

#include <sys/stat.h>

using norvy::server::CloudSettings;

namespace {

void say(FILE *to, const QString &line) {
    std::fprintf(to, "norvy-cloud: %s\n", qPrintable(line));
    std::fflush(to);
}

// A requests' drain that never ends would keep a stopping service from ever stopping.
constexpr int kDrainMilliseconds = 30'000;

int backup(const CloudSettings &settings) {
    if (settings.databasePath().isEmpty()) {
        say(stderr, QStringLiteral("backup copies a SQLite database; back PostgreSQL up with "
                                   "pg_dump"));
        return 2;
    }
    if (!QFileInfo::exists(settings.databasePath())) {
        say(stderr, QStringLiteral("no database %1").arg(settings.databasePath()));
        return 1;
    }
    const QFileInfo target(settings.backupFile());
    if (!QFileInfo(target.absolutePath()).isWritable()) {
        say(stderr, QStringLiteral("cannot write in %1").arg(target.absolutePath()));
        return 1;
    }
    // Written beside the target and renamed over it: an interrupted copy never passes for one.
    const QString partial = settings.backupFile() + QStringLiteral(".part");
    try {
        norvy::SqlConnection source;
        source.open(settings.databasePath());
        QFile::remove(partial);
        source.backupTo(partial);
    } catch (const std::exception &e) {
        QFile::remove(partial);
        say(stderr, QStringLiteral("backup failed: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    QFile::remove(settings.backupFile());
    if (!QFile::rename(partial, settings.backupFile())) {
        say(stderr, QStringLiteral("cannot write %1").arg(settings.backupFile()));
        return 1;
    }
    say(stdout, QStringLiteral("backup written to %1").arg(settings.backupFile()));
    return 0;
}

bool setUpTls(norvy::server::CloudServer &server, const CloudSettings &settings) {
    QFile certificateFile(settings.tlsCertificate());
    QFile keyFile(settings.tlsKey());
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        say(stderr, QStringLiteral("cannot read the TLS certificate or key"));
        return false;
    }
    const QSslCertificate certificate(&certificateFile, QSsl::Pem);
    const QByteArray keyPem = keyFile.readAll();
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    }
    if (certificate.isNull() || key.isNull()) {
        say(stderr,
            QStringLiteral("the TLS certificate or key is not a PEM file this server reads"));
        return false;
    }
    server.sslSetup(certificate, key);
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    // The database and its backups hold password hashes and tokens: readable by this user only,
    // however the operator's shell is set.
    ::umask(0077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvy-cloud"));
    const CloudSettings settings =
        CloudSettings::resolve(app.arguments(), QProcessEnvironment::systemEnvironment());
    if (settings.command() == CloudSettings::Command::Help) {
        std::fputs(qPrintable(CloudSettings::helpText()), stdout);
        return 0;
    }
    if (!settings.isValid()) {
        say(stderr, settings.problem());
        return 2;
    }
    if (settings.command() == CloudSettings::Command::Backup) {
        return backup(settings);
    }

    const QHostAddress address = settings.listenAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    try {
        norvy::server::CloudServer server(settings.databaseUrl());
        server.setClosingsEnabled(settings.closingsEnabled());
        server.setWorkerCount(settings.workers());
        server.setTimeLimits(settings.requestTimeoutSeconds() * 1000,
                             settings.idleTimeoutSeconds() * 1000);
        server.setRateLimits(settings.rateLimits());
        server.setTrustedProxies(settings.trustedProxies());
        server.setTokenIdleDays(settings.ownerTokenIdleDays(), settings.placeTokenIdleDays());
        // Tokens left idle while the server was stopped go before anyone can present one.
        server.sweepExpiredTokens();
        if (settings.usesTls() && !setUpTls(server, settings)) {
            return 2;
        }
        const quint16 bound = server.listen(address, settings.listenPort());
        if (bound == 0) {
            say(stderr,
                QStringLiteral("cannot listen on %1:%2").arg(host).arg(settings.listenPort()));
            return 1;
        }
        std::printf("norvy-cloud listening on %s://%s:%u\n", settings.usesTls() ? "https" : "http",
                    qPrintable(host), unsigned(bound));
        std::fflush(stdout);

        // SIGTERM or SIGINT: no new connection, the live connections closed (1001), the requests
        // under way answered (for at most
        // kDrainMilliseconds), then the database closed as the server goes out of scope.
        norvy::server::StopSignal stop;
        QTimer drain;
        drain.setInterval(20);
        QDeadlineTimer deadline;
        QObject::connect(&drain, &QTimer::timeout, &app, [&] {
            if (!server.hasWorkInFlight() || deadline.hasExpired()) {
                drain.stop();
                QCoreApplication::quit();
            }
        });
        QObject::connect(&stop, &norvy::server::StopSignal::stopRequested, &app, [&] {
            if (drain.isActive()) {
                return;
            }
            server.stopAccepting();
            // Live clients are sent to another server at once: they hold no request.
            server.closeLiveConnections();
            deadline = QDeadlineTimer(kDrainMilliseconds);
            drain.start();
        });
        QCoreApplication::exec();
        return 0;
    } catch (const std::exception &e) {
        say(stderr, QString::fromUtf8(e.what()));
        return 1;
    }
}
