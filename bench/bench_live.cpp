// The live channel against norvy-cloud on loopback (Release: cmake --preset bench &&
// cmake --build --preset bench --target bench_live && build/bench/bench/bench_live):
//  1. a station pushes washes at random moments over `--seconds`; for each, the time from the
//     push's answer to the wash being in the journal of an owner's computer (the program's own
//     AppContext: its WashRefresh following its LiveChannel), beside a second owner's computer
//     of the same run that polls only (a WashRefresh that follows no channel, at the program's
//     own tick). On one server (SQLite), then on two servers sharing a PostgreSQL database,
//     the station pushing to one and the owners reading the other;
//  2. the owner changes a service's price on the cloud: the time until the station's computer
//     (employee mode, place token, its record form's page shown) has it in its catalogue;
//  3. idle live connections, owner and place tokens, opened by a bare client that does the
//     upgrade and nothing more: the server's resident memory before and after;
//  4. the program's LiveChannel, many at once, while the server is killed and started again on
//     the same port: the time until every one is connected again and the most connections
//     made in any one second.
// Every figure is printed with its target, its baseline and PASS or FAIL.
//
//   bench_live [--seconds N] [--washes N] [--engine sqlite|postgresql] [--points 1234]
//              [--connections N] [--clients N]

#include "AppContext.h"
#include "BackgroundWork.h"
#include "BenchCloud.h"
#include "BenchTasks.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "LiveChannel.h"
#include "LocalDb.h"
#include "PostgresCluster.h"
#include "Session.h"
#include "Settings.h"
#include "StationAccess.h"
#include "WashRefresh.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace norvy;
using namespace std::chrono_literals;

namespace {

[[noreturn]] void fail(const QString &why) {
    std::fprintf(stderr, "bench_live: %s\n", qPrintable(why));
    std::exit(1);
}

template <typename T> T run(QCoro::Task<T> task) {
    return bench::runTask("bench_live", std::move(task));
}
void run(QCoro::Task<void> task) {
    bench::runTask("bench_live", std::move(task));
}

const char *verdict(bool met) {
    return met ? "PASS" : "FAIL";
}

// Milliseconds since the benchmark started: one clock for every timestamp.
double nowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed() / 1e6;
}

// Runs the event loop until `done` or until `timeoutMs`; gives whether `done`.
template <typename Done> bool waitUntil(Done done, double timeoutMs) {
    const double end = nowMs() + timeoutMs;
    // Wakes the wait below when no event comes: sleeps rather than spinning a core.
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (nowMs() >= end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pause(double ms) {
    waitUntil([] { return false; }, ms);
}

double percentile(std::vector<double> values, double q) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const auto rank = size_t(std::ceil(q * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// norvy-cloud on loopback, started again on the same port when asked; its journal lines go to
// a file.
class Cloud {
public:
    Cloud(QStringList database, QString journal)
        : m_database(std::move(database))
        , m_journal(std::move(journal)) {}
    ~Cloud() { stop(); }

    // Gives how long it took to say it listens.
    double start(quint16 port = 0) {
        const double began = nowMs();
        m_process.setStandardErrorFile(m_journal, QIODevice::Append);
        m_process.start(QStringLiteral(NORVY_CLOUD_EXECUTABLE),
                        QStringList{QStringLiteral("--port"), QString::number(port)} +
                            bench::limitsOff() + m_database);
        QByteArray output;
        m_port = bench::listeningPort(m_process, output);
        if (m_port == 0) {
            fail(QStringLiteral("norvy-cloud did not start: ") + QString::fromUtf8(output));
        }
        return nowMs() - began;
    }
    // As a crash: no goodbye to the connections.
    void kill() {
        m_process.kill();
        m_process.waitForFinished();
    }
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(40000)) {
                kill();
            }
        }
    }
    quint16 port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Resident memory, in MiB.
    double residentMiB() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read the server's status"));
        }
        static const QRegularExpression rss(QStringLiteral("VmRSS:\\s*(\\d+) kB"));
        const auto match = rss.match(QString::fromLatin1(status.readAll()));
        return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : NAN;
    }

private:
    QStringList m_database;
    QString m_journal;
    QProcess m_process;
    quint16 m_port = 0;
};

// A cloud client of its own, for what the owner and the station do on the cloud outside the
// computers measured.
struct Client {
    explicit Client(const QString &base)
        : api(network, base, base) {}
    QNetworkAccessManager network;
    CloudApi api;
};

