// The push of till closings under the faults the washes' push meets: an answer lost after the
// cloud did its work, two pushes at once, a hostile answer. Whatever happens, once a clean
// push has run each closing is once in the cloud and once on the computer, sent with the
// cloud's own id; and a fault never marks a closing sent, nor touches the washes.
#include "ClosingLedger.h"
#include "LinkedStation.h"
#include "ScriptedServer.h"
#include "TrialReport.h"

#include "ActivitySync.h"
#include "ClosingSync.h"

#include <QTest>

using namespace norvy;
using namespace norvy::test;

namespace {

// One closing written the way the closing screen writes it: pending, with a fresh UUID.
QString recordClosing(LinkedStation &station, qint64 counted) {
    ClosingBook::NewClosing c;
    c.placeId = station.localPlace;
    c.clientLocalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.closedAt =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    c.countedAmount = counted;
    c.employeeName = QStringLiteral("Awa");
    await(ClosingBook(station.machine.db()).recordClosing(c));
    return c.clientLocalId;
}

LedgerGap closingGap(LinkedStation &station) {
    return compareClosingLedgers(allClosings(station.machine.db()),
                                 cloudClosings(*station.direct, station.owner, station.place.id));
}

void add(TrialTally &tally, const LedgerGap &gap, int trial) {
    tally.losses += gap.losses;
    tally.duplicates += gap.duplicates;
    tally.corruptions += gap.corruptions;
    if (!gap.clean()) {
        qWarning() << "trial" << trial << gap.notes.mid(0, 10);
    }
}

// Closings of `ids` marked sent: after a fault, each is a closing marked sent on no answer.
int markedSent(LinkedStation &station, const QStringList &ids) {
    int sent = 0;
    for (const TillClosing &c : allClosings(station.machine.db())) {
        sent += ids.contains(c.clientLocalId) && c.syncStatus == ClosingBook::Synced ? 1 : 0;
    }
    return sent;
}

QByteArray ok(const Json &body) {
    return ScriptedServer::json("200 OK", QByteArray::fromStdString(body.dump()));
}

// Answers no closing may be marked by: each names the closings sent, but never once and
// plainly with an id of its own.
QList<std::pair<QString, QByteArray>> hostileAnswers(const QStringList &ids) {
    auto results = [&ids](const std::function<void(Json &, const QString &, int)> &add) {
        Json list = Json::array();
        for (int i = 0; i < ids.size(); ++i) {
            add(list, ids.at(i), i);
        }
        return ok(Json{{"results", list}});
    };
    return {
        {QStringLiteral("one id for every closing"), results([](Json &l, const QString &id, int) {
             l.push_back(Json{{"clientLocalId", id.toStdString()}, {"serverId", "same"}});
         })},
        {QStringLiteral("two ids for each closing"), results([](Json &l, const QString &id, int i) {
             l.push_back(
                 Json{{"clientLocalId", id.toStdString()}, {"serverId", "x" + std::to_string(i)}});
             l.push_back(
                 Json{{"clientLocalId", id.toStdString()}, {"serverId", "y" + std::to_string(i)}});
         })},
        {QStringLiteral("stored and refused"), results([](Json &l, const QString &id, int i) {
             l.push_back(Json{{"clientLocalId", id.toStdString()}, {"skipped", true}});
             l.push_back(
                 Json{{"clientLocalId", id.toStdString()}, {"serverId", "z" + std::to_string(i)}});
         })},
        {QStringLiteral("ids of the wrong kind"), results([](Json &l, const QString &id, int i) {
             l.push_back(Json{{"clientLocalId", id.toStdString()},
                              {"serverId", i % 2 ? Json::array({"s"}) : Json{{"$ne", 1}}}});
         })},
        {QStringLiteral("ids far too long"), results([](Json &l, const QString &id, int) {
             l.push_back(
                 Json{{"clientLocalId", id.toStdString()}, {"serverId", std::string(4000, 'x')}});
         })},
        {QStringLiteral("unknown closings"), results([](Json &l, const QString &id, int i) {
             l.push_back(Json{{"clientLocalId", (id + "-x").toStdString()},
                              {"serverId", "u" + std::to_string(i)}});
         })},
        {QStringLiteral("results not a list"), ok(Json{{"results", "ok"}})},
        {QStringLiteral("an element not an object"),
         ok(Json{{"results", Json::array({Json{{"clientLocalId", ids.first().toStdString()},
                                               {"serverId", "s"}},
                                          7})}})},
        {QStringLiteral("cut JSON"),
         ScriptedServer::json("200 OK", QByteArray("{\"results\":[{\"client"))},
        {QStringLiteral("proxy page"),
         QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: "
                    "13\r\n\r\n<html></html>")},
    };
}

} // namespace

class TestClosingPushFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cloud stores the closings, then its answer is lost on the way back; a wash recorded
    // beside them meets the same fault. Nothing is marked sent; the next push settles both.
    void answerLost() {
        LinkedStation station;
        QVERIFY(station.setUp(QStringLiteral("+22997400001")));
        const quint32 seed = trialSeed();
        qInfo("seed %u (NORVY_SEED=%u replays it)", seed, seed);
        QRandomGenerator random(seed);
        const QList<FaultProxy::Fault> faults{FaultProxy::Fault::DropSilent,
                                              FaultProxy::Fault::DropPartial,
                                              FaultProxy::Fault::DropBody};
        TrialTally tally{QStringLiteral("clôtures : réponse du push perdue")};
        tally.trials = trialCount(6, 100);
        int closings = 0;
        for (int trial = 0; trial < tally.trials; ++trial) {
            QStringList ids;
            for (int i = 1 + int(random.bounded(3)); i > 0; --i) {
                ids << recordClosing(station, 1000 * (++closings));
            }
            const bool withWash = random.bounded(2) == 0;
            if (withWash) {
                station.record();
            }
            const int spoiledBefore = station.proxy->answersSpoiled();
            station.proxy->arm(faults.at(int(random.bounded(faults.size()))));
            await(station.context().activitySync().flushPending());
            station.proxy->arm(FaultProxy::Fault::None);
            tally.faults += station.proxy->answersSpoiled() > spoiledBefore ? 1 : 0;
            tally.corruptions += markedSent(station, ids);
            QVERIFY(station.context().activitySync().closingSync().retryWanted());

            await(station.context().activitySync().flushPending());
            QCOMPARE(station.syncState(), Connectivity::Synced);
            add(tally, closingGap(station), trial);
            add(tally, compareLedgers(station.localWashes(), station.cloudWashes()), trial);
        }
        tally.figures = QStringLiteral("seed %1; %2 closings, %3 washes beside them")
                            .arg(seed)
                            .arg(closings)
                            .arg(station.recorded);
        printTally(tally);
        QCOMPARE(tally.faults, tally.trials);
        QVERIFY(tally.clean());
    }

    // Two pushes of the same closings at once (a save's push and a retry): both reach the
    // cloud, their answers come in any order or are lost; the cloud keeps each closing once
    // and the computer marks it with that one id.
    void overlappingPushes() {
        LinkedStation station;
        QVERIFY(station.setUp(QStringLiteral("+22997400002")));
        const quint32 seed = trialSeed();
        qInfo("seed %u (NORVY_SEED=%u replays it)", seed, seed);
        QRandomGenerator random(seed);
        ActivitySync &sync = station.context().activitySync();
        FaultProxy &proxy = *station.proxy;
        TrialTally tally{QStringLiteral("clôtures : deux push simultanés")};
        tally.trials = trialCount(8, 100);
        int closings = 0;
        for (int trial = 0; trial < tally.trials; ++trial) {
            const int variant = trial % 4; // 0 both arrive, 1 first lost, 2 second lost, 3 both
            for (int i = 1 + int(random.bounded(3)); i > 0; --i) {
                recordClosing(station, 500 * (++closings));
            }
            proxy.arm(FaultProxy::Fault::Hold);
            QCoro::Task<void> first = sync.flushPending();
            QCoro::Task<void> second = sync.flushPending();
            QTRY_COMPARE_WITH_TIMEOUT(proxy.heldAnswers(), 2, 30000);
            const bool secondFirst = random.bounded(2) == 0;
            const int firstAt = secondFirst ? 1 : 0;
            for (int k = 0; k < 2; ++k) {
                const bool isFirst = (k == 0) != secondFirst;
                const bool lose =
                    variant == 3 || (variant == 1 && isFirst) || (variant == 2 && !isFirst);
                const int index = k == 0 ? firstAt : 0;
                if (lose) {
                    proxy.loseHeld(index);
                    ++tally.faults;
                } else {
                    proxy.deliverHeld(index);
                }
            }
            proxy.arm(FaultProxy::Fault::None);
            await(std::move(first));
            await(std::move(second));
            await(sync.flushPending());
            QCOMPARE(sync.closingSync().state(), ClosingSync::State::Settled);
            QCOMPARE(station.syncState(), Connectivity::Synced);
            add(tally, closingGap(station), trial);
        }
        tally.figures = QStringLiteral("seed %1; %2 closings; 4 variants, answers in either order")
                            .arg(seed)
                            .arg(closings);
        printTally(tally);
        QVERIFY(tally.clean());
    }

    // A hostile or broken cloud answers the push: no closing is marked sent on its word, none
    // is lost, and the next push to the real cloud settles them once.
    void hostileAnswer() {
        LinkedStation station;
        QVERIFY(station.setUp(QStringLiteral("+22997400003")));
        const quint32 seed = trialSeed();
        qInfo("seed %u (NORVY_SEED=%u replays it)", seed, seed);
        QRandomGenerator random(seed);
        TrialTally tally{QStringLiteral("clôtures : réponse hostile")};
        const int variants = int(hostileAnswers({QStringLiteral("x")}).size());
        tally.trials = trialCount(variants, 100);
        int closings = 0;
        for (int trial = 0; trial < tally.trials; ++trial) {
            QStringList ids;
            for (int i = 2 + int(random.bounded(3)); i > 0; --i) {
                ids << recordClosing(station, 700 * (++closings));
            }
            const auto [name, answer] = hostileAnswers(ids).at(trial % variants);
            {
                ScriptedServer hostile(answer);
                station.context().setConfiguredApiBaseUrl(hostile.baseUrl());
                await(station.context().activitySync().flushPending());
                ++tally.faults;
                const int wrong = markedSent(station, ids);
                if (wrong > 0) {
                    qWarning() << name << "marked" << wrong << "closings sent";
                }
                tally.corruptions += wrong;
                QStringList kept;
                for (const TillClosing &c : allClosings(station.machine.db())) {
                    kept << c.clientLocalId;
                }
                for (const QString &id : std::as_const(ids)) {
                    tally.losses += kept.contains(id) ? 0 : 1;
                }
                QCOMPARE(station.syncState(), Connectivity::Synced); // no wash, no closing's
            }
            station.context().setConfiguredApiBaseUrl(station.proxy->baseUrl());
            await(station.context().activitySync().flushPending());
            add(tally, closingGap(station), trial);
        }
        tally.figures = QStringLiteral("seed %1; %2 closings; %3 kinds of answer")
                            .arg(seed)
                            .arg(closings)
                            .arg(variants);
        printTally(tally);
        QVERIFY(tally.clean());
    }
};

QTEST_GUILESS_MAIN(TestClosingPushFaults)
#include "tst_closing_push_faults.moc"
