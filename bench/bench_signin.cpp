// The owner's sign-in through the real program (its window offscreen, its screens and models)
// against norvy-cloud holding 110,000 washes of one place, beside a plain client's pull of
// the same washes measured in the same run:
//  - from the press of the sign-in button to the home screen with its figures;
//  - from the same press until the program has nothing left running (the home's background
//    refresh included), which is what the station's owner waits for before the program is
//    quiet again.
//
//   build/bench/bench/bench_signin [washes]

#include "ActivitySync.h"
#include "AppContext.h"
#include "BackgroundWork.h"
#include "BenchCloud.h"
#include "BenchTasks.h"
#include "CloudApi.h"
#include "LocalDb.h"
#include "OnboardingRegisterModel.h"
#include "OwnerHomeModel.h"
#include "Router.h"
#include "Session.h"
#include "Startup.h"
#include "WashRefresh.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(NorvyPlugin)

using namespace norvy;

namespace {

template <typename T> T run(QCoro::Task<T> task) {
    return bench::runTask("bench_signin", std::move(task));
}
void run(QCoro::Task<void> task) {
    bench::runTask("bench_signin", std::move(task));
}

template <typename R> R run(WorkerCall<R> call) {
    auto wrap = [](WorkerCall<R> pending) -> QCoro::Task<R> { co_return co_await pending; };
    return run(wrap(std::move(call)));
}
void run(WorkerCall<void> call) {
    auto wrap = [](WorkerCall<void> pending) -> QCoro::Task<void> { co_await pending; };
    run(wrap(std::move(call)));
}

double seconds(const QElapsedTimer &timer) {
    return timer.nsecsElapsed() / 1e9;
}

// Runs the event loop until `done` holds, looking every few milliseconds; false after
// timeoutMs. The loop sleeps between events: a spinning wait would take a core from the
// program it measures.
bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    tick.start();
    if (!done()) {
        loop.exec();
    }
    return done();
}

Json washWire(int i, const QString &placeId) {
    // Spread over a year, a few hundred plates: figures with something to count.
    const QString day = QDate(2026, 1, 1).addDays(i % 340).toString(Qt::ISODate);
    const QString at = day + QStringLiteral("T10:%1:00.000Z").arg(i % 60, 2, 10, QLatin1Char('0'));
    return Json{{"clientLocalId", QStringLiteral("s-%1").arg(i).toStdString()},
                {"placeId", placeId.toStdString()},
                {"plate", QStringLiteral("LT-%1").arg(i % 700).toStdString()},
                {"serviceName", "Lavage complet"},
                {"servicePrice", 3000},
                {"extras", Json::array({Json{{"name", "Cire"}, {"price", 500}}})},
                {"amount", 3500},
                {"commissionAmount", 350},
                {"amountAfterCommission", 3150},
                {"paymentMethod", i % 3 ? "cash" : "mobile_money"},
                {"employeeName", i % 2 ? "Koffi" : "Awa"},
                {"performedAt", at.toStdString()},
                {"updatedAt", at.toStdString()}};
}

// A plain client's pull: every page over HTTP, stored as it comes, in one transaction, into a
// table with one unique index.
double plainPull(LocalDb &db, CloudApi &api, const QString &token, const QString &placeId) {
    run(db.execute(QStringLiteral(
        "CREATE TABLE plain (place_id INTEGER, client_local_id TEXT NOT NULL UNIQUE, plate TEXT, "
        "service_name TEXT, service_price INTEGER, extras_json TEXT, amount INTEGER, "
        "commission_amount INTEGER, amount_after_commission INTEGER, payment_method TEXT, "
        "employee_name TEXT, performed_at TEXT, client_updated_at TEXT, server_id TEXT)")));
    QElapsedTimer timer;
    timer.start();
    run(db.execute(QStringLiteral("BEGIN")));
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
        if (got.size() < size_t(ActivitySync::kPullPageSize)) {
            break;
        }
    }
    run(db.execute(QStringLiteral("COMMIT")));
    return seconds(timer);
}

// Every page of the place, nothing stored: by page number, or in receive order (each full page
// followed by a request since its newest stamp, as the program walks). Gives seconds.
double fetchAll(CloudApi &api, const QString &token, const QString &placeId, bool byStamps) {
    QElapsedTimer timer;
    timer.start();
    QString since = byStamps ? QStringLiteral("1970-01-01T00:00:00.000Z") : QString();
    for (int page = 0;;) {
        const std::vector<PulledActivity> got =
            run(api.pullActivities(token, placeId, page, ActivitySync::kPullPageSize, since));
        if (got.size() < size_t(ActivitySync::kPullPageSize)) {
            break;
        }
        if (byStamps) {
            since = got.back().receivedAt;
        } else {
            ++page;
        }
    }
    return seconds(timer);
}

