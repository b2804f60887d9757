// Every endpoint the program reads, answered by a hostile or broken server: a huge body, a
// body nested beyond reason, cut JSON, a proxy's HTML page, the wrong type or a missing
// member. Each goes through what the program really runs; the user must get a readable
// error, and not one local row may change.
#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "EmployeeCodeModel.h"
#include "LocalDb.h"
#include "NamedItemsModel.h"
#include "OnboardingRegisterModel.h"
#include "OwnerPlacesModel.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "TestSupport.h"
#include "TrialReport.h"

#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// 52,428,800 bytes, sent as a repeated tail rather than built as one body.
constexpr qint64 kHugeBytes = 50LL * 1024 * 1024;
// Brackets in each direction, so the nested body is 200,000 bytes long: small in size, extreme
// only in depth.
constexpr int kDeep = 100000;

// Wraps a body in a success status, so that the program has to notice the damage in the body
// itself.
QByteArray ok(const QByteArray &body) {
    return ScriptedServer::json("200 OK", body);
}

// Also sent whole as the first answer of the bootstrap rows. Its token differs from the one
// Station stores, so a session that kept it shows up in the snapshot.
const QByteArray kLoginOk = R"({"token":"new-token","user":{"name":"Awa"}})";
const QByteArray kPlace = R"({"id":"p1","companyId":"c1","name":"Akwa","code":"A-1"})";

// The whole answer each endpoint expects, and the same with a member of the wrong type or
// without a member it requires.
struct Shapes {
    // Never sent whole to the endpoint under test: the "truncated" kind sends its first half.
    QByteArray valid;
    QByteArray wrongType;
    QByteArray missing;
};

// The names must match those in nothingChanges_data letter for letter, since an unknown one falls
// through to the empty objects at the end.
Shapes shapesOf(const QString &endpoint) {
    if (endpoint == QLatin1String("login") || endpoint == QLatin1String("register")) {
        return {kLoginOk, R"({"token":["t"],"user":{"name":"Awa"}})", R"({"user":{"name":"Awa"}})"};
    }
    if (endpoint == QLatin1String("place link")) {
        // Left open on purpose: each variant below adds its own lists and the closing brace. The
        // wrong type is a string for services, and the missing member is employees.
        const QByteArray start = R"({"token":"place-token","place":)" + kPlace;
        return {start + R"(,"services":[],"extras":[],"employees":[],"vehicleTypes":[]})",
                start + R"(,"services":"x","extras":[],"employees":[],"vehicleTypes":[]})",
                start + R"(,"services":[],"extras":[],"vehicleTypes":[]})"};
    }
    if (endpoint == QLatin1String("bootstrap")) {
        // Here companies turns into a string in the second shape, and the third has no places.
        return {R"({"companies":[{"id":"c1","name":"Lavo"}],"places":[)" + kPlace +
                    R"(],"services":[],"extras":[],"employees":[],"vehicleTypes":[]})",
                R"({"companies":"x","places":[],"services":[],"extras":[],"employees":[],)"
                R"("vehicleTypes":[]})",
                R"({"companies":[],"services":[],"extras":[],"employees":[],"vehicleTypes":[]})"};
    }
    if (endpoint == QLatin1String("create employee")) {
        return {R"({"id":"n9","name":"Awa"})", R"({"id":["n9"],"name":"Awa"})",
                R"({"name":"Awa"})"};
    }
    if (endpoint == QLatin1String("rename place")) {
        return {R"({"id":"p1","name":"Akwa Nord","code":"A-1"})",
                R"({"name":["Akwa Nord"],"code":"A-1"})", R"({"code":"A-1"})"};
    }
    // w2 and w3 are client ids of washes that Station records, so the answer refers to rows that
    // really exist locally.
    if (endpoint == QLatin1String("push")) {
        return {R"({"results":[{"clientLocalId":"w2","serverId":"srv-2"},)"
                R"({"clientLocalId":"w3","serverId":"srv-3"}]})",
                R"({"results":"x"})", R"({"ok":true})"};
    }
    if (endpoint == QLatin1String("pull")) {
        return {R"({"activities":[{"clientLocalId":"c9","serverId":"srv-9","plate":"LT-9",)"
                R"("serviceName":"Lavage","servicePrice":2000,"amount":2000,)"
                R"("paymentMethod":"cash","employeeName":"Koffi",)"
                R"("performedAt":"2025-03-02T10:00:00.000Z",)"
                R"("updatedAt":"2025-03-02T10:00:00.000Z"}]})",
                R"({"activities":"x"})", R"({"page":0})"};
    }
    return {"{}", "{}", "{}"};
}

