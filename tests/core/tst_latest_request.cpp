#include "LatestRequest.h"

#include <QTest>

using norvy::LatestRequest;

class LatestRequestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two loads started one after the other: whichever finishes first, only the second lands.
    void laterStartWins() {
        LatestRequest loads;
        const auto first = loads.start();
        const auto second = loads.start();
        QVERIFY(!loads.isLatest(first));
        QVERIFY(loads.isLatest(second));
        QVERIFY(first != second);
    }

    // The user's own pick makes every running load stale, and a later load lands again.
    void supersedeWithoutRequest() {
        LatestRequest loads;
        const auto running = loads.start();
        loads.supersede();
        QVERIFY(!loads.isLatest(running));
        const auto next = loads.start();
        QVERIFY(loads.isLatest(next));
    }

    // Work that depends on the load holds its current ticket without replacing it, and is
    // dropped once another load starts.
    void dependentWork() {
        LatestRequest loads;
        const auto load = loads.start();
        const auto dependent = loads.current();
        QVERIFY(dependent == load);
        QVERIFY(loads.isLatest(dependent));
        loads.start();
        QVERIFY(!loads.isLatest(dependent));
    }
};

QTEST_GUILESS_MAIN(LatestRequestTest)
#include "tst_latest_request.moc"
