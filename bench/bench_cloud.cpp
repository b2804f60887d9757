// norvy-cloud under the load of many stations, on each engine (a SQLite file, then a throwaway
// PostgreSQL cluster on a free loopback port), beside a bare client of that engine in the same
// run (Release: cmake --preset bench && cmake --build --preset bench --target bench_cloud &&
// build/bench/bench/bench_cloud):
//  - 50 stations, each on its own connection, for `--seconds` (30 by default): 80 % polls
//    of their place since the newest stamp they saw, 20 % pushes of 50 new washes; requests/s
//    and p50/p99 of polls and of pushes;
//  - the same 50 stations pushing only (10 s at most): washes/s beside the same batches
//    inserted by a bare client of the engine, one transaction per batch (SQLite through
//    sqlite3; PostgreSQL through libpq, INSERT … ON CONFLICT);
//  - one station pushing 100,000 washes in one request while 20 owners sign in: a small push
//    and a poll repeated meanwhile, their p99;
//  - the mixed load again (10 s at most) with 20 owners signing in at once, again and again:
//    the p99 of polls.
// Every figure is printed with its target and PASS or FAIL.
//
//   bench_cloud [--seconds N] [--engine sqlite|postgresql]

#include "BenchCloud.h"
#include "PostgresCluster.h"
#include "ServerId.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kStations = 50;
constexpr int kBatch = 50;
constexpr double kPushShare = 0.2;
// Sent as 100000 / 2000 = 50 requests, one after another; kLongPush should stay a multiple of
// kLongPushBatch, or the last batch goes past it.
constexpr int kLongPush = 100000;
constexpr int kLongPushBatch = 2000;
constexpr int kSignIns = 20;
constexpr int kShortPhaseSeconds = 10;
const char *const kPassword = "secret1";

// Ends the process with status 1 from wherever it is called, event loop callbacks included, so no
// caller needs a path for going on after it.
[[noreturn]] void fail(const QString &why) {
    std::fprintf(stderr, "bench_cloud: %s\n", qPrintable(why));
    std::exit(1);
}

// A missed target is only printed: it does not change the exit status.
const char *verdict(bool met) {
    return met ? "PASS" : "FAIL";
}

// Nearest-rank percentile, on a copy because it sorts. For 150 values and q = 0.99 the rank is
// ceil(148.5) = 149, hence index 148. A q of 1.0 gives the largest value, and an empty list gives
// 0.
double percentile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = size_t(std::ceil(q * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// One keep-alive HTTP/1.1 connection to the cloud, one request at a time, on the event loop:
// lighter than a full client, so that the load measures the server.
class Link : public QObject {
public:
    using Done = std::function<void(int status, const QByteArray &body, double ms)>;

    // Both signals end in the same callback: read() reports a complete answer, and a connection
    // lost while an answer is awaited reports status 0 with an empty body, which callers count as
    // a failed request.
    explicit Link(quint16 port)
        : m_port(port) {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            if (m_done) {
                // m_done is emptied before the call because the callback may send the next request
                // on this link; emptying it afterwards would erase that request's callback.
                std::exchange(m_done, nullptr)(0, QByteArray(), m_clock.nsecsElapsed() / 1e6);
            }
        });
    }

    // The socket's end would call back into members already gone.
    ~Link() override { disconnect(&m_socket, nullptr, this, nullptr); }

    // The previous request must have been answered first, since its callback and received bytes
    // are overwritten here. `done` runs later, from the event loop.
    void send(const QByteArray &method, const QByteArray &path, const QByteArray &token,
              const QByteArray &body, Done done) {
        // Connects on first use and again after the connection was closed. The socket holds what
        // is written until the connection is up, so there is no wait here, and the time of such a
        // request includes the end of the connecting.
        if (m_socket.state() == QAbstractSocket::UnconnectedState) {
            m_socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        }
        QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // Registration, sign-in and linking pass an empty token and so send no Authorization
        // header.
        if (!token.isEmpty()) {
            head += "Authorization: Bearer " + token + "\r\n";
        }
        head +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n";
        m_done = std::move(done);
        m_data.clear();
        m_clock.start();
        m_socket.write(head + body);
    }

private:
    // An answer may arrive in several pieces: they add up in m_data, and nothing is reported until
    // the head and the whole body are there.
    void read() {
        m_data += m_socket.readAll();
        const qsizetype end = m_data.indexOf("\r\n\r\n");
        if (end < 0 || !m_done) {
            return;
        }
        // The leading line break ties the match to the start of a header line, and (?i) accepts
        // any letter case. Without this header the body is taken as empty.
        static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
        const auto match = length.match(QString::fromLatin1(m_data.left(end + 2)));
        const qsizetype size = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        // The 4 is the blank line's "\r\n\r\n" between the head and the body.
        if (m_data.size() < end + 4 + size) {
            return;
        }
        // In "HTTP/1.1 200 OK" the status is the three characters from offset 9.
        const int status = m_data.mid(9, 3).toInt();
        const QByteArray body = m_data.mid(end + 4, size);
        // Cleared before the callback, which may already send the next request.
        m_data.clear();
        std::exchange(m_done, nullptr)(status, body, m_clock.nsecsElapsed() / 1e6);
    }

    quint16 m_port;
    QTcpSocket m_socket;
    QByteArray m_data;
    QElapsedTimer m_clock;
    Done m_done;
};

