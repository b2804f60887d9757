// Till closings between the computers and the cloud: the wire form read defensively, the push
// (once, after a lost answer, against a hostile answer, to a cloud without closings) and the
// pull since each place's mark, through what the program really runs.
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "ClosingBook.h"
#include "ClosingSync.h"
#include "ClosingWire.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "FaultProxy.h"
#include "PushRetry.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "StationAccess.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <chrono>

using namespace norvy;
using namespace std::chrono_literals;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::FaultProxy;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

// QTest::addColumn and QFETCH carry table values as QVariant, which needs both types declared to
// the meta-type system. The macro specialises a Qt template, so it must stand at global scope,
// ahead of the anonymous namespace and of the first table that uses the types.
Q_DECLARE_METATYPE(norvy::Json)
Q_DECLARE_METATYPE(norvy::test::FaultProxy::Fault)

namespace {

QByteArray ok(const QByteArray &body) {
    return ScriptedServer::json("200 OK", body);
}

// A valid pulled closing of place P; `change` spoils one member.
Json pulledElement(const std::function<void(Json &)> &change = {}) {
    // The values are picked to be told apart: counted and expected differ by 1000, and receivedAt
    // is one second after closedAt, so a reader that mixes up two members fails the comparisons.
    Json c{{"clientLocalId", "k-1"},
           {"placeId", "P"},
           {"closedAt", "2025-03-03T19:00:00.000Z"},
           {"countedAmount", 15000},
           {"expectedAmount", 16000},
           {"expectedWashes", 8},
           {"employeeName", "Awa"},
           {"employeeServerId", nullptr},
           {"note", "Pièce de 500 manquante"},
           {"updatedAt", "2025-03-03T19:00:00.000Z"},
           {"serverId", "s-1"},
           {"receivedAt", "2025-03-03T19:00:01.000Z"}};
    // An empty std::function tests false, and calling it would throw. The "valid" row passes one
    // to get the element unchanged.
    if (change) {
        change(c);
    }
    return c;
}

// One computer of the business: a place of the cloud, the owner's token, its own folder.
struct Computer {
    TempContext t;
    // The local row id given by insertPlace, which closings and washes refer to. The cloud's own
    // id for the place is placeServerId, and requests to the cloud use that one.
    qint64 place = 0;
    int closings = 0;
    Computer(const QString &baseUrl, const QString &placeServerId, const QString &token,
             const QString &code = QStringLiteral("A-1")) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        place = await(CatalogRepository(t.db()).insertPlace(
            placeServerId, QStringLiteral("c1"), QString(), QStringLiteral("Akwa"), code));
        // The first argument is the owner's token and the second the place's. A station therefore
        // starts here with an empty owner token and gets its place token from a later setTokens
        // call.
        await(t.context->session().setTokens(token, QString()));
    }
    AppContext &context() { return *t.context; }
    // The instance that ActivitySync itself holds, so state() and retryWanted() read after
    // flushPending() tell how that very push ended.
    ClosingSync &sync() { return t.context->activitySync().closingSync(); }
    ClosingBook book() { return ClosingBook(t.db()); }

    // Records a closing in the local book and sends nothing. It waits as pending until a test
    // calls flushPending().
    TillClosing close(qint64 counted = 15000) {
        ClosingBook::NewClosing n;
        n.placeId = place;
        n.clientLocalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The counter becomes the minute, padded to two digits: the first closing is at 19:01, the
        // second at 19:02. One Computer can make at most 59 closings this way, since the next
        // would read 19:60.
        n.closedAt = QStringLiteral("2025-03-03T19:%1:00.000Z").arg(++closings, 2, 10, QChar(u'0'));
        n.countedAmount = counted;
        n.employeeName = QStringLiteral("Awa Mensah");
        // The accented and symbol characters are there for the round trip:
        // pushOnceAndAfterALostAnswer compares the note held by the cloud with this one.
        n.note = QStringLiteral("Caisse du soir ✓");
        return await(book().recordClosing(n));
    }
    QString recordWash() {
        Activity a;
        a.placeId = place;
        a.clientLocalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        a.plate = QStringLiteral("LT-1");
        a.serviceName = QStringLiteral("Lavage");
        a.amount = 2000;
        a.paymentMethod = QStringLiteral("cash");
        a.employeeName = QStringLiteral("Awa Mensah");
        a.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
        a.clientUpdatedAt = a.performedAt;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
        // Hands back the client id rather than the row, because that id is what stays the same on
        // the computer and in the cloud.
        return a.clientLocalId;
    }
    QList<TillClosing> all() {
        // The range is far wider than the dates used here, all in March 2025, so no closing drops
        // out of the list because of its day.
        return await(book().listClosings(std::nullopt, QStringLiteral("2000-01-01"),
                                         QStringLiteral("2100-01-01")));
    }
    TillClosing byClientId(const QString &clientId) {
        // Looks the closing up afresh in the database at every call, which is what lets a test
        // poll with it while a retry runs.
        for (const TillClosing &c : all()) {
            if (c.clientLocalId == clientId) {
                return c;
            }
        }
        // An unknown id raises no error but gives a default-built closing. A test that must rule
        // out a lost closing therefore checks countClosings() as well.
        return {};
    }
    // The sync state shown by Connectivity. The tests expect it to stay Synced while closings are
    // still pending, so waiting closings must not leak into it.
    QString washState() { return t.context->connectivity().syncState(); }
};

