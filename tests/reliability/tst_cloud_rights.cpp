// Hostile requests against the reference cloud: an owner reaching for another owner's
// companies, places, catalogue and washes; a place token reaching for the owner's endpoints or
// for another place's washes; a forged token. Each must be refused and change nothing, which a
// snapshot of what both owners hold (catalogue and every wash) before and after shows. The
// same request sent by its rightful caller must then succeed: a refusal that comes from a
// mistyped path would prove nothing.

#include "CloudApi.h"
#include "CloudErrors.h"
#include "DevCloudProcess.h"
#include "TestSupport.h"
#include "TrialReport.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::TrialTally;

namespace {

// The answer to one raw request: its status (200 for any success: the client does not tell
// which) and body.
struct Answer {
    int status = 200;
    Json body;
};

} // namespace

// Qt Test calls initTestCase once, then init and hostileRequest for each data row, and
// cleanupTestCase last. The accounts therefore last the whole run, while place ids, item ids and
// place tokens are valid for one row only.
class TestCloudRights : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    // Declared before m_api, which is built on it: members are destroyed in reverse order, so the
    // manager outlives the client that uses it.
    QNetworkAccessManager m_network;
    // Created in initTestCase, since the base address comes from the cloud process once it runs.
    std::unique_ptr<CloudApi> m_api;
    // The trials figure counts what goes through request(), setup and snapshots included; the
    // faults figure counts hostile requests only.
    TrialTally m_tally;
    // Rows that ran to their last line: a failed check returns from the test function before the
    // increment.
    int m_controls = 0;

    // One owner's account and, renewed before every case, one place with one of each thing.
    struct Owner {
        // Set once by newAccount; unlike the place fields below, init() leaves it and companyId
        // alone.
        QString token;
        QString companyId;
        QString placeId;
        // Obtained by linking with the place's code, so it changes with each new place.
        QString placeToken;
        // The key serves both as the path segment and as the first half of the placeholder:
        // "services" gives /owner/services/ and {services:B}.
        QHash<QString, QString> items; // route name ("services", …) to the item's id
    };
    Owner m_a;
    Owner m_b;

    // Turns a refusal into a value, so that hostile and rightful calls can be judged by the same
    // status test. Only ApiError is caught: any other exception leaves the function and is not
    // mistaken for an answer from the cloud.
    Answer request(const QString &path, const QByteArray &method, const std::optional<Json> &body,
                   const QString &token) {
        ++m_tally.trials;
        Answer answer;
        try {
            answer.body = await(m_api->apiRequest(path, method, body, token));
        } catch (const ApiError &error) {
            answer.status = error.status();
            answer.body = error.body();
        }
        return answer;
    }

    // For setup steps that must succeed. It throws on any refusal, otherwise a row could run
    // against an item that was never created and its 404 would pass for a refusal of rights.
    Json created(const QString &path, const Json &body, const QString &token) {
        const Answer answer = request(path, "POST", body, token);
        if (answer.status != 200) {
            throw std::runtime_error("setup refused: " + path.toStdString());
        }
        return answer.body;
    }

    // Throws when "id" is absent or is not a string, so an unexpected answer stops the setup here
    // instead of leaving an empty id in later paths.
    QString id(const Json &body) {
        return QString::fromStdString(body.at("id").get<std::string>());
    }

    // The token must be stored first, because creating the company is already a request made in
    // the owner's name.
    void newAccount(Owner &owner, const QString &phone) {
        owner.token = await(m_api->registerOwner(phone, QStringLiteral("secret1"))).token;
        owner.companyId = id(created("/owner/companies",
                                     Json{{"name", "Lavage " + phone.toStdString()}}, owner.token));
    }

    // Replaces the owner's place, items and place token as one set. The place comes first because
    // its id builds the paths of the catalogue and goes into both washes; its code is then
    // exchanged for the place token. Places of earlier cases are not deleted here, but the ids
    // held no longer point to them.
    void newPlace(Owner &owner, const QString &name) {
        const Json place =
            created(QStringLiteral("/owner/companies/%1/places").arg(owner.companyId),
                    Json{{"name", name.toStdString()}}, owner.token);
        owner.placeId = id(place);
        const QString base = QStringLiteral("/owner/places/%1/").arg(owner.placeId);
        owner.items[QStringLiteral("services")] =
            id(created(base + "services",
                       Json{{"name", "Lavage"},
                            {"price", 2000},
                            {"commissionOptions", Json::array({Json{{"percent", 10}}})}},
                       owner.token));
        owner.items[QStringLiteral("extras")] =
            id(created(base + "extras", Json{{"name", "Cire"}, {"price", 500}}, owner.token));
        owner.items[QStringLiteral("employees")] =
            id(created(base + "employees", Json{{"name", "Koffi"}}, owner.token));
        owner.items[QStringLiteral("vehicle-types")] =
            id(created(base + "vehicle-types", Json{{"name", "Berline"}}, owner.token));
        // Sent with request() and not created(), because a push answers with a list of results and
        // has no single id to read.
        const Answer pushed = request(
            "/sync/activities", "POST",
            Json{{"activities",
                  Json::array({wash("w1", owner.placeId, 2000), wash("w2", owner.placeId, 2500)})}},
            owner.token);
        // A push can answer 200 and still skip a wash, so each result must carry a serverId.
        // Without both washes the overwrite rows would have no "w1" to aim at.
        for (const Json &result : pushed.body.at("results")) {
            if (!result.contains("serverId")) {
                throw std::runtime_error("setup wash refused");
            }
        }
        const Answer link = request("/places/link", "POST",
                                    Json{{"code", place.at("code").get<std::string>()}}, QString());
        owner.placeToken = QString::fromStdString(link.body.at("token").get<std::string>());
    }

    // The figures agree with each other: with no extras and no commission, a price of 2000 gives
    // an amount of 2000 and 2000 after commission. Its updatedAt is a day earlier than that of the
    // intruding wash, so an overwrite arrives as the newer version.
    static Json wash(const char *clientLocalId, const QString &placeId, int amount) {
        return Json{{"clientLocalId", clientLocalId},
                    {"placeId", placeId.toStdString()},
                    {"plate", "LT-123-AB"},
                    {"serviceName", "Lavage"},
                    {"servicePrice", amount},
                    {"extras", Json::array()},
                    {"amount", amount},
                    {"commissionAmount", 0},
                    {"amountAfterCommission", amount},
                    {"paymentMethod", "cash"},
                    {"employeeName", "Koffi"},
                    {"performedAt", "2026-12-01T10:00:00.000Z"},
                    {"updatedAt", "2026-12-01T10:00:00.000Z"}};
    }

    // Everything both owners hold: their catalogues and every wash of this case's places.
    QString snapshot() {
        Json all = Json::array();
        // Each owner is read with their own token, so the snapshot does not depend on the rights
        // under test. The ids must stay the same between two snapshots that are compared, which
        // holds because only init() renews them.
        for (const Owner *owner : {&m_a, &m_b}) {
            all.push_back(request("/owner/bootstrap", "GET", std::nullopt, owner->token).body);
            // Pages count from 0 and a page shorter than 500 is the last: the two washes of a case
            // end the loop after page 0, while exactly 500 would ask for page 1 as well.
            for (int page = 0;; ++page) {
                const Answer pulled =
                    request(QStringLiteral("/sync/activities?placeId=%1&page=%2&limit=500")
                                .arg(owner->placeId)
                                .arg(page),
                            "GET", std::nullopt, owner->token);
                all.push_back(pulled.body);
                // The status is tested first because a refusal's body need not have "activities",
                // and at() would throw. That body has already been added, so a refused read shows
                // up as a difference between snapshots.
                if (pulled.status != 200 || pulled.body.at("activities").size() < 500) {
                    break;
                }
            }
        }
        // The comparison is made on text, so the order of the elements in each answer counts as
        // well as their values.
        return QString::fromStdString(all.dump());
    }

    // {placeB}, {companyA}, {services:B}, … replaced by this case's ids.
    QString expand(QString text) const {
        // Works on paths and JSON bodies alike: only exact placeholders are replaced, so the
        // braces of the JSON itself stay. A placeholder with an unknown name is left in the text
        // as it is.
        for (const auto &[owner, letter] : {std::pair{&m_a, 'A'}, std::pair{&m_b, 'B'}}) {
            text.replace(QStringLiteral("{company%1}").arg(letter), owner->companyId);
            text.replace(QStringLiteral("{place%1}").arg(letter), owner->placeId);
            for (auto it = owner->items.cbegin(); it != owner->items.cend(); ++it) {
                // With key "extras" and letter B the pattern becomes {extras:B}, replaced by the
                // id of B's extra.
                text.replace(QStringLiteral("{%1:%2}").arg(it.key()).arg(letter), it.value());
            }
        }
        return text;
    }

    // Resolves both the caller and the rightful column. The names must match exactly: any other
    // text, a misspelt one included, falls through to the forged token.
    QString tokenOf(const QString &caller) const {
        if (caller == QStringLiteral("owner A"))
            return m_a.token;
        if (caller == QStringLiteral("owner B"))
            return m_b.token;
        if (caller == QStringLiteral("place A"))
            return m_a.placeToken;
        if (caller == QStringLiteral("place B"))
            return m_b.placeToken;
        // Six characters replace the first six of B's token, so the length and the ending stay
        // those of a real one.
        return QStringLiteral("f0rged") + m_b.token.mid(6); // looks like a token, is none
    }