// An owner's business: one place with one service, a station linked to it.
struct Business {
    QString ownerToken;
    QString company;
    PlaceRecord place;
    ServiceRecord service;
    QString placeToken;
};

Business setUpBusiness(CloudApi &api, const QString &phone) {
    Business b;
    b.ownerToken = run(api.registerOwner(phone, QStringLiteral("secret1"))).token;
    b.company = run(api.createCompany(b.ownerToken, QStringLiteral("Lavage Réseau")));
    b.place = run(api.createPlace(b.ownerToken, b.company, QStringLiteral("Akwa")));
    b.service = run(api.createService(b.ownerToken, b.place.id, QStringLiteral("Lavage complet"),
                                      3000, std::nullopt, std::nullopt));
    b.placeToken = run(api.linkPlace(b.place.code, QString())).token;
    return b;
}

// The client ids in a computer's journal, each with the first moment it was seen there: read
// after every refresh that merged washes.
class JournalWatch : public QObject {
public:
    JournalWatch(LocalDb &db, WashRefresh &refresh, BackgroundWork &work)
        : m_db(db)
        , m_work(work) {
        connect(&refresh, &WashRefresh::washesArrived, this, [this] {
            const double at = nowMs();
            m_work.start([this, at] { return collect(at); }, "bench journal watch");
        });
    }
    std::map<QString, double> seen;

private:
    QCoro::Task<void> collect(double at) {
        const QList<SqlRow> rows = co_await m_db.onWorker([](SqlConnection &c) {
            return c.select(QStringLiteral("SELECT client_local_id FROM activities"));
        });
        for (const SqlRow &row : rows) {
            seen.emplace(row.value(QStringLiteral("client_local_id")).toString(), at);
        }
    }
    LocalDb &m_db;
    BackgroundWork &m_work;
};

// An owner's computer as the program builds it, its place known, the owner signed in and a
// page shown (the refresh runs while a page frame lives).
struct OwnerComputer {
    OwnerComputer(const QString &folder, const QString &base, const Business &b, bool polling)
        : context(folder) {
        context.setConfiguredApiBaseUrl(base);
        LocalDb &db = *run(getLocalDb(context));
        run(CatalogRepository(db).insertPlace(b.place.id, b.company, QString(),
                                              QStringLiteral("Akwa"), b.place.code));
        run(context.session().setMode(Session::Owner));
        run(context.session().setTokens(b.ownerToken, QString()));
        if (polling) {
            // A refresh that follows no channel: the program's tick alone. The context's own
            // refresh is never shown a page, so the hints its channel hears do nothing.
            pollingRefresh = std::make_unique<WashRefresh>(
                db, context.session(), context.connectivity(), context.activitySync(),
                context.cloudApi(), context.stationAccess(), context.background(),
                [] { return QDateTime::currentDateTimeUtc(); });
        }
        watch = std::make_unique<JournalWatch>(db, refresh(), context.background());
        refresh().frameShown(&frame);
    }
    // The refresh made here and the watch resume on the context's work: it ends first.
    ~OwnerComputer() {
        context.cloudApi().close();
        context.background().drain(10000);
    }
    WashRefresh &refresh() { return pollingRefresh ? *pollingRefresh : context.washRefresh(); }

    std::unique_ptr<JournalWatch> watch;
    AppContext context;
    std::unique_ptr<WashRefresh> pollingRefresh;
    QObject frame;
};

// A station's computer as the place code screen leaves it, its record form's page shown.
struct StationComputer {
    StationComputer(const QString &folder, const QString &base, const Business &b)
        : context(folder) {
        context.setConfiguredApiBaseUrl(base);
        LocalDb &db = *run(getLocalDb(context));
        run(context.session().setMode(Session::Employee));
        const PlaceLinkPayload answer = run(context.cloudApi().linkPlace(b.place.code, QString()));
        run(context.session().setTokens(QString(), answer.token));
        localPlace = run(CatalogRepository(db).applyEmployeeCatalog(answer));
        run(setSelectedPlaceId(db, localPlace));
        run(setSetting(db, SettingKey::EmployeePlaceServerId, answer.place.id));
        context.washRefresh().frameShown(&frame, true);
    }
    // The price of a service in the station's own catalogue; none when it is not there.
    std::optional<qint64> price(const QString &serviceId) {
        for (const Service &s :
             run(CatalogRepository(context.localDb()).listServicesByPlace(localPlace))) {
            if (s.serverId == serviceId) {
                return s.price;
            }
        }
        return std::nullopt;
    }
    AppContext context;
    qint64 localPlace = 0;
    QObject frame;
};

