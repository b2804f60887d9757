/*
 * Kills a recording worker process again and again on the same database folder and checks that no
 * closing is lost, doubled or altered. The trial loop waits for a drawn number of the worker's
 * output lines, kills it, and gives a copy of the folder to checkCopy. Series carries what must
 * survive from trial to trial, so the printed lines have to enter it before that check. Once a
 * folder has had its share of kills, settle opens the folder itself, pushes and compares it with
 * the cloud. Findings gather in two tallies, which are judged at the end.
 */
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "ClosingLedger.h"
#include "ClosingWorkload.h"
#include "CrashWorker.h"
#include "CrashWorkload.h"
#include "LocalDb.h"
#include "Session.h"
#include "TestSupport.h"
#include "TrialReport.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace norvy;
using namespace norvy::test;

namespace {

// Gives 0 both when the line starts otherwise and when the rest is not a number. Closings are
// numbered from 1, so callers can read 0 as "no such line": "saved 12" after "saved " gives 12.
int numberAfter(const QString &line, QLatin1String word) {
    return line.startsWith(word) ? line.mid(word.size()).toInt() : 0;
}

// One folder's history across several kills, against its own place of the cloud.
struct Series {
    // Owns the directory on disk: replacing the Series deletes it, so the folder must be settled
    // before that.
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    PlaceRecord place;
    QSet<int> printed;   // "saved n" reached the test: must be there for good
    // Holds the printed numbers too; `printed` on its own serves to word the message for a loss.
    QSet<int> committed; // seen in a check: must stay
    int next = 1;
};

// Opens a copy of the folder the way the program starts and checks its closings: every one
// whose save returned is there, once and whole.
CrashFindings checkCopy(const QString &folder, Series &series) {
    // Working on a copy keeps whatever start-up changes out of the series folder, which the next
    // worker gets as the kill left it.
    CrashFindings found;
    AppContext context(folder);
    try {
        await(getLocalDb(context));
    } catch (const std::exception &error) {
        // Returning here leaves `committed` and `next` as they were, since nothing could be read
        // from the copy.
        found.corrupt(QStringLiteral("start-up failed: %1").arg(QString::fromUtf8(error.what())));
        return found;
    }
    LocalDb &db = context.localDb();
    const QString integrity = await(db.checkIntegrity());
    if (integrity != QLatin1String("ok")) {
        found.corrupt(QStringLiteral("integrity_check: %1").arg(integrity));
    }
    const QList<Place> places = await(CatalogRepository(db).listPlaces());
    const qint64 placeId = places.isEmpty() ? 0 : places.first().id;
    QSet<int> present;
    for (const TillClosing &row : allClosings(db)) {
        const std::optional<int> n = closingNumber(row.clientLocalId);
        if (!n) {
            found.corrupt(QStringLiteral("closing %1 has the client id '%2'")
                              .arg(row.id)
                              .arg(row.clientLocalId));
            continue;
        }
        // A repeated number is counted here; the set keeps it once, so the loss check and the
        // maximum below are not affected.
        if (present.contains(*n)) {
            found.duplicate(QStringLiteral("closing %1 twice").arg(*n));
        }
        present.insert(*n);
        // The expected closing is rebuilt from its number and the place id, so the test has no
        // need to store what the worker recorded.
        const QStringList wrong = crashClosingDifferences(crashClosing(placeId, *n), row);
        if (!wrong.isEmpty()) {
            found.corrupt(QStringLiteral("closing %1: %2").arg(*n).arg(wrong.join(u"; ")));
        }
        if (row.syncStatus == ClosingBook::Synced && row.serverId.isEmpty()) {
            found.corrupt(QStringLiteral("closing %1 marked sent without a cloud id").arg(*n));
        }
    }
    // With committed {1, 2, 3} and present {1, 3, 4}, closing 2 is lost. It stays in `committed`,
    // so later checks of this folder report it again while it is missing.
    for (int n : std::as_const(series.committed)) {
        if (!present.contains(n)) {
            found.lose(QStringLiteral("closing %1 lost (%2)")
                           .arg(n)
                           .arg(series.printed.contains(n)
                                    ? QStringLiteral("its save had returned")
                                    : QStringLiteral("seen in an earlier check")));
        }
    }
    // Adds closings that reached the database although the kill came before their "saved" line was
    // read. This must follow the loss check, and from now on they have to stay as well.
    series.committed.unite(present);
    if (!present.isEmpty()) {
        // Counts from the rows found, not from the printed lines: a row saved but not announced
        // would otherwise have its number used again and look like a duplicate. With nothing
        // present, the start number is unchanged.
        series.next = *std::max_element(present.begin(), present.end()) + 1;
    }
    return found;
}

// The folder itself, started again online: one push settles every closing, each then once in
// the cloud and locally, with the cloud's id.
LedgerGap settle(const Series &series, const QString &baseUrl, const QString &owner,
                 CloudApi &direct) {
    AppContext context(series.folder);
    await(getLocalDb(context));
    context.setConfiguredApiBaseUrl(baseUrl);
    await(context.session().setTokens(owner, QString()));
    // A single flush is awaited, with no second try, so whatever it leaves unsettled shows in the
    // comparison below.
    await(context.activitySync().flushPending());
    return compareClosingLedgers(allClosings(context.localDb()),
                                 cloudClosings(direct, owner, series.place.id));
}

} // namespace

