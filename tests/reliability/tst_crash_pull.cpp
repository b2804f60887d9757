#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "ActivityWire.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "CrashWorker.h"
#include "CrashWorkload.h"
#include "DevCloudProcess.h"
#include "FigureRollups.h"
#include "JournalIndexes.h"
#include "LocalDb.h"
#include "TestSupport.h"
#include "TrialReport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace norvy;
using namespace norvy::test;

namespace {

// Several pages of 500, the last one short, so that kills land between pages and inside one.
const int kCloudWashes = trialCount(1300, 2600);
// Recorded here and not pushed yet; numbered apart from the cloud's.
constexpr int kFirstLocal = 500001;

bool isLocal(int n, int localWashes) {
    return n >= kFirstLocal && n < kFirstLocal + localWashes;
}

// One owner, one place and its washes on the reference cloud, seeded through the API.
struct SeededCloud {
    DevCloudProcess process;
    QNetworkAccessManager network;
    std::unique_ptr<CloudApi> api;
    QString token;
    QString companyId;
    PlaceRecord place;
    QHash<QString, QString> serverIdOf; // client id → the cloud's id

    QString seed() {
        if (!process.isRunning()) {
            return QStringLiteral("the reference cloud did not start");
        }
        api = std::make_unique<CloudApi>(network, process.baseUrl(), QString());
        token = await(api->registerOwner(QStringLiteral("+22997300001"), QStringLiteral("secret1")))
                    .token;
        companyId = await(api->createCompany(token, QStringLiteral("Lavage Éclair")));
        place = await(api->createPlace(token, companyId, QStringLiteral("Station Akwa")));
        constexpr int kBatch = 500;
        for (int first = 1; first <= kCloudWashes; first += kBatch) {
            Json batch = Json::array();
            for (int n = first; n < first + kBatch && n <= kCloudWashes; ++n) {
                batch.push_back(activityWire(crashWash(0, n), place.id));
            }
            for (const SyncResult &result : await(api->syncActivities(token, batch))) {
                serverIdOf.insert(result.clientLocalId, result.serverId);
            }
        }
        if (serverIdOf.size() != kCloudWashes) {
            return QStringLiteral("the cloud kept %1 washes of %2")
                .arg(serverIdOf.size())
                .arg(kCloudWashes);
        }
        return {};
    }
};

// The journal against what it must hold: the local washes untouched, each cloud wash at
// most once (exactly once when `complete`) with the cloud's content; nothing else.
void checkJournal(const QList<Activity> &rows, qint64 placeId, const SeededCloud &cloud,
                  int localWashes, bool complete, CrashFindings &found, int *cloudRows) {
    QHash<QString, int> byServer;
    QHash<QString, int> byClient;
    *cloudRows = 0;
    for (const Activity &row : rows) {
        const std::optional<int> n = crashNumber(row.clientLocalId);
        if (!n || (!isLocal(*n, localWashes) && *n > kCloudWashes)) {
            found.corrupt(QStringLiteral("row %1 is no wash of this journal: '%2'")
                              .arg(row.id)
                              .arg(row.clientLocalId));
            continue;
        }
        ++byClient[row.clientLocalId];
        if (!row.serverId.isEmpty()) {
            ++byServer[row.serverId];
        }
        QStringList wrong = crashDifferences(crashWash(placeId, *n), row);
        if (isLocal(*n, localWashes)) {
            if (row.syncStatus != ActivityJournal::Pending || !row.serverId.isNull()) {
                wrong.append(QStringLiteral("status %1, server id '%2' on a local wash")
                                 .arg(row.syncStatus, row.serverId));
            }
        } else {
            ++*cloudRows;
            const QString serverId = cloud.serverIdOf.value(row.clientLocalId);
            if (row.syncStatus != ActivityJournal::Synced || row.serverId != serverId) {
                wrong.append(QStringLiteral("status %1, server id '%2' instead of '%3'")
                                 .arg(row.syncStatus, row.serverId, serverId));
            }
        }
        if (!wrong.isEmpty()) {
            found.corrupt(
                QStringLiteral("%1: %2").arg(row.clientLocalId, wrong.join(QLatin1String("; "))));
        }
    }
    for (auto it = byServer.cbegin(); it != byServer.cend(); ++it) {
        if (it.value() > 1) {
            found.duplicate(
                QStringLiteral("server id %1 on %2 rows").arg(it.key()).arg(it.value()));
        }
    }
    for (auto it = byClient.cbegin(); it != byClient.cend(); ++it) {
        if (it.value() > 1) {
            found.duplicate(
                QStringLiteral("client id %1 on %2 rows").arg(it.key()).arg(it.value()));
        }
    }
    for (int n = kFirstLocal; n < kFirstLocal + localWashes; ++n) {
        if (!byClient.contains(crashClientId(n))) {
            found.lose(QStringLiteral("local wash %1 lost").arg(n));
        }
    }
    if (complete) {
        for (int n = 1; n <= kCloudWashes; ++n) {
            if (!byClient.contains(crashClientId(n))) {
                found.lose(QStringLiteral("cloud wash %1 missing after a full pull").arg(n));
            }
        }
    }
}

// What the killed worker left, opened the way the program starts; then a whole pull.
struct AfterKill {
    CrashFindings found;
    int cloudRowsLeft = 0; // cloud washes merged before the kill
};

AfterKill checkAfterKill(const QString &folder, const SeededCloud &cloud, int localWashes) {
    AfterKill result;
    CrashFindings &found = result.found;
    AppContext context(folder);
    context.setConfiguredApiBaseUrl(cloud.process.baseUrl());
    try {
        await(getLocalDb(context));
    } catch (const std::exception &error) {
        found.corrupt(QStringLiteral("start-up failed: %1").arg(QString::fromUtf8(error.what())));
        return result;
    }
    LocalDb &db = context.localDb();
    ActivityJournal journal(db);
    const QList<Place> places = await(CatalogRepository(db).listPlaces());
    if (places.size() != 1) {
        found.corrupt(QStringLiteral("%1 places instead of one").arg(places.size()));
        return result;
    }
    const qint64 placeId = places.first().id;
    auto check = [&](const char *when, bool complete, int *cloudRows) {
        const QString integrity = await(db.checkIntegrity());
        if (integrity != QLatin1String("ok")) {
            found.corrupt(
                QStringLiteral("%1: integrity_check: %2").arg(QLatin1String(when), integrity));
        }
        const QList<Activity> rows = await(journal.listRecentActivities(std::nullopt, 10000000));
        checkJournal(rows, placeId, cloud, localWashes, complete, found, cloudRows);
        // A pull cut while it held the read indexes and the figures' sums back leaves them
        // to the start; the sums always agree with the washes.
        auto inspect = [](SqlConnection &c) {
            QStringList problems = missingJournalIndexes(c);
            if (!figureRollupsReady(c)) {
                problems.append(QStringLiteral("figures not kept"));
            }
            for (const QString &table : figureRollupMismatches(c)) {
                problems.append(table + QStringLiteral(" disagrees with the journal"));
            }
            return problems;
        };
        const QStringList problems = await(db.onWorker(std::move(inspect)));
        if (!problems.isEmpty()) {
            found.corrupt(QStringLiteral("%1: %2").arg(QLatin1String(when),
                                                       problems.join(QLatin1String(", "))));
        }
    };
    check("after the kill", false, &result.cloudRowsLeft);
    try {
        await(context.activitySync().pullAllActivitiesFromCloud(cloud.token));
    } catch (const std::exception &error) {
        found.corrupt(QStringLiteral("the pull after the restart failed: %1")
                          .arg(QString::fromUtf8(error.what())));
        return result;
    }
    int cloudRows = 0;
    check("after a whole pull", true, &cloudRows);
    return result;
}

bool hasLine(const QStringList &lines, const QString &start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&start](const QString &l) { return l.startsWith(start); });
}

} // namespace