// Pushes one wash each, as a station's client does, and notes when the cloud answered.
class Pusher : public QObject {
public:
    Pusher(CloudApi &api, const Business &b)
        : m_api(api)
        , m_b(b) {}
    void push(const QString &id) {
        m_work.start([this, id] { return pushOne(id); }, "bench push");
    }
    std::map<QString, double> answeredAt;
    int failures = 0;
    bool idle() const { return m_work.running() == 0; }

private:
    QCoro::Task<void> pushOne(QString id) {
        try {
            Json batch = Json::array();
            batch.push_back(bench::pushedWash<Json>(id, m_b.place.id));
            const auto results = co_await m_api.syncActivities(m_b.placeToken, batch);
            if (results.size() == 1 && !results.front().serverId.isEmpty()) {
                answeredAt[id] = nowMs();
            } else {
                ++failures;
            }
        } catch (const std::exception &) {
            ++failures;
        }
    }
    CloudApi &m_api;
    const Business &m_b;
    BackgroundWork m_work;
};

struct Delays {
    std::vector<double> values;
    int missing = 0;
};

Delays delays(const std::map<QString, double> &pushed, const std::map<QString, double> &seen) {
    Delays d;
    for (const auto &[id, at] : pushed) {
        const auto found = seen.find(id);
        if (found == seen.end()) {
            ++d.missing;
        } else {
            // Seen before its own answer came back (a pull for an earlier hint met it): no wait.
            d.values.push_back(std::max(0.0, found->second - at));
        }
    }
    return d;
}

// ---- 1 and 2: a push to a wash in the owner's journal, a price to the station's catalogue