// An owner of the reference cloud with one place.
struct CloudOwner {
    QString token;
    PlaceRecord place;
};

// The order is forced by the data: registering gives the token that creates the company, and the
// company's id is needed to create the place.
CloudOwner newOwner(CloudApi &api, const QString &phone) {
    CloudOwner owner;
    owner.token = await(api.registerOwner(phone, QStringLiteral("secret1"))).token;
    const QString company = await(api.createCompany(owner.token, QStringLiteral("Lavage")));
    owner.place = await(api.createPlace(owner.token, company, QStringLiteral("Akwa")));
    return owner;
}

// Every closing the cloud holds for a place, walked page by page.
std::vector<PulledClosing> cloudClosings(CloudApi &api, const CloudOwner &owner) {
    std::vector<PulledClosing> all;
    for (int page = 0;; ++page) {
        const PulledClosingPage got =
            await(api.pullClosings(owner.token, owner.place.id, QString(), page, 500));
        all.insert(all.end(), got.closings.begin(), got.closings.end());
        // The end is judged by the elements listed, not by those kept: a full page with one
        // refused element keeps 499 yet lists 500, and the walk must go on. With exactly 500
        // closings, page 0 is full and page 1 lists none, which ends it. The limit here must equal
        // the page size asked for above.
        if (got.listed < 500) {
            return all;
        }
    }
}

} // namespace

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, if there is one. The tests build their own servers and computers, so the phone counter is
// the one thing they share and their order does not matter.
class TestClosingSync : public QObject {
    Q_OBJECT

    int m_phones = 0;
    // Counts up over the life of the object, so successive calls end in 0001, 0002 and so on, and
    // no two owners made in one run get the same number.
    QString phone() { return QStringLiteral("+2299500%1").arg(++m_phones, 4, 10, QChar(u'0')); }

private Q_SLOTS:
    void wireForm() {
        TillClosing row;
        row.clientLocalId = QStringLiteral("k-1");
        // Given with an offset on purpose: 20:00 at +01:00 is 19:00 UTC, and the expected text
        // below has 19:00 with a Z. The wire form must convert the moment, not copy the string.
        row.closedAt = QStringLiteral("2025-03-03T20:00:00.000+01:00");
        row.countedAmount = 15000;
        row.expectedAmount = 16000;
        row.expectedWashes = 8;
        row.employeeName = QStringLiteral("Awa");
        row.note = QStringLiteral("é");
        row.clientUpdatedAt = QStringLiteral("2025-03-03T19:00:00.000Z");
        // Comparing the dumped text rather than parsed members also pins the order of the members,
        // the plain UTF-8 "é" and the explicit null for an employee without a server id.
        QCOMPARE(QString::fromStdString(closingWire(row, QStringLiteral("P")).dump()),
                 QStringLiteral(R"({"clientLocalId":"k-1","placeId":"P",)"
                                R"("closedAt":"2025-03-03T19:00:00.000Z","countedAmount":15000,)"
                                R"("expectedAmount":16000,"expectedWashes":8,)"
                                R"("employeeName":"Awa","employeeServerId":null,"note":"é",)"
                                R"("updatedAt":"2025-03-03T19:00:00.000Z"})"));
        row.employeeServerId = QStringLiteral("e-7");
        QVERIFY(closingWire(row, QStringLiteral("P")).at("employeeServerId") == Json("e-7"));
    }