// Sends one request and waits for its answer; a failure ends the benchmark.
Json callNow(Link &link, const QByteArray &method, const QByteArray &path, const QByteArray &token,
             const Json &body) {
    // The callback writes to these locals by reference; that holds because loop.exec() returns
    // only once the callback has quit the loop.
    QEventLoop loop;
    int status = 0;
    QByteArray answer;
    link.send(method, path, token,
              body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
              [&](int s, const QByteArray &b, double) {
                  status = s;
                  answer = b;
                  loop.quit();
              });
    loop.exec();
    // Whole division keeps the class of the status: 201 / 100 is 2 and passes, while 404 and the 0
    // of a lost connection fail.
    if (status / 100 != 2) {
        fail(QStringLiteral("%1 %2 answered %3: %4")
                 .arg(QString::fromLatin1(method), QString::fromLatin1(path))
                 .arg(status)
                 .arg(QString::fromUtf8(answer.left(300))));
    }
    // With exceptions off, a body that is not JSON gives a discarded value here instead of
    // throwing, which is harmless for callers that ignore the answer.
    return Json::parse(answer.begin(), answer.end(), nullptr, false);
}

// A push's washes: batch `n` of a station, the same for the cloud and the bare client.
struct Batch {
    // ids and washes run in parallel: washes[i] is the serialized wash whose clientLocalId is
    // ids[i]. The bare clients need the id apart, for its own column.
    QString placeId;
    std::vector<QString> ids;
    std::vector<QByteArray> washes;
};

Batch makeBatch(const QString &placeId, const QString &prefix, int n, int size) {
    Batch batch{placeId, {}, {}};
    for (int i = 0; i < size; ++i) {
        // Prefix "w7", batch 3 and index 0 give "w7-3-0". Callers raise n for each batch of a
        // station: a repeated id would meet the unique key on place and local id and replace a
        // wash instead of adding one.
        batch.ids.push_back(QStringLiteral("%1-%2-%3").arg(prefix).arg(n).arg(i));
        batch.washes.push_back(QByteArray::fromStdString(
            norvy::bench::pushedWash<Json>(batch.ids.back(), placeId).dump()));
    }
    return batch;
}

// Joins washes that are already serialized, so the body costs no second JSON pass and carries the
// same bytes the bare clients insert.
QByteArray pushBody(const Batch &batch) {
    QByteArray body = "{\"activities\":[";
    for (size_t i = 0; i < batch.washes.size(); ++i) {
        body += (i == 0 ? "" : ",") + batch.washes[i];
    }
    return body + "]}";
}

