/*
 * Works out the server's settings from the command line, the environment, a configuration file and
 * the defaults. resolve() parses the options, reads the file, then picks one text for each key,
 * the first source that has it winning, and checks and converts those texts into typed fields.
 * Defaults pass through the same checks as given values. The first problem found ends the work:
 * its message is left in m_problem and the settings are returned half filled, so the problem must
 * be looked at before anything else.
 */
#include "CloudSettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>

namespace norvy::server {

namespace {

// The settings a configuration file may hold, each with its environment variable.
struct Key {
    const char *name;
    const char *variable;
};
// Serves twice: as the names readConfig() accepts and as the list resolve() walks to pick values.
// A setting left out here would be refused in the file and come out empty in resolve(). The
// configuration file's own path is absent, so a file cannot point to another.
constexpr Key kKeys[] = {{"listen", "NORVY_CLOUD_LISTEN"},
                         {"database", "NORVY_CLOUD_DATABASE"},
                         {"tls-cert", "NORVY_CLOUD_TLS_CERT"},
                         {"tls-key", "NORVY_CLOUD_TLS_KEY"},
                         {"workers", "NORVY_CLOUD_WORKERS"},
                         {"request-timeout", "NORVY_CLOUD_REQUEST_TIMEOUT"},
                         {"idle-timeout", "NORVY_CLOUD_IDLE_TIMEOUT"},
                         {"trusted-proxies", "NORVY_CLOUD_TRUSTED_PROXIES"},
                         {"sign-in-limit-phone", "NORVY_CLOUD_SIGN_IN_LIMIT_PHONE"},
                         {"sign-in-limit-address", "NORVY_CLOUD_SIGN_IN_LIMIT_ADDRESS"},
                         {"register-limit-address", "NORVY_CLOUD_REGISTER_LIMIT_ADDRESS"},
                         {"link-limit-address", "NORVY_CLOUD_LINK_LIMIT_ADDRESS"},
                         {"owner-token-idle-days", "NORVY_CLOUD_OWNER_TOKEN_IDLE_DAYS"},
                         {"place-token-idle-days", "NORVY_CLOUD_PLACE_TOKEN_IDLE_DAYS"}};

// A limit's text as the settings write it, for the defaults and the help.
QString limitText(const RateLimit &limit) {
    if (!limit.isOn()) {
        return QStringLiteral("off");
    }
    // Takes the largest unit that divides evenly, so nothing is rounded: 3600 gives 1h, 900 gives
    // 15m, 5400 gives 90m and 90 gives 90s. parseRateLimit() must be able to read the result back,
    // as the defaults go through it.
    const int s = limit.seconds;
    const QString duration = s % 3600 == 0 ? QStringLiteral("%1h").arg(s / 3600)
                             : s % 60 == 0 ? QStringLiteral("%1m").arg(s / 60)
                                           : QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1/%2").arg(limit.attempts).arg(duration);
}

// Fewer than two would let one long request hold every other again; far more than the
// cores only adds database connections.
constexpr int kMinWorkers = 2;
// Also caps the default, which is worked out from the number of cores.
constexpr int kMaxWorkers = 256;
// Time limits, in seconds: a client may take so long to send one whole request, and a
// connection may stay so long without a request. An hour at most: past that a limit stops
// protecting anything.
constexpr int kDefaultRequestSeconds = 30;
constexpr int kDefaultIdleSeconds = 60;
constexpr int kMaxTimeLimitSeconds = 3600;
// A token unused this many days ends: about ten years at most.
constexpr int kMinIdleDays = 1;
constexpr int kMaxIdleDays = 3650;

// An empty value name makes a plain flag; with a name, the parser expects a value after the
// option.
QCommandLineOption option(const char *name, const char *description, const char *value = "") {
    return *value ? QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description),
                                       QString::fromLatin1(value))
                  : QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description));
}