// No text of the engines underneath (JSON parser, database, network stack) reaches the user.
bool readable(const QString &message) {
    // A blank message fails too: where an error is due, the user must be told something.
    if (message.trimmed().isEmpty()) {
        return false;
    }
    // Matched as substrings in any letter case, so "JSON parse error" is refused. A new message
    // that contains one of these fragments, even inside a longer word, fails as well.
    for (const char *raw : {"json", "parse", "sqlite", "sql", "exception", "qnetwork",
                            "error transferring", "operation canceled", "type must be"}) {
        if (message.contains(QLatin1String(raw), Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

// An owner's machine: a linked place and one without server id, a catalogue, washes
// pending, refused and synced, a signed-in session.
struct Station {
    TempContext t;
    // Local row id of the linked place, which the employee and rename screens need; the cloud
    // knows the same place as p1.
    qint64 akwa = 0;

    explicit Station(const QString &baseUrl) {
        AppContext &context = *t.context;
        context.setConfiguredApiBaseUrl(baseUrl);
        context.cloudApi().setInactivityTimeout(20000);
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        // The null first argument is the server id: this place exists only on the machine, and
        // wash w4 is attached to it.
        const qint64 deido = await(repo.insertPlace(QString(), "c1", "Lavo", "Deido", QString()));
        const Json noList = Json::array();
        await(repo.insertService(akwa, "s1", "Lavage", 2000, noList, noList));
        await(repo.insertExtra(akwa, "x1", "Cire", 500));
        await(repo.insertEmployee(akwa, "n1", "Koffi"));
        await(repo.insertVehicleType(akwa, "v1", "Berline"));
        ActivityJournal journal(t.db());
        // Insertion order matters: the calls after the loop address the rows by the literal ids 1,
        // 2 and 4, which relies on a fresh journal numbering them from 1.
        for (int i = 1; i <= 4; ++i) {
            Activity a;
            a.placeId = i == 4 ? deido : akwa;
            a.clientLocalId = QStringLiteral("w%1").arg(i);
            a.plate = QStringLiteral("LT-%1").arg(i);
            a.serviceName = QStringLiteral("Lavage");
            a.amount = 2000;
            a.employeeName = QStringLiteral("Koffi");
            a.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
            a.clientUpdatedAt = a.performedAt;
            await(journal.insertPendingActivity(a));
        }
        // Together with the two calls that follow, this leaves w1 synced, w2 refused, w3 pending
        // and w4 marked as lacking a server id for its place.
        await(journal.markActivitySynced(1, QStringLiteral("srv-1")));
        await(journal.markActivityError(2, ActivitySync::kRefused));
        // Already marked as the push marks it: a push then rewrites it with the same values.
        await(journal.markActivityError(4, ActivitySync::kNoPlaceServerId));
        // These values are what a failed sign-in must leave alone; the snapshot includes both
        // tokens, the company, the owner's name and the onboarding flag.
        Session &session = context.session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner-token"), QStringLiteral("place-token")));
        await(session.setOwnerMeta(QStringLiteral("Awa")));
        await(session.setCompanyId(QStringLiteral("c1")));
        await(session.setOnboardingComplete(true));
    }

    // Every row of the journal and the catalogue, every column, and the session.
    QStringList snapshot() {
        QStringList lines;
        for (const char *table :
             {"places", "services", "extras", "employees", "vehicle_types", "activities"}) {
            // A table name cannot be bound as an SQL parameter, so it is put into the text from
            // the fixed list above. The order by id keeps the lines comparable one by one.
            const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table);
            for (const SqlRow &row : await(t.db().select(sql))) {
                QStringList cells;
                for (auto cell = row.begin(); cell != row.end(); ++cell) {
                    // The column name goes with the value, so a reported change shows which column
                    // differs.
                    cells << cell.key() + QLatin1Char('=') + cell.value().toString();
                }
                lines << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        }
        const Session &s = t.context->session();
        lines << QStringLiteral("session:%1|%2|%3|%4|%5")
                     .arg(s.accessToken(), s.placeToken(), s.companyId(), s.ownerName(),
                          s.onboardingComplete() ? QStringLiteral("1") : QStringLiteral("0"));
        return lines;
    }
};

} // namespace

class TestHostileAnswers : public QObject {
    Q_OBJECT

    norvy::test::TrialTally m_tally;
    // Peak memory before the first row. A peak does not fall again, so each row is judged on the
    // growth of the whole run so far.
    long m_startRssKb = 0;

    // Drives one endpoint through the program; gives the message the user is shown, or an
    // empty text when the operation ended without one.
    QString drive(Station &station, const QString &endpoint) {
        AppContext &context = *station.t.context;
        // Bootstrap shares the login path: the form is driven in the same way, and only the queued
        // answers differ, with an accepted sign-in before the hostile one.
        if (endpoint == QLatin1String("login") || endpoint == QLatin1String("register") ||
            endpoint == QLatin1String("bootstrap")) {
            OnboardingRegisterModel form(context);
            form.setTab(endpoint == QLatin1String("register") ? OnboardingRegisterModel::Register
                                                              : OnboardingRegisterModel::Login);
            form.setDialCode(QStringLiteral("+229"));
            form.setNationalNumber(QStringLiteral("97000000"));
            form.setPassword(QStringLiteral("secret1"));
            await(form.submitNow());
            return form.error();
        }
        if (endpoint == QLatin1String("place link")) {
            EmployeeCodeModel screen(context);
            screen.setCode(QStringLiteral("A-1"));
            await(screen.submitPlaceCode());
            return screen.error();
        }
        if (endpoint == QLatin1String("create employee") ||
            endpoint == QLatin1String("delete employee")) {
            NamedItemsModel screen(context);
            screen.setKind(NamedItemsModel::Employees);
            const std::optional<qint64> place = station.akwa;
            // The list must be loaded before the removal below, because askRemove(0) names a row
            // by position; row 0 is Koffi, the only employee Station adds.
            await(screen.loadPlaceNow(place));
            if (endpoint == QLatin1String("create employee")) {
                screen.setNewName(QStringLiteral("Awa"));
                await(screen.createNow());
            } else {
                // Removal takes two steps, as on the screen: ask first, then confirm.
                screen.askRemove(0);
                await(screen.removeNow());
            }
            return screen.error();
        }
        if (endpoint == QLatin1String("rename place")) {
            OwnerPlacesModel screen(context);
            // Loaded first so that the place is in the model when its new name is typed in.
            await(screen.loadNow());
            screen.setEditName(station.akwa, QStringLiteral("Akwa Nord"));
            await(screen.renameNow(station.akwa));
            return screen.error();
        }
        if (endpoint == QLatin1String("push")) {
            await(context.activitySync().flushPending());
            // A push reports through the connectivity state rather than by an exception, so the
            // stored error text counts only while that state is Failed.
            const bool failed = context.connectivity().syncState() == Connectivity::Failed;
            return failed ? context.connectivity().lastSyncError() : QString();
        }
        // What remains is "pull", which reports by throwing. The text of the exception is taken as
        // the message shown, so it has to be readable too.
        try {
            await(context.activitySync().pullAllActivitiesFromCloud(QStringLiteral("owner-token")));
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

private Q_SLOTS:
    // Qt Test runs this once, before the first data row, so the memory baseline is taken before
    // any large answer.
    void initTestCase() {
        m_tally.scenario = QStringLiteral("réponses hostiles");
        m_startRssKb = norvy::test::peakRssKb();
    }

    // Nine endpoints by six kinds make 54 pairs; three are skipped for the removal, which leaves
    // 51 rows. Two of them, both pulls, expect no message.
    void nothingChanges_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("answerKind");
        QTest::addColumn<bool>("errorShown"); // false: the documented quiet end
        const QStringList endpoints{
            "login",        "register",        "place link", "bootstrap", "create employee",
            "rename place", "delete employee", "push",       "pull"};
        // The spelling is compared again in nothingChanges, where a kind it does not know would be
        // treated as "missing member".
        const QStringList kinds{"50 MB",    "nested 100000", "truncated",
                                "html 502", "wrong type",    "missing member"};
        for (const QString &endpoint : endpoints) {
            for (const QString &kind : kinds) {
                // A removal reads nothing back: any success answer is the cloud's yes.
                const bool successRead = kind == QLatin1String("truncated") ||
                                         kind == QLatin1String("wrong type") ||
                                         kind == QLatin1String("missing member");
                if (endpoint == QLatin1String("delete employee") && successRead) {
                    continue;
                }
                // A page that is not JSON counts as an empty object, and a page without its
                // list ends that place's pull: nothing is merged and no error is raised.
                const bool quiet =
                    endpoint == QLatin1String("pull") &&
                    (kind == QLatin1String("truncated") || kind == QLatin1String("missing member"));
                QTest::addRow("%s, %s", qPrintable(endpoint), qPrintable(kind))
                    << endpoint << kind << !quiet;
            }
        }
    }
    void nothingChanges() {
        QFETCH(QString, endpoint);
        QFETCH(QString, answerKind);
        QFETCH(bool, errorShown);

        QByteArray hostile;
        qint64 tail = 0;
        // The body opens a JSON string that the tail of x never closes, so it would not parse even
        // if it were read to the end.
        if (answerKind == QLatin1String("50 MB")) {
            // No length announced: the body runs until the server closes, streamed.
            hostile = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":\"";
            tail = kHugeBytes;
        } else if (answerKind == QLatin1String("nested 100000")) {
            // The brackets balance, so the syntax is correct and the depth alone is at fault.
            hostile = ok(QByteArray(kDeep, '[') + QByteArray(kDeep, ']'));
        } else if (answerKind == QLatin1String("truncated")) {
            // Cut in the middle, with a length that matches what is sent.
            const QByteArray whole = shapesOf(endpoint).valid;
            // For the login, 43 bytes are cut to 21, which leaves {"token":"new-token", and
            // nothing after the comma.
            hostile = ok(whole.left(whole.size() / 2));
        } else if (answerKind == QLatin1String("html 502")) {
            const QByteArray page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
            // The one kind with an error status; the others all claim 200 OK.
            hostile = "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " +
                      QByteArray::number(page.size()) + "\r\n\r\n" + page;
        } else if (answerKind == QLatin1String("wrong type")) {
            hostile = ok(shapesOf(endpoint).wrongType);
        } else {
            hostile = ok(shapesOf(endpoint).missing);
        }
        // The bootstrap follows a sign-in the cloud accepts.
        QList<QByteArray> answers{hostile};
        // Without the accepted sign-in in front, the hostile answer would meet the login request
        // and the bootstrap would never be tried.
        if (endpoint == QLatin1String("bootstrap")) {
            answers.prepend(ok(kLoginOk));
        }
        ScriptedServer server(answers);
        server.setRepeatedTail("x", tail);
        // Built after the server, whose address it needs. The first snapshot follows the whole
        // setup, so only what drive causes can differ.
        Station station(server.baseUrl());
        const QStringList before = station.snapshot();

        const QString shown = drive(station, endpoint);

        const QStringList after = station.snapshot();
        ++m_tally.trials;
        ++m_tally.faults;
        // At least once: the network layer may send a GET again on a connection cut short.
        QVERIFY2(server.requests.size() >= answers.size(), "the request was not sent");
        const bool unchanged = after == before;
        // The quiet rows demand silence: there, even a readable message is a failure.
        const bool clear = errorShown ? readable(shown) : shown.isEmpty();
        if (!unchanged) {
            // With 11 lines before, 10 after count as a loss, while 12, or 11 with an altered
            // cell, count as a corruption. A row adds at most one of the two.
            after.size() < before.size() ? ++m_tally.losses : ++m_tally.corruptions;
        } else if (!clear) {
            ++m_tally.corruptions;
        }
        // Runs before the checks because QVERIFY2 leaves the function on failure. Past the end of
        // the shorter list value() gives an empty string, and one line gone from the middle makes
        // the lines after it print as changed too.
        for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
            const QString was = before.value(i), is = after.value(i);
            if (was != is) {
                qWarning().noquote() << "changed:" << was << "→" << is;
            }
        }
        QVERIFY2(unchanged, "local rows changed");
        QVERIFY2(clear, qPrintable(QStringLiteral("shown: «%1»").arg(shown)));
        // The 50 MB answer is streamed in and dropped at the limit, never held whole.
        const long grownMb = (norvy::test::peakRssKb() - m_startRssKb) / 1024;
        QVERIFY2(grownMb < 200, qPrintable(QString::number(grownMb)));
    }

    // Runs once after the last data row, failed rows included, and prints the tally before judging
    // it so that the figures appear in either case.
    void cleanupTestCase() {
        m_tally.figures = QStringLiteral("RSS max %1 Mo (+%2 Mo depuis le début)")
                              .arg(norvy::test::peakRssKb() / 1024)
                              .arg((norvy::test::peakRssKb() - m_startRssKb) / 1024);
        norvy::test::printTally(m_tally);
        QVERIFY(m_tally.clean());
    }
};

// The screens are driven through their models, without a window, so an application object without
// a GUI is enough.
QTEST_GUILESS_MAIN(TestHostileAnswers)
#include "tst_hostile_answers.moc"
