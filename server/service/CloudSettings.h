#pragma once

#include "ClientAddress.h"
#include "RateGate.h"

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvy::server {

// What norvy-cloud runs with, worked out from its command line, its environment and its
// configuration file, each setting taken from the first that gives it: option, environment
// variable (NORVY_CLOUD_…), configuration file, built-in default. Nothing here opens the
// database or a socket, so that every rule can be checked on its own.
class CloudSettings {
public:
    static inline const QString kDefaultConfigFile =
        QStringLiteral("/etc/norvy-cloud/norvy-cloud.conf");

    enum class Command { Serve, Backup, Help };

    // arguments: the whole command line, program name first. defaultConfigFile: read when
    // neither --config nor NORVY_CLOUD_CONFIG names one; its absence is fine, while a file
    // named on purpose must exist.
    static CloudSettings resolve(const QStringList &arguments,
                                 const QProcessEnvironment &environment,
                                 const QString &defaultConfigFile = kDefaultConfigFile);

    static QString helpText();

    // Empty when the settings hold together; otherwise one line that says what is wrong
    // (never a setting's secret part: a database URL is not repeated).
    QString problem() const { return m_problem; }
    bool isValid() const { return m_problem.isEmpty(); }

    Command command() const { return m_command; }
    QString backupFile() const { return m_backupFile; }

    QHostAddress listenAddress() const { return m_listenAddress; }
    quint16 listenPort() const { return m_listenPort; }
    // The database file of a sqlite: URL, as given (relative to the current folder or not);
    // empty for a PostgreSQL database.
    QString databasePath() const { return m_databasePath; }
    // The database to open: sqlite:PATH or the postgresql:// URL as given.
    QString databaseUrl() const { return m_databaseUrl; }
    QString tlsCertificate() const { return m_tlsCertificate; }
    QString tlsKey() const { return m_tlsKey; }
    bool usesTls() const { return !m_tlsCertificate.isEmpty(); }
    bool closingsEnabled() const { return m_closingsEnabled; }
    // How many threads answer requests, each with its own database connection.
    int workers() const { return m_workers; }
    // Seconds a client may take to send one whole request.
    int requestTimeoutSeconds() const { return m_requestSeconds; }
    // Seconds a connection may stay without a request, or without taking its answer.
    int idleTimeoutSeconds() const { return m_idleSeconds; }
    // The limits at the doors without a token, and the proxies whose X-Forwarded-For counts.
    RateLimits rateLimits() const { return m_rateLimits; }
    QList<ClientAddress::Subnet> trustedProxies() const { return m_trustedProxies; }
    // How many days an owner's or a station's token may go unused before it ends.
    static constexpr int kDefaultOwnerTokenIdleDays = 30;
    static constexpr int kDefaultPlaceTokenIdleDays = 180;
    int ownerTokenIdleDays() const { return m_ownerTokenIdleDays; }
    int placeTokenIdleDays() const { return m_placeTokenIdleDays; }
    // The configuration file that was read; empty when none was.
    QString configFile() const { return m_configFile; }

    // HOST:PORT with HOST an IPv4 address, [an IPv6 address] or localhost, PORT 0 … 65535.
    static bool parseListen(const QString &text, QHostAddress &address, quint16 &port);
    // COUNT/DURATION (5/15m, 10/1h, 3/90s) or off.
    static std::optional<RateLimit> parseRateLimit(const QString &text);

private:
    QString m_problem;
    Command m_command = Command::Serve;
    QString m_backupFile;
    QHostAddress m_listenAddress;
    quint16 m_listenPort = 0;
    QString m_databasePath;
    QString m_databaseUrl;
    QString m_tlsCertificate;
    QString m_tlsKey;
    bool m_closingsEnabled = true;
    int m_workers = 2;
    int m_requestSeconds = 30;
    int m_idleSeconds = 60;
    RateLimits m_rateLimits;
    QList<ClientAddress::Subnet> m_trustedProxies;
    int m_ownerTokenIdleDays = kDefaultOwnerTokenIdleDays;
    int m_placeTokenIdleDays = kDefaultPlaceTokenIdleDays;
    QString m_configFile;
};

} // namespace norvy::server