// The options are members so that resolve() can ask about the object itself and not repeat its
// name as text. They are initialised before the constructor's body runs, which is where the parser
// gets them.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption listen =
        option("listen", "Address to listen on (default 127.0.0.1:8787).", "host:port");
    QCommandLineOption database =
        option("database",
               "Database URL (default sqlite:<state folder>/norvy-cloud.db; the state folder is "
               "$STATE_DIRECTORY, else the current folder).",
               "url");
    QCommandLineOption config =
        option("config", "Configuration file (default /etc/norvy-cloud/norvy-cloud.conf).", "file");
    QCommandLineOption tlsCert = option("tls-cert", "TLS certificate (PEM).", "file");
    QCommandLineOption tlsKey = option("tls-key", "TLS private key (PEM).", "file");
    QCommandLineOption port = option("port", "Listen on 127.0.0.1:N (0: any free port).", "N");
    QCommandLineOption db = option("db", "SQLite file (same as --database sqlite:FILE).", "file");
    QCommandLineOption withoutClosings =
        option("without-closings",
               "Answer 404 on /sync/closings, as a cloud that does not take till closings yet "
               "(also NORVY_DEVCLOUD_WITHOUT_CLOSINGS=1).");
    QCommandLineOption workers =
        option("workers",
               "Threads that answer requests, each with its own database connection (default: "
               "twice the number of cores, at least 8).",
               "N");
    QCommandLineOption requestTimeout =
        option("request-timeout",
               "Seconds a client may take to send one whole request (default 30).", "seconds");
    QCommandLineOption idleTimeout =
        option("idle-timeout",
               "Seconds a connection may stay without a request, or without taking its answer, "
               "before it is closed (default 60).",
               "seconds");
    QCommandLineOption trustedProxies =
        option("trusted-proxies",
               "Proxies whose X-Forwarded-For names the client: addresses or CIDR subnets, "
               "separated by commas (default: none, the peer is the client).",
               "list");
    QCommandLineOption signInLimitPhone =
        option("sign-in-limit-phone", "Failed sign-ins per phone (default 5/15m; or off).",
               "count/duration");
    QCommandLineOption signInLimitAddress =
        option("sign-in-limit-address", "Failed sign-ins per address (default 10/15m; or off).",
               "count/duration");
    QCommandLineOption registerLimitAddress =
        option("register-limit-address", "Registrations per address (default 10/1h; or off).",
               "count/duration");
    QCommandLineOption linkLimitAddress = option(
        "link-limit-address",
        "Links with an unknown place code per address (default 10/15m; or off).", "count/duration");
    QCommandLineOption ownerTokenIdleDays =
        option("owner-token-idle-days",
               "Days an owner's sign-in may go unused before it ends (default 30).", "N");
    QCommandLineOption placeTokenIdleDays =
        option("place-token-idle-days",
               "Days a station's access may go unused before it ends (default 180).", "N");
    QCommandLineOption help = option("help", "Show this help.");

    Parser() {
        parser.setApplicationDescription(
            QStringLiteral("The Norvy cloud server.\n\n"
                           "  norvy-cloud [options]        serve\n"
                           "  norvy-cloud backup FILE      copy the database to FILE"));
        // An option declared above but missing from this list is unknown to the parser, and giving
        // it on the command line is an error.
        parser.addOptions({listen, database, config, tlsCert, tlsKey, workers, requestTimeout,
                           idleTimeout, trustedProxies, signInLimitPhone, signInLimitAddress,
                           registerLimitAddress, linkLimitAddress, ownerTokenIdleDays,
                           placeTokenIdleDays, port, db, withoutClosings, help});
    }
};

