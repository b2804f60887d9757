#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "Connectivity.h"
#include "LiveChannel.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WashRefresh.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// A page of pulled washes first, first + 1, …; each with a receivedAt when stamped.
QByteArray page(int first, int count, bool stamped) {
    Json list = Json::array();
    for (int i = first; i < first + count; ++i) {
        Json w{{"clientLocalId", QStringLiteral("c%1").arg(i).toStdString()},
               {"serverId", QStringLiteral("s%1").arg(i).toStdString()},
               {"plate", "LT-1"},
               {"serviceName", "Lavage"},
               {"servicePrice", 2000},
               {"amount", 2000},
               {"paymentMethod", "cash"},
               {"employeeName", "Koffi"},
               {"performedAt", "2025-03-03T10:00:00.000Z"},
               {"updatedAt", "2025-03-03T10:00:00.000Z"}};
        if (stamped) {
            w["receivedAt"] = QDateTime::fromMSecsSinceEpoch(1741000000000 + i, Qt::UTC)
                                  .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                                  .toStdString();
        }
        list.push_back(w);
    }
    return ScriptedServer::json("200 OK",
                                QByteArray::fromStdString(Json{{"activities", list}}.dump()));
}

// The page number asked by each request, in order.
QList<int> pagesAsked(const ScriptedServer &server) {
    QList<int> pages;
    for (const QByteArray &request : server.requests) {
        const auto head = request.left(request.indexOf('\n'));
        const auto at = head.indexOf("page=");
        pages << (at < 0 ? -1 : head.mid(at + 5, head.indexOf('&', at) - at - 5).toInt());
    }
    return pages;
}

// How many requests asked for the owner's catalogue.
int catalogueReads(const ScriptedServer &server) {
    int reads = 0;
    for (const QByteArray &request : server.requests) {
        reads += request.left(request.indexOf('\n')).contains("/owner/bootstrap") ? 1 : 0;
    }
    return reads;
}

struct Machine {
    TempContext t;
    qint64 place = 0;
    explicit Machine(const QString &baseUrl) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        place = await(CatalogRepository(t.db()).insertPlace("P", "c1", QString(), "Akwa", "A-1"));
        await(t.context->session().setTokens(QStringLiteral("owner-token"), QString()));
    }
    qint64 washes() { return await(ActivityJournal(t.db()).countActivities()); }
};

} // namespace

