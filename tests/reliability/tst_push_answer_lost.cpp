#include "LinkedStation.h"
#include "TrialReport.h"

#include "ActivitySync.h"

#include <QTest>

using namespace norvy;
using namespace norvy::test;

// The cloud stores a push, then its answer is lost on the way back. The washes must stay
// queued, and the next push must settle them once: no wash lost, none held twice, each
// local wash marked with the very id the cloud gave it.
class TestPushAnswerLost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerLostThenPushedAgain() {
        LinkedStation station;
        QVERIFY(station.setUp(QStringLiteral("+22997100001")));
        const quint32 seed = trialSeed();
        qInfo("seed %u (NORVY_SEED=%u replays it)", seed, seed);
        QRandomGenerator random(seed);
        const QList<FaultProxy::Fault> faults{FaultProxy::Fault::DropSilent,
                                              FaultProxy::Fault::DropPartial,
                                              FaultProxy::Fault::DropBody};

        TrialTally tally;
        tally.scenario = QStringLiteral("réponse du push perdue");
        tally.trials = trialCount(6, 100);
        int stillQueuedAfterFault = 0;
        int cleanPushes = 0;
        for (int trial = 0; trial < tally.trials; ++trial) {
            const int count = 1 + int(random.bounded(4));
            QStringList recorded;
            for (int i = 0; i < count; ++i) {
                recorded << station.record();
            }
            const FaultProxy::Fault fault = faults.at(int(random.bounded(faults.size())));
            const int spoiledBefore = station.proxy->answersSpoiled();
            station.proxy->arm(fault);
            await(station.context().activitySync().flushPending());
            station.proxy->arm(FaultProxy::Fault::None);
            tally.faults += station.proxy->answersSpoiled() - spoiledBefore;

            // No answer reached the station: nothing of this trial may read as sent.
            const QString afterFault = station.syncState();
            QVERIFY2(afterFault == Connectivity::Failed || afterFault == Connectivity::Pending,
                     qPrintable(afterFault));
            bool queued = true;
            for (const Activity &wash : station.localWashes()) {
                if (recorded.contains(wash.clientLocalId) &&
                    wash.syncStatus == ActivityJournal::Synced) {
                    queued = false;
                    ++tally.corruptions; // marked sent without any answer
                }
            }
            stillQueuedAfterFault += queued ? 1 : 0;

            await(station.context().activitySync().flushPending());
            cleanPushes += station.syncState() == Connectivity::Synced ? 1 : 0;
            QCOMPARE(station.syncState(), Connectivity::Synced);

            const LedgerGap gap = compareLedgers(station.localWashes(), station.cloudWashes());
            tally.losses += gap.losses;
            tally.duplicates += gap.duplicates;
            tally.corruptions += gap.corruptions;
            if (!gap.clean()) {
                qWarning() << "trial" << trial << gap.notes;
            }
        }
        tally.figures = QStringLiteral("seed %1; %2 washes; queued after fault %3/%4; "
                                       "clean push after %5/%4; answers through proxy %6")
                            .arg(seed)
                            .arg(station.recorded)
                            .arg(stillQueuedAfterFault)
                            .arg(tally.trials)
                            .arg(cleanPushes)
                            .arg(station.proxy->answersSeen());
        printTally(tally);
        QVERIFY(tally.faults >= tally.trials); // every trial really lost an answer
        QVERIFY(tally.clean());
    }
};

QTEST_GUILESS_MAIN(TestPushAnswerLost)
#include "tst_push_answer_lost.moc"