// key = value lines; blank lines and # comments (whole lines, or after a blank) are skipped.
std::optional<QHash<QString, QString>> readConfig(const QString &path, QString &problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        problem = QStringLiteral("cannot read the configuration file %1: %2")
                      .arg(path, file.errorString());
        return std::nullopt;
    }
    // The blank before # is required, so "sqlite:/data/a#b.db" keeps its #, while "workers = 8 #
    // small" is cut to "workers = 8". There is no quoting: a value cannot hold a blank followed by
    // #.
    static const QRegularExpression trailingComment(QStringLiteral("\\s#.*$"));
    QHash<QString, QString> values;
    int number = 0;
    while (!file.atEnd()) {
        // Counted before blank and comment lines are skipped, so that the number in a message is
        // the line's place in the file.
        ++number;
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        line.remove(trailingComment);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers both a line without = (-1) and one with nothing before it (0).
        if (equals <= 0) {
            problem = QStringLiteral("%1:%2: expected “key = value”").arg(path).arg(number);
            return std::nullopt;
        }
        const QString key = line.left(equals).trimmed();
        // A misspelt name is refused, since ignoring it would leave the default in force without a
        // word.
        const bool known = std::any_of(std::begin(kKeys), std::end(kKeys),
                                       [&](const Key &k) { return key == QLatin1String(k.name); });
        if (!known) {
            QStringList names;
            for (const Key &k : kKeys) {
                names << QString::fromLatin1(k.name);
            }
            problem = QStringLiteral("%1:%2: unknown setting “%3” (known: %4)")
                          .arg(path)
                          .arg(number)
                          .arg(key, names.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        // Split at the first =, so a database URL may hold others, as in "?sslmode=require". A key
        // written twice keeps its last value, and an empty value still counts as given.
        values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

// Leaves address and port as they were unless the whole text is accepted.
bool CloudSettings::parseListen(const QString &text, QHostAddress &address, quint16 &port) {
    // The last colon is the one before the port: "[::1]:8787" splits into "[::1]" and "8787". A
    // text without a colon, or with no host before it, is refused.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return false;
    }
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);
    // At most five digits, so the conversion cannot overflow; 99999 still passes here and is
    // stopped by the 65535 test. Port 0 is accepted.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(portText).hasMatch() || portText.toUInt() > 65535) {
        return false;
    }
    QHostAddress parsed;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
        if (!parsed.setAddress(host) || parsed.protocol() != QAbstractSocket::IPv6Protocol) {
            return false;
        }
    } else if (host == QStringLiteral("localhost")) {
        parsed = QHostAddress(QHostAddress::LocalHost);
    } else if (!parsed.setAddress(host) || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        // An IPv6 address goes in brackets: without them its last group reads as the port.
        return false;
    }
    address = parsed;
    port = quint16(portText.toUInt());
    return true;
}

// No value means the text is wrong; a default RateLimit is the answer to "off". Callers must keep
// the two apart.
std::optional<RateLimit> CloudSettings::parseRateLimit(const QString &text) {
    if (text.trimmed() == QStringLiteral("off")) {
        return RateLimit{};
    }
    // Six digits at most keep both numbers within what the conversions below can hold. The unit is
    // required: "5/15" is refused.
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]{1,6})\\s*/\\s*([0-9]{1,6})([smh])\\s*$"));
    const auto match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int count = match.captured(1).toInt();
    const int unit = match.captured(3) == QStringLiteral("h")   ? 3600
                     : match.captured(3) == QStringLiteral("m") ? 60
                                                                : 1;
    // Multiplied in 64 bits: 999999h is 3599996400 seconds, more than an int holds.
    const qint64 seconds = match.captured(2).toLongLong() * unit;
    // A week at most: a longer window is a ban, which is the operator's to decide elsewhere.
    if (count < 1 || seconds < 1 || seconds > 7 * 24 * 3600) {
        return std::nullopt;
    }
    // Narrowing to int is sound here because the window is at most 604800 seconds. "5/15m" ends as
    // 5 attempts in 900 seconds, while "5/169h" (608400) was turned away above.
    return RateLimit{count, int(seconds)};
}