template <typename T> T *findInWindow(QQuickWindow *window) {
    // A screen's model is a child of its view, which the screen loader holds.
    const QList<T *> found = window->findChildren<T *>();
    if (!found.isEmpty()) {
        return found.first();
    }
    for (QQuickItem *item : window->contentItem()->findChildren<QQuickItem *>()) {
        for (QObject *child : item->children()) {
            if (auto *model = qobject_cast<T *>(child)) {
                return model;
            }
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const int washes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 110000;
    QTemporaryDir dir;
    QProcess cloud;
    const QString base = bench::startedCloud(
        cloud, {"--port", "0", "--db", dir.filePath("cloud.db")}, "bench_signin");

    // The account: one company, one place holding the washes.
    AppContext seeder(dir.filePath("seeder"));
    seeder.setConfiguredApiBaseUrl(base);
    LocalDb &plainDb = *run(getLocalDb(seeder));
    CloudApi &api = seeder.cloudApi();
    const QString token = run(api.registerOwner("+22990000000", "secret1")).token;
    const QString company = run(api.createCompany(token, "Lavage"));
    const PlaceRecord place = run(api.createPlace(token, company, "Akwa"));
    constexpr int kChunk = 5000;
    for (int start = 0; start < washes; start += kChunk) {
        Json chunk = Json::array();
        for (int i = start; i < std::min(washes, start + kChunk); ++i) {
            chunk.push_back(washWire(i, place.id));
        }
        run(api.syncActivities(token, chunk));
    }

    const double byPage = fetchAll(api, token, place.id, false);
    const double byStamp = fetchAll(api, token, place.id, true);
    const double plain = plainPull(plainDb, api, token, place.id);

    // The program, on a machine that never saw the account, showing the sign-in screen.
    AppContext context(dir.filePath("owner-machine"));
    context.setConfiguredApiBaseUrl(base);
    Startup startup(context);
    const QString failure = startup.start();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "bench_signin: %s\n", qPrintable(failure));
        return 1;
    }
    QQuickWindow *window = startup.window();
    // The first navigation leaves "/" for the start screen; the sign-in screen comes after it.
    waitUntil(
        [&] {
            const QString path = context.router().currentPath();
            return !path.isEmpty() && path != QStringLiteral("/");
        },
        10000);
    run(context.session().setMode(Session::Owner));
    run(context.router().navigate(QStringLiteral("/owner/onboarding/register"), true));
    OnboardingRegisterModel *form = nullptr;
    if (!waitUntil([&] { return (form = findInWindow<OnboardingRegisterModel>(window)); }, 10000)) {
        std::fprintf(stderr, "bench_signin: no sign-in screen at %s\n",
                     qPrintable(context.router().currentPath()));
        return 1;
    }
    form->setTab(OnboardingRegisterModel::Login);
    form->setDialCode(QStringLiteral("+229"));
    form->setNationalNumber(QStringLiteral("90000000"));
    form->setPassword(QStringLiteral("secret1"));

    QElapsedTimer timer;
    timer.start();
    form->submit(); // what the button does
    // The home's figures: its model exists and has loaded them (not busy any more).
    OwnerHomeModel *home = nullptr;
    const bool homeShown = waitUntil(
        [&] {
            if (context.router().currentPath() != QStringLiteral("/owner/home")) {
                return false;
            }
            home = findInWindow<OwnerHomeModel>(window);
            return home && !home->busy();
        },
        600000);
    const double toHome = seconds(timer);
    const bool quiet = waitUntil(
        [&] { return context.background().running() == 0 && !context.washRefresh().running(); },
        600000);
    const double toQuiet = seconds(timer);
    if (!homeShown || !quiet) {
        std::fprintf(stderr, "bench_signin: the sign-in did not end (at %s)\n",
                     qPrintable(context.router().currentPath()));
        return 1;
    }

    std::printf("fetch alone: by page number %.2f s, in receive order %.2f s\n", byPage, byStamp);
    std::printf("plain client's pull of %d washes: %.2f s\n", washes, plain);
    std::printf("owner sign-in through the program, to the home's figures: %.2f s = %.2f x the "
                "plain client\n",
                toHome, toHome / plain);
    const double ratio = toQuiet / plain;
    std::printf("owner sign-in through the program, until nothing runs any more: %.2f s; "
                "sign-in / plain client = %.2f (target <= 1.5: %s)\n",
                toQuiet, ratio, ratio <= 1.5 ? "met" : "MISSED");

    cloud.kill();
    cloud.waitForFinished();
    return 0;
}