void benchLatency(const QString &engine, int seconds, int washes, const QTemporaryDir &dir,
                  bool prices) {
    std::unique_ptr<test::PostgresCluster> cluster;
    QStringList database;
    if (engine == QLatin1String("postgresql")) {
        cluster = std::make_unique<test::PostgresCluster>();
        if (!cluster->isRunning()) {
            fail(QStringLiteral("no PostgreSQL cluster: ") + cluster->problem());
        }
        database << QStringLiteral("--database") << cluster->newDatabase();
    } else {
        database << QStringLiteral("--db") << dir.filePath(engine + QStringLiteral("-cloud.db"));
    }
    const QString journal = dir.filePath(engine + QStringLiteral("-cloud.log"));
    Cloud stationSide(database, journal);
    stationSide.start();
    std::unique_ptr<Cloud> second;
    if (cluster) {
        second = std::make_unique<Cloud>(database, journal);
        second->start();
    }
    Cloud &ownerSide = second ? *second : stationSide;
    std::printf("%s, %s:\n", qPrintable(engine),
                second ? "two servers on one database: the station pushes to one, the owners "
                         "read the other"
                       : "one server");
    std::fflush(stdout);

    Client stationClient(stationSide.base());
    Client ownerClient(ownerSide.base());
    const Business b = setUpBusiness(ownerClient.api, QStringLiteral("+22990000001"));
    const QString tag = dir.filePath(engine);
    OwnerComputer live(tag + QStringLiteral("-owner-live"), ownerSide.base(), b, false);
    OwnerComputer polling(tag + QStringLiteral("-owner-polling"), ownerSide.base(), b, true);
    if (!waitUntil(
            [&] {
                return live.context.liveChannel().live() && !live.refresh().running() &&
                       !polling.refresh().running();
            },
            30000)) {
        fail(QStringLiteral("the owner's computer did not connect to the live channel"));
    }

    // --- 1: washes pushed at random moments over `seconds`
    Pusher pusher(stationClient.api, b);
    std::mt19937 random(47);
    std::uniform_real_distribution<double> moment(0, seconds * 1000.0);
    std::vector<double> moments;
    for (int i = 0; i < washes; ++i) {
        moments.push_back(moment(random));
    }
    std::sort(moments.begin(), moments.end());
    for (int i = 0; i < washes; ++i) {
        QTimer::singleShot(int(moments[size_t(i)]), &pusher,
                           [&pusher, i] { pusher.push(QStringLiteral("live-%1").arg(i)); });
    }
    waitUntil([&] { return int(pusher.answeredAt.size()) + pusher.failures == washes; },
              seconds * 1000.0 + 30000);
    const double lastAnswer = nowMs();
    auto allSeen = [&](OwnerComputer &owner) {
        return std::all_of(pusher.answeredAt.begin(), pusher.answeredAt.end(),
                           [&owner](const auto &p) { return owner.watch->seen.count(p.first); });
    };
    waitUntil([&] { return allSeen(live); }, 15000);
    // The polling computer sees the last washes at its next tick, a minute at most.
    const double tickMs = 60000;
    waitUntil([&] { return allSeen(polling); },
              std::max(0.0, lastAnswer + tickMs + 15000 - nowMs()));

    const Delays liveDelays = delays(pusher.answeredAt, live.watch->seen);
    const Delays pollDelays = delays(pusher.answeredAt, polling.watch->seen);
    const double p50 = percentile(liveDelays.values, 0.5);
    const double p95 = percentile(liveDelays.values, 0.95);
    const bool met = liveDelays.missing == 0 && pusher.failures == 0 && p50 <= 500 && p95 <= 2000;
    std::printf(
        "  1. %d washes pushed over %d s (plain HTTP push, one wash each, through the program's "
        "CloudApi with the place token; %d failed), push answered -> wash in the owner's journal "
        "(the program's WashRefresh + LiveChannel): p50 %.0f ms (target <= 500), p95 %.0f ms "
        "(target <= 2000), max %.0f ms, %d never arrived: %s\n"
        "     baseline, polling only (a WashRefresh without channel, the program's tick of 60 s, "
        "the same washes in the same run): p50 %.0f ms, p95 %.0f ms, max %.0f ms, %d never "
        "arrived; polling / live p50 = %.0f\n",
        washes, seconds, pusher.failures, p50, p95, percentile(liveDelays.values, 1.0),
        liveDelays.missing, verdict(met), percentile(pollDelays.values, 0.5),
        percentile(pollDelays.values, 0.95), percentile(pollDelays.values, 1.0), pollDelays.missing,
        percentile(pollDelays.values, 0.5) / std::max(1.0, p50));
    std::fflush(stdout);
    if (!prices) {
        return;
    }

    // --- 2: the owner reprices the service; the station's record form's catalogue follows
    StationComputer station(tag + QStringLiteral("-station"), stationSide.base(), b);
    if (!waitUntil(
            [&] {
                return station.context.liveChannel().live() &&
                       !station.context.washRefresh().running();
            },
            30000)) {
        fail(QStringLiteral("the station's computer did not connect to the live channel"));
    }
    constexpr int kChanges = 10;
    std::vector<double> priceDelays;
    int priceMissing = 0;
    // When the station's catalogue last changed; read outside the signal, in the loop below.
    double catalogueChangedAt = -1;
    QObject watcher;
    QObject::connect(&station.context.washRefresh(), &WashRefresh::catalogueChanged, &watcher, [&] {
        if (catalogueChangedAt < 0) {
            catalogueChangedAt = nowMs();
        }
    });
    std::uniform_real_distribution<double> gap(500, 1500);
    for (int i = 1; i <= kChanges; ++i) {
        pause(gap(random));
        const qint64 expected = 3000 + 100 * i;
        catalogueChangedAt = -1;
        run(ownerClient.api.updateService(b.ownerToken, b.service.id, b.service.name,
                                          double(expected), Json::array(), Json::array()));
        const double changedAt = nowMs();
        const double deadline = changedAt + 15000;
        bool shown = false;
        while (!shown && waitUntil([&] { return catalogueChangedAt >= 0; }, deadline - nowMs())) {
            const double at = std::exchange(catalogueChangedAt, -1);
            if (station.price(b.service.id) == expected) {
                priceDelays.push_back(std::max(0.0, at - changedAt));
                shown = true;
            }
        }
        if (!shown) {
            ++priceMissing;
        }
    }
    const double priceMax = percentile(priceDelays, 1.0);
    std::printf("  2. %d price changes by the owner%s, change answered -> price in the station's "
                "catalogue (its LocalDb, as its record form reads it): p50 %.0f ms, max %.0f ms "
                "(target <= 2000), %d never arrived: %s\n"
                "     baseline, polling only: the station follows its catalogue every 3 min (the "
                "program's interval; not measured here)\n",
                kChanges, second ? " on the other server" : "", percentile(priceDelays, 0.5),
                priceMax, priceMissing, verdict(priceMissing == 0 && priceMax <= 2000));
    std::fflush(stdout);
}

// ---- 3: idle connections and the server's memory