QString CloudSettings::helpText() {
    // A fresh parser is enough, as the help depends on the declared options and not on the
    // arguments given. The setting and variable names in the text are written by hand, so a change
    // to kKeys has to be made here too.
    Parser p;
    return p.parser.helpText() +
           QStringLiteral(
               "\nThe configuration file holds the same settings as the long options, one "
               "“key = value” a line (listen, database, tls-cert, tls-key, workers, "
               "request-timeout, idle-timeout, trusted-proxies, sign-in-limit-phone, "
               "sign-in-limit-address, register-limit-address, link-limit-address, "
               "owner-token-idle-days, place-token-idle-days), # starting a comment. "
               "Environment: NORVY_CLOUD_LISTEN, NORVY_CLOUD_DATABASE, NORVY_CLOUD_CONFIG, "
               "NORVY_CLOUD_TLS_CERT, NORVY_CLOUD_TLS_KEY, NORVY_CLOUD_WORKERS, "
               "NORVY_CLOUD_REQUEST_TIMEOUT, NORVY_CLOUD_IDLE_TIMEOUT, "
               "NORVY_CLOUD_TRUSTED_PROXIES, NORVY_CLOUD_SIGN_IN_LIMIT_PHONE, "
               "NORVY_CLOUD_SIGN_IN_LIMIT_ADDRESS, NORVY_CLOUD_REGISTER_LIMIT_ADDRESS, "
               "NORVY_CLOUD_LINK_LIMIT_ADDRESS, NORVY_CLOUD_OWNER_TOKEN_IDLE_DAYS, "
               "NORVY_CLOUD_PLACE_TOKEN_IDLE_DAYS.\nEach setting comes from the option, else "
               "the environment, else the file, else the default.\n");
}