class TestCrashPull : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Every page of every pull would be logged: the tally says what matters.
        QLoggingCategory::setFilterRules(QStringLiteral("norvy.dataload.info=false"));
    }

    // The worker pulls a place's washes (several pages) into a journal that also holds
    // washes not pushed yet, and is killed at a random moment of the pull. What it left is
    // whole; after a restart a whole pull leaves each cloud wash exactly once, with the
    // cloud's content, and the local washes as they were. Half the trials start from the
    // journal before any pull, the others from the previous trial's (a pull over washes
    // already merged). A journal without washes of the place (a first sign-in) is pulled
    // with its read indexes held back until the end: a kill in between leaves them to the
    // next start.
    void killWhileMergingPull_data() {
        QTest::addColumn<int>("localWashes");
        QTest::addRow("washes not pushed") << 40;
        QTest::addRow("first sign-in") << 0;
    }
    void killWhileMergingPull() {
        QFETCH(int, localWashes);
        const quint32 seed = qEnvironmentVariableIsSet("NORVY_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("NORVY_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (NORVY_CRASH_SEED=%u repeats this run)", seed, seed);
        QRandomGenerator random(seed);

        SeededCloud cloud;
        const QString seeded = cloud.seed();
        QVERIFY2(seeded.isEmpty(), qPrintable(seeded));

        // The journal every fresh trial starts from: the place and the washes not pushed.
        QTemporaryDir templateDir;
        const QString templateFolder = templateDir.filePath(QStringLiteral("com.norvy.app"));
        {
            AppContext context(templateFolder);
            await(getLocalDb(context));
            const qint64 placeId = await(CatalogRepository(context.localDb())
                                             .insertPlace(cloud.place.id, cloud.companyId,
                                                          QStringLiteral("Lavage Éclair"),
                                                          cloud.place.name, cloud.place.code));
            ActivityJournal journal(context.localDb());
            for (int n = kFirstLocal; n < kFirstLocal + localWashes; ++n) {
                await(journal.insertPendingActivity(crashWash(placeId, n)));
            }
        }
        auto arguments = [&cloud](const QString &folder) {
            return QStringList{QStringLiteral("pull"), folder, cloud.process.baseUrl(),
                               cloud.token};
        };

        // One pull left to its end: the worker works, and its length spreads the kills.
        QTemporaryDir uncutDir;
        const QString uncutFolder = uncutDir.filePath(QStringLiteral("com.norvy.app"));
        QVERIFY(copyDatabaseFiles(templateFolder, uncutFolder));
        qint64 uncutMs = 0;
        {
            CrashWorker worker(arguments(uncutFolder));
            QVERIFY2(worker.waitUntil([](const QStringList &l) { return hasLine(l, "ready"); }),
                     qPrintable(worker.failure()));
            QElapsedTimer pulling;
            pulling.start();
            QVERIFY2(worker.waitUntil([](const QStringList &l) { return hasLine(l, "done"); }),
                     qPrintable(worker.failure()));
            uncutMs = pulling.elapsed();
            QVERIFY(hasLine(worker.lines(), QStringLiteral("done %1").arg(kCloudWashes)));
        }
        const AfterKill uncut = checkAfterKill(uncutFolder, cloud, localWashes);
        QVERIFY2(uncut.found.problems.isEmpty(),
                 qPrintable(uncut.found.problems.mid(0, 10).join(QLatin1String(" | "))));
        QCOMPARE(uncut.cloudRowsLeft, kCloudWashes);

        const int kills = trialCount(4, 100);
        TrialTally tally{localWashes ? QStringLiteral("kill pendant la fusion d’un tirage")
                                     : QStringLiteral("kill pendant le premier tirage")};
        int afterEnd = 0;
        int minLeft = kCloudWashes;
        int maxLeft = 0;
        int partialPages = 0;
        QTemporaryDir trialsDir;
        QString folder;
        for (int trial = 0; trial < kills; ++trial) {
            const QString context = QStringLiteral("seed %1, trial %2").arg(seed).arg(trial);
            const bool fresh = trial % 2 == 0;
            if (fresh) {
                folder = trialsDir.filePath(QStringLiteral("trial-%1/com.norvy.app").arg(trial));
                QVERIFY2(copyDatabaseFiles(templateFolder, folder), qPrintable(context));
            }
            CrashWorker worker(arguments(folder));
            QVERIFY2(worker.waitUntil([](const QStringList &l) { return hasLine(l, "ready"); }),
                     qPrintable(context + QStringLiteral(": ") + worker.failure()));
            worker.keepReadingFor(int(random.bounded(int(qMax<qint64>(1, uncutMs * 6 / 5)))));
            if (worker.kill()) {
                ++tally.faults;
            } else {
                QVERIFY2(hasLine(worker.lines(), QStringLiteral("done")),
                         qPrintable(context + QStringLiteral(": ") + worker.failure()));
                ++afterEnd;
            }
            const AfterKill after = checkAfterKill(folder, cloud, localWashes);
            ++tally.trials;
            tally.losses += after.found.losses;
            tally.duplicates += after.found.duplicates;
            tally.corruptions += after.found.corruptions;
            if (fresh) {
                minLeft = qMin(minLeft, after.cloudRowsLeft);
                maxLeft = qMax(maxLeft, after.cloudRowsLeft);
                // A page lands whole or not at all: 500 by 500, the short last page apart.
                if (after.cloudRowsLeft % ActivitySync::kPullPageSize != 0 &&
                    after.cloudRowsLeft != kCloudWashes) {
                    ++partialPages;
                }
            }
            if (!after.found.problems.isEmpty()) {
                qWarning("%s: %s", qPrintable(context),
                         qPrintable(after.found.problems.mid(0, 10).join(QLatin1String(" | "))));
            }
        }
        tally.corruptions += partialPages;
        tally.figures = QStringLiteral("seed %1; %2 cloud washes, %3 local; uncut pull %4 ms; "
                                       "kills after the end %5; merged before a kill (fresh "
                                       "journal) %6–%7; part of a page left %8")
                            .arg(seed)
                            .arg(kCloudWashes)
                            .arg(localWashes)
                            .arg(uncutMs)
                            .arg(afterEnd)
                            .arg(minLeft)
                            .arg(maxLeft)
                            .arg(partialPages);
        printTally(tally);
        QVERIFY2(tally.clean(), qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
};

QTEST_GUILESS_MAIN(TestCrashPull)
#include "tst_crash_pull.moc"
