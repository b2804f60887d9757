// The process the crash trials kill. It does the program's own work on a configuration
// folder and reports each step that returned, one flushed line at a time:
//
//   crash_worker record <folder> <first number>        ready <place id>, then saved <n>…
//   crash_worker pull <folder> <base URL> <token>      ready, then done <washes merged>
//   crash_worker follow <folder> owner|station         ready, then applied <k> <version>…
//   crash_worker closings <folder> <first> <base URL>|- <token> <place cloud id>
//                                                      ready <place id>, then saved <n>,
//                                                      pushing <n>, pushed <n>…
//
// closings records till closings one after another; with a base URL each save is followed
// by the program's push (washes, then closings) as the push after a save runs it.
// follow applies the new catalogue (version 1), then the old one, then the new one…, each
// the way the background refresh applies the cloud's answer.
// Any failure prints "failed: <cause>" and exits 2.
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CatalogueWorkload.h"
#include "ClosingBook.h"
#include "ClosingWorkload.h"
#include "CrashWorkload.h"
#include "LocalDb.h"
#include "Session.h"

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
constexpr int kMostApplies = 1000000;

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

QCoro::Task<void> closings(AppContext &context, const int &first, const bool &pushing,
                           const QString &token, const QString &placeServerId) {
    co_await getLocalDb(context);
    CatalogRepository catalog(context.localDb());
    QList<Place> places = co_await catalog.listPlaces();
    qint64 placeId = places.isEmpty() ? 0 : places.first().id;
    if (!placeId) {
        const QString company = QStringLiteral("c1");
        const QString empty;
        const QString name = QStringLiteral("Station Akwa");
        const QString code = QStringLiteral("AKW-1");
        placeId = co_await catalog.insertPlace(placeServerId, company, empty, name, code);
    }
    if (pushing) {
        const QString none;
        co_await context.session().setTokens(token, none);
    }
    say(QStringLiteral("ready %1").arg(placeId));
    ClosingBook book(context.localDb());
    for (int n = first; n < first + kMostWashes; ++n) {
        const ClosingBook::NewClosing closing = test::crashClosing(placeId, n);
        co_await book.recordClosing(closing);
        say(QStringLiteral("saved %1").arg(n));
        if (pushing) {
            say(QStringLiteral("pushing %1").arg(n));
            co_await context.activitySync().flushPending();
            say(QStringLiteral("pushed %1").arg(n));
        }
    }
}

QCoro::Task<void> pull(AppContext &context, const QString &token) {
    co_await getLocalDb(context);
    say(QStringLiteral("ready"));
    const qint64 merged = co_await context.activitySync().pullAllActivitiesFromCloud(token);
    say(QStringLiteral("done %1").arg(merged));
}

QCoro::Task<void> follow(AppContext &context, const bool &station) {
    co_await getLocalDb(context);
    CatalogRepository catalog(context.localDb());
    // Built before the first apply: the kills land in the applies, not in building them.
    const BootstrapPayload owner[2] = {test::ownerCatalogue(0), test::ownerCatalogue(1)};
    const PlaceLinkPayload linked[2] = {test::stationCatalogue(0), test::stationCatalogue(1)};
    say(QStringLiteral("ready"));
    for (int k = 1; k < kMostApplies; ++k) {
        const int version = k % 2;
        if (station) {
            co_await catalog.followLinkedPlace(linked[version]);
        } else {
            co_await catalog.followOwnerCatalogue(owner[version]);
        }
        say(QStringLiteral("applied %1 %2").arg(k).arg(version));
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool recording = args.size() == 3 && args.at(0) == QLatin1String("record");
    const bool pulling = args.size() == 4 && args.at(0) == QLatin1String("pull");
    const bool following =
        args.size() == 3 && args.at(0) == QLatin1String("follow") &&
        (args.at(2) == QLatin1String("owner") || args.at(2) == QLatin1String("station"));
    const bool closing = args.size() == 6 && args.at(0) == QLatin1String("closings");
    if (!recording && !pulling && !following && !closing) {
        say(QStringLiteral("failed: usage: crash_worker record FOLDER FIRST | pull FOLDER URL "
                           "TOKEN | follow FOLDER owner|station | closings FOLDER FIRST URL|- "
                           "TOKEN PLACE"));
        return 2;
    }
    AppContext context(args.at(1));
    QString failure;
    auto work = [&]() -> QCoro::Task<void> {
        try {
            if (recording) {
                const int first = args.at(2).toInt();
                co_await record(context, first);
            } else if (closing) {
                const int first = args.at(2).toInt();
                const bool pushing = args.at(3) != QLatin1String("-");
                if (pushing) {
                    context.setConfiguredApiBaseUrl(args.at(3));
                }
                const QString token = args.at(4);
                const QString placeServerId = args.at(5);
                co_await closings(context, first, pushing, token, placeServerId);
            } else if (following) {
                const bool station = args.at(2) == QLatin1String("station");
                co_await follow(context, station);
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