    // Each element a hostile or broken cloud may send: a closing is taken whole and exact, or
    // refused with a reason; never an amount that is negative, broken or out of bounds.
    void readsPulledClosingsDefensively_data() {
        QTest::addColumn<Json>("element");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<QString>("receivedAt");
        using Change = std::function<void(Json &)>;
        // The defaults repeat what pulledElement() holds, so a row names only what it changes. On
        // refused rows the last two columns are filled but not read.
        const auto row = [](const char *name, const Change &change, bool taken,
                            qint64 counted = 15000,
                            const QString &received = QStringLiteral("2025-03-03T19:00:01.000Z")) {
            // The name goes through "%s" because addRow takes a printf format, and a percent sign
            // in a name would otherwise be read as a directive.
            QTest::addRow("%s", name) << pulledElement(change) << taken << counted << received;
        };
        row("valid", {}, true);
        // JSON does not separate whole numbers from fractions, so 15000.0 must be taken as 15000,
        // while 15000.5 further down is refused rather than rounded.
        row(
            "amount written with a zero fraction", [](Json &c) { c["countedAmount"] = 15000.0; },
            true);
        // The bound is inclusive: kMaxCounted itself is taken, and one more is refused in the
        // "amount above the bound" row.
        row(
            "the largest amount", [](Json &c) { c["countedAmount"] = ClosingBook::kMaxCounted; },
            true, ClosingBook::kMaxCounted);
        row(
            "zero counted", [](Json &c) { c["countedAmount"] = 0; }, true, 0);
        row(
            "no receive stamp", [](Json &c) { c.erase("receivedAt"); }, true, 15000, QString());
        // A bad receive stamp costs the closing nothing but the stamp, which is read as empty. A
        // bad closedAt refuses the whole closing, as the "moment not an instant" row shows.
        row(
            "stamp that is not an instant", [](Json &c) { c["receivedAt"] = "zzz"; }, true, 15000,
            QString());
        // A missing placeId is accepted because the page is read for a known place. A placeId that
        // is present and differs, such as Q for P, is refused.
        row(
            "no placeId", [](Json &c) { c.erase("placeId"); }, true);
        row(
            "negative amount", [](Json &c) { c["countedAmount"] = -1; }, false);
        row(
            "fraction of a franc", [](Json &c) { c["countedAmount"] = 15000.5; }, false);
        row(
            "amount as text", [](Json &c) { c["countedAmount"] = "15000"; }, false);
        row(
            "amount above the bound",
            [](Json &c) { c["expectedAmount"] = ClosingBook::kMaxCounted + 1; }, false);
        // 1e300 is far beyond what a qint64 holds, and converting such a double is undefined in
        // C++, so the range has to be checked before the conversion.
        row(
            "huge amount", [](Json &c) { c["countedAmount"] = 1e300; }, false);
        row(
            "amount null", [](Json &c) { c["expectedAmount"] = nullptr; }, false);
        row(
            "negative wash count", [](Json &c) { c["expectedWashes"] = -3; }, false);
        row(
            "another place", [](Json &c) { c["placeId"] = "Q"; }, false);
        row(
            "no serverId", [](Json &c) { c.erase("serverId"); }, false);
        row(
            "serverId an object", [](Json &c) { c["serverId"] = Json::object(); }, false);
        row(
            "empty clientLocalId", [](Json &c) { c["clientLocalId"] = ""; }, false);
        row(
            "moment not an instant", [](Json &c) { c["closedAt"] = "hier soir"; }, false);
        // Two spaces, not an empty string: a name made of blanks alone counts as no name.
        row(
            "employee name empty", [](Json &c) { c["employeeName"] = "  "; }, false);
        row(
            "employee name a number", [](Json &c) { c["employeeName"] = 7; }, false);
        row(
            "note a list", [](Json &c) { c["note"] = Json::array(); }, false);
        row(
            "note far too long", [](Json &c) { c["note"] = std::string(20000, 'x'); }, false);
        // Added without the helper, because the helper starts from a valid object and this element
        // is not an object at all.
        QTest::addRow("not an object") << Json::array({1, 2}) << false << qint64(0) << QString();
    }
    void readsPulledClosingsDefensively() {
        QFETCH(Json, element);
        QFETCH(bool, taken);
        QFETCH(qint64, counted);
        QFETCH(QString, receivedAt);
        // Between two good closings: the page keeps them, lists three, refuses at most one.
        Json list = Json::array({pulledElement([](Json &c) { c["clientLocalId"] = "a"; }), element,
                                 pulledElement([](Json &c) { c["clientLocalId"] = "z"; })});
        const PulledClosingPage page =
            readPulledClosingPage(Json{{"closings", list}}, QStringLiteral("P"));
        // listed counts the spoiled element too. Callers that walk pages rely on this to tell a
        // full page from the last one.
        QCOMPARE(page.listed, 3);
        // closings has an unsigned size and refused a signed one, hence the u suffixes on this
        // line and none on the next.
        QCOMPARE(page.closings.size(), taken ? 3u : 2u);
        QCOMPARE(page.refused.size(), taken ? 0 : 1);
        QCOMPARE(page.closings.front().clientLocalId, QStringLiteral("a"));
        QCOMPARE(page.closings.back().clientLocalId, QStringLiteral("z"));
        if (taken) {
            // The order of the page is kept, so the element under test sits between "a" and "z".
            // When it is refused, index 1 is "z" instead, which is why this is read only if taken.
            const PulledClosing &c = page.closings.at(1);
            QCOMPARE(c.countedAmount, counted);
            QCOMPARE(c.receivedAt, receivedAt);
            QCOMPARE(c.closedAt, QStringLiteral("2025-03-03T19:00:00.000Z"));
            // A null on the wire must become an absent value, not an empty id.
            QCOMPARE(c.employeeServerId, std::nullopt);
        } else {
            // Pins the opening words of the French reason, so rewording that message means
            // changing this line as well.
            QVERIFY(page.refused.first().startsWith(QStringLiteral("clôture du cloud refusée")));
        }
    }

