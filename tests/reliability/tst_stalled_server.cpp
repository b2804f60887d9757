// A server that accepts the connection and then says nothing, or trickles one byte at a time:
// the push must end with the timeout's error, keep every wash queued, and never block the
// event loop meanwhile; closing the cloud client ends it at once.
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "PushRetry.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "TrialReport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// What the badge says, in the catalogue's words: a silence that ran out, and a request cut
// short by the program closing (a lost connection to the user).
const QString kTimeoutText = catalogueText("failureTimeout");
const QString kClosedText = catalogueText("authErrorNetwork");

// The real limits under scripts/torture; a short silence and a fast drip in the test run.
int silenceMs() {
    return norvy::test::tortureRun() ? CloudApi::kDefaultInactivityTimeoutMs : 1000;
}
int dripMs() {
    return norvy::test::tortureRun() ? 20000 : 600;
}

QByteArray jsonHead(qint64 bodyBytes) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(bodyBytes) + "\r\n\r\n";
}

// The longest wait between two ticks of a 10 ms timer: how long the event loop was held.
class LoopWatch : public QObject {
public:
    LoopWatch() {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(10);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Queued washes of one place linked to the cloud.
struct Station {
    TempContext t;
    explicit Station(const QString &baseUrl) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        t.context->cloudApi().setInactivityTimeout(silenceMs());
        // One push is watched to its end. The retry series, armed when it starts, would try
        // again as the real 30 s silence runs out and show that try's state instead.
        t.context->pushRetry().setDelays({std::chrono::hours(1)});
        CatalogRepository repo(t.db());
        const qint64 place = await(repo.insertPlace("p1", "c1", QString(), "Akwa", "A-1"));
        await(t.context->session().setTokens(QStringLiteral("owner-token"), QString()));
        for (int i = 1; i <= 3; ++i) {
            Activity a;
            a.placeId = place;
            a.clientLocalId = QStringLiteral("w%1").arg(i);
            a.plate = QStringLiteral("LT-%1").arg(i);
            a.serviceName = QStringLiteral("Lavage");
            a.amount = 2000;
            a.employeeName = QStringLiteral("Koffi");
            a.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
            a.clientUpdatedAt = a.performedAt;
            await(ActivityJournal(t.db()).insertPendingActivity(a));
        }
    }
    // Every wash as "client id:status:server id", in journal order.
    QStringList journal() {
        QStringList rows;
        for (const Activity &a : await(ActivityJournal(t.db()).listUnsyncedActivities())) {
            rows << a.clientLocalId + QLatin1Char(':') + a.syncStatus + QLatin1Char(':') +
                        a.serverId;
        }
        return rows;
    }
};

} // namespace

class TestStalledServer : public QObject {
    Q_OBJECT

    norvy::test::TrialTally m_tally;
    qint64 m_longestStallMs = 0;
    qint64 m_longestEndMs = 0;
    long m_startRssKb = 0;

private Q_SLOTS:
    void initTestCase() {
        m_tally.scenario = QStringLiteral("serveur muet ou goutte à goutte");
        m_startRssKb = norvy::test::peakRssKb();
    }

    void pushEnds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closeClient"); // ended by CloudApi::close(), not by the silence
        for (const char *kind : {"silent", "drip from the start", "headers then drip"}) {
            QTest::addRow("%s, timeout", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, closed", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void pushEnds() {
        QFETCH(QString, kind);
        QFETCH(bool, closeClient);
        const int trials = norvy::test::trialCount(1, 3);
        for (int trial = 0; trial < trials; ++trial) {
            // A body far longer than the drip can send while the test waits.
            const QByteArray head = jsonHead(1 << 20);
            std::unique_ptr<ScriptedServer> server;
            if (kind == QLatin1String("silent")) {
                server = std::make_unique<ScriptedServer>(QByteArray());
            } else {
                server = std::make_unique<ScriptedServer>(head + R"({"results":[)");
                server->setRepeatedTail(" ", 1 << 20);
                server->setDrip(dripMs(),
                                kind == QLatin1String("headers then drip") ? head.size() : 0);
            }
            Station station(server->baseUrl());
            const QStringList before = station.journal();
            AppContext &context = *station.t.context;

            LoopWatch watch;
            bool done = false;
            auto push = [&]() -> QCoro::Task<void> {
                co_await context.activitySync().flushPending();
                done = true;
            };
            QElapsedTimer elapsed;
            elapsed.start();
            QCoro::Task<void> running = push();
            ++m_tally.trials;
            ++m_tally.faults;
            if (closeClient) {
                // Once the request is on the wire (and, for a drip, the first bytes are back).
                QTRY_VERIFY_WITH_TIMEOUT(!server->requests.isEmpty(), 30000);
                context.cloudApi().close();
                // Ended by the close, not by the silence running out later.
                QTRY_COMPARE_WITH_TIMEOUT(context.connectivity().lastSyncError(), kClosedText,
                                          30000);
            }
            // Generous: the silence limit several times over, plus a busy machine's delays.
            const int bound = 4 * silenceMs() + 20000;
            const bool ended = QTest::qWaitFor([&done] { return done; }, bound);
            const qint64 took = elapsed.elapsed();
            m_longestEndMs = std::max(m_longestEndMs, took);
            m_longestStallMs = std::max(m_longestStallMs, watch.longestMs());
            if (!ended) {
                ++m_tally.losses;           // a push that never ends never delivers its washes
                context.cloudApi().close(); // not left waiting past the test
                QVERIFY2(QTest::qWaitFor([&done] { return done; }, 30000),
                         "the push did not end once the connection was closed");
            }
            QVERIFY2(ended, "the push never ended");

            const Connectivity &state = context.connectivity();
            QCOMPARE(state.syncState(), Connectivity::Failed);
            QCOMPARE(state.lastSyncError(), closeClient ? kClosedText : kTimeoutText);
            if (!closeClient) {
                // The silence was waited for, not cut short (a long timer may fire up to 5 %
                // early).
                QVERIFY2(took >= silenceMs() * 95 / 100 - 50, qPrintable(QString::number(took)));
            }
            // Every wash still queued, unchanged, to go on the next run.
            const QStringList after = station.journal();
            if (after.size() < before.size()) {
                m_tally.losses += int(before.size() - after.size());
            } else if (after != before) {
                ++m_tally.corruptions;
            }
            QCOMPARE(after, before);
            // Only a gross stall fails: the figure is printed, the machine may be busy.
            QVERIFY2(watch.longestMs() < 2000, qPrintable(QString::number(watch.longestMs())));
        }
    }

    void cleanupTestCase() {
        m_tally.figures =
            QStringLiteral("silence %1 ms, goutte 1 octet/%2 ms; fin la plus tardive %3 ms; "
                           "boucle bloquée au plus %4 ms; RSS max %5 Mo (+%6 Mo)")
                .arg(silenceMs())
                .arg(dripMs())
                .arg(m_longestEndMs)
                .arg(m_longestStallMs)
                .arg(norvy::test::peakRssKb() / 1024)
                .arg((norvy::test::peakRssKb() - m_startRssKb) / 1024);
        norvy::test::printTally(m_tally);
        QVERIFY(m_tally.clean());
    }
};

QTEST_GUILESS_MAIN(TestStalledServer)
#include "tst_stalled_server.moc"
