// The process the crash trials kill. It does the program's own work on a configuration
// folder and reports each step that returned, one flushed line at a time:
//
//   crash_worker record <folder> <first number>        ready <place id>, then saved <n>…
//   crash_worker pull <folder> <base URL> <token>      ready, then done <washes merged>
//
// Any failure prints "failed: <cause>" and exits 2.
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CrashWorkload.h"
#include "LocalDb.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>
#include <exception>

using namespace norvy;
using norvy::test::crashWash;

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A bound that is never reached in a trial: the worker is killed long before.
constexpr int kMostWashes = 1000000;

QCoro::Task<void> record(AppContext &context, const int &first) {
    co_await getLocalDb(context);
    CatalogRepository catalog(context.localDb());
    QList<Place> places = co_await catalog.listPlaces();
    qint64 placeId = places.isEmpty() ? 0 : places.first().id;
    if (!placeId) {
        const QString empty;
        const QString name = QStringLiteral("Station Akwa");
        const QString code = QStringLiteral("AKW-1");
        placeId = co_await catalog.insertPlace(empty, empty, empty, name, code);
    }
    say(QStringLiteral("ready %1").arg(placeId));
    ActivityJournal journal(context.localDb());
    for (int n = first; n < first + kMostWashes; ++n) {
        const Activity wash = crashWash(placeId, n);
        co_await journal.insertPendingActivity(wash);
        say(QStringLiteral("saved %1").arg(n));
    }
}

QCoro::Task<void> pull(AppContext &context, const QString &token) {
    co_await getLocalDb(context);
    say(QStringLiteral("ready"));
    const qint64 merged = co_await context.activitySync().pullAllActivitiesFromCloud(token);
    say(QStringLiteral("done %1").arg(merged));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool recording = args.size() == 3 && args.at(0) == QLatin1String("record");
    const bool pulling = args.size() == 4 && args.at(0) == QLatin1String("pull");
    if (!recording && !pulling) {
        say(QStringLiteral("failed: usage: crash_worker record FOLDER FIRST | pull FOLDER URL "
                           "TOKEN"));
        return 2;
    }
    AppContext context(args.at(1));
    QString failure;
    auto work = [&]() -> QCoro::Task<void> {
        try {
            if (recording) {
                const int first = args.at(2).toInt();
                co_await record(context, first);
            } else {
                context.setConfiguredApiBaseUrl(args.at(2));
                const QString token = args.at(3);
                co_await pull(context, token);
            }
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    };
    QCoro::waitFor(work());
    if (!failure.isEmpty()) {
        say(QStringLiteral("failed: %1").arg(failure).simplified());
        return 2;
    }
    return 0;
}
