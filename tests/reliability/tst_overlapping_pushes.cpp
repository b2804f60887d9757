/*
 * Runs two pushes of one station over each other and checks that the badge agrees with the queue
 * and that every wash ends up once on each side. A proxy holds the cloud's answers, so the test
 * decides when each push hears back, or that it never does. Each trial records washes, overlaps
 * two pushes in one of the listed ways, then compares the sync state with the one derived from the
 * unsynced rows. A last undisturbed push must then settle the queue before the local and cloud
 * ledgers are compared. One station serves all the trials, so its washes pile up from one to the
 * next.
 */
#include "LinkedStation.h"
#include "TrialReport.h"

#include "ActivitySync.h"

#include <QTest>

#include <algorithm>

using namespace norvy;
using namespace norvy::test;

namespace {

// How two pushes of one station overlap (a save's push and the badge's push).
enum class Overlap {
    Together,               // both start at once, both answers arrive
    TogetherFirstLost,      // both start at once, the first answer is lost
    TogetherSecondLost,     // both start at once, the second answer is lost
    WhileFirstWaits,        // the second starts and ends while the first waits on the cloud
    WhileFirstWaitsLost,    // the same, and the first answer is then lost
    WhileFirstWaitsNewWash, // the same, and a wash recorded meanwhile is still queued at the end
};

// Trials walk this list in order and start over at its end: 6 trials run each variant once, 102
// run each 17 times. The text only labels messages.
const QList<std::pair<Overlap, QString>> kOverlaps{
    {Overlap::Together, QStringLiteral("together")},
    {Overlap::TogetherFirstLost, QStringLiteral("together, first answer lost")},
    {Overlap::TogetherSecondLost, QStringLiteral("together, second answer lost")},
    {Overlap::WhileFirstWaits, QStringLiteral("second while the first waits")},
    {Overlap::WhileFirstWaitsLost, QStringLiteral("second while the first waits, first lost")},
    {Overlap::WhileFirstWaitsNewWash,
     QStringLiteral("second while the first waits, a wash recorded after")},
};

// The state the badge must show for what is left in the queue.
QString stateOfQueue(const QList<Activity> &queue) {
    if (queue.isEmpty()) {
        return Connectivity::Synced;
    }
    // One failed wash is enough to show Failed, however many others are merely pending.
    const bool failed = std::any_of(queue.begin(), queue.end(), [](const Activity &a) {
        return a.syncStatus == ActivityJournal::Failed;
    });
    return failed ? Connectivity::Failed : Connectivity::Pending;
}

} // namespace

class TestOverlappingPushes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoPushesAtOnce() {
        LinkedStation station;
        QVERIFY(station.setUp(QStringLiteral("+22997200001")));
        const quint32 seed = trialSeed();
        qInfo("seed %u (NORVY_SEED=%u replays it)", seed, seed);
        // The seed drives only how many washes are recorded; the variant follows from the trial
        // number.
        QRandomGenerator random(seed);
        ActivitySync &sync = station.context().activitySync();
        FaultProxy &proxy = *station.proxy;

        TrialTally tally;
        tally.scenario = QStringLiteral("deux push simultanés");
        tally.trials = trialCount(6, 102);
        QStringList incoherent;
        int incoherentTrials = 0;
        for (int trial = 0; trial < tally.trials; ++trial) {
            const auto &[overlap, name] = kOverlaps.at(trial % kOverlaps.size());
            // One to five washes, never zero, so that the first push has something to send and the
            // proxy an answer to hold.
            const int before = 1 + int(random.bounded(5));
            for (int i = 0; i < before; ++i) {
                station.record();
            }
            const bool together = overlap == Overlap::Together ||
                                  overlap == Overlap::TogetherFirstLost ||
                                  overlap == Overlap::TogetherSecondLost;
            // Armed before the push starts, so that its answer cannot slip through.
            proxy.arm(FaultProxy::Fault::Hold);
            // A QCoro task starts running when called, not when awaited. Keeping it unawaited lets
            // the second push start while this one is under way.
            QCoro::Task<void> first = sync.flushPending();
            if (together) {
                QCoro::Task<void> second = sync.flushPending();
                // Two held answers mean that both requests have been answered by the cloud and
                // neither push knows it yet.
                QTRY_COMPARE_WITH_TIMEOUT(proxy.heldAnswers(), 2, 30000);
                if (overlap == Overlap::TogetherFirstLost) {
                    proxy.loseHeld(0);
                    ++tally.faults;
                } else {
                    proxy.deliverHeld(0);
                }
                // Index 0 again: the first answer has left the held ones, so the remaining one now
                // stands there.
                if (overlap == Overlap::TogetherSecondLost) {
                    proxy.loseHeld(0);
                    ++tally.faults;
                } else {
                    proxy.deliverHeld(0);
                }
                proxy.arm(FaultProxy::Fault::None);
                await(std::move(first));
                await(std::move(second));
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(proxy.heldAnswers(), 1, 30000);
                // Later answers pass freely, while the one already held stays held until it is
                // released by hand below.
                proxy.arm(FaultProxy::Fault::None);
                const int meanwhile = 1 + int(random.bounded(3));
                for (int i = 0; i < meanwhile; ++i) {
                    station.record();
                }
                await(sync.flushPending());
                if (overlap == Overlap::WhileFirstWaitsNewWash) {
                    // Recorded after the second push has ended and before the first hears back.
                    station.record();
                }
                if (overlap == Overlap::WhileFirstWaitsLost) {
                    proxy.loseHeld(0);
                    ++tally.faults;
                } else {
                    proxy.deliverHeld(0);
                }
                await(std::move(first));
            }

            const QList<Activity> queue =
                await(ActivityJournal(station.machine.db()).listUnsyncedActivities());
            // The expected state is derived from the rows really left, not fixed per variant, so
            // it holds whichever push settled them.
            const QString expected = stateOfQueue(queue);
            if (station.syncState() != expected) {
                // Counted rather than failed on the spot, so that the remaining variants still run
                // and the final message names each one that disagreed.
                ++incoherentTrials;
                incoherent << QStringLiteral("%1: shows %2 with %3 queued, expected %4")
                                  .arg(name, station.syncState())
                                  .arg(queue.size())
                                  .arg(expected);
            }

            // Whatever the overlap left, one more push settles everything once.
            await(sync.flushPending());
            QCOMPARE(station.syncState(), Connectivity::Synced);
            const LedgerGap gap = compareLedgers(station.localWashes(), station.cloudWashes());
            tally.losses += gap.losses;
            tally.duplicates += gap.duplicates;
            tally.corruptions += gap.corruptions;
            if (!gap.clean()) {
                qWarning() << "trial" << trial << name << gap.notes;
            }
        }
        // Identical messages are merged for reading; the count of incoherent trials keeps the
        // repeats.
        incoherent.removeDuplicates();
        tally.figures = QStringLiteral("seed %1; %2 washes; %3 variants; states not matching the "
                                       "queue %4")
                            .arg(seed)
                            .arg(station.recorded)
                            .arg(kOverlaps.size())
                            .arg(incoherentTrials);
        // The tally comes out before the checks that may end the test, so a failed run still shows
        // its seed and figures.
        printTally(tally);
        QVERIFY(tally.clean());
        QVERIFY2(incoherent.isEmpty(), qPrintable(incoherent.join(QStringLiteral("; "))));
    }
};

QTEST_GUILESS_MAIN(TestOverlappingPushes)
#include "tst_overlapping_pushes.moc"