// A bare client of the channel: the upgrade request, its answer, then nothing.
class RawLive : public QObject {
public:
    RawLive(quint16 port, const QByteArray &token) {
        connect(&m_socket, &QTcpSocket::connected, this, [this, token] {
            QByteArray key(16, '\0');
            for (char &c : key) {
                c = char(QRandomGenerator::global()->bounded(256));
            }
            m_socket.write("GET /sync/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                           "Sec-WebSocket-Key: " +
                           key.toBase64() + "\r\nAuthorization: Bearer " + token + "\r\n\r\n");
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            m_answer += m_socket.readAll();
            if (!done && m_answer.contains("\r\n\r\n")) {
                done = true;
                upgraded = m_answer.startsWith("HTTP/1.1 101");
            }
        });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { done = true; });
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { done = true; });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    bool done = false;
    bool upgraded = false;

private:
    QTcpSocket m_socket;
    QByteArray m_answer;
};

void benchIdleConnections(int count, const QTemporaryDir &dir) {
    Cloud cloud({QStringLiteral("--db"), dir.filePath(QStringLiteral("idle-cloud.db"))},
                dir.filePath(QStringLiteral("idle-cloud.log")));
    cloud.start();
    Client client(cloud.base());
    const Business b = setUpBusiness(client.api, QStringLiteral("+22990000003"));
    // Every worker has opened its connection and the allocator has settled on its own.
    for (int i = 0; i < 50; ++i) {
        run(client.api.bootstrap(b.ownerToken));
    }
    pause(1000);
    const double before = cloud.residentMiB();
    std::vector<std::unique_ptr<RawLive>> connections;
    constexpr int kAtOnce = 100;
    for (int i = 0; i < count; i += kAtOnce) {
        const size_t from = connections.size();
        for (int j = i; j < std::min(count, i + kAtOnce); ++j) {
            connections.push_back(std::make_unique<RawLive>(
                cloud.port(), (j % 2 ? b.placeToken : b.ownerToken).toUtf8()));
        }
        waitUntil(
            [&] {
                return std::all_of(connections.begin() + qsizetype(from), connections.end(),
                                   [](const auto &c) { return c->done; });
            },
            30000);
    }
    const auto upgraded = std::count_if(connections.begin(), connections.end(),
                                        [](const auto &c) { return c->upgraded; });
    pause(3000);
    const double after = cloud.residentMiB();
    const double growth = after - before;
    std::printf("  3. %d idle live connections (a bare client doing the upgrade, half owner and "
                "half place tokens; %lld upgraded): server resident memory %.1f MiB, growth %.1f "
                "MiB (target <= 100 MB: %s), %.1f KiB a connection; baseline, the same server "
                "before them: %.1f MiB\n",
                count, qlonglong(upgraded), after, growth,
                verdict(upgraded == count && growth * 1.048576 <= 100),
                growth * 1024.0 / std::max(1, count), before);
    std::fflush(stdout);
}

// ---- 4: the program's channels while the server is killed and started again

