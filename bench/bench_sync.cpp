// The sync engine against norvy-cloud on loopback (Release: cmake --preset bench &&
// cmake --build --preset bench --target bench_sync && build/bench/bench/bench_sync):
//  - a push of 10,000 queued washes (several batches): the client's own work (reading the
//    queue, building the requests, applying the answers) beside the server's time;
//  - the pages of a place holding 110,000 washes: the first and the last page's fetch, and
//    all of them;
//  - the merge of those pages into an empty journal beside inserting the same rows into a
//    bare SQLite table in one transaction, and beside the journal's own table filled with
//    them without the merge rule (what the table, its keys and read structures cost alone);
//  - the whole pull a first sign-in runs (fetch and merge overlapping) on a new machine,
//    beside a plain client that fetches every page and stores it, in one transaction, into
//    a table with one unique index;
//  - the owner's background refresh of that place once 20 more washes reached the cloud;
//  - on a journal of 1,000,000 washes in 20 places (benchRefreshOnBigJournal): a refresh with
//    nothing new, as the interface thread's own time per place beside the same requests sent
//    bare; the apply of a changed catalogue (one service repriced, one employee renamed)
//    beside the same apply on an empty journal, with every write to the washes counted; and
//    the longest the interface thread went without a 16 ms tick meanwhile, beside idle.

#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "ActivityWire.h"
#include "AppContext.h"
#include "BenchCloud.h"
#include "BenchJournal.h"
#include "BenchTasks.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "LocalDb.h"
#include "OnboardingRegisterModel.h"
#include "Session.h"
#include "Settings.h"
#include "WashRefresh.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace norvy;