// norvy-cloud started on a free loopback port, its journal lines dropped.
class Cloud {
public:
    // Port 0 lets the system choose a free one, which is then read back from the standard output.
    // The error output goes to a file, set before the start, so it does not pile up in this
    // process.
    explicit Cloud(const QStringList &database) {
        m_process.setStandardErrorFile(QStringLiteral("/tmp/cloud.err"));
        m_process.start(QStringLiteral(NORVY_CLOUD_EXECUTABLE),
                        QStringList{QStringLiteral("--port"), QStringLiteral("0")} +
                            norvy::bench::limitsOff() + database);
        QByteArray output;
        m_port = norvy::bench::listeningPort(m_process, output);
        if (m_port == 0) {
            fail(QStringLiteral("norvy-cloud did not start"));
        }
    }
    ~Cloud() {
        // Asks for an orderly stop and allows 40 seconds for it before killing the process; the
        // second wait collects the killed one.
        m_process.terminate();
        if (!m_process.waitForFinished(40000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// A linked station: its place, its token, its connection and the newest stamp it saw.
struct Station {
    QString placeId;
    QByteArray token;
    std::unique_ptr<Link> link;
    // Kept percent-encoded (%3A is a colon), as it goes straight into the query. Starting at the
    // epoch makes the first poll begin with the place's oldest washes.
    QByteArray since = "1970-01-01T00%3A00%3A00.000Z";
    // Number of the next batch. It runs on through the scenarios that share this station, so their
    // wash ids never collide.
    int pushes = 0;
};

// The newest receivedAt of a page (served in their order): the next poll asks since it.
void followStamps(Station &station, const QByteArray &page) {
    // A text search instead of a JSON parse keeps the client light under load. A page without
    // washes, or an error body, has no such key and leaves `since` as it was.
    const qsizetype at = page.lastIndexOf("\"receivedAt\":\"");
    if (at >= 0) {
        // 14 is the length of the searched text, from its first quote to the one that opens the
        // value.
        const qsizetype from = at + 14;
        const QByteArray stamp = page.mid(from, page.indexOf('"', from) - from);
        station.since = QUrl::toPercentEncoding(QString::fromLatin1(stamp));
    }
}

// The page stays 0: a station moves forward through `since`, which followStamps() advances after
// each answer, by at most 500 washes a poll.
QByteArray pollPath(const Station &station) {
    return "/sync/activities?placeId=" + station.placeId.toUtf8() +
           "&page=0&limit=500&since=" + station.since;
}

struct Business {
    QByteArray ownerToken;
    std::vector<Station> stations;
    QStringList owners; // phones of the owners who sign in
};

// Goes the way a real business would: an owner registers, creates a company and its places, and
// each place's code is traded for a station token. The steps run one by one, since each needs an
// id, code or token from an earlier answer.
Business setUp(quint16 port) {
    Business business;
    Link link(port);
    business.ownerToken =
        QByteArray::fromStdString(callNow(link, "POST", "/auth/register", {},
                                          Json{{"phone", "+22990000000"}, {"password", kPassword}})
                                      .at("token")
                                      .get<std::string>());
    const std::string company = callNow(link, "POST", "/owner/companies", business.ownerToken,
                                        Json{{"name", "Lavage Réseau"}})
                                    .at("id")
                                    .get<std::string>();
    // The load runs on the first kStations; the three extra ones, at indexes 50 to 52, are kept
    // for runLongPush().
    for (int s = 0; s < kStations + 3; ++s) {
        const Json place = callNow(
            link, "POST", QByteArray("/owner/companies/") + company.c_str() + "/places",
            business.ownerToken, Json{{"name", QStringLiteral("Station %1").arg(s).toStdString()}});
        const Json linked =
            callNow(link, "POST", "/places/link", {}, Json{{"code", place.at("code")}});
        Station station;
        station.placeId = QString::fromStdString(place.at("id").get<std::string>());
        station.token = QByteArray::fromStdString(linked.at("token").get<std::string>());
        // Held by pointer so that the Link keeps its address when the station moves into the
        // vector: its signal handlers have captured `this`.
        station.link = std::make_unique<Link>(port);
        business.stations.push_back(std::move(station));
    }
    for (int o = 0; o < kSignIns; ++o) {
        // The number is padded to four digits, so owner 7 ends in 0007 and all the phones have the
        // same length.
        const QString phone = QStringLiteral("+2299100%1").arg(o, 4, 10, QLatin1Char('0'));
        callNow(link, "POST", "/auth/register", {},
                Json{{"phone", phone.toStdString()}, {"password", kPassword}});
        business.owners << phone;
    }
    return business;
}

// 20 owners signing in at once, again as soon as the last is answered, while `running`.
class SignInWaves {
public:
    SignInWaves(quint16 port, const QStringList &owners)
        : m_owners(owners) {
        // One connection per owner, because a Link carries one request at a time and the sign-ins
        // of a wave must overlap.
        for (int i = 0; i < owners.size(); ++i) {
            m_links.push_back(std::make_unique<Link>(port));
        }
    }
    // Without `repeat` a single wave is sent; with it, waves follow one another until stop().
    void start(bool repeat) {
        m_repeat = repeat;
        m_running = true;
        wave();
    }
    // Only prevents the next wave. Answers to the current one still arrive, so callers process
    // events until idle() before reading the figures.
    void stop() { m_running = false; }
    bool idle() const { return m_pending == 0; }
    int failures = 0;
    std::vector<double> times;

private:
    void wave() {
        // Set to the full count before anything is sent, so that zero is reached only with the
        // wave's last answer.
        m_pending = int(m_links.size());
        for (size_t i = 0; i < m_links.size(); ++i) {
            const Json body{{"phone", m_owners.at(qsizetype(i)).toStdString()},
                            {"password", kPassword}};
            m_links[i]->send("POST", "/auth/login", {}, QByteArray::fromStdString(body.dump()),
                             [this](int status, const QByteArray &, double ms) {
                                 // A lost connection comes as status 0 and counts as a failure;
                                 // its time is still recorded.
                                 failures += status == 200 ? 0 : 1;
                                 times.push_back(ms);
                                 // The slowest sign-in of a wave paces the next. Sending again
                                 // from inside the callback works because the Link has already
                                 // cleared its own.
                                 if (--m_pending == 0 && m_running && m_repeat) {
                                     wave();
                                 }
                             });
        }
    }

    QStringList m_owners;
    std::vector<std::unique_ptr<Link>> m_links;
    int m_pending = 0;
    bool m_running = false;
    bool m_repeat = false;
};

// What a load measured.
struct Load {
    // Times in milliseconds, one per answer, failed requests included.
    std::vector<double> polls, pushes;
    int failures = 0;
    double seconds = 0;
    // The batches in the order they were sent, kept so that a bare client can insert the very same
    // ones.
    std::vector<Batch> pushed;
    double requestsPerSecond() const { return double(polls.size() + pushes.size()) / seconds; }
    // Each answered push counts as kBatch washes: 200 pushes in 10 seconds give 200 * 50 / 10 =
    // 1000 washes/s.
    double washesPerSecond() const { return double(pushes.size() * kBatch) / seconds; }
    std::vector<double> all() const {
        std::vector<double> every = polls;
        every.insert(every.end(), pushes.begin(), pushes.end());
        return every;
    }
};

// The stations, each sending its next request as soon as the last is answered, for `seconds`.
Load runLoad(Business &business, double pushShare, int seconds, SignInWaves *signIns = nullptr) {
    // Each station is a chain: next() sends a request whose answer calls next() again, so there is
    // one request per station in the air. The lambdas hold this function's locals by reference,
    // which stays valid because the loop ends only after the last chain has stopped.
    Load load;
    // A fixed seed repeats the series of draws, though which station gets which draw depends on
    // the order of the answers.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> draw(0, 1);
    bool running = true;
    int inFlight = 0;
    QEventLoop loop;
    std::function<void(Station &)> next = [&](Station &station) {
        // Past the deadline each station arrives here once, with its last answer. The last of the
        // 50 brings inFlight to 0 and ends the loop, so no answer is left for a later scenario.
        if (!running) {
            if (--inFlight == 0) {
                loop.quit();
            }
            return;
        }
        // Draws lie in [0, 1), so a share of 1.0 makes all requests pushes, and 0.2 about one in
        // five.
        if (draw(random) < pushShare) {
            Batch batch = makeBatch(station.placeId, QStringLiteral("w%1").arg(station.placeId),
                                    station.pushes++, kBatch);
            // Built before the batch is moved into load.pushed, which would leave nothing to
            // serialize.
            const QByteArray body = pushBody(batch);
            load.pushed.push_back(std::move(batch));
            station.link->send("POST", "/sync/activities", station.token, body,
                               [&](int status, const QByteArray &, double ms) {
                                   load.failures += status == 200 ? 0 : 1;
                                   load.pushes.push_back(ms);
                                   next(station);
                               });
        } else {
            station.link->send("GET", pollPath(station), station.token, {},
                               [&](int status, const QByteArray &page, double ms) {
                                   load.failures += status == 200 ? 0 : 1;
                                   load.polls.push_back(ms);
                                   followStamps(station, page);
                                   next(station);
                               });
        }
    };
    QElapsedTimer clock;
    clock.start();
    // The deadline only lowers the flag; the loop is ended by the last answer. The sign-ins are
    // told to stop at the same moment.
    QTimer::singleShot(seconds * 1000, &loop, [&] {
        running = false;
        if (signIns) {
            signIns->stop();
        }
    });
    if (signIns) {
        signIns->start(true);
    }
    // inFlight counts the stations still running, not single requests: it goes up once per station
    // here and down once when that station stops.
    for (int s = 0; s < kStations; ++s) {
        ++inFlight;
        next(business.stations[size_t(s)]);
    }
    loop.exec();
    // Includes the time taken by the last answers after the deadline, as those are counted too,
    // but not the wait for the sign-ins below.
    load.seconds = clock.nsecsElapsed() / 1e9;
    if (signIns) {
        // The last wave's answers, so that the next scenario starts quiet.
        while (!signIns->idle()) {
            // Sleeps until something happens instead of spinning, and runs the callbacks that
            // bring the sign-ins to idle.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    return load;
}

// The bare clients: each batch in one transaction, into a table with the cloud's key.
double bareSqlite(const QString &path, const std::vector<Batch> &batches, int seconds) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        fail(QStringLiteral("bare SQLite client: cannot open"));
    }
    // As the cloud's own file: WAL, every commit synced.
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                 "CREATE TABLE activities (seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, "
                 "place_id TEXT NOT NULL, client_local_id TEXT NOT NULL, data TEXT NOT NULL, "
                 "UNIQUE (place_id, client_local_id))",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    // Prepared once and reused for each row, so parsing the SQL does not weigh on the rate.
    sqlite3_prepare_v2(db,
                       "INSERT INTO activities (id, place_id, client_local_id, data) VALUES (?, "
                       "?, ?, ?) ON CONFLICT (place_id, client_local_id) DO UPDATE SET data = "
                       "excluded.data",
                       -1, &insert, nullptr);
    QElapsedTimer clock;
    clock.start();
    qint64 washes = 0;
    for (const Batch &batch : batches) {
        // Looked at between batches: a started batch is always finished, and the rate covers only
        // what was committed.
        if (clock.elapsed() > seconds * 1000) {
            break;
        }
        // Takes the write lock at once instead of at the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < batch.ids.size(); ++i) {
            const QByteArray id = norvy::server::newServerId().toUtf8(); // the cloud's own ids
            const QByteArray place = batch.placeId.toUtf8();
            const QByteArray local = batch.ids[i].toUtf8();
            // SQLITE_TRANSIENT has SQLite copy the bytes, since these arrays end with the
            // iteration while the bindings outlast it.
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, place.constData(), int(place.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, local.constData(), int(local.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, batch.washes[i].constData(), int(batch.washes[i].size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                fail(QStringLiteral("bare SQLite client: %1").arg(sqlite3_errmsg(db)));
            }
            // A statement that has been stepped must be reset before new values can be bound for
            // the next row.
            sqlite3_reset(insert);
        }
        // With synchronous = FULL the commit waits for the disk, so this is the costly step and
        // one where a write can fail.
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("bare SQLite client: %1").arg(sqlite3_errmsg(db)));
        }
        washes += qint64(batch.ids.size());
    }
    // Taken before the close, so that any work SQLite does on closing, such as a WAL checkpoint,
    // is left out.
    const double rate = double(washes) / (clock.nsecsElapsed() / 1e9);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return rate;
}

void pgExec(PGconn *db, const char *sql) {
    PGresult *result = PQexec(db, sql);
    // Read before PQclear() frees the result. The error text belongs to the connection and is
    // still there afterwards.
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    // Commands without rows and queries that return some both count as success.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        fail(QStringLiteral("bare PostgreSQL client: %1").arg(PQerrorMessage(db)));
    }
}

double barePostgres(const QString &url, const std::vector<Batch> &batches, int seconds) {
    PGconn *db = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(db) != CONNECTION_OK) {
        fail(QStringLiteral("bare PostgreSQL client: %1").arg(PQerrorMessage(db)));
    }
    pgExec(db, "CREATE TABLE activities (seq BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY "
               "KEY, id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL, client_local_id TEXT NOT "
               "NULL, data TEXT NOT NULL, UNIQUE (place_id, client_local_id))");
    QElapsedTimer clock;
    clock.start();
    qint64 washes = 0;
    for (const Batch &batch : batches) {
        if (clock.elapsed() > seconds * 1000) {
            break;
        }
        // One INSERT carries the whole batch, so a batch costs one round trip besides BEGIN and
        // COMMIT.
        QByteArray sql = "INSERT INTO activities (id, place_id, client_local_id, data) VALUES ";
        std::vector<QByteArray> texts;
        for (size_t i = 0; i < batch.ids.size(); ++i) {
            // Row i takes parameters 4i + 1 to 4i + 4, so the second row uses $5 to $8. A batch of
            // 50 needs 200, far below PostgreSQL's limit of 65535 per statement.
            const int p = int(i) * 4;
            sql += (i == 0 ? "(" : ", (");
            for (int c = 1; c <= 4; ++c) {
                sql += (c == 1 ? "$" : ", $") + QByteArray::number(p + c);
            }
            sql += ')';
            texts.push_back(norvy::server::newServerId().toUtf8());
            texts.push_back(batch.placeId.toUtf8());
            texts.push_back(batch.ids[i].toUtf8());
            texts.push_back(batch.washes[i]);
        }
        sql += " ON CONFLICT (place_id, client_local_id) DO UPDATE SET data = excluded.data";
        // These pointers lead into `texts`, which must stay alive and unchanged until
        // PQexecParams() returns.
        std::vector<const char *> values;
        for (const QByteArray &text : texts) {
            values.push_back(text.constData());
        }
        pgExec(db, "BEGIN");
        // Null types leave the choice to the server, and null lengths and formats mean
        // zero-terminated text, which constData() provides.
        PGresult *result = PQexecParams(db, sql.constData(), int(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0);
        const bool stored = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!stored) {
            fail(QStringLiteral("bare PostgreSQL client: %1").arg(PQerrorMessage(db)));
        }
        pgExec(db, "COMMIT");
        washes += qint64(batch.ids.size());
    }
    const double rate = double(washes) / (clock.nsecsElapsed() / 1e9);
    PQfinish(db);
    return rate;
}

// One station pushes kLongPush washes, as the program sends a long queue (pushes of
// kLongPushBatch, one after another; one request of them all would pass the body cap), while
// 20 owners sign in; another station's small push and a third's poll are repeated until the
// last is answered.
void runLongPush(Business &business, quint16 port) {
    // The stations after the first kStations, untouched by runLoad(), so their counters start at 0
    // here.
    Station &big = business.stations[kStations];
    Station &small = business.stations[kStations + 1];
    Station &poller = business.stations[kStations + 2];
    SignInWaves signIns(port, business.owners);
    std::vector<double> smallPushes, polls;
    int failures = 0;
    bool bigDone = false;
    double bigMs = 0;
    QEventLoop loop;
    // Sends a push of one wash and repeats on its answer; once the long push is over, the next
    // call returns and ends the chain.
    std::function<void()> pushSmall = [&] {
        if (bigDone) {
            return;
        }
        const Batch one = makeBatch(small.placeId, QStringLiteral("small"), small.pushes++, 1);
        small.link->send("POST", "/sync/activities", small.token, pushBody(one),
                         [&](int status, const QByteArray &, double ms) {
                             failures += status == 200 ? 0 : 1;
                             smallPushes.push_back(ms);
                             pushSmall();
                         });
    };
    // True while a poll is awaiting its answer; the wait at the end of this function depends on
    // it.
    bool polling = false;
    std::function<void()> poll = [&] {
        polling = !bigDone;
        if (bigDone) {
            return;
        }
        poller.link->send("GET", pollPath(poller), poller.token, {},
                          [&](int status, const QByteArray &page, double ms) {
                              failures += status == 200 ? 0 : 1;
                              polls.push_back(ms);
                              followStamps(poller, page);
                              poll();
                          });
    };
    QElapsedTimer bigClock;
    bigClock.start();
    int bigSent = 0;
    std::function<void()> pushBig = [&] {
        // Reached on each answer of the long push: after 50 batches, 50 * 2000 = 100000 washes are
        // sent and answered, and the time is taken.
        if (bigSent * kLongPushBatch >= kLongPush) {
            bigMs = double(bigClock.nsecsElapsed()) / 1e6;
            bigDone = true;
            loop.quit();
            return;
        }
        const QByteArray body =
            pushBody(makeBatch(big.placeId, QStringLiteral("long"), bigSent++, kLongPushBatch));
        big.link->send("POST", "/sync/activities", big.token, body,
                       [&](int status, const QByteArray &, double) {
                           failures += status == 200 ? 0 : 1;
                           pushBig();
                       });
    };
    // The long push goes first, so that the sign-ins, small pushes and polls all start while it is
    // under way. The sign-ins are a single wave.
    pushBig();
    signIns.start(false);
    pushSmall();
    poll();
    // A limit of ten minutes: the loop ends even if the long push never does, and one more failure
    // is counted.
    QTimer::singleShot(600000, &loop, [&] {
        failures += 1;
        loop.quit();
    });
    loop.exec();
    // Also set for the case where the time limit ended the loop, since the small pushes and polls
    // go on until they see it.
    bigDone = true;
    // Every answer awaited comes back here, not into the next scenario.
    const size_t pushesSent = size_t(small.pushes);
    // Three conditions, one per kind of side traffic. The small station's counter equals the
    // pushes sent, and smallPushes gains one entry per answer, so the sizes meet when none is
    // pending.
    while (!signIns.idle() || smallPushes.size() < pushesSent || polling) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double pushP99 = percentile(smallPushes, 0.99);
    const double pollP99 = percentile(polls, 0.99);
    std::printf("  long push of %d washes: %.2f s; meanwhile %d sign-ins (slowest %.0f ms), %zu "
                "small pushes p99 %.1f ms (target <= 100: %s), %zu polls p99 %.1f ms (target "
                "<= 100: %s); failed requests: %d\n",
                kLongPush, bigMs / 1e3, kSignIns, percentile(signIns.times, 1.0),
                smallPushes.size(), pushP99, verdict(pushP99 <= 100), polls.size(), pollP99,
                verdict(pollP99 <= 100), failures + signIns.failures);
}

// Runs the four scenarios in turn against one cloud, whose database keeps growing from one to the
// next, so their order is part of what the figures mean.
void benchEngine(const QString &engine, int seconds, const QTemporaryDir &dir) {
    QStringList database;
    QString bareDatabase;
    // Declared before the cloud and so destroyed after it: the server stops while its database is
    // still running.
    std::unique_ptr<norvy::test::PostgresCluster> cluster;
    if (engine == QStringLiteral("postgresql")) {
        cluster = std::make_unique<norvy::test::PostgresCluster>();
        if (!cluster->isRunning()) {
            fail(QStringLiteral("no PostgreSQL cluster: ") + cluster->problem());
        }
        // The cloud and the bare client get separate databases, as the bare client creates an
        // activities table of its own.
        database << QStringLiteral("--database") << cluster->newDatabase();
        bareDatabase = cluster->newDatabase();
    } else {
        database << QStringLiteral("--db") << dir.filePath(QStringLiteral("cloud.db"));
        bareDatabase = dir.filePath(QStringLiteral("bare.db"));
    }
    std::printf("%s:\n", qPrintable(engine));
    // Shows the figures as each scenario ends, even when the output goes to a file or a pipe.
    std::fflush(stdout);
    Cloud cloud(database);
    // Declared after the cloud, so the stations' connections are closed before the server is asked
    // to stop.
    Business business = setUp(cloud.port());

    const Load mixed = runLoad(business, kPushShare, seconds);
    const double rate = mixed.requestsPerSecond();
    const double p99 = percentile(mixed.all(), 0.99);
    std::printf("  %d stations, %d s, %.0f %% polls / %.0f %% pushes of %d washes: %.0f "
                "requests/s (target >= 1000: %s), p99 of all %.1f ms (target <= 100: %s); polls "
                "p50 %.1f ms p99 %.1f ms; pushes p50 %.1f ms p99 %.1f ms; %.0f washes/s; failed "
                "requests: %d\n",
                kStations, seconds, 100 * (1 - kPushShare), 100 * kPushShare, kBatch, rate,
                verdict(rate >= 1000), p99, verdict(p99 <= 100), percentile(mixed.polls, 0.5),
                percentile(mixed.polls, 0.99), percentile(mixed.pushes, 0.5),
                percentile(mixed.pushes, 0.99), mixed.washesPerSecond(), mixed.failures);
    std::fflush(stdout);

    // The default 30 seconds become 10 here, while a shorter run such as 5 stays at 5.
    const int pushSeconds = std::min(seconds, kShortPhaseSeconds);
    const Load pushing = runLoad(business, 1.0, pushSeconds);
    // The bare client inserts the batches of the run just measured, after that load has ended, and
    // gets the same time for it. If it is faster it runs out of batches early, and its rate is
    // then taken over the shorter time.
    const double bare = engine == QStringLiteral("postgresql")
                            ? barePostgres(bareDatabase, pushing.pushed, pushSeconds)
                            : bareSqlite(bareDatabase, pushing.pushed, pushSeconds);
    const double ratio = pushing.washesPerSecond() / bare;
    std::printf("  pushes only, %d s: %.0f washes/s (pushes p50 %.1f ms p99 %.1f ms); bare "
                "client, same batches, one transaction each: %.0f washes/s; cloud / bare = %.2f "
                "(target >= 0.5: %s); failed requests: %d\n",
                pushSeconds, pushing.washesPerSecond(), percentile(pushing.pushes, 0.5),
                percentile(pushing.pushes, 0.99), bare, ratio, verdict(ratio >= 0.5),
                pushing.failures);
    std::fflush(stdout);

    runLongPush(business, cloud.port());
    std::fflush(stdout);

    // Opens new connections for the same owners. It must outlive runLoad(), which starts and stops
    // the waves and returns once they are idle.
    SignInWaves signIns(cloud.port(), business.owners);
    const Load withSignIns = runLoad(business, kPushShare, pushSeconds, &signIns);
    const double pollP99 = percentile(withSignIns.polls, 0.99);
    std::printf("  mixed load, %d s, with %d owners signing in at once (%zu sign-ins, p99 %.0f "
                "ms): %.0f requests/s, polls p99 %.1f ms (target <= 150: %s); failed requests: "
                "%d\n",
                pushSeconds, kSignIns, signIns.times.size(), percentile(signIns.times, 0.99),
                withSignIns.requestsPerSecond(), pollP99, verdict(pollP99 <= 150),
                withSignIns.failures + signIns.failures);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Length of the mixed load."),
                                           QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption engineOption(QStringLiteral("engine"),
                                          QStringLiteral("sqlite or postgresql (default: both)."),
                                          QStringLiteral("engine"));
    parser.addOption(secondsOption);
    parser.addOption(engineOption);
    parser.addHelpOption();
    parser.process(app);
    // Text that is not a number reads as 0 and becomes 1, and 1000 becomes 600.
    const int seconds = std::clamp(parser.value(secondsOption).toInt(), 1, 600);
    QStringList engines{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    if (parser.isSet(engineOption)) {
        engines = QStringList{parser.value(engineOption)};
    }
    // Shared by the engines and removed with its SQLite files when main returns.
    QTemporaryDir dir;
    for (const QString &engine : engines) {
        // Checked here because benchEngine() takes any name but postgresql for SQLite.
        if (engine != QStringLiteral("sqlite") && engine != QStringLiteral("postgresql")) {
            fail(QStringLiteral("--engine: sqlite or postgresql"));
        }
        benchEngine(engine, seconds, dir);
    }
    return 0;
}