class TestWashRefresh : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A cloud that pays no heed to since gives its whole history page after page: every wash
    // is merged once, and the mark stays where it was (the next refresh walks it again).
    void cloudIgnoringSince_data() {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QList<int>>("pages");
        const QString none;
        const QString mark = QStringLiteral("2025-03-03T11:00:00.000Z");
        // Without stamps, the first page already shows since was not applied.
        QTest::addRow("no stamps, no mark")
            << none << QList<QByteArray>{page(0, 500, false), page(500, 3, false)}
            << QList<int>{0, 1};
        QTest::addRow("no stamps, a mark")
            << mark << QList<QByteArray>{page(0, 500, false), page(500, 3, false)}
            << QList<int>{0, 1};
        // With stamps, the first page looks right; asked again since its last stamp, the
        // cloud sends the same page again, older stamps included.
        QTest::addRow("stamps, since ignored")
            << none << QList<QByteArray>{page(0, 500, true), page(0, 500, true), page(500, 3, true)}
            << QList<int>{0, 0, 1};
    }
    void cloudIgnoringSince() {
        QFETCH(QString, mark);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QList<int>, pages);
        ScriptedServer server(answers);
        Machine m(server.baseUrl());
        const ActivitySync::SincePull pulled =
            await(m.t.context->activitySync().pullActivitiesSince(
                QStringLiteral("owner-token"), m.place, QStringLiteral("P"), mark));
        QCOMPARE(m.washes(), 503);
        QCOMPARE(pulled.mark, mark);
        QCOMPARE(pagesAsked(server), pages);
        QVERIFY(server.requests.first().contains("since="));
    }

    // A cloud that honours since: each full page is followed by a request since its newest
    // stamp, and the mark becomes the newest stamp seen.
    void walksByStamps() {
        // The second answer starts with the last wash of the first (asked since its stamp).
        ScriptedServer server(QList<QByteArray>{page(0, 500, true), page(499, 20, true)});
        Machine m(server.baseUrl());
        const ActivitySync::SincePull pulled =
            await(m.t.context->activitySync().pullActivitiesSince(
                QStringLiteral("owner-token"), m.place, QStringLiteral("P"), QString()));
        QCOMPARE(m.washes(), 519);
        QCOMPARE(pulled.merged, 520);
        QCOMPARE(pagesAsked(server), (QList<int>{0, 0}));
        QVERIFY(server.requests.at(0).contains("since=1970-01-01T00%3A00%3A00.000Z"));
        QVERIFY(server.requests.at(1).contains("since=2025-03-03T11%3A06%3A40.499Z"));
        QCOMPARE(pulled.mark, QStringLiteral("2025-03-03T11:06:40.518Z"));
    }

    // A refresh the cloud fails leaves the journal and the marks as they were, tells no
    // screen of new washes, and a later request runs again.
    void failedRefreshChangesNothing() {
        ScriptedServer server(ScriptedServer::json("500 Internal Server Error", "{}"));
        Machine m(server.baseUrl());
        WashRefresh &refresh = m.t.context->washRefresh();
        QSignalSpy arrived(&refresh, &WashRefresh::washesArrived);
        QSignalSpy idle(&refresh, &WashRefresh::idle);
        refresh.request();
        refresh.request(); // joins the one running
        QVERIFY(refresh.running());
        QTRY_COMPARE(idle.count(), 1);
        QCOMPARE(arrived.count(), 0);
        QCOMPARE(m.washes(), 0);
        QCOMPARE(await(getSetting(m.t.db(), SettingKey::pullSinceOf("P"))), std::nullopt);
        QCOMPARE(server.requests.size(), 2); // the request made while it ran, once more
        QCOMPARE(m.t.context->connectivity().syncState(), Connectivity::Synced);

        m.t.context->connectivity().setOnline(false);
        refresh.request();
        QVERIFY(!refresh.running());
        m.t.context->connectivity().setOnline(true);
        await(m.t.context->session().setTokens(QString(), QStringLiteral("place-token")));
        refresh.request(); // an employee device never runs it
        QVERIFY(!refresh.running());
        QCOMPARE(server.requests.size(), 2);
    }

    // The channel's hints: those that come together make one refresh; a washes or closings
    // hint only for a place known here; a catalogue hint asks the catalogue, of a place not
    // known yet too; none while no page frame is shown.
    void hintsRunRefreshes() {
        // One answer for all three questions: the catalogue keeps the place, nothing new.
        ScriptedServer server(ScriptedServer::json(
            "200 OK", R"({"companies":[{"id":"c1","name":"Lavo"}],)"
                      R"("places":[{"id":"P","companyId":"c1","name":"Akwa","code":"A-1"}],)"
                      R"("services":[],"extras":[],"employees":[],"vehicleTypes":[],)"
                      R"("activities":[],"closings":[]})"));
        Machine m(server.baseUrl());
        WashRefresh &refresh = m.t.context->washRefresh();
        LiveChannel &channel = m.t.context->liveChannel();
        refresh.setIntervals(std::chrono::hours(10), std::chrono::hours(10));
        QSignalSpy idle(&refresh, &WashRefresh::idle);
        const auto settled = [&] {
            return !refresh.hintsPending() && !refresh.running() &&
                   m.t.context->background().running() == 0;
        };

        Q_EMIT channel.washesHinted(QStringLiteral("P"));
        QVERIFY(!refresh.hintsPending());
        QVERIFY(!refresh.running());

        QObject frame;
        refresh.frameShown(&frame);
        QTRY_VERIFY(settled());
        QCOMPARE(idle.count(), 1);
        QCOMPARE(catalogueReads(server), 1);
        const qsizetype firstPass = server.requests.size();

        Q_EMIT channel.washesHinted(QStringLiteral("P"));
        Q_EMIT channel.closingsHinted(QStringLiteral("P"));
        Q_EMIT channel.washesHinted(QStringLiteral("P"));
        QVERIFY(refresh.hintsPending());
        QTRY_VERIFY(settled());
        QCOMPARE(idle.count(), 2);
        QCOMPARE(server.requests.size(), 2 * firstPass - 1); // the same, without the catalogue
        QCOMPARE(catalogueReads(server), 1);

        Q_EMIT channel.washesHinted(QStringLiteral("elsewhere"));
        QTRY_VERIFY(settled());
        QCOMPARE(idle.count(), 2);

        Q_EMIT channel.catalogueHinted(QStringLiteral("new place"));
        QTRY_VERIFY(settled());
        QCOMPARE(idle.count(), 3);
        QCOMPARE(catalogueReads(server), 2);
        QCOMPARE(m.washes(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWashRefresh)
#include "tst_wash_refresh.moc"