    void readsPageShapes() {
        // A missing list and a null one both count as an empty page. A list of the wrong type, or
        // a page that is not an object, throws instead: a single bad element is refused alone, but
        // a bad page is refused whole.
        QCOMPARE(readPulledClosingPage(Json::object(), "P").listed, 0);
        QCOMPARE(readPulledClosingPage(Json{{"closings", nullptr}}, "P").listed, 0);
        QVERIFY_THROWS_EXCEPTION(BadResponseError,
                                 readPulledClosingPage(Json{{"closings", "x"}}, "P"));
        QVERIFY_THROWS_EXCEPTION(BadResponseError, readPulledClosingPage(Json::array(), "P"));
    }

    // Pushed once: each closing is held once by the cloud with the id the computer keeps, and
    // a second push sends nothing. A lost answer leaves the closings pending and a retry
    // wanted; the next push settles them once, with the very ids the cloud gave first.
    void pushOnceAndAfterALostAnswer_data() {
        QTest::addColumn<FaultProxy::Fault>("fault");
        // The control row: with no fault the first push already settles everything, and the later
        // pushes must then change nothing.
        QTest::addRow("answer arrives") << FaultProxy::Fault::None;
        QTest::addRow("answer lost, silent") << FaultProxy::Fault::DropSilent;
        QTest::addRow("answer lost after its head") << FaultProxy::Fault::DropPartial;
        QTest::addRow("answer lost before its body") << FaultProxy::Fault::DropBody;
    }
    void pushOnceAndAfterALostAnswer() {
        QFETCH(FaultProxy::Fault, fault);
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi api(network, cloud.baseUrl(), QString());
        const CloudOwner owner = newOwner(api, phone());
        // Only the computer goes through the proxy. The api object talks to the cloud directly, so
        // setting up the owner and checking what the cloud holds are neither spoiled nor counted.
        FaultProxy proxy(quint16(QUrl(cloud.baseUrl()).port()));
        Computer m(proxy.baseUrl(), owner.place.id, owner.token);
        const TillClosing first = m.close(15000);
        // Zero is a legal count, and it must reach the cloud as 0 rather than be taken for a
        // missing amount.
        const TillClosing second = m.close(0);

        proxy.arm(fault);
        await(m.context().activitySync().flushPending());
        // Disarmed before the next push, so that one gets its answer and can settle what the first
        // left pending.
        proxy.arm(FaultProxy::Fault::None);
        const bool lost = fault != FaultProxy::Fault::None;
        // The transport may ask again once on a connection closed without an answer.
        QCOMPARE(proxy.answersSpoiled() > 0, lost);
        // In the lost cases the computer still says pending although the cloud has stored both
        // closings, as the count below shows. It may not mark a closing without having read the
        // answer.
        for (const TillClosing &c : m.all()) {
            QCOMPARE(c.syncStatus, lost ? ClosingBook::Pending : ClosingBook::Synced);
        }
        QCOMPARE(m.sync().retryWanted(), lost);
        QCOMPARE(m.washState(), Connectivity::Synced);  // no wash, and no closing's business
        QCOMPARE(cloudClosings(api, owner).size(), 2u); // the cloud did its work

        // After a loss this sends the same closings again under the same client ids. Those ids let
        // the cloud recognise them, so it still holds two and not four.
        await(m.context().activitySync().flushPending());
        // Taken after the settling push, so that an equal number after one more push proves that
        // no request went out.
        const int answers = proxy.answersSeen();
        await(m.context().activitySync().flushPending()); // nothing left: no request
        QCOMPARE(proxy.answersSeen(), answers);
        QCOMPARE(m.sync().state(), ClosingSync::State::Settled);

        const std::vector<PulledClosing> held = cloudClosings(api, owner);
        QCOMPARE(held.size(), 2u);
        QCOMPARE(await(m.book().countClosings()), 2);
        // first and second are copies from before any push. Comparing the cloud with them shows
        // that neither the push nor the repeat altered an amount, a name, a note or a moment.
        for (const TillClosing &local : QList<TillClosing>{first, second}) {
            const TillClosing now = m.byClientId(local.clientLocalId);
            QCOMPARE(now.syncStatus, ClosingBook::Synced);
            const auto same = std::find_if(held.begin(), held.end(), [&](const PulledClosing &c) {
                return c.clientLocalId == local.clientLocalId;
            });
            QVERIFY(same != held.end());
            // The id is the link between both sides: had the repeat created a second record or a
            // new id, the computer's id would not match the one held.
            QCOMPARE(now.serverId, same->serverId);
            QCOMPARE(same->countedAmount, local.countedAmount);
            QCOMPARE(same->expectedAmount, local.expectedAmount);
            QCOMPARE(same->expectedWashes, local.expectedWashes);
            QCOMPARE(same->employeeName, local.employeeName);
            QCOMPARE(same->note, local.note);
            QCOMPARE(same->closedAt, local.closedAt);
        }
    }