class TestCrashClosings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A worker records till closings, pushing each right after its save as the program does,
    // or only recording, and is killed at a random moment: within a save, or within a push
    // (before the request, while the cloud works, before or while the answer is applied).
    // Every save that returned is there, whole; at the end each closing is once in the cloud
    // and once locally, sent with the cloud's id. Kills accumulate on a folder.
    void killWhileClosing() {
        const quint32 seed = qEnvironmentVariableIsSet("NORVY_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("NORVY_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (NORVY_CRASH_SEED=%u repeats this run)", seed, seed);
        // Both draws of a trial come from this generator, in a fixed order. They set how many
        // lines to wait for and how long to linger; the exact point the kill hits still depends on
        // process timing.
        QRandomGenerator random(seed);
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi direct(network, cloud.baseUrl(), QString());
        const QString owner =
            await(direct.registerOwner(QStringLiteral("+22997300001"), QStringLiteral("secret1")))
                .token;
        const QString company = await(direct.createCompany(owner, QStringLiteral("Lavage")));

        const int kills = trialCount(6, 120);
        // With 6 kills and 3 per folder, trials 0 to 2 share one folder and trials 3 to 5 the
        // next.
        const int killsPerFolder = tortureRun() ? 12 : 3;
        TrialTally saving{QStringLiteral("clôtures : kill pendant l’enregistrement")};
        TrialTally pushing{QStringLiteral("clôtures : kill pendant le push")};
        int saves = 0;
        int pushesCut = 0;
        int series_count = 0;
        Series series;
        // Does nothing before the first folder exists. Gaps against the cloud go to the push
        // tally, even though the folder also went through kills during saves.
        auto endSeries = [&] {
            if (series.folder.isEmpty()) {
                return;
            }
            const LedgerGap gap = settle(series, cloud.baseUrl(), owner, direct);
            pushing.losses += gap.losses;
            pushing.duplicates += gap.duplicates;
            pushing.corruptions += gap.corruptions;
            if (!gap.clean()) {
                qWarning() << "series" << series_count << gap.notes.mid(0, 10);
            }
        };
        for (int trial = 0; trial < kills; ++trial) {
            if (trial % killsPerFolder == 0) {
                endSeries();
                series = Series{};
                series.dir = std::make_unique<QTemporaryDir>();
                QVERIFY(series.dir->isValid());
                series.folder = series.dir->filePath(QStringLiteral("com.norvy.app"));
                series.place = await(direct.createPlace(
                    owner, company, QStringLiteral("Akwa %1").arg(++series_count)));
            }
            // Odd trials push and even ones only record, so both kinds of kill fall on the same
            // folder.
            const bool duringPush = trial % 2 == 1;
            TrialTally &tally = duringPush ? pushing : saving;
            const QString context = QStringLiteral("seed %1, trial %2").arg(seed).arg(trial);
            CrashWorker worker(
                {QStringLiteral("closings"), series.folder, QString::number(series.next),
                 duringPush ? cloud.baseUrl() : QStringLiteral("-"), owner, series.place.id});
            const QLatin1String word(duringPush ? "pushing " : "saved ");
            // The upper bound is excluded: 1 to 5 "pushing" lines, or 1 to 14 "saved" lines, must
            // appear before the kill.
            const int after = int(random.bounded(1, duringPush ? 6 : 15));
            auto enough = [&](const QStringList &lines) {
                return std::count_if(lines.begin(), lines.end(), [&](const QString &l) {
                           return numberAfter(l, word) > 0;
                       }) >= after;
            };
            QVERIFY2(worker.waitUntil(enough),
                     qPrintable(context + QStringLiteral(": worker did not get there: ") +
                                worker.failure()));
            // The extra wait, 0 to 11 in a push trial and 0 to 3 otherwise, moves the kill off the
            // moment the line was printed.
            worker.keepReadingFor(int(random.bounded(duringPush ? 12 : 4)));
            const bool cut = worker.kill();
            // A worker that ended before the kill proves nothing about crashes, so the test stops
            // instead of counting the trial.
            QVERIFY2(cut, qPrintable(context + QStringLiteral(": worker ended by itself: ") +
                                     worker.failure()));
            ++tally.faults;
            int lastPushing = 0;
            int lastPushed = 0;
            // Read after the kill, so that lines printed during the extra wait count too. Saves
            // noted here are what checkCopy then demands to find.
            for (const QString &line : worker.lines()) {
                if (const int n = numberAfter(line, QLatin1String("saved "))) {
                    series.printed.insert(n);
                    series.committed.insert(n);
                    ++saves;
                }
                lastPushing = std::max(lastPushing, numberAfter(line, QLatin1String("pushing ")));
                lastPushed = std::max(lastPushed, numberAfter(line, QLatin1String("pushed ")));
            }
            // If the last lines are "pushing 7" and "pushed 6", the kill fell inside push 7. This
            // feeds the printed figures and has no part in the verdict.
            pushesCut += duringPush && lastPushing > lastPushed ? 1 : 0;

            QTemporaryDir checkDir;
            const QString copy = checkDir.filePath(QStringLiteral("com.norvy.app"));
            QVERIFY2(copyDatabaseFiles(series.folder, copy), qPrintable(context));
            const CrashFindings found = checkCopy(copy, series);
            tally.losses += found.losses;
            tally.duplicates += found.duplicates;
            tally.corruptions += found.corruptions;
            ++tally.trials;
            if (!found.problems.isEmpty()) {
                // Shows the first ten problems; the tallies above have already taken the full
                // counts.
                qWarning("%s: %s", qPrintable(context),
                         qPrintable(found.problems.mid(0, 10).join(QLatin1String(" | "))));
            }
        }
        // The loop settles a folder when the next one begins, so the last one needs this call. It
        // must come before the figures and verdicts, as it can still add to the push tally.
        endSeries();
        saving.figures = QStringLiteral("seed %1; saves returned %2").arg(seed).arg(saves);
        pushing.figures = QStringLiteral("seed %1; kills inside a push %2/%3; %4 folders settled "
                                         "and compared with the cloud")
                              .arg(seed)
                              .arg(pushesCut)
                              .arg(pushing.trials)
                              .arg(series_count);
        printTally(saving);
        printTally(pushing);
        // Both tallies are printed first because a failing QVERIFY2 leaves the function at once.
        QVERIFY2(saving.clean(), qPrintable(QStringLiteral("seed %1").arg(seed)));
        QVERIFY2(pushing.clean(), qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
};

// Runs the test with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCrashClosings)
#include "tst_crash_closings.moc"