void benchRestart(int count, const QTemporaryDir &dir) {
    Cloud cloud({QStringLiteral("--db"), dir.filePath(QStringLiteral("restart-cloud.db"))},
                dir.filePath(QStringLiteral("restart-cloud.log")));
    cloud.start();
    AppContext context(dir.filePath(QStringLiteral("restart-clients")));
    context.setConfiguredApiBaseUrl(cloud.base());
    run(getLocalDb(context));
    const Business b = setUpBusiness(context.cloudApi(), QStringLiteral("+22990000004"));
    run(context.session().setMode(Session::Owner));
    run(context.session().setTokens(b.ownerToken, QString()));

    // Each channel stands for a computer: the program's LiveChannel with its own timing and
    // jitter, sharing this context's session and network state.
    std::vector<std::unique_ptr<LiveChannel>> channels;
    std::vector<double> upAt(size_t(count), -1);
    double killedAt = 1e300;
    for (int i = 0; i < count; ++i) {
        channels.push_back(std::make_unique<LiveChannel>(context.session(), context.connectivity(),
                                                         context.cloudApi()));
        LiveChannel *channel = channels.back().get();
        QObject::connect(channel, &LiveChannel::liveChanged, channel, [&, channel, i] {
            if (channel->live() && nowMs() > killedAt && upAt[size_t(i)] < 0) {
                upAt[size_t(i)] = nowMs();
            }
        });
    }
    auto allLive = [&] {
        return std::all_of(channels.begin(), channels.end(),
                           [](const auto &c) { return c->live(); });
    };
    if (!waitUntil(allLive, 60000)) {
        fail(QStringLiteral("the channels did not all connect before the restart"));
    }
    pause(2000);
    int attemptsBefore = 0;
    for (const auto &c : channels) {
        attemptsBefore += c->attempts();
    }
    const quint16 port = cloud.port();
    killedAt = nowMs();
    cloud.kill();
    const double restartMs = cloud.start(port);
    waitUntil(
        [&] { return std::all_of(upAt.begin(), upAt.end(), [](double t) { return t >= 0; }); },
        90000);
    std::vector<double> times;
    for (double t : upAt) {
        if (t >= 0) {
            times.push_back(t - killedAt);
        }
    }
    std::sort(times.begin(), times.end());
    // The most connections made within any one second, a window sliding over them.
    size_t peak = 0;
    for (size_t i = 0, j = 0; j < times.size(); ++j) {
        while (times[j] - times[i] >= 1000) {
            ++i;
        }
        peak = std::max(peak, j - i + 1);
    }
    int attempts = -attemptsBefore;
    for (const auto &c : channels) {
        attempts += c->attempts();
    }
    const double allBack = times.size() == size_t(count) ? times.back() : NAN;
    std::printf("  4. %d of the program's LiveChannel (after a drop, the first attempt drawn over "
                "1–20 s; then 1 s doubling to 60 s, jitter) connected, "
                "the server killed and started again on the same port: all %zu connected again "
                "%.1f s after the kill (target <= 60 s: %s), first %.1f s; most new connections "
                "in one second %zu (target <= 50: %s); %d attempts; baseline, the server's own "
                "start until it listens: %.0f ms\n",
                count, times.size(), allBack / 1e3,
                verdict(times.size() == size_t(count) && allBack <= 60000),
                times.empty() ? NAN : times.front() / 1e3, peak, verdict(peak <= 50), attempts,
                restartMs);
    std::fflush(stdout);
    channels.clear();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The program's journal of loads and reconnections would bury the figures; its warnings stay.
    QLoggingCategory::setFilterRules(QStringLiteral("norvy.*.debug=false\nnorvy.*.info=false"));
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Time over which the washes are pushed."),
                                           QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption washesOption(QStringLiteral("washes"),
                                          QStringLiteral("Washes pushed."), QStringLiteral("N"),
                                          QStringLiteral("100"));
    const QCommandLineOption engineOption(QStringLiteral("engine"),
                                          QStringLiteral("sqlite or postgresql (default: both)."),
                                          QStringLiteral("engine"));
    const QCommandLineOption pointsOption(QStringLiteral("points"),
                                          QStringLiteral("Which figures, of 1234 (default: all)."),
                                          QStringLiteral("digits"), QStringLiteral("1234"));
    const QCommandLineOption connectionsOption(QStringLiteral("connections"),
                                               QStringLiteral("Idle connections opened."),
                                               QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption clientsOption(QStringLiteral("clients"),
                                           QStringLiteral("Channels across the restart."),
                                           QStringLiteral("N"), QStringLiteral("500"));
    parser.addOptions({secondsOption, washesOption, engineOption, pointsOption, connectionsOption,
                       clientsOption});
    parser.addHelpOption();
    parser.process(app);
    const int seconds = std::clamp(parser.value(secondsOption).toInt(), 1, 600);
    const int washes = std::clamp(parser.value(washesOption).toInt(), 1, 10000);
    const QString points = parser.value(pointsOption);
    QStringList engines{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    if (parser.isSet(engineOption)) {
        engines = QStringList{parser.value(engineOption)};
    }
    for (const QString &engine : engines) {
        if (engine != QLatin1String("sqlite") && engine != QLatin1String("postgresql")) {
            fail(QStringLiteral("--engine: sqlite or postgresql"));
        }
    }
    QTemporaryDir dir;
    nowMs();
    if (points.contains(QLatin1Char('1')) || points.contains(QLatin1Char('2'))) {
        for (const QString &engine : engines) {
            benchLatency(engine, seconds, washes, dir, points.contains(QLatin1Char('2')));
        }
    }
    if (points.contains(QLatin1Char('3')) || points.contains(QLatin1Char('4'))) {
        std::printf("sqlite, one server:\n");
        std::fflush(stdout);
    }
    if (points.contains(QLatin1Char('3'))) {
        benchIdleConnections(std::clamp(parser.value(connectionsOption).toInt(), 1, 10000), dir);
    }
    if (points.contains(QLatin1Char('4'))) {
        benchRestart(std::clamp(parser.value(clientsOption).toInt(), 1, 2000), dir);
    }
    return 0;
}
