/*
 * Kills a recording worker at random moments and checks that the database it leaves behind still
 * holds each wash it reported as saved. For each trial the test starts a worker on a folder, reads
 * its "ready" and "saved n" lines, kills it, and stores the reported numbers in a Series.
 * checkCopy then opens a copy of the folder, compares its rows with that Series and returns
 * findings, which are summed into one tally. The Series links the trials: the reported numbers
 * must go in before the check, and the check sets the number from which the next worker starts.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CrashWorker.h"
#include "CrashWorkload.h"
#include "LocalDb.h"
#include "TestSupport.h"
#include "TrialReport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace norvy;
using namespace norvy::test;

namespace {

// QFileInfo gives size 0 for a file that does not exist, so an absent WAL and an empty one count
// the same.
qint64 fileSize(const QString &folder, const QString &name) {
    return QFileInfo(QDir(folder).filePath(name)).size();
}

// "saved 12" gives 12, read after the six characters of the prefix. Other lines, and text that
// toInt cannot read, give 0, which callers take as "no save"; this works because numbering starts
// at 1.
int savedNumber(const QString &line) {
    return line.startsWith(QLatin1String("saved ")) ? line.mid(6).toInt() : 0;
}

// One folder's history across several kills: what was promised saved, what was seen.
struct Series {
    // Owns the folder on disk: assigning a fresh Series destroys the old QTemporaryDir, which
    // removes the folder and the history in it.
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    QSet<int> printed;   // "saved n" reached the test: must be there for good
    QSet<int> committed; // seen in a check (printed or not): must stay
    // First number for the next worker. It stays as it is when a check finds no numbered row.
    int next = 1;
};

// Opens the copy the way the program starts, then checks it and records a new wash.
CrashFindings checkCopy(const QString &folder, Series &series, int *unprintedRows) {
    CrashFindings found;
    AppContext context(folder);
    try {
        // A failed start-up ends the check here, with the Series untouched: without an open
        // database there are no rows to compare.
        await(getLocalDb(context));
    } catch (const std::exception &error) {
        found.corrupt(QStringLiteral("start-up failed: %1").arg(QString::fromUtf8(error.what())));
        return found;
    }
    LocalDb &db = context.localDb();
    const QString integrity = await(db.checkIntegrity());
    if (integrity != QLatin1String("ok")) {
        found.corrupt(QStringLiteral("integrity_check: %1").arg(integrity));
    }
    const QList<Place> places = await(CatalogRepository(db).listPlaces());
    if (places.size() > 1) {
        found.corrupt(QStringLiteral("%1 places instead of one").arg(places.size()));
    }
    // A kill early in the start-up can leave no place at all, which is accepted. The 0 then also
    // skips the recording probe at the end.
    const qint64 placeId = places.isEmpty() ? 0 : places.first().id;
    ActivityJournal journal(db);
    // The limit is meant to exceed any journal built here: the search for lost washes and the row
    // count after the probe both need the whole journal.
    const QList<Activity> rows = await(journal.listRecentActivities(std::nullopt, 10000000));
    QSet<int> present;
    for (const Activity &row : rows) {
        const std::optional<int> n = crashNumber(row.clientLocalId);
        if (!n) {
            found.corrupt(
                QStringLiteral("row %1 has the client id '%2'").arg(row.id).arg(row.clientLocalId));
            continue;
        }
        // The second row of a pair is reported as a duplicate, while the set keeps the number
        // once, so it is not also taken for lost.
        if (present.contains(*n)) {
            found.duplicate(QStringLiteral("wash %1 twice").arg(*n));
        }
        present.insert(*n);
        // The expected wash is rebuilt from the place and the number alone, so no copy of its
        // content has to be kept outside the worker.
        QStringList wrong = crashDifferences(crashWash(placeId, *n), row);
        if (row.syncStatus != ActivityJournal::Pending || !row.serverId.isNull() ||
            !row.syncError.isNull()) {
            wrong.append(QStringLiteral("status %1, server id '%2', error '%3'")
                             .arg(row.syncStatus, row.serverId, row.syncError));
        }
        if (!wrong.isEmpty()) {
            found.corrupt(
                QStringLiteral("wash %1: %2").arg(*n).arg(wrong.join(QLatin1String("; "))));
        }
        // If the worker printed up to "saved 7" and row 8 is there too, row 8 is counted here.
        if (!series.committed.contains(*n)) {
            ++*unprintedRows; // committed, killed before it could say so
        }
    }
    for (int n : std::as_const(series.committed)) {
        if (!present.contains(n)) {
            found.lose(QStringLiteral("wash %1 lost (%2)")
                           .arg(n)
                           .arg(series.printed.contains(n)
                                    ? QStringLiteral("its save had returned")
                                    : QStringLiteral("seen in an earlier check")));
        }
    }
    // From now on a row that was merely seen is as binding as a reported one. The union comes
    // after the counting loop, or no row would ever count as unreported. Numbers are not taken out
    // again, so a lost wash is reported by each later check of this folder.
    series.committed.unite(present);
    // With rows 1 to 8 the next worker starts at 9. The guard is needed because max_element on an
    // empty set returns end(), which must not be dereferenced.
    if (!present.isEmpty()) {
        series.next = *std::max_element(present.begin(), present.end()) + 1;
    }

    // The program goes on: a new wash is recorded and read back whole.
    if (placeId) {
        // The probe goes into the copy only, and after series.next was computed, so this large
        // number does not push the numbering up.
        const int probe = 999999;
        const Activity wash = crashWash(placeId, probe);
        try {
            await(journal.insertPendingActivity(wash));
            const QList<Activity> latest =
                await(journal.listRecentActivities(std::nullopt, 10000000));
            const bool whole = std::any_of(latest.begin(), latest.end(), [&](const Activity &a) {
                return a.clientLocalId == wash.clientLocalId && crashDifferences(wash, a).isEmpty();
            });
            // Exactly one row more than before: an insert that dropped or doubled another row
            // fails here even if the probe itself is whole.
            if (!whole || latest.size() != rows.size() + 1) {
                found.corrupt(QStringLiteral("a wash recorded after the restart is not read back"));
            }
        } catch (const std::exception &error) {
            found.corrupt(QStringLiteral("a wash cannot be recorded after the restart: %1")
                              .arg(QString::fromUtf8(error.what())));
        }
    }
    return found;
}

} // namespace

class TestCrashRecording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The worker records washes one after another and is killed at a random moment: during
    // its start-up (first on a fresh folder, so within the migrations) or between any two
    // of its saves. Every save that returned is there, whole; nothing is half written; the
    // program starts again and records. Kills accumulate on a folder: later workers meet a
    // journal with history and the WAL the previous kill left.
    void killWhileRecording() {
        // A seed repeats the drawn delays and save counts, not the exact instant at which the
        // worker dies.
        const quint32 seed = qEnvironmentVariableIsSet("NORVY_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("NORVY_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (NORVY_CRASH_SEED=%u repeats this run)", seed, seed);
        QRandomGenerator random(seed);
        const int kills = trialCount(8, 200);
        const int killsPerFolder = tortureRun() ? 20 : 4;

        TrialTally tally{QStringLiteral("kill pendant l’enregistrement")};
        Series series;
        int startupKills = 0;
        int saves = 0;
        int unprintedRows = 0;
        int walLeft = 0;
        qint64 longestStartMs = 0;
        qint64 startEstimateMs = 300;
        for (int trial = 0; trial < kills; ++trial) {
            // With 4 kills per folder, trials 0 and 4 start a new history, with both sets empty
            // and numbering back at 1.
            if (trial % killsPerFolder == 0) {
                series = Series{};
                series.dir = std::make_unique<QTemporaryDir>();
                QVERIFY(series.dir->isValid());
                series.folder = series.dir->filePath(QStringLiteral("com.norvy.app"));
            }
            const QString context = QStringLiteral("seed %1, trial %2").arg(seed).arg(trial);
            const QStringList arguments{QStringLiteral("record"), series.folder,
                                        QString::number(series.next)};
            CrashWorker worker(arguments);
            // One kill in five lands during the start-up; the others after a random number
            // of saves, a random few milliseconds into the next one.
            const bool duringStartup = random.bounded(5) == 0;
            if (duringStartup) {
                // With the estimate at 300 the delay is 0 to 299 ms. It may still outlast a quick
                // start, so the kill is classified later by what was printed.
                worker.keepReadingFor(int(random.bounded(int(qMax<qint64>(1, startEstimateMs)))));
            } else {
                auto isReady = [](const QStringList &lines) {
                    return std::any_of(lines.begin(), lines.end(), [](const QString &l) {
                        return l.startsWith(QLatin1String("ready"));
                    });
                };
                QVERIFY2(worker.waitUntil(isReady),
                         qPrintable(context + QStringLiteral(": worker did not start: ") +
                                    worker.failure()));
                // How long a start takes here, so that start-up kills land inside one.
                longestStartMs = qMax(longestStartMs, worker.elapsedMs());
                startEstimateMs = qMax(startEstimateMs, longestStartMs);
                // The upper bound is exclusive: 1 to 39 saves, then 0 to 4 ms more.
                const int afterSaves = int(random.bounded(1, 40));
                auto enoughSaves = [afterSaves](const QStringList &lines) {
                    return std::count_if(lines.begin(), lines.end(), [](const QString &l) {
                               return savedNumber(l) > 0;
                           }) >= afterSaves;
                };
                QVERIFY2(worker.waitUntil(enoughSaves),
                         qPrintable(context + QStringLiteral(": worker did not record: ") +
                                    worker.failure()));
                worker.keepReadingFor(int(random.bounded(5)));
            }
            // A worker that ended by itself was not interrupted, so the trial would prove nothing
            // and the test stops.
            const bool cut = worker.kill();
            QVERIFY2(cut, qPrintable(context + QStringLiteral(": worker ended by itself: ") +
                                     worker.failure()));
            ++tally.faults;
            bool ready = false;
            for (const QString &line : worker.lines()) {
                if (const int n = savedNumber(line)) {
                    series.printed.insert(n);
                    // Entered in both sets: checkCopy searches for the numbers in committed, and
                    // uses printed only to word the report.
                    series.committed.insert(n);
                    ++saves;
                }
                ready = ready || line.startsWith(QLatin1String("ready"));
            }
            if (!ready) {
                ++startupKills;
            }
            if (fileSize(series.folder, QStringLiteral("norvy.db-wal")) > 0) {
                ++walLeft;
            }

            // Opening the database can recover its WAL, and the check writes a probe. Working on a
            // copy leaves the original as the kill left it for the next worker.
            QTemporaryDir checkDir;
            const QString copy = checkDir.filePath(QStringLiteral("com.norvy.app"));
            QVERIFY2(copyDatabaseFiles(series.folder, copy), qPrintable(context));
            const CrashFindings found = checkCopy(copy, series, &unprintedRows);
            tally.losses += found.losses;
            tally.duplicates += found.duplicates;
            tally.corruptions += found.corruptions;
            ++tally.trials;
            if (!found.problems.isEmpty()) {
                qWarning("%s: %s", qPrintable(context),
                         qPrintable(found.problems.mid(0, 10).join(QLatin1String(" | "))));
            }
        }
        tally.figures = QStringLiteral("seed %1; kills in start-up %2, mid-record %3; saves "
                                       "returned %4; rows saved but not yet reported %5; WAL "
                                       "left by %6 kills; longest start %7 ms")
                            .arg(seed)
                            .arg(startupKills)
                            .arg(kills - startupKills)
                            .arg(saves)
                            .arg(unprintedRows)
                            .arg(walLeft)
                            .arg(longestStartMs);
        printTally(tally);
        // Findings do not stop the loop; they fail the test here, once the tally has been printed.
        QVERIFY2(tally.clean(), qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
};

QTEST_GUILESS_MAIN(TestCrashRecording)
#include "tst_crash_recording.moc"