private Q_SLOTS:
    void initTestCase() {
        m_tally.scenario = QStringLiteral("droits du cloud");
        QVERIFY(m_cloud.isRunning());
        // Comes after the check that the process runs, and before the accounts, which are
        // registered through this client.
        m_api = std::make_unique<CloudApi>(m_network, m_cloud.baseUrl(), QString());
        newAccount(m_a, QStringLiteral("+22990000001"));
        newAccount(m_b, QStringLiteral("+22990000002"));
    }

    // A fresh place for each owner: the rightful request of the case before may have renamed
    // or deleted what this one aims at.
    void init() {
        newPlace(m_a, QStringLiteral("Akwa"));
        newPlace(m_b, QStringLiteral("Bonapriso"));
    }

    // Qt Test builds the whole table before the first init(), when no place exists yet. Rows
    // therefore hold placeholders, which hostileRequest expands once the ids of its own case are
    // known.
    void hostileRequest_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // JSON text, empty for none
        QTest::addColumn<QString>("rightful");

        const QString name = QStringLiteral(R"({"name":"Intrus"})");
        // Name and price both differ from what newPlace stores (2000 for the service, 500 for the
        // extra), so an accepted change would show in the snapshot.
        const QString priced = QStringLiteral(R"({"name":"Intrus","price":1})");
        // Services and extras are created with a price, the other two routes with a name alone.
        // The rightful caller sends the same body, so it has to be complete enough to be accepted.
        const auto bodyFor = [&](const QString &route) {
            return route == "services" || route == "extras" ? priced : name;
        };
        const QStringList routes = {"services", "extras", "employees", "vehicle-types"};
        // A new wash, and one that would overwrite B's first wash.
        const QString newWash = QStringLiteral(
            R"({"activities":[{"clientLocalId":"intrus","placeId":"{placeB}","plate":"X",)"
            R"("serviceName":"Lavage","amount":1,"employeeName":"Intrus",)"
            R"("performedAt":"2026-12-02T10:00:00.000Z","updatedAt":"2026-12-02T10:00:00.000Z"}]})");
        // The match is case-sensitive and includes the quotes, so only the clientLocalId becomes
        // "w1"; the employee name "Intrus" stays.
        QString overwrite = newWash;
        overwrite.replace(QStringLiteral("\"intrus\""), QStringLiteral("\"w1\""));

        // Owner A against owner B's things.
        QTest::addRow("owner A: place in B's company")
            << "owner A" << QByteArray("POST") << "/owner/companies/{companyB}/places" << name
            << "owner B";
        QTest::addRow("owner A: rename B's place")
            << "owner A" << QByteArray("PATCH") << "/owner/places/{placeB}" << name << "owner B";
        // Three rows for each of the four routes, twelve in all.
        for (const QString &route : routes) {
            QTest::addRow("owner A: %s in B's place", qPrintable(route))
                << "owner A" << QByteArray("POST")
                << QStringLiteral("/owner/places/{placeB}/%1").arg(route) << bodyFor(route)
                << "owner B";
            // Both %1 take the route, so "employees" gives /owner/employees/{employees:B}.
            QTest::addRow("owner A: change B's %s", qPrintable(route))
                << "owner A" << QByteArray("PATCH") << QStringLiteral("/owner/%1/{%1:B}").arg(route)
                << bodyFor(route) << "owner B";
            QTest::addRow("owner A: delete B's %s", qPrintable(route))
                << "owner A" << QByteArray("DELETE")
                << QStringLiteral("/owner/%1/{%1:B}").arg(route) << QString() << "owner B";
        }
        QTest::addRow("owner A: pull B's washes")
            << "owner A" << QByteArray("GET")
            << "/sync/activities?placeId={placeB}&page=0&limit=500" << QString() << "owner B";
        // The date is earlier than that of every wash made here, and the limit of 1 is smaller
        // than the two washes the place holds.
        QTest::addRow("owner A: pull B's washes since")
            << "owner A" << QByteArray("GET")
            << "/sync/activities?placeId={placeB}&page=0&limit=1&since=2000-01-01" << QString()
            << "owner B";
        QTest::addRow("owner A: push a wash into B's place")
            << "owner A" << QByteArray("POST") << "/sync/activities" << newWash << "owner B";
        QTest::addRow("owner A: overwrite B's wash")
            << "owner A" << QByteArray("POST") << "/sync/activities" << overwrite << "owner B";

        // A place token against every owner endpoint, its own place's included.
        QTest::addRow("place A: bootstrap")
            << "place A" << QByteArray("GET") << "/owner/bootstrap" << QString() << "owner A";
        QTest::addRow("place A: new company")
            << "place A" << QByteArray("POST") << "/owner/companies" << name << "owner A";
        QTest::addRow("place A: new place")
            << "place A" << QByteArray("POST") << "/owner/companies/{companyA}/places" << name
            << "owner A";
        QTest::addRow("place A: rename its place")
            << "place A" << QByteArray("PATCH") << "/owner/places/{placeA}" << name << "owner A";
        // These items belong to the caller's own place, so a refusal here can only be about the
        // kind of token; the rightful caller is the owner of that same place.
        for (const QString &route : routes) {
            QTest::addRow("place A: new %s", qPrintable(route))
                << "place A" << QByteArray("POST")
                << QStringLiteral("/owner/places/{placeA}/%1").arg(route) << bodyFor(route)
                << "owner A";
            QTest::addRow("place A: change %s", qPrintable(route))
                << "place A" << QByteArray("PATCH") << QStringLiteral("/owner/%1/{%1:A}").arg(route)
                << bodyFor(route) << "owner A";
            QTest::addRow("place A: delete %s", qPrintable(route))
                << "place A" << QByteArray("DELETE")
                << QStringLiteral("/owner/%1/{%1:A}").arg(route) << QString() << "owner A";
        }
        // A place token against another place's washes.
        QTest::addRow("place A: pull place B")
            << "place A" << QByteArray("GET")
            << "/sync/activities?placeId={placeB}&page=0&limit=500" << QString() << "place B";
        // Page 1 with a limit of 1 is the second page, which exists because the place holds two
        // washes.
        QTest::addRow("place A: pull place B since")
            << "place A" << QByteArray("GET")
            << "/sync/activities?placeId={placeB}&page=1&limit=1&since=2000-01-01" << QString()
            << "place B";
        QTest::addRow("place A: push into place B")
            << "place A" << QByteArray("POST") << "/sync/activities" << newWash << "place B";
        QTest::addRow("place A: overwrite place B's wash")
            << "place A" << QByteArray("POST") << "/sync/activities" << overwrite << "place B";

        // A forged token.
        QTest::addRow("forged: bootstrap")
            << "forged" << QByteArray("GET") << "/owner/bootstrap" << QString() << "owner B";
        // Stands for the item routes with a single row.
        QTest::addRow("forged: delete B's service")
            << "forged" << QByteArray("DELETE") << "/owner/services/{services:B}" << QString()
            << "owner B";
        QTest::addRow("forged: pull B's washes")
            << "forged" << QByteArray("GET") << "/sync/activities?placeId={placeB}" << QString()
            << "owner B";
        QTest::addRow("forged: push into B's place")
            << "forged" << QByteArray("POST") << "/sync/activities" << newWash << "owner B";
    }

    void hostileRequest() {
        QFETCH(QString, caller);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, rightful);
        const QString target = expand(path);
        std::optional<Json> content;
        // An empty column leaves the optional unset, so the request goes out with no body at all.
        // Otherwise placeholders are expanded before parsing, while the body is still text.
        if (!body.isEmpty()) {
            content = Json::parse(expand(body).toStdString());
        }
        // Tests the raw path for equality, so the pulls, which carry a query, are not taken for
        // pushes.
        const bool push = method == "POST" && path == QStringLiteral("/sync/activities");
        const QString before = snapshot();

        ++m_tally.faults;
        const Answer hostile = request(target, method, content, tokenOf(caller));
        // A push is answered wash by wash: the refusal is every wash skipped.
        bool refused = hostile.status == 403 || hostile.status == 404 ||
                       (caller == QStringLiteral("forged") && hostile.status == 401);
        if (push && hostile.status == 200) {
            // The sizes must agree: an empty result list would otherwise pass the loop below
            // without a single wash having been checked.
            refused = hostile.body.at("results").size() == content->at("activities").size();
            for (const Json &result : hostile.body.at("results")) {
                // A missing "skipped" counts as false, and a serverId rules out a refusal even if
                // the wash is marked as skipped.
                refused = refused && result.value("skipped", false) && !result.contains("serverId");
            }
        }
        // Taken before any check and before the rightful request, which does change what the
        // owners hold.
        const QString after = snapshot();
        // Counted before the checks below, since a failing one returns at once. A row adds at most
        // one, whether the request was accepted, changed something or both.
        if (!refused || after != before) {
            ++m_tally.unauthorised;
        }
        QVERIFY2(refused, qPrintable(QStringLiteral("answered %1: %2")
                                         .arg(hostile.status)
                                         .arg(QString::fromStdString(hostile.body.dump()))));
        QCOMPARE(after, before);

        // The rightful caller is served: the refusal came from the rights, not the path.
        const Answer served = request(target, method, content, tokenOf(rightful));
        QVERIFY2(served.status == 200,
                 qPrintable(QStringLiteral("rightful request answered %1").arg(served.status)));
        // Status 200 is not enough for a push, where a skipped wash gets it too; the serverId
        // shows that the wash was taken.
        if (push) {
            QVERIFY(served.body.at("results").at(0).contains("serverId"));
        }
        ++m_controls;
    }

    void cleanupTestCase() {
        // The 42 rows above give "42 refused, 42 served" when all pass. One accepted hostile
        // request gives 41 and 41, as its row stops before the rightful call.
        m_tally.figures = QStringLiteral("%1 hostile requests refused with nothing changed, %2 "
                                         "rightful ones served; deterministic, the long form is "
                                         "the short one")
                              .arg(m_tally.faults - m_tally.unauthorised)
                              .arg(m_controls);
        norvy::test::printTally(m_tally);
        QVERIFY(m_tally.clean());
    }
};

// Runs the test with a QCoreApplication, which supplies the event loop the network needs without
// requiring a display.
QTEST_GUILESS_MAIN(TestCloudRights)
#include "tst_cloud_rights.moc"