namespace {

template <typename T> T run(QCoro::Task<T> task) {
    return bench::runTask("bench_sync", std::move(task));
}
void run(QCoro::Task<void> task) {
    bench::runTask("bench_sync", std::move(task));
}

template <typename R> R run(WorkerCall<R> call) {
    auto wrap = [](WorkerCall<R> pending) -> QCoro::Task<R> { co_return co_await pending; };
    return run(wrap(std::move(call)));
}

double seconds(const QElapsedTimer &timer) {
    return timer.nsecsElapsed() / 1e9;
}

// ---- the refresh and the catalogue on a journal of 1,000,000 washes

constexpr int kBigJournal = 1000000;
constexpr double kFrameMs = 16.0;
constexpr double kOneFrameMs = 16.7;

const char *verdict(bool met) {
    return met ? "met" : "MISSED";
}

// The CPU time of the calling thread: the interface thread's own work, not its waits on the
// network or the database thread.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A 16 ms tick on the interface thread, as a frame timer: the longest it went without one.
class FrameWatch {
public:
    FrameWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(int(kFrameMs));
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
    }
    void start() {
        m_since.start();
        m_timer.start();
    }
    void stop() {
        m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
        m_timer.stop();
    }
    // The longest gap beyond the tick's own 16 ms, over every start…stop so far.
    double longestBeyondTickMs() const { return std::max(0.0, m_longest - kFrameMs); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// Runs `task` with the frame watch ticking; gives the interface thread's CPU time and the
// wall time, in milliseconds.
template <typename T> std::pair<double, double> watched(FrameWatch &frames, QCoro::Task<T> task) {
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    wall.start();
    frames.start();
    run(std::move(task));
    frames.stop();
    return {threadCpuMs() - cpu, wall.nsecsElapsed() / 1e6};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worst(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// An owner's business on the cloud: 20 places, each with its catalogue and 30 washes.
struct BigBusiness {
    QString token;
    QString company;
    std::vector<PlaceRecord> places;
};

BigBusiness seedBigBusiness(CloudApi &api) {
    BigBusiness business;
    business.token = run(api.registerOwner("+22990000002", "secret1")).token;
    business.company = run(api.createCompany(business.token, "Lavage Réseau"));
    for (int p = 1; p <= bench::kPlaces; ++p) {
        const PlaceRecord place = run(
            api.createPlace(business.token, business.company, QStringLiteral("Station %1").arg(p)));
        const QString &t = business.token;
        for (int i = 0; i < 8; ++i) {
            run(api.createService(t, place.id, QStringLiteral("Lavage %1").arg(i), 1000 + 500 * i,
                                  std::nullopt, std::nullopt));
        }
        for (int i = 0; i < 3; ++i) {
            run(api.createExtra(t, place.id, QStringLiteral("Cire %1").arg(i), 500));
        }
        for (int i = 0; i < 6; ++i) {
            run(api.createEmployee(t, place.id, QStringLiteral("Employé %1").arg(i)));
        }
        for (int i = 0; i < 3; ++i) {
            run(api.createVehicleType(t, place.id, QStringLiteral("Type %1").arg(i)));
        }
        Json washes = Json::array();
        for (int i = 0; i < 30; ++i) {
            washes.push_back(
                bench::pushedWash<Json>(QStringLiteral("big-%1-%2").arg(p).arg(i), place.id));
        }
        run(api.syncActivities(t, washes));
        business.places.push_back(place);
    }
    return business;
}

// Every write to the washes on the database's own connection, counted by temporary
// triggers, and a sum over every column that tells a changed wash.
void countWashWrites(LocalDb &db) {
    run(db.onWorker([](SqlConnection &c) {
        c.executeScript(QStringLiteral(
            "CREATE TEMP TABLE bench_wash_writes (n INTEGER NOT NULL);"
            "INSERT INTO bench_wash_writes VALUES (0);"
            "CREATE TEMP TRIGGER bench_wash_insert AFTER INSERT ON main.activities BEGIN "
            "UPDATE bench_wash_writes SET n = n + 1; END;"
            "CREATE TEMP TRIGGER bench_wash_update AFTER UPDATE ON main.activities BEGIN "
            "UPDATE bench_wash_writes SET n = n + 1; END;"
            "CREATE TEMP TRIGGER bench_wash_delete AFTER DELETE ON main.activities BEGIN "
            "UPDATE bench_wash_writes SET n = n + 1; END;"));
    }));
}

qint64 washWrites(LocalDb &db) {
    return run(db.onWorker([](SqlConnection &c) {
        return c.select(QStringLiteral("SELECT n FROM bench_wash_writes"))
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }));
}

QString washChecksum(LocalDb &db) {
    return run(db.onWorker([](SqlConnection &c) {
        const SqlRow row =
            c.select(QStringLiteral(
                         "SELECT count(*) AS n, max(id) AS top, total(id * place_id) AS places, "
                         "total(amount + service_price + commission_amount + "
                         "amount_after_commission) AS "
                         "money, total(length(client_local_id || plate || service_name || "
                         "extras_json || "
                         "employee_name || payment_method || performed_at || client_updated_at || "
                         "sync_status || coalesce(server_id, '') || coalesce(vehicle_type, ''))) "
                         "AS texts "
                         "FROM activities"))
                .first();
        QStringList parts;
        for (const QVariant &value : row) {
            parts.append(value.toString());
        }
        return parts.join(QLatin1Char('/'));
    }));
}

// Applies `a` and `b` one after the other, `rounds` times each; gives the time of each apply,
// in ms, and checks that each changed what it should.
template <typename Payload, typename Apply>
std::vector<double> alternateApplies(FrameWatch &frames, const Payload &a, const Payload &b,
                                     int rounds, Apply apply) {
    std::vector<double> times;
    for (int i = 0; i < 2 * rounds; ++i) {
        const Payload &payload = i % 2 ? a : b;
        qint64 changes = 0;
        auto timed = [&]() -> QCoro::Task<bool> {
            changes = co_await apply(payload);
            co_return true;
        };
        times.push_back(watched(frames, timed()).second);
        if (changes != 2) {
            std::fprintf(stderr, "bench_sync: a changed catalogue applied %lld changes, not 2\n",
                         changes);
            std::exit(1);
        }
    }
    return times;
}

// The owner's refresh and the apply of a changed catalogue on a journal of 1,000,000 washes
// in 20 places, each place known to the cloud with its catalogue and 30 washes.
void benchRefreshOnBigJournal(const QString &base, const QString &folder) {
    AppContext machine(folder + QStringLiteral("/big-journal"));
    machine.setConfiguredApiBaseUrl(base);
    LocalDb &db = *run(getLocalDb(machine));
    CloudApi &api = machine.cloudApi();
    const BigBusiness business = seedBigBusiness(api);
    const QString &token = business.token;
    QElapsedTimer filling;
    filling.start();
    bench::fillJournal(db, kBigJournal);
    const double fillSeconds = seconds(filling);
    // The journal's places are the cloud's.
    run(db.transaction([&business](SqlConnection &c) {
        for (int p = 1; p <= bench::kPlaces; ++p) {
            c.execute(QStringLiteral("UPDATE places SET server_id = $1, company_id = $2 WHERE "
                                     "server_id = $3"),
                      {business.places[size_t(p - 1)].id, business.company,
                       QStringLiteral("p%1").arg(p)});
        }
    }));
    run(machine.session().setTokens(token, QString()));
    WashRefresh &refresh = machine.washRefresh();
    // The first refresh follows the catalogue and pulls each place's history: the marks.
    run(refresh.refreshOnce());

    FrameWatch frames;
    using namespace std::chrono_literals;
    constexpr int kRounds = 5;
    const double places = bench::kPlaces;
    std::vector<double> washesCpu, washesWall, fullCpu, fullWall;
    refresh.setIntervals(1min, 1h); // the catalogue read a moment ago: washes only
    for (int i = 0; i < kRounds; ++i) {
        const auto [cpu, wall] = watched(frames, refresh.refreshOnce());
        washesCpu.push_back(cpu / places);
        washesWall.push_back(wall / places);
    }
    refresh.setIntervals(1min, 0ms); // the catalogue read at every pass
    for (int i = 0; i < kRounds; ++i) {
        const auto [cpu, wall] = watched(frames, refresh.refreshOnce());
        fullCpu.push_back(cpu / places);
        fullWall.push_back(wall / places);
    }
    // Baseline: the same requests sent bare (the bootstrap and each place's page since its
    // mark), answers read, nothing applied.
    std::vector<QString> marks;
    for (const PlaceRecord &place : business.places) {
        marks.push_back(run(getSetting(db, SettingKey::pullSinceOf(place.id))).value_or(QString()));
    }
    std::vector<double> bareCpu;
    FrameWatch bareFrames;
    for (int i = 0; i < kRounds; ++i) {
        auto bare = [&]() -> QCoro::Task<bool> {
            co_await api.bootstrap(token);
            for (size_t p = 0; p < business.places.size(); ++p) {
                co_await api.pullActivities(token, business.places[p].id, 0,
                                            ActivitySync::kPullPageSize, marks[p]);
            }
            co_return true;
        };
        bareCpu.push_back(watched(bareFrames, bare()).first / places);
    }
    std::printf("refresh with nothing new, %d places, journal of %d washes (filled in %.0f s): "
                "interface thread %.2f ms per place (median; worst %.2f), the catalogue read too "
                "%.2f ms (worst %.2f); wall %.1f / %.1f ms per place; the same requests bare "
                "%.2f ms per place of the interface thread; refresh / bare = %.1f; target <= 20 "
                "ms per place: %s\n",
                bench::kPlaces, kBigJournal, fillSeconds, median(washesCpu), worst(washesCpu),
                median(fullCpu), worst(fullCpu), median(washesWall), median(fullWall),
                median(bareCpu), median(fullCpu) / std::max(1e-3, median(bareCpu)),
                verdict(std::max(worst(washesCpu), worst(fullCpu)) <= 20.0));

    // --- one service repriced and one employee renamed on the cloud, in the first place
    refresh.setIntervals(1min, 1h);
    const PlaceRecord &first = business.places.front();
    const BootstrapPayload before = run(api.bootstrap(token));
    const auto service =
        std::find_if(before.services.begin(), before.services.end(),
                     [&first](const ServiceRecord &s) { return s.placeId == first.id; });
    const auto employee =
        std::find_if(before.employees.begin(), before.employees.end(),
                     [&first](const NamedRecord &e) { return e.placeId == first.id; });
    run(api.updateService(token, service->id, service->name, service->price + 500,
                          service->vehiclePrices, service->commissionOptions));
    run(api.updateEmployee(token, employee->id, employee->name + QStringLiteral(" Mensah")));
    const BootstrapPayload after = run(api.bootstrap(token));
    const PlaceLinkPayload linkAfter = run(api.linkPlace(first.code));
    PlaceLinkPayload linkBefore = linkAfter;
    for (ServiceRecord &s : linkBefore.services) {
        if (s.id == service->id) {
            s.price = service->price;
        }
    }
    for (NamedRecord &e : linkBefore.employees) {
        if (e.id == employee->id) {
            e.name = employee->name;
        }
    }

    CatalogRepository catalog(db);
    auto owner = [&catalog](const BootstrapPayload &payload) -> QCoro::Task<qint64> {
        co_return co_await catalog.followOwnerCatalogue(payload);
    };
    auto station = [&catalog](const PlaceLinkPayload &payload) -> QCoro::Task<qint64> {
        const CatalogueFollowed followed = co_await catalog.followLinkedPlace(payload);
        co_return followed.changes;
    };
    countWashWrites(db);
    const QString sumBefore = washChecksum(db);
    const std::vector<double> ownerApply = alternateApplies(frames, before, after, kRounds, owner);
    const std::vector<double> stationApply =
        alternateApplies(frames, linkBefore, linkAfter, kRounds, station);
    const qint64 writes = washWrites(db);
    const bool untouched = washChecksum(db) == sumBefore && writes == 0;
    // The count seen working: one wash written as it is counts one.
    run(db.execute(QStringLiteral("UPDATE activities SET plate = plate WHERE id = 1")));
    const qint64 control = washWrites(db) - writes;

    // Baseline: the same applies on a machine of the same business without a wash.
    AppContext empty(folder + QStringLiteral("/empty-journal"));
    LocalDb &emptyDb = *run(getLocalDb(empty));
    CatalogRepository emptyCatalog(emptyDb);
    run(emptyCatalog.followOwnerCatalogue(before));
    auto emptyOwner = [&emptyCatalog](const BootstrapPayload &payload) -> QCoro::Task<qint64> {
        co_return co_await emptyCatalog.followOwnerCatalogue(payload);
    };
    const std::vector<double> emptyApply =
        alternateApplies(bareFrames, before, after, kRounds, emptyOwner);
    std::printf("changed catalogue (one service repriced, one employee renamed) on that "
                "journal: owner bootstrap %.1f ms (median; worst %.1f), station place link %.1f "
                "ms (worst %.1f); on an empty journal %.1f ms; journal / empty = %.1f; washes "
                "written %lld (a one-wash write counts %lld), checksum %s; target <= 50 ms with "
                "no wash rewritten: %s\n",
                median(ownerApply), worst(ownerApply), median(stationApply), worst(stationApply),
                median(emptyApply), median(ownerApply) / std::max(1e-3, median(emptyApply)), writes,
                control, untouched ? "unchanged" : "CHANGED",
                verdict(untouched && control == 1 &&
                        std::max(worst(ownerApply), worst(stationApply)) <= 50.0));

    // --- the longest the interface thread went without its tick, beside the same watch idle
    FrameWatch idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    idle.stop();
    std::printf("longest block of the interface thread during the %d refreshes and %d applies "
                "above: %.1f ms beyond the 16 ms tick (idle for 2 s: %.1f ms); target <= %.1f "
                "ms (one frame): %s\n",
                2 * kRounds, 4 * kRounds, frames.longestBeyondTickMs(), idle.longestBeyondTickMs(),
                kOneFrameMs, verdict(frames.longestBeyondTickMs() <= kOneFrameMs));
}

// A plain client's pull of a place: every page over HTTP, stored as it comes, in one
// transaction, into a table with one unique index. Gives its time in seconds.
double plainPull(LocalDb &db, CloudApi &api, const QString &token, const QString &placeId,
                 qint64 *rows = nullptr) {
    run(db.execute(QStringLiteral(
        "CREATE TABLE plain (place_id INTEGER, client_local_id TEXT NOT NULL UNIQUE, plate TEXT, "
        "service_name TEXT, service_price INTEGER, extras_json TEXT, amount INTEGER, "
        "commission_amount INTEGER, amount_after_commission INTEGER, payment_method TEXT, "
        "employee_name TEXT, performed_at TEXT, client_updated_at TEXT, server_id TEXT)")));
    QElapsedTimer timer;
    timer.start();
    run(db.execute(QStringLiteral("BEGIN")));
    qint64 stored = 0;
    for (int page = 0;; ++page) {
        const std::vector<PulledActivity> got =
            run(api.pullActivities(token, placeId, page, ActivitySync::kPullPageSize, QString()));
        run(db.onWorker([&got](SqlConnection &c) {
            for (const PulledActivity &w : got) {
                c.execute(QStringLiteral("INSERT INTO plain VALUES ($1, $2, $3, $4, $5, $6, $7, "
                                         "$8, $9, $10, $11, $12, $13, $14)"),
                          {1, w.clientLocalId, w.plate, w.serviceName, qint64(w.servicePrice),
                           QString::fromStdString(w.extras.dump()), qint64(w.amount), qint64(0),
                           qint64(0), w.paymentMethod, w.employeeName, w.performedAt, w.updatedAt,
                           w.serverId});
            }
        }));
        stored += qint64(got.size());
        if (got.size() < size_t(ActivitySync::kPullPageSize)) {
            break;
        }
    }
    run(db.execute(QStringLiteral("COMMIT")));
    if (rows) {
        *rows = stored;
    }
    return seconds(timer);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess cloud;
    const QString base =
        bench::startedCloud(cloud, {"--port", "0", "--db", dir.filePath("cloud.db")}, "bench_sync");

    AppContext context(dir.filePath("com.norvy.app"));
    context.setConfiguredApiBaseUrl(base);
    LocalDb &db = *run(getLocalDb(context));
    CloudApi &api = context.cloudApi();
    const QString token = run(api.registerOwner("+22990000000", "secret1")).token;
    const QString company = run(api.createCompany(token, "Lavage"));
    const PlaceRecord place = run(api.createPlace(token, company, "Akwa"));
    const qint64 localPlace =
        run(CatalogRepository(db).insertPlace(place.id, company, QString(), "Akwa", place.code));
    run(context.session().setTokens(token, QString()));

    // --- push of 10,000 queued washes
    constexpr int kQueued = 10000;
    run(db.transaction([localPlace](SqlConnection &c) {
        for (int i = 0; i < kQueued; ++i) {
            c.execute(
                QStringLiteral(
                    "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
                    "service_price, extras_json, amount, commission_amount, "
                    "amount_after_commission, employee_name, performed_at, client_updated_at) "
                    "VALUES ($1, $2, 'LT-1', 'Lavage', 3000, "
                    "'[{\"name\":\"Cire\",\"price\":500}]', "
                    "3500, 350, 3150, 'Koffi', '2026-12-01T10:00:00.000Z', "
                    "'2026-12-01T10:00:00.000Z')"),
                {localPlace, QStringLiteral("q-%1").arg(i)});
        }
    }));
    // The server's time for the very request the push sends (same batch, sent once before
    // the push so that the push meets the same "update" path on the server).
    Json batch = Json::array();
    for (const Activity &row : run(ActivityJournal(db).listUnsyncedActivities())) {
        batch.push_back(activityWire(row, place.id));
    }
    QElapsedTimer serverTimer;
    serverTimer.start();
    run(api.syncActivities(token, batch));
    const double server = seconds(serverTimer);

    QElapsedTimer pushTimer;
    pushTimer.start();
    run(context.activitySync().flushPending());
    const double push = seconds(pushTimer);
    const qint64 left = run(ActivityJournal(db).listUnsyncedActivities()).size();
    std::printf("push of %d washes: whole run %.3f s; server alone %.3f s; client work %.3f s "
                "(target < 1 s); %lld left in the queue\n",
                kQueued, push, server, push - server, left);

    // --- the place's history grows to 110,000 washes (the 10,000 pushed above and 100,000)
    constexpr int kAdded = 100000;
    for (int start = 0; start < kAdded; start += 5000) {
        Json chunk = Json::array();
        for (int i = start; i < start + 5000; ++i) {
            chunk.push_back(bench::pushedWash<Json>(QStringLiteral("p-%1").arg(i), place.id));
        }
        run(api.syncActivities(token, chunk));
    }

    // --- fetch: every page, one after the other, nothing merged
    std::vector<std::vector<PulledActivity>> pages;
    std::vector<double> pageSeconds;
    QElapsedTimer fetchTimer;
    fetchTimer.start();
    for (int page = 0;; ++page) {
        QElapsedTimer pageTimer;
        pageTimer.start();
        auto got =
            run(api.pullActivities(token, place.id, page, ActivitySync::kPullPageSize, QString()));
        pageSeconds.push_back(seconds(pageTimer));
        const bool last = got.size() < size_t(ActivitySync::kPullPageSize);
        pages.push_back(std::move(got));
        if (last) {
            break;
        }
    }
    const double fetch = seconds(fetchTimer);
    qint64 fetched = 0;
    for (const auto &page : pages) {
        fetched += qint64(page.size());
    }
    // The last page holding washes (the one after it may be empty).
    const size_t lastFull =
        pages.back().empty() && pages.size() > 1 ? pages.size() - 2 : pages.size() - 1;
    std::printf("fetch of %lld washes in %zu pages: first page %.1f ms, last page %.1f ms "
                "(target <= 10 ms at any depth); all pages %.2f s\n",
                fetched, pages.size(), pageSeconds.front() * 1e3, pageSeconds[lastFull] * 1e3,
                fetch);

    // --- merge alone, into the empty journal of a new machine
    AppContext mergeMachine(dir.filePath("merge-machine"));
    LocalDb &mergeDb = *run(getLocalDb(mergeMachine));
    const qint64 mergePlace = run(
        CatalogRepository(mergeDb).insertPlace(place.id, company, QString(), "Akwa", place.code));
    qint64 merged = 0;
    QElapsedTimer mergeTimer;
    mergeTimer.start();
    ActivityJournal journal(mergeDb);
    // As a first pull merges them: the read indexes and figures held back, the pages merged in
    // the pull's groups, then the read indexes and figures built once.
    const bool deferred = run(journal.deferReadIndexesForPull(std::nullopt));
    std::vector<PulledActivity> group;
    for (size_t i = 0; i < pages.size(); ++i) {
        group.insert(group.end(), pages[i].begin(), pages[i].end());
        if (group.size() >= ActivitySync::kMergeGroupSize || i + 1 == pages.size()) {
            run(journal.upsertActivitiesFromCloud(mergePlace, group));
            merged += qint64(group.size());
            group.clear();
        }
    }
    const double mergeRows = seconds(mergeTimer);
    if (deferred) {
        run(journal.buildReadIndexes());
    }
    const double merge = seconds(mergeTimer);

    // Baselines: the same rows created in one transaction by `schema`, then inserted with
    // `insert` (14 values, in the order below).
    auto timedInsert = [&](const QString &schema, const QString &insert) {
        QElapsedTimer timer;
        timer.start();
        run(mergeDb.transaction([&](SqlConnection &c) {
            c.executeScript(schema);
            for (const auto &page : pages) {
                for (const PulledActivity &w : page) {
                    c.execute(insert,
                              {1, w.clientLocalId, w.plate, w.serviceName, qint64(w.servicePrice),
                               QString::fromStdString(w.extras.dump()), qint64(w.amount), qint64(0),
                               qint64(0), w.paymentMethod, w.employeeName, w.performedAt,
                               w.updatedAt, w.serverId});
                }
            }
        }));
        return seconds(timer);
    };
    // A bare table: no key, no index.
    const double bare = timedInsert(
        QStringLiteral("CREATE TABLE bare (place_id INTEGER, client_local_id TEXT, plate TEXT, "
                       "service_name TEXT, service_price INTEGER, extras_json TEXT, "
                       "amount INTEGER, commission_amount INTEGER, "
                       "amount_after_commission INTEGER, payment_method TEXT, "
                       "employee_name TEXT, performed_at TEXT, client_updated_at TEXT, "
                       "server_id TEXT)"),
        QStringLiteral("INSERT INTO bare VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, "
                       "$12, $13, $14)"));
    std::printf("merge of %lld washes: %.2f s = %.0f washes/s (rows %.2f s, read structures "
                "%.2f s); bare insert %.2f s; merge / bare = %.2f (target <= 2)\n",
                merged, merge, merged / merge, mergeRows, merge - mergeRows, bare, merge / bare);

    // What the journal's table costs by itself: the same rows inserted as they are into the
    // table of a new machine (its key, its unique client id and its cloud-id index), in the
    // pull's groups, without the merge rule, then the same read structures built once.
    AppContext floorMachine(dir.filePath("floor-machine"));
    LocalDb &floorDb = *run(getLocalDb(floorMachine));
    const qint64 floorPlace = run(
        CatalogRepository(floorDb).insertPlace(place.id, company, QString(), "Akwa", place.code));
    ActivityJournal floorJournal(floorDb);
    QElapsedTimer floorTimer;
    floorTimer.start();
    const bool floorDeferred = run(floorJournal.deferReadIndexesForPull(std::nullopt));
    std::vector<const PulledActivity *> floorGroup;
    auto insertGroup = [&floorGroup, floorPlace](SqlConnection &c) {
        for (const PulledActivity *w : floorGroup) {
            c.execute(QStringLiteral(
                          "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
                          "service_price, extras_json, amount, commission_amount, "
                          "amount_after_commission, payment_method, employee_name, performed_at, "
                          "client_updated_at, server_id, sync_status) VALUES ($1, $2, $3, $4, $5, "
                          "$6, $7, $8, $9, $10, $11, $12, $13, $14, 'synced')"),
                      {floorPlace, w->clientLocalId, w->plate, w->serviceName,
                       qint64(w->servicePrice), QString::fromStdString(w->extras.dump()),
                       qint64(w->amount), qint64(0), qint64(0), w->paymentMethod, w->employeeName,
                       w->performedAt, w->updatedAt, w->serverId});
        }
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        for (const PulledActivity &w : pages[i]) {
            floorGroup.push_back(&w);
        }
        if (floorGroup.size() >= ActivitySync::kMergeGroupSize || i + 1 == pages.size()) {
            run(floorDb.transaction(insertGroup));
            floorGroup.clear();
        }
    }
    const double floorRows = seconds(floorTimer);
    if (floorDeferred) {
        run(floorJournal.buildReadIndexes());
    }
    const double floor = seconds(floorTimer);
    std::printf("the journal's table alone, same rows and groups: %.2f s (rows %.2f s, read "
                "structures %.2f s); table alone / bare = %.2f; merge / table alone = %.2f\n",
                floor, floorRows, floor - floorRows, floor / bare, merge / floor);

    // --- a plain client: every page over HTTP, stored as it comes in one transaction
    AppContext plainMachine(dir.filePath("plain-client"));
    LocalDb &plainDb = *run(getLocalDb(plainMachine));
    qint64 plainRows = 0;
    const double plain = plainPull(plainDb, api, token, place.id, &plainRows);

    // --- the whole pull of a first sign-in on a new machine
    AppContext newMachine(dir.filePath("new-machine"));
    LocalDb &newDb = *run(getLocalDb(newMachine));
    newMachine.setConfiguredApiBaseUrl(base);
    run(CatalogRepository(newDb).insertPlace(place.id, company, QString(), "Akwa", place.code));
    QElapsedTimer pullTimer;
    pullTimer.start();
    const qint64 pulled = run(newMachine.activitySync().pullAllActivitiesFromCloud(token));
    const double whole = seconds(pullTimer);
    std::printf("whole pull of %lld washes (fetch and merge overlapping): %.2f s (fetch + merge "
                "alone: %.2f s)\nplain client, %lld washes: %.2f s; whole pull / plain client = "
                "%.2f (target <= 1.5)\n",
                pulled, whole, fetch + merge, plainRows, plain, whole / plain);

    // --- the owner's sign-in on a new machine, through the sign-in screen's own model: the
    // bootstrap, the catalogue, the pull with its progress line and the read structures built
    // afterwards, up to the move to the home screen; beside a plain client's pull of the same
    // washes measured just before it (same cloud, same load).
    AppContext plainAgain(dir.filePath("plain-client-again"));
    LocalDb &plainAgainDb = *run(getLocalDb(plainAgain));
    const double plainBeside = plainPull(plainAgainDb, api, token, place.id);
    AppContext ownerMachine(dir.filePath("owner-machine"));
    ownerMachine.setConfiguredApiBaseUrl(base);
    run(getLocalDb(ownerMachine));
    run(ownerMachine.session().setMode(Session::Owner));
    OnboardingRegisterModel signIn(ownerMachine);
    signIn.setTab(OnboardingRegisterModel::Login);
    signIn.setDialCode(QStringLiteral("+229"));
    signIn.setNationalNumber(QStringLiteral("90000000"));
    signIn.setPassword(QStringLiteral("secret1"));
    QElapsedTimer signInTimer;
    signInTimer.start();
    run(signIn.submitNow());
    const double signInSeconds = seconds(signInTimer);
    const qint64 signedInWashes =
        run(ActivityJournal(*run(getLocalDb(ownerMachine))).countActivities());
    if (!signIn.error().isEmpty()) {
        std::fprintf(stderr, "bench_sync: sign-in failed: %s\n", qPrintable(signIn.error()));
        return 1;
    }
    const double signInRatio = signInSeconds / plainBeside;
    std::printf("owner sign-in, %lld washes: %.2f s; plain client beside it %.2f s; sign-in / "
                "plain client = %.2f (target <= 1.5: %s)\n",
                signedInWashes, signInSeconds, plainBeside, signInRatio,
                signInRatio <= 1.5 ? "met" : "MISSED");

    // --- the owner's background refresh once 20 more washes reached that place: the machine
    // above knows the place up to its newest wash (a first refresh walks the history once).
    run(newMachine.session().setTokens(token, QString()));
    run(newMachine.washRefresh().refreshOnce());
    constexpr int kNew = 20;
    Json fresh = Json::array();
    for (int i = 0; i < kNew; ++i) {
        fresh.push_back(bench::pushedWash<Json>(QStringLiteral("n-%1").arg(i), place.id));
    }
    run(api.syncActivities(token, fresh));
    QElapsedTimer refreshTimer;
    refreshTimer.start();
    const qint64 arrived = run(newMachine.washRefresh().refreshOnce());
    const double refresh = seconds(refreshTimer);
    std::printf("refresh of a place of %lld washes, %lld new: %.1f ms, request included "
                "(target <= 100 ms); whole pull of the place %.2f s\n",
                pulled + kNew, arrived, refresh * 1e3, whole);

    benchRefreshOnBigJournal(base, dir.path());

    cloud.kill();
    cloud.waitForFinished();
    return 0;
}