    // Answers a hostile or confused cloud may give to a push of closings k-a and k-b: only
    // what names a closing sent, once, with an id no other got, marks it; everything else
    // stays pending; no closing is lost and the washes' state is untouched.
    void hostileAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("aStatus"); // pending, synced:<id> or error
        QTest::addColumn<QString>("bStatus");
        const QString pending = QStringLiteral("pending");
        QTest::addRow("clean") << ok(R"({"results":[{"clientLocalId":"A","serverId":"s-a"},)"
                                     R"({"clientLocalId":"B","serverId":"s-b"}]})")
                               << "synced:s-a"
                               << "synced:s-b";
        QTest::addRow("unknown ids only")
            << ok(R"({"results":[{"clientLocalId":"zz","serverId":"s-z"},{"serverId":"s-y"}]})")
            << pending << pending;
        // The contradiction touches A alone, so A stays pending while B, named once with its own
        // id, is still marked.
        QTest::addRow("two ids for one closing")
            << ok(R"({"results":[{"clientLocalId":"A","serverId":"s-1"},)"
                  R"({"clientLocalId":"A","serverId":"s-2"},{"clientLocalId":"B","serverId":"s-b"}]})")
            << pending << "synced:s-b";
        // Nothing tells which of the two closings s-1 belongs to, so neither gets it.
        QTest::addRow("one id for two closings")
            << ok(R"({"results":[{"clientLocalId":"A","serverId":"s-1"},)"
                  R"({"clientLocalId":"B","serverId":"s-1"}]})")
            << pending << pending;
        // A is both stored and skipped, which contradicts itself and leaves it pending. B is only
        // skipped, a clear refusal, and becomes an error.
        QTest::addRow("stored and refused at once")
            << ok(R"({"results":[{"clientLocalId":"A","serverId":"s-a"},)"
                  R"({"clientLocalId":"A","skipped":true},{"clientLocalId":"B","skipped":true}]})")
            << pending << "error";
        // An object or a list is not turned into text to serve as an id.
        QTest::addRow("id of the wrong kind")
            << ok(R"({"results":[{"clientLocalId":"A","serverId":{"$ne":1}},)"
                  R"({"clientLocalId":"B","serverId":["s"]}]})")
            << pending << pending;
        // Built in code because of the 5000-character id. B is not mentioned in the answer at all,
        // and so stays pending as well.
        QTest::addRow("id far too long")
            << ok(QByteArray::fromStdString(
                   Json{{"results", Json::array({Json{{"clientLocalId", "A"},
                                                      {"serverId", std::string(5000, 'x')}}})}}
                       .dump()))
            << pending << pending;
        QTest::addRow("results not a list") << ok(R"({"results":"ok"})") << pending << pending;
        // One element that is not an object voids the whole answer, even the good entry for A.
        // This is stricter than an unknown id, which is passed over, and than a pulled page, where
        // a bad element is refused alone.
        QTest::addRow("element not an object")
            << ok(R"({"results":[{"clientLocalId":"A","serverId":"s-a"},7]})") << pending
            << pending;
        // The status says success, so it is the body that must be found unreadable. Content-Length
        // has to match the 13 bytes of the body if the text is edited.
        QTest::addRow("html") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                            "Content-Length: 13\r\n\r\n<html></html>")
                              << pending << pending;
        QTest::addRow("server error")
            << ScriptedServer::json("500 Internal Server Error", R"({"error":"boom"})") << pending
            << pending;
    }
    void hostileAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, aStatus);
        QFETCH(QString, bStatus);
        ScriptedServer server(answer);
        Computer m(server.baseUrl(), QStringLiteral("P"), QStringLiteral("owner-token"));
        // Client ids the answers name.
        auto record = [&m](const QString &clientId, qint64 counted) {
            // Built by hand rather than with close(), which draws a random client id: the scripted
            // answers can name only ids known beforehand, here A and B.
            ClosingBook::NewClosing n;
            n.placeId = m.place;
            n.clientLocalId = clientId;
            n.closedAt = QStringLiteral("2025-03-03T19:00:00.000Z");
            n.countedAmount = counted;
            n.employeeName = QStringLiteral("Awa");
            return await(m.book().recordClosing(n));
        };
        // The two amounts differ, so an answer that made the closings swap their data would show
        // in the comparisons below.
        const TillClosing a = record(QStringLiteral("A"), 1000);
        const TillClosing b = record(QStringLiteral("B"), 2000);
        await(m.context().activitySync().flushPending());
        // Both closings travel in one request, and with no wash recorded no other request is
        // expected.
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.first().startsWith("POST /sync/closings "));
        QCOMPARE(m.washState(), Connectivity::Synced);
        // Folds the server id into the status, so one text column of the table can state both: a
        // closing synced with s-a reads "synced:s-a".
        auto status = [](const TillClosing &c) {
            return c.syncStatus == ClosingBook::Synced ? QStringLiteral("synced:") + c.serverId
                                                       : c.syncStatus;
        };
        QCOMPARE(status(m.byClientId("A")), aStatus);
        QCOMPARE(status(m.byClientId("B")), bStatus);
        QCOMPARE(await(m.book().countClosings()), 2);
        for (const TillClosing &before : QList<TillClosing>{a, b}) {
            const TillClosing now = m.byClientId(before.clientLocalId);
            QCOMPARE(now.countedAmount, before.countedAmount);
            QCOMPARE(now.expectedAmount, before.expectedAmount);
        }
        // A retry is expected unless both closings are synced. No row pairs an error with a synced
        // closing, so this does not settle whether an error alone would ask for a retry.
        const bool settled = aStatus.startsWith("synced") && bStatus.startsWith("synced");
        QCOMPARE(m.sync().retryWanted(), !settled);
    }

    // A cloud that does not take closings yet: the washes sync as ever, the closings stay on
    // the computer, pending with the reason, and ask for no retry; pulls skip them quietly.
    void cloudWithoutClosings() {
        DevCloudProcess cloud({QStringLiteral("--without-closings")});
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi api(network, cloud.baseUrl(), QString());
        const CloudOwner owner = newOwner(api, phone());
        Computer m(cloud.baseUrl(), owner.place.id, owner.token);
        m.context().pushRetry().setDelays({50ms});
        // A wash and a closing are queued together, so a single push shows that the missing
        // closings support does not hold back the wash or mark it as failed.
        const QString wash = m.recordWash();
        const TillClosing closing = m.close();
        await(m.context().activitySync().flushPending());
        QCOMPARE(m.washState(), Connectivity::Synced);
        QCOMPARE(m.context().connectivity().lastSyncError(), QString());
        QCOMPARE(await(ActivityJournal(m.t.db()).listUnsyncedActivities()).size(), 0);
        const TillClosing kept = m.byClientId(closing.clientLocalId);
        QCOMPARE(kept.syncStatus, ClosingBook::Pending);
        QCOMPARE(kept.syncError, catalogueText("closingsNotTaken"));
        QCOMPARE(kept.serverId, QString());
        // NotTaken sets this case apart from Settled, as a closing is still waiting, and from a
        // failed push, which would want a retry.
        QCOMPARE(m.sync().state(), ClosingSync::State::NotTaken);
        QVERIFY(!m.context().pushRetry().scheduled());
        // Read again from the queue (a restart): still waiting, still no retry.
        await(m.context().activitySync().refreshSyncBadge());
        QCOMPARE(m.sync().state(), ClosingSync::State::NotTaken);
        QCOMPARE(m.washState(), Connectivity::Synced);

        // Lack of support is reported through taken being false, not through an exception, so a
        // caller can go on with the washes.
        const ClosingSync::PlacePull pulled =
            await(m.sync().pullPlace(owner.token, m.place, owner.place.id));
        QVERIFY(!pulled.taken);
        // The spy has to exist before the refresh, since it records only signals sent after it is
        // connected.
        QSignalSpy arrived(&m.context().washRefresh(), &WashRefresh::closingsArrived);
        QCOMPARE(await(m.context().washRefresh().refreshOnce()), 1); // the wash, come back
        QCOMPARE(arrived.count(), 0);
        QVERIFY(m.context().washRefresh().lastRefreshed().isValid());
        // No mark may be written when nothing was read: once the cloud takes closings, a pull
        // starting from such a mark could pass over earlier ones.
        QCOMPARE(await(getSetting(m.t.db(), SettingKey::closingsSinceOf(owner.place.id))),
                 std::nullopt);
        QCOMPARE(await(m.book().countClosings()), 1);
    }

    // Closings that could not leave keep the retries going while the washes are all sent;
    // once they are sent the retries stop.
    void retriesGoOnForClosings() {
        // The test itself pushes once and gets the 503, so the second answer can be used up only
        // by a retry that the program starts on its own.
        ScriptedServer server(QList<QByteArray>{
            ScriptedServer::json("503 Service Unavailable", R"({"error":"busy"})"),
            ok(R"({"results":[{"clientLocalId":"A","serverId":"s-a"}]})")});
        Computer m(server.baseUrl(), QStringLiteral("P"), QStringLiteral("owner-token"));
        m.context().pushRetry().setDelays({30ms});
        ClosingBook::NewClosing n;
        n.placeId = m.place;
        n.clientLocalId = QStringLiteral("A");
        n.closedAt = QStringLiteral("2025-03-03T19:00:00.000Z");
        n.countedAmount = 500;
        n.employeeName = QStringLiteral("Awa");
        await(m.book().recordClosing(n));
        await(m.context().activitySync().flushPending());
        // The washes look finished while a retry is scheduled, so the decision to retry has to
        // look at the closings too and not at this state alone.
        QCOMPARE(m.washState(), Connectivity::Synced);
        QVERIFY(m.sync().retryWanted());
        QVERIFY(m.context().pushRetry().scheduled());
        // The QTRY macros keep the event loop running while they wait. The retry timer and the
        // network need that; a plain comparison here would be made before the retry had run.
        QTRY_COMPARE_WITH_TIMEOUT(m.byClientId("A").syncStatus, ClosingBook::Synced, 10000);
        QTRY_VERIFY(!m.context().pushRetry().scheduled());
        QCOMPARE(m.byClientId("A").serverId, QStringLiteral("s-a"));
    }

    // A station whose place token the cloud refuses on the closings' push loses its access as
    // it would on the washes' push; the closings stay queued.
    void placeTokenRefused() {
        ScriptedServer server(ScriptedServer::json("401 Unauthorized", R"({"error":"Invalid"})"));
        Computer m(server.baseUrl(), QStringLiteral("P"), QString());
        // Replaces both tokens at once: no owner's token is left, so the push has to use the
        // place's, which the request header below confirms.
        await(m.context().session().setTokens(QString(), QStringLiteral("place-token")));
        const TillClosing closing = m.close();
        await(m.context().activitySync().flushPending());
        QVERIFY(server.requests.first().contains("Bearer place-token"));
        // Polled rather than checked at once, so the test does not depend on the refusal being
        // noted before flushPending() returns.
        QTRY_VERIFY(m.context().stationAccess().refused());
        QCOMPARE(m.byClientId(closing.clientLocalId).syncStatus, ClosingBook::Pending);
        QVERIFY(m.sync().retryWanted());
    }

    // Another computer of the owner, and a station of the place, see a closing once: the
    // background refresh asks since the place's closings mark, merges, tells the screens, and
    // the next refresh brings only what came since. A new computer's full pull brings the
    // past closings and sets the mark.
    void pullSinceMark() {
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        QNetworkAccessManager network;
        CloudApi api(network, cloud.baseUrl(), QString());
        const CloudOwner owner = newOwner(api, phone());
        // The two computers have separate folders and databases, so whatever b comes to know of a
        // closing made on a has passed through the cloud.
        Computer a(cloud.baseUrl(), owner.place.id, owner.token);
        Computer b(cloud.baseUrl(), owner.place.id, owner.token);
        const TillClosing first = a.close(12000);
        // The closing must be in the cloud before b refreshes, or b would rightly find nothing.
        await(a.context().activitySync().flushPending());
        QCOMPARE(a.sync().state(), ClosingSync::State::Settled);

        WashRefresh &refresh = b.context().washRefresh();
        QSignalSpy arrived(&refresh, &WashRefresh::closingsArrived);
        await(refresh.refreshOnce());
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(await(b.book().countClosings()), 1);
        const TillClosing seen = b.byClientId(first.clientLocalId);
        // A pulled closing is stored as already synced. Stored as pending, it would be sent back
        // to the cloud by b's next push.
        QCOMPARE(seen.syncStatus, ClosingBook::Synced);
        QCOMPARE(seen.serverId, a.byClientId(first.clientLocalId).serverId);
        QCOMPARE(seen.countedAmount, 12000);
        QCOMPARE(seen.expectedAmount, first.expectedAmount);
        // The key is built from the cloud's id for the place, so the same key serves for b and for
        // the fresh computer below, each in its own database.
        const QString key = SettingKey::closingsSinceOf(owner.place.id);
        const QString mark = await(getSetting(b.t.db(), key)).value_or(QString());
        QVERIFY(mark.startsWith(QStringLiteral("20")));

        await(refresh.refreshOnce());
        // The count stays at one: a refresh that brings nothing new must not tell the screens to
        // reload.
        QCOMPARE(arrived.count(), 1); // nothing new
        QCOMPARE(await(b.book().countClosings()), 1);

        const TillClosing second = a.close(9000);
        await(a.context().activitySync().flushPending());
        await(refresh.refreshOnce());
        QCOMPARE(arrived.count(), 2);
        QCOMPARE(await(b.book().countClosings()), 2);
        QCOMPARE(b.byClientId(second.clientLocalId).countedAmount, 9000);
        // The marks are compared as text, which follows time order for UTC stamps of one fixed
        // form. A mark that did not advance would make each refresh read the same closings again.
        QVERIFY(await(getSetting(b.t.db(), key)).value_or(QString()) > mark);

        // A station of the place, on its place token.
        const PlaceLinkPayload link = await(api.linkPlace(owner.place.code));
        Computer station(cloud.baseUrl(), owner.place.id, QString(), owner.place.code);
        await(station.context().session().setMode(Session::Employee));
        await(station.context().session().setTokens(QString(), link.token));
        QSignalSpy stationArrived(&station.context().washRefresh(), &WashRefresh::closingsArrived);
        await(station.context().washRefresh().refreshOnce());
        // The station has no mark yet, so both closings come in one refresh, and the signal is
        // sent once for the refresh rather than once for each closing.
        QCOMPARE(stationArrived.count(), 1);
        QCOMPARE(await(station.book().countClosings()), 2);
        QVERIFY(!station.context().stationAccess().refused());

        // A new computer of the owner: its first full pull brings the past closings.
        Computer fresh(cloud.baseUrl(), owner.place.id, owner.token);
        // This path does not go through WashRefresh, yet it must bring the closings too and leave
        // the mark from which later refreshes go on.
        await(fresh.context().activitySync().pullAllActivitiesFromCloud(owner.token));
        QCOMPARE(await(fresh.book().countClosings()), 2);
        // Equal marks mean that the full pull and b's step-by-step refreshes end at the same
        // point. Two missing marks would also compare equal, but b's was shown above to be later
        // than a mark that was set.
        QCOMPARE(await(getSetting(fresh.t.db(), key)).value_or(QString()),
                 await(getSetting(b.t.db(), key)).value_or(QString()));
    }
};

// Runs on a QCoreApplication: the network and the timers get their event loop, and no display is
// needed. The .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestClosingSync)
#include "tst_closing_sync.moc"