// The arguments start with the program's name, as the Qt parser expects. The environment is passed
// in and not read from the process, so a caller can supply its own.
CloudSettings CloudSettings::resolve(const QStringList &arguments,
                                     const QProcessEnvironment &environment,
                                     const QString &defaultConfigFile) {
    CloudSettings s;
    Parser p;
    // parse() reports an error back, where process() would print it and end the program.
    if (!p.parser.parse(arguments)) {
        s.m_problem = p.parser.errorText();
        return s;
    }
    // Answered before the file and the values are looked at, so help is available even when they
    // are wrong.
    if (p.parser.isSet(p.help)) {
        s.m_command = Command::Help;
        return s;
    }

    const QStringList positional = p.parser.positionalArguments();
    if (!positional.isEmpty()) {
        if (positional.at(0) != QStringLiteral("backup")) {
            s.m_problem = QStringLiteral("unknown command “%1” (the only one is backup)")
                              .arg(positional.at(0));
            return s;
        }
        if (positional.size() != 2 || positional.at(1).isEmpty()) {
            s.m_problem = QStringLiteral("backup takes one argument: the file to write");
            return s;
        }
        // No return here: a backup needs the database setting, so it goes through the same file,
        // choices and checks as serving does.
        s.m_command = Command::Backup;
        s.m_backupFile = positional.at(1);
    }

    // The options, with the test shorthands folded into the settings they stand for.
    QHash<QString, QString> fromOptions;
    // Records an option when it was given, even with an empty value. A key missing from
    // fromOptions is what lets the next source be asked.
    const auto take = [&](const QCommandLineOption &o, const QString &key) {
        if (p.parser.isSet(o)) {
            fromOptions.insert(key, p.parser.value(o));
        }
    };
    take(p.listen, QStringLiteral("listen"));
    take(p.database, QStringLiteral("database"));
    take(p.tlsCert, QStringLiteral("tls-cert"));
    take(p.tlsKey, QStringLiteral("tls-key"));
    take(p.workers, QStringLiteral("workers"));
    take(p.requestTimeout, QStringLiteral("request-timeout"));
    take(p.idleTimeout, QStringLiteral("idle-timeout"));
    take(p.trustedProxies, QStringLiteral("trusted-proxies"));
    take(p.signInLimitPhone, QStringLiteral("sign-in-limit-phone"));
    take(p.signInLimitAddress, QStringLiteral("sign-in-limit-address"));
    take(p.registerLimitAddress, QStringLiteral("register-limit-address"));
    take(p.linkLimitAddress, QStringLiteral("link-limit-address"));
    take(p.ownerTokenIdleDays, QStringLiteral("owner-token-idle-days"));
    take(p.placeTokenIdleDays, QStringLiteral("place-token-idle-days"));
    if (p.parser.isSet(p.port)) {
        // Both would fill the same key, and one would silently replace the other.
        if (p.parser.isSet(p.listen)) {
            s.m_problem = QStringLiteral("--port and --listen both given: give one");
            return s;
        }
        fromOptions.insert(QStringLiteral("listen"),
                           QStringLiteral("127.0.0.1:") + p.parser.value(p.port));
    }
    if (p.parser.isSet(p.db)) {
        if (p.parser.isSet(p.database)) {
            s.m_problem = QStringLiteral("--db and --database both given: give one");
            return s;
        }
        // Joins the path of --database, so the sqlite: rules below apply to it as well.
        fromOptions.insert(QStringLiteral("database"),
                           QStringLiteral("sqlite:") + p.parser.value(p.db));
    }

    // The file: named on purpose (it must exist), else the default one when it exists.
    QString configFile = defaultConfigFile;
    bool named = false;
    if (p.parser.isSet(p.config)) {
        configFile = p.parser.value(p.config);
        named = true;
    } else if (environment.contains(QStringLiteral("NORVY_CLOUD_CONFIG"))) {
        configFile = environment.value(QStringLiteral("NORVY_CLOUD_CONFIG"));
        // True even when the variable is set but empty; the empty path is then reported as a
        // missing file.
        named = true;
    }
    QHash<QString, QString> fromFile;
    if (named || QFile::exists(configFile)) {
        if (named && !QFile::exists(configFile)) {
            s.m_problem = QStringLiteral("no configuration file %1").arg(configFile);
            return s;
        }
        // A default file that exists but cannot be read or holds a bad line is a problem too, not
        // skipped. readConfig() writes the reason straight into m_problem.
        const auto read = readConfig(configFile, s.m_problem);
        if (!read) {
            return s;
        }
        fromFile = *read;
        s.m_configFile = configFile;
    }

    // systemd may list several folders separated by colons, and the first is taken:
    // "/var/lib/a:/var/lib/b" gives /var/lib/a.
    QString stateFolder =
        environment.value(QStringLiteral("STATE_DIRECTORY")).section(QLatin1Char(':'), 0, 0);
    if (stateFolder.isEmpty()) {
        stateFolder = QDir::currentPath();
    }
    // The default limits live in RateLimits; they are turned into text here so that their numbers
    // are not written a second time.
    const RateLimits shipped;
    // tls-cert, tls-key and trusted-proxies have no entry and come out empty, which means no
    // certificate and no proxy. For workers, 2 cores give 8, 6 give 12, and 200 are held to 256.
    const QHash<QString, QString> defaults = {
        {QStringLiteral("sign-in-limit-phone"), limitText(shipped.signInPerPhone)},
        {QStringLiteral("sign-in-limit-address"), limitText(shipped.signInPerAddress)},
        {QStringLiteral("register-limit-address"), limitText(shipped.registrationPerAddress)},
        {QStringLiteral("link-limit-address"), limitText(shipped.linkPerAddress)},
        {QStringLiteral("listen"), QStringLiteral("127.0.0.1:8787")},
        // A worker spends much of a request waiting on the database (its turn to write, a
        // commit's sync, a PostgreSQL round trip): twice as many as cores, and at least 8, so
        // that polls still find a free worker while pushes wait for their turn.
        {QStringLiteral("workers"),
         QString::number(qBound(8, 2 * QThread::idealThreadCount(), kMaxWorkers))},
        {QStringLiteral("database"),
         QStringLiteral("sqlite:") + QDir(stateFolder).filePath(QStringLiteral("norvy-cloud.db"))},
        {QStringLiteral("request-timeout"), QString::number(kDefaultRequestSeconds)},
        {QStringLiteral("idle-timeout"), QString::number(kDefaultIdleSeconds)},

        {QStringLiteral("owner-token-idle-days"), QString::number(kDefaultOwnerTokenIdleDays)},
        {QStringLiteral("place-token-idle-days"), QString::number(kDefaultPlaceTokenIdleDays)}};
    QHash<QString, QString> value;
    for (const Key &k : kKeys) {
        const QString key = QString::fromLatin1(k.name);
        const QString variable = QString::fromLatin1(k.variable);
        // Presence decides, not content. An empty variable still hides the file's value: an empty
        // NORVY_CLOUD_WORKERS is then refused as a number and does not fall back to the default.
        if (fromOptions.contains(key)) {
            value[key] = fromOptions.value(key);
        } else if (environment.contains(variable)) {
            value[key] = environment.value(variable);
        } else if (fromFile.contains(key)) {
            value[key] = fromFile.value(key);
        } else {
            value[key] = defaults.value(key);
        }
    }

    if (!parseListen(value.value(QStringLiteral("listen")), s.m_listenAddress, s.m_listenPort)) {
        s.m_problem = QStringLiteral("listen: “%1” is not HOST:PORT (for example 127.0.0.1:8787 "
                                     "or [::1]:8787)")
                          .arg(value.value(QStringLiteral("listen")));
        return s;
    }

    // Only the scheme of another URL is repeated: the rest may hold a password.
    const QString database = value.value(QStringLiteral("database"));
    // The match includes the colon, which the sqlite branch counts on. A bare "norvy.db" has no
    // scheme and is refused, and a Windows path such as "C:/norvy.db" reads as the scheme C.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto schemeMatch = scheme.match(database);
    if (!schemeMatch.hasMatch()) {
        s.m_problem = QStringLiteral("database: expected a URL such as "
                                     "sqlite:/var/lib/norvy-cloud/norvy-cloud.db");
        return s;
    }
    const QString engine = schemeMatch.captured(1);
    // The URL is kept as given, without a check of its host or database name. m_databasePath is
    // not set in this branch. Schemes are compared in lower case, so "SQLite:" is not accepted.
    if (engine == QStringLiteral("postgresql") || engine == QStringLiteral("postgres")) {
        s.m_databaseUrl = database;
    } else if (engine != QStringLiteral("sqlite")) {
        s.m_problem = QStringLiteral("database: the scheme “%1:” is not supported (sqlite: or "
                                     "postgresql://)")
                          .arg(engine);
        return s;
    } else {
        // "sqlite:norvy.db" leaves "norvy.db", a path relative to the current folder.
        QString path = database.mid(schemeMatch.capturedLength());
        if (path.startsWith(QStringLiteral("//"))) {
            path = path.mid(2); // sqlite:///var/lib/… is the same file as sqlite:/var/lib/…
        }
        if (path.isEmpty()) {
            s.m_problem = QStringLiteral("database: the sqlite: URL names no file");
            return s;
        }
        s.m_databasePath = path;
        // Rebuilt from the path, so both spellings of a file end as the same URL.
        s.m_databaseUrl = QStringLiteral("sqlite:") + path;
    }

    s.m_tlsCertificate = value.value(QStringLiteral("tls-cert"));
    s.m_tlsKey = value.value(QStringLiteral("tls-key"));
    // True when exactly one of the two is given. Whether the files exist or can be read is not
    // looked at here.
    if (s.m_tlsCertificate.isEmpty() != s.m_tlsKey.isEmpty()) {
        s.m_problem = QStringLiteral("tls-cert and tls-key go together: give both or neither");
        return s;
    }

    bool whole = false;
    // An empty text, "8.5" or "8 threads" sets whole to false; the returned 0 alone would not tell
    // a bad text from a real zero.
    const int workers = value.value(QStringLiteral("workers")).toInt(&whole);
    if (!whole || workers < kMinWorkers || workers > kMaxWorkers) {
        s.m_problem = QStringLiteral("workers: “%1” is not a whole number from %2 to %3")
                          .arg(value.value(QStringLiteral("workers")))
                          .arg(kMinWorkers)
                          .arg(kMaxWorkers);
        return s;
    }
    s.m_workers = workers;

    // Each key is paired with the field it fills, so both time limits share one range check and
    // one message. The field is written after the check has passed.
    for (const auto &[key, seconds] :
         {std::pair{QStringLiteral("request-timeout"), &s.m_requestSeconds},
          std::pair{QStringLiteral("idle-timeout"), &s.m_idleSeconds}}) {
        const int number = value.value(key).toInt(&whole);
        if (!whole || number < 1 || number > kMaxTimeLimitSeconds) {
            s.m_problem = QStringLiteral("%1: “%2” is not a whole number of seconds from 1 to %3")
                              .arg(key, value.value(key))
                              .arg(kMaxTimeLimitSeconds);
            return s;
        }
        *seconds = number;
    }
    // Pointers to members let one loop fill four different fields of the same RateLimits. A new
    // limit needs a line here as well as in kKeys and the defaults.
    const std::pair<const char *, RateLimit RateLimits::*> limits[] = {
        {"sign-in-limit-phone", &RateLimits::signInPerPhone},
        {"sign-in-limit-address", &RateLimits::signInPerAddress},
        {"register-limit-address", &RateLimits::registrationPerAddress},
        {"link-limit-address", &RateLimits::linkPerAddress}};
    for (const auto &[name, member] : limits) {
        const QString key = QString::fromLatin1(name);
        const auto limit = parseRateLimit(value.value(key));
        if (!limit) {
            s.m_problem = QStringLiteral("%1: “%2” is not COUNT/DURATION (for example 5/15m, "
                                         "10/1h or 30/90s; at most a week) or off")
                              .arg(key, value.value(key));
            return s;
        }
        s.m_rateLimits.*member = *limit;
    }
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString &proxy :
         value.value(QStringLiteral("trusted-proxies")).split(separators, Qt::SkipEmptyParts)) {
        const auto subnet = ClientAddress::parseSubnet(proxy);
        // One bad entry refuses the whole setting, so a mistyped proxy is not dropped unnoticed.
        if (!subnet) {
            s.m_problem = QStringLiteral("trusted-proxies: “%1” is not an address or a subnet "
                                         "(for example 127.0.0.1, ::1 or 10.0.0.0/8)")
                              .arg(proxy);
            return s;
        }
        s.m_trustedProxies.append(*subnet);
    }
    for (const auto &[key, days] :
         {std::pair{QStringLiteral("owner-token-idle-days"), &s.m_ownerTokenIdleDays},
          std::pair{QStringLiteral("place-token-idle-days"), &s.m_placeTokenIdleDays}}) {
        // A flag of its own, hiding the outer one. Here the number is stored before it is checked,
        // so after a refusal the field may hold a value out of range, next to the problem that
        // says so.
        bool whole = false;
        *days = value.value(key).toInt(&whole);
        if (!whole || *days < kMinIdleDays || *days > kMaxIdleDays) {
            s.m_problem = QStringLiteral("%1: “%2” is not a whole number of days from %3 to %4")
                              .arg(key, value.value(key))
                              .arg(kMinIdleDays)
                              .arg(kMaxIdleDays);
            return s;
        }
    }

    // Either switch turns closings off. The variable must be exactly "1": "true" or "yes" leaves
    // them on. This is not among kKeys, so the configuration file cannot set it.
    s.m_closingsEnabled =
        !p.parser.isSet(p.withoutClosings) &&
        environment.value(QStringLiteral("NORVY_DEVCLOUD_WITHOUT_CLOSINGS")) != QStringLiteral("1");
    return s;
}

} // namespace norvy::server
