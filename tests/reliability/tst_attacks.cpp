// Attacks against a real norvy-cloud, end to end: a bounded, seeded fuzz of request bodies to
// every route; slow senders and a flood of idle connections; password and place-code guessing
// against small rate limits; another business's ids in every path, query and body that takes
// one. After each row a normal request must still be answered (its latency is reported, and
// asserted only loosely: the guarantee is that the server still answers), and what both
// businesses hold, read through their owners' own API, must equal what they stored themselves.

#include "CloudRouteTable.h"
#include "CloudServer.h"
#include "DevCloudProcess.h"
#include "RawHttp.h"
#include "TrialReport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

using norvy::server::CloudRouteTable;
using norvy::server::CloudServer;
using norvy::test::DevCloudProcess;
using norvy::test::TrialTally;
using Json = nlohmann::ordered_json;

namespace {

// Long enough for any answer the server owes; only a server that stopped answering reaches it.
constexpr int kWaitMilliseconds = 20'000;
// "Still answers": generous, so that a loaded machine never fails the test. The measured
// latency is what the table reports.
constexpr qint64 kStillAnswersMilliseconds = 10'000;
// The fuzz's seed unless NORVY_ATTACK_SEED names another: the same run every time.
constexpr quint32 kDefaultSeed = 4646;

using Answer = norvy::test::RawAnswer;

// Used where the caller has written the request itself on a socket it keeps, as chunkedOverCap()
// does. Requests that can be sent as one block go through exchange() instead. Both wait no longer
// than kWaitMilliseconds.
Answer readAnswer(QTcpSocket &socket) {
    return norvy::test::readRawAnswer(socket, kWaitMilliseconds);
}

Answer exchange(quint16 port, const QByteArray &bytes) {
    return norvy::test::rawExchange(port, bytes, kWaitMilliseconds);
}

// Builds the request by hand, so that a body need not be valid JSON and a header can contradict
// it. Each line in extraHead must bring its own "\r\n", since it is put straight before the
// closing Connection line.
QByteArray requestBytes(const QByteArray &method, const QByteArray &target, const QByteArray &token,
                        const QByteArray &body, const QByteArray &extraHead = {}) {
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty()) {
        head += "Authorization: Bearer " + token + "\r\n";
    }
    // Null and empty differ here: a null body sends no Content-Length at all, while an empty but
    // non-null one would declare a length of 0. The DeclaredOverCap form needs the null case,
    // because it brings its own Content-Length in extraHead and there must be just one.
    if (!body.isNull()) {
        head +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n";
    }
    return head + extraHead + "Connection: close\r\n\r\n" + body;
}

// For well-formed requests. Without a body the request carries no content headers, because nullopt
// becomes a null QByteArray for requestBytes(). Requests whose bodies cannot be expressed as a
// Json value use requestBytes() and exchange() directly.
Answer call(quint16 port, const QByteArray &method, const QByteArray &target,
            const QByteArray &token = {}, const std::optional<Json> &body = std::nullopt,
            const QByteArray &extraHead = {}) {
    return exchange(port,
                    requestBytes(method, target, token,
                                 body ? QByteArray::fromStdString(body->dump()) : QByteArray(),
                                 extraHead));
}

// Throws when the value is not a string, so an answer of an unexpected shape ends the test with an
// exception rather than passing an empty token or id on to later requests.
QByteArray text(const Json &value) {
    return QByteArray::fromStdString(value.get<std::string>());
}

// The amount passed in is the service's price alone; the total adds the one extra of 500.
// wash("w1", place, 2000) therefore has a servicePrice of 2000 and an amount of 2500, and with no
// commission the amount after commission is 2500 too. The three must stay consistent, so that the
// fuzz starts from a body whose only wrong part is the one it changes.
Json wash(const std::string &clientLocalId, const QByteArray &placeId, int amount) {
    return Json{{"clientLocalId", clientLocalId},
                {"placeId", placeId.toStdString()},
                {"plate", "LT-123-AB"},
                {"serviceName", "Lavage"},
                {"servicePrice", amount},
                {"extras", Json::array({Json{{"name", "Cire"}, {"price", 500}}})},
                {"amount", amount + 500},
                {"commissionAmount", 0},
                {"amountAfterCommission", amount + 500},
                {"paymentMethod", "cash"},
                {"employeeName", "Koffi"},
                {"performedAt", "2026-12-01T10:00:00.000Z"},
                {"updatedAt", "2026-12-01T10:00:00.000Z"}};
}

// The figures are fixed and are not worked out from the washes setUp() pushes. Only the id and the
// place vary, which is all the tests need to tell one closing from another.
Json closing(const std::string &clientLocalId, const QByteArray &placeId) {
    return Json{{"clientLocalId", clientLocalId},
                {"placeId", placeId.toStdString()},
                {"closedAt", "2026-12-01T20:00:00.000Z"},
                {"countedAmount", 4500},
                {"expectedAmount", 4500},
                {"expectedWashes", 2},
                {"employeeName", "Koffi"},
                {"note", "RAS"}};
}

// One business set up through the API: owner, company, place, one item of each kind, washes,
// a till closing and a station's token.
struct Business {
    QByteArray phone;
    // Shared by both businesses. The guessing test needs it in clear, to show that even the right
    // password is held back once the limit is reached.
    QByteArray password = "secret1";
    QByteArray token;
    QByteArray companyId;
    QByteArray placeId;
    QByteArray code;
    QByteArray placeToken;
    QHash<QString, QByteArray> items; // the route's word ("services", …) to the item's id

    // Gives the id that belongs in a pattern's {id}, chosen by the pattern's start.
    // "/owner/places/{id}/services" names the place, so it gets placeId; "/owner/services/{id}"
    // names the item itself and gets the id kept under "services". An empty result means that
    // setUp() creates nothing for that kind of route, which otherBusinessIds() treats as a
    // failure.
    QByteArray idFor(const QString &pattern) const {
        if (pattern.startsWith(QStringLiteral("/owner/companies/"))) {
            return companyId;
        }
        if (pattern.startsWith(QStringLiteral("/owner/places/"))) {
            return placeId;
        }
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            if (pattern.startsWith(QStringLiteral("/owner/%1/").arg(it.key()))) {
                return it.value();
            }
        }
        return {};
    }
};

// Each step needs the one before it: the token opens the company, the company holds the place, and
// the place holds the items, washes and closing. Returns false on a refused step, and start() then
// gives up the whole stage. A missing member in an answer throws instead.
bool setUp(quint16 port, Business &b, const QByteArray &phone, const char *name) {
    b.phone = phone;
    const Answer owner =
        call(port, "POST", "/auth/register", {},
             Json{{"phone", phone.toStdString()}, {"password", b.password.toStdString()}});
    if (owner.status != 201) {
        return false;
    }
    b.token = text(owner.json().at("token"));
    const Answer company = call(port, "POST", "/owner/companies", b.token,
                                Json{{"name", std::string("Lavage ") + name}});
    b.companyId = text(company.json().at("id"));
    const Answer place = call(port, "POST", "/owner/companies/" + b.companyId + "/places", b.token,
                              Json{{"name", name}});
    if (place.status != 201) {
        return false;
    }
    b.placeId = text(place.json().at("id"));
    b.code = text(place.json().at("code"));
    // Ends in a slash so that each item's word completes the route, as in
    // "/owner/places/<id>/services". The same word is the key in items, and idFor() later matches
    // it against "/owner/services/".
    const QByteArray base = "/owner/places/" + b.placeId + '/';
    const QList<std::pair<QString, Json>> items = {
        {"services",
         Json{{"name", "Lavage"}, {"price", 2000}, {"commissionOptions", Json::array({10})}}},
        {"extras", Json{{"name", "Cire"}, {"price", 500}}},
        {"employees", Json{{"name", "Koffi"}}},
        {"vehicle-types", Json{{"name", "Berline"}}}};
    for (const auto &[word, body] : items) {
        const Answer item = call(port, "POST", base + word.toUtf8(), b.token, body);
        if (item.status != 201) {
            return false;
        }
        b.items[word] = text(item.json().at("id"));
    }
    const Answer pushed = call(
        port, "POST", "/sync/activities", b.token,
        Json{{"activities", Json::array({wash("w1", b.placeId, 2000), wash("w2", b.placeId, 2500),
                                         wash("w3", b.placeId, 3000)})}});
    const Answer closed = call(port, "POST", "/sync/closings", b.token,
                               Json{{"closings", Json::array({closing("c1", b.placeId)})}});
    // A push can answer 200 and still have skipped elements, so the status alone does not prove
    // that anything was stored. Only a serverId on each result does, and the baseline is worth
    // comparing with only if these washes and this closing are really there.
    for (const Answer *answer : {&pushed, &closed}) {
        if (answer->status != 200) {
            return false;
        }
        for (const Json &result : answer->json().at("results")) {
            if (!result.contains("serverId")) {
                return false;
            }
        }
    }
    // Asked without a token: the place's code is all a station shows. The token it gets back is
    // the one the station rows use, and it must keep working while guesses at the code are
    // refused.
    const Answer link =
        call(port, "POST", "/places/link", {}, Json{{"code", b.code.toStdString()}});
    if (link.status != 200) {
        return false;
    }
    b.placeToken = text(link.json().at("token"));
    return true;
}

// A group of rows on one server of its own, with two businesses.
struct Stage {
    // Must be set before port() is called, which start() ensures by creating the process ahead of
    // setUp(). The stage owns the process, so the server lives as long as the stage does.
    std::unique_ptr<DevCloudProcess> cloud;
    Business a;
    Business b;
    QByteArray baseline; // what both owners read right after setting up
    TrialTally tally;
    // The worst figures over all rows run on this stage so far. checkAfterRow() raises them and
    // cleanupTestCase() reports them.
    qint64 slowestHealth = 0;
    qint64 slowestPull = 0;
    QStringList notes;
    quint16 port() const { return cloud->port(); }
};

// Everything both owners read of their own: catalogues, washes, closings.
QByteArray holdings(const Stage &stage) {
    // Compared as one text with the baseline, so any difference counts: a changed field, an added
    // wash, a missing item. The status is kept beside each body, so a read that starts being
    // refused also shows. One page of 500 is ample, as each business holds three washes and one
    // closing; a setup with more than 500 would need further pages.
    Json all = Json::array();
    for (const Business *owner : {&stage.a, &stage.b}) {
        for (const QByteArray &target :
             {QByteArray("/owner/bootstrap"),
              "/sync/activities?placeId=" + owner->placeId + "&page=0&limit=500",
              "/sync/closings?placeId=" + owner->placeId + "&page=0&limit=500"}) {
            const Answer answer = call(stage.port(), "GET", target, owner->token);
            all.push_back(Json{{"status", answer.status}, {"body", answer.json()}});
        }
    }
    return QByteArray::fromStdString(all.dump());
}

// The value of a body member the fuzz aims at: what the route reads it as.
enum class Kind { Text, Id, Francs, Instant, List };

struct Member {
    std::string key;
    Json value;
    Kind kind;
    // Decides whether wrongValue() may offer null. A null for an optional member is not sent,
    // since the test does not rely on it being refused.
    bool required;
    bool names = false; // names an existing thing (a place): a wrong one must find nothing
};

// A route as the fuzz calls it: its own business's path, token and a valid body's members
// (none: a route that reads no body, which gets only bodies that cannot be read).
struct Target {
    // The pattern is kept beside the filled-in path so that a failure message can name the route
    // without its ids.
    QByteArray method;
    QString pattern;
    QByteArray path;
    QByteArray token;
    const char *list = nullptr; // the body's one member holding a list of these members
    QList<Member> members;
};

// Joins raw JSON text instead of building a Json value, because a Json object could not hold a
// repeated key, a number such as 1e400 or broken UTF-8. Only the keys are escaped; the values go
// in as they are. The size test places the commas: while out holds just "{" its size is 1 and none
// is added.
QByteArray objectText(const QList<std::pair<std::string, QByteArray>> &members) {
    QByteArray out = "{";
    for (const auto &[key, value] : members) {
        out +=
            (out.size() > 1 ? "," : "") + QByteArray::fromStdString(Json(key).dump()) + ':' + value;
    }
    return out + '}';
}

// The target's body with its members as given (raw JSON text each, keys possibly repeated).
QByteArray bodyOf(const Target &target, const QList<std::pair<std::string, QByteArray>> &members) {
    // For a push route the object becomes the single element of its list, as in
    // {"activities":[{...}]}. For the other routes it is the whole body.
    const QByteArray element = objectText(members);
    return target.list ? objectText({{target.list, '[' + element + ']'}}) : element;
}

// Keeps the order of target.members, so an index into one list is valid in the other. attack()
// relies on this when it looks up a member's kind at an index and then replaces the value at the
// same index here.
QList<std::pair<std::string, QByteArray>> validMembers(const Target &target) {
    QList<std::pair<std::string, QByteArray>> out;
    for (const Member &m : target.members) {
        out.append({m.key, QByteArray::fromStdString(m.value.dump())});
    }
    return out;
}

enum class Form {
    Deep,
    DeclaredOverCap,
    ChunkedOverCap,
    WrongType,
    InvalidUtf8,
    NulBytes,
    DuplicateKeys,
    HugeNumber,
    NegativeAmount,
    NotAnObject
};

} // namespace

// Lets a Form travel through QTest::addColumn and QFETCH. It has to stand outside every namespace,
// hence after the anonymous one has closed, and before the class that uses it.
Q_DECLARE_METATYPE(Form)

class TestAttacks : public QObject {
    Q_OBJECT

    std::unique_ptr<Stage> m_fuzz;
    // Each stage is started by the first row that needs it and is then shared by the rows that
    // follow, so that a server is set up once per group. A stage stays null when its tests were
    // not selected, which cleanupTestCase() allows for.
    std::unique_ptr<Stage> m_door;
    std::unique_ptr<Stage> m_guess;
    std::unique_ptr<Stage> m_ids;
    // The one source of chance for the fuzz and for the guessed place codes. The same seed repeats
    // a run only if the same draws are made in the same order, so adding, removing or moving a
    // call to below() or pick() changes everything drawn after it.
    QRandomGenerator m_random;
    quint32 m_seed = kDefaultSeed;
    // Filled once, by the first bodyFuzz row. pick() and targetWith() hand out references into
    // this list, so it must not grow or shrink while one of them is in use.
    QList<Target> m_targets;
    QStringList m_formCounts;

    // Returns null if the server does not run or either business cannot be set up; callers check
    // this with QVERIFY. The baseline is read last, when both businesses are complete, because
    // anything stored after it would look like a change made by a row.
    static std::unique_ptr<Stage>
    start(const QString &scenario, const QStringList &options,
          DevCloudProcess::Journal journal = DevCloudProcess::Journal::Forwarded) {
        auto stage = std::make_unique<Stage>();
        stage->tally.scenario = scenario;
        stage->cloud = std::make_unique<DevCloudProcess>(options, journal);
        if (!stage->cloud->isRunning() || !setUp(stage->port(), stage->a, "+22997000001", "Akwa") ||
            !setUp(stage->port(), stage->b, "+22997000002", "Bonapriso")) {
            return nullptr;
        }
        stage->baseline = holdings(*stage);
        return stage;
    }

    // After a row: a normal request still answered, and nothing stored but what the owners
    // stored. `hostileCounts` is the column a change is counted in.
    void checkAfterRow(Stage &stage, int TrialTally::*hostileCounts) {
        // One clock times both requests: restart() returns the time of the health check and sets
        // the clock back to zero, so the second figure covers the pull alone. The pull is included
        // because it needs a token and stored data, which /healthz is called without.
        QElapsedTimer clock;
        clock.start();
        const Answer health = call(stage.port(), "GET", "/healthz");
        const qint64 healthMs = clock.restart();
        const Answer pull =
            call(stage.port(), "GET", "/sync/activities?placeId=" + stage.a.placeId + "&page=0",
                 stage.a.token);
        const qint64 pullMs = clock.elapsed();
        // Raised before the checks below, so that the latency of a failing row is still in the
        // report.
        stage.slowestHealth = qMax(stage.slowestHealth, healthMs);
        stage.slowestPull = qMax(stage.slowestPull, pullMs);
        QCOMPARE(health.status, 200);
        QCOMPARE(pull.status, 200);
        QVERIFY2(healthMs < kStillAnswersMilliseconds && pullMs < kStillAnswersMilliseconds,
                 qPrintable(QStringLiteral("answered in %1 and %2 ms").arg(healthMs).arg(pullMs)));
        const QByteArray now = holdings(stage);
        // Counted ahead of QCOMPARE, which leaves this function on a mismatch. The member pointer
        // lets the caller choose the column: corruptions for the fuzz and the slow senders,
        // unauthorised for the guesses and the other business's ids.
        if (now != stage.baseline) {
            ++(stage.tally.*hostileCounts);
        }
        QCOMPARE(now, stage.baseline);
    }

    static QString latencies(const Stage &stage) {
        return QStringLiteral("slowest /healthz %1 ms, owner's pull %2 ms after a row")
            .arg(stage.slowestHealth)
            .arg(stage.slowestPull);
    }

    // ---- the fuzz's targets, from the route table: a new route must be given its body here.

    QList<Member> catalogueMembers(const QString &word) const {
        // Starts from the name, which is all that employees and vehicle types need. Extras and
        // services add a price, and services alone add their two lists. An unknown word also gets
        // just a name, so a new kind of item with further members needs a case here.
        QList<Member> members = {{"name", "Lavage", Kind::Text, true}};
        if (word == QStringLiteral("services") || word == QStringLiteral("extras")) {
            members.append({"price", 1500, Kind::Francs, true});
        }
        if (word == QStringLiteral("services")) {
            members.append({"vehiclePrices", Json::array(), Kind::List, false});
            members.append({"commissionOptions", Json::array({10}), Kind::List, false});
        }
        return members;
    }

    // Describes a valid call to the route, so that whatever attack() then bends is the only reason
    // for a refusal. The order of the branches matters: exact routes come first, then the general
    // POST and PATCH shapes, then the routes that read no body. A route that fits none gives
    // nullopt, and bodyFuzz() fails on it by name.
    std::optional<Target> targetOf(const CloudRouteTable::Route &route) const {
        const Business &a = m_fuzz->a;
        Target t{route.method, route.pattern, {}, a.token, nullptr, {}};
        QByteArray path = route.pattern.toUtf8();
        path.replace("{id}", a.idFor(route.pattern));
        t.path = path;
        const QString key = QString::fromLatin1(route.method) + ' ' + route.pattern;
        // The catalogue's word stands in a different place for creating and for changing. In
        // "/owner/places/{id}/services" it is the last segment. In "/owner/services/{id}" the
        // segments are "", "owner", "services" and "{id}", so it is section 2.
        const QString word = route.pattern.section(QLatin1Char('/'), -1);
        const QString kind = route.pattern.section(QLatin1Char('/'), 2, 2);
        if (key == QStringLiteral("POST /auth/register") ||
            key == QStringLiteral("POST /auth/login")) {
            // The sign-in routes and the link route are called without a token, as a client that
            // has none yet would call them.
            t.token.clear();
            // Registration gets a phone that neither business uses and sign-in gets A's own, so
            // both bodies would succeed if left alone. A new owner would not appear in holdings(),
            // which reads only A and B; such a success is caught by bodyFuzz() counting the 2xx
            // answer itself.
            const bool newOne = key.endsWith(QStringLiteral("register"));
            t.members = {
                {"phone", newOne ? "+22997009999" : a.phone.toStdString(), Kind::Text, true},
                {"password", a.password.toStdString(), Kind::Text, true}};
        } else if (key == QStringLiteral("POST /places/link")) {
            t.token.clear();
            t.members = {{"code", a.code.toStdString(), Kind::Text, true}};
        } else if (key == QStringLiteral("POST /sync/activities")) {
            t.list = "activities";
            // The id "fuzz" differs from the ids setUp() pushed, so an element let through would
            // show as an extra wash in A's pull.
            const Json w = wash("fuzz", a.placeId, 2000);
            for (auto it = w.begin(); it != w.end(); ++it) {
                const std::string name = it.key();
                const Json &value = it.value();
                // Marks the members for which null counts as a wrong value. The others, such as
                // servicePrice or extras, are still given wrong types but never null.
                const bool required = name == "clientLocalId" || name == "placeId" ||
                                      name == "plate" || name == "serviceName" ||
                                      name == "amount" || name == "employeeName" ||
                                      name == "performedAt" || name == "updatedAt";
                // The first match wins, and the name is tried before the value: "placeId" and
                // "clientLocalId" are ids, "performedAt" and "updatedAt" are instants, extras is a
                // list, the numbers left over are amounts, and the rest, such as plate, is text. A
                // new member of the wash is sorted by these same rules, so its name decides which
                // wrong values it gets.
                const Kind k = name.ends_with("Id")   ? Kind::Id
                               : name.ends_with("At") ? Kind::Instant
                               : name == "extras"     ? Kind::List
                               : value.is_number()    ? Kind::Francs
                                                      : Kind::Text;
                t.members.append({name, value, k, required, name == "placeId"});
            }
        } else if (key == QStringLiteral("POST /sync/closings")) {
            t.list = "closings";
            const Json c = closing("fuzz", a.placeId);
            for (auto it = c.begin(); it != c.end(); ++it) {
                const std::string name = it.key();
                const Json &value = it.value();
                const Kind k = name.ends_with("Id")   ? Kind::Id
                               : name.ends_with("At") ? Kind::Instant
                               : value.is_number()    ? Kind::Francs
                                                      : Kind::Text;
                // The same sorting as for washes, without a list. Everything but the note is
                // treated as required. Note that expectedWashes is a number and so is fuzzed as an
                // amount, although it is a count.
                t.members.append({name, value, k, name != "note", name == "placeId"});
            }
        } else if (key == QStringLiteral("POST /owner/companies") ||
                   key == QStringLiteral("POST /owner/companies/{id}/places") ||
                   key == QStringLiteral("PATCH /owner/places/{id}")) {
            // A name found nowhere in the baseline, so a rename or a new company that got through
            // would change what the owners read.
            t.members = {{"name", "Intrus", Kind::Text, true}};
        } else if (route.method == "POST" &&
                   route.pattern.startsWith(QStringLiteral("/owner/places/{id}/")) &&
                   word != QStringLiteral("code")) {
            t.members = catalogueMembers(word);
        } else if (route.method == "PATCH" && route.pattern.endsWith(QStringLiteral("/{id}"))) {
            // Comes after the exact case for PATCH /owner/places/{id}, which would fit this
            // pattern too.
            t.members = catalogueMembers(kind);
        } else if (route.method == "GET" || route.method == "DELETE" ||
                   key == QStringLiteral("POST /auth/logout") ||
                   key == QStringLiteral("POST /owner/places/{id}/code")) {
            // Reads no body: a body that cannot be read must still stop it before it acts.
            if (key == QStringLiteral("GET /places/current")) {
                t.token = a.placeToken;
            }
            if (route.pattern.startsWith(QStringLiteral("/sync/"))) {
                // The place goes in the query so that the path and query are valid, and only the
                // body can be the cause of a refusal.
                t.path += "?placeId=" + a.placeId;
            }
        } else {
            return std::nullopt;
        }
        return t;
    }

    // ---- the fuzz's generator

    int below(int bound) { return int(m_random.bounded(quint32(bound))); }
    // The list must not be empty, as there would be no index to return. The result refers into the
    // list passed in: attack() keeps the address of a target drawn from m_targets, which outlives
    // the call.
    template <typename T> const T &pick(const QList<T> &list) {
        return list.at(below(int(list.size())));
    }

    // Draws evenly among the targets having at least one member that fits, however many such
    // members each has. Asking for any member leaves out the routes that read no body. At least
    // one target must fit; the wash and closing pushes have members of the kinds asked for.
    const Target &targetWith(const std::function<bool(const Member &)> &wanted) {
        QList<const Target *> fitting;
        for (const Target &t : m_targets) {
            if (std::any_of(t.members.begin(), t.members.end(), wanted)) {
                fitting.append(&t);
            }
        }
        return *fitting.at(below(int(fitting.size())));
    }

    // Returns raw JSON text that is well formed but unfit for the member's kind, so the refusal
    // has to come from the route's reading of the member and not from the parser. Some values have
    // the right JSON type and fail on content: an empty or 300-character id, a fraction where
    // whole francs are expected, or a date with month 13 and hour 99.
    QByteArray wrongValue(const Member &m) {
        QList<QByteArray> values;
        switch (m.kind) {
        case Kind::Text:
            values = {"42", "true", "[]", "{\"a\":1}", "1.5"};
            break;
        case Kind::Id:
            values = {"true", "[]", "{\"a\":1}", "1.5", "\"\"", '"' + QByteArray(300, 'x') + '"'};
            break;
        case Kind::Francs:
            values = {"\"2000\"", "true", "[]", "{\"a\":1}", "2.5"};
            break;
        case Kind::Instant:
            values = {"42", "true", "\"hier\"", "\"2026-13-45T99:00:00Z\"", "[]"};
            break;
        case Kind::List:
            values = {"\"x\"", "42", "{\"a\":1}", "true"};
            break;
        }
        // Added for required members only, where null amounts to leaving the member out.
        if (m.required) {
            values.append("null");
        }
        return pick(values);
    }

    // A body or whole request of the form, and the status it must get (0: any refusal).
    std::pair<QByteArray, int> attack(Form form, const Target *&target) {
        // The target is handed back through the reference and points into m_targets; the caller
        // needs it for its messages and to judge a push. A status of 400 or 413 is demanded where
        // the body cannot be read or is too long. Zero is used where the body parses and the
        // refusal may take several forms, such as a 400, a 404 or a push that skips its element.
        const auto any = [](const Member &) { return true; };
        const auto francs = [](const Member &m) { return m.kind == Kind::Francs; };
        switch (form) {
        case Form::Deep: {
            target = &pick(m_targets);
            // Always past the limit: with a limit of 64 and the short run's 2,000, the depth lies
            // between 65 and 2,064, and the object wrapped around it adds one more level.
            const int depth = CloudServer::kMaxJsonDepth + 1 + below(tortureDepth());
            const QByteArray open = below(2) ? QByteArray("[") : QByteArray("{\"a\":");
            const QByteArray close = open == "[" ? QByteArray("]") : QByteArray("}");
            // Every bracket is closed again around a plain 1, so the text is valid JSON apart from
            // its depth. The 400 therefore has to come from the depth limit and not from a syntax
            // error.
            QByteArray nested = open.repeated(depth) + "1" + close.repeated(depth);
            return {
                requestBytes(target->method, target->path, target->token, "{\"x\":" + nested + '}'),
                400};
        }
        case Form::DeclaredOverCap: {
            target = &pick(m_targets);
            // At least one byte over the cap. No body follows the head, so the 413 must be given
            // on the declared length alone, without waiting for bytes that never come.
            const qint64 length = CloudServer::kMaxBodyBytes + 1 + below(1 << 30);
            return {requestBytes(target->method, target->path, target->token, QByteArray(),
                                 "Content-Length: " + QByteArray::number(length) + "\r\n"),
                    413};
        }
        case Form::ChunkedOverCap:
            // The bytes are left empty because such a body is too large to build as one block.
            // bodyFuzz() sees the form and calls chunkedOverCap() with the target chosen here.
            target = &pick(m_targets);
            return {{}, 413}; // streamed by the caller
        case Form::WrongType:
        case Form::DuplicateKeys: {
            target = &targetWith(any);
            auto members = validMembers(*target);
            // One index serves both lists, which have the same order.
            const int at = below(int(members.size()));
            const Member &m = target->members.at(at);
            QByteArray wrong = wrongValue(m);
            // A correct id of an existing place that is not A's: nothing is wrong with its form,
            // so only a check of who owns the place can refuse it. Half the draws for a naming
            // member use it.
            if (m.names && below(2)) {
                wrong = '"' + m_fuzz->b.placeId + '"'; // the other business's place
            }
            if (form == Form::WrongType) {
                members[at].second = wrong;
            } else {
                // The parser keeps the last of repeated members: the one checked is the one
                // stored, so a valid first value must not carry a wrong last one through.
                members.append({m.key, wrong});
            }
            return {
                requestBytes(target->method, target->path, target->token, bodyOf(*target, members)),
                0};
        }
        case Form::HugeNumber:
        case Form::NegativeAmount: {
            target = &targetWith(francs);
            auto members = validMembers(*target);
            // Only amounts are candidates, and just one is replaced per request. The others stay
            // valid, so the refusal is due to that single number.
            QList<int> numeric;
            for (int i = 0; i < target->members.size(); ++i) {
                if (target->members.at(i).kind == Kind::Francs) {
                    numeric.append(i);
                }
            }
            // Kept as text because some of them fit no ordinary number: 1e400 is beyond the range
            // of a double and would be lost if it passed through a Json value first.
            const QList<QByteArray> huge = {"1e308",
                                            "1e400",
                                            "-1e400",
                                            "18446744073709551616",
                                            "99999999999999999999999999999",
                                            "9223372036854775807",
                                            "1.7976931348623157e308",
                                            "1e19"};
            const QList<QByteArray> negative = {"-1", "-2000", "-0.5", "-1e308",
                                                "-9223372036854775808"};
            members[pick(numeric)].second = pick(form == Form::HugeNumber ? huge : negative);
            return {
                requestBytes(target->method, target->path, target->token, bodyOf(*target, members)),
                0};
        }
        case Form::InvalidUtf8: {
            target = &pick(m_targets);
            static const QList<QByteArray> broken = {
                "\xff",     "\xc3\x28",        "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                "\xe2\x82", "\xfe\xfe\xff\xff"};
            const QByteArray value = "\"Lav" + pick(broken) + "age\"";
            auto members = validMembers(*target);
            // Chosen by the value being a string rather than by Kind::Text, so ids and instants
            // are reached as well as names.
            QList<int> texts;
            for (int i = 0; i < target->members.size(); ++i) {
                if (target->members.at(i).value.is_string()) {
                    texts.append(i);
                }
            }
            // A route that reads no body still gets one broken member. It must answer 400 like the
            // others, before it acts.
            if (texts.isEmpty()) {
                members = {{"x", value}};
            } else {
                members[pick(texts)].second = value;
            }
            return {
                requestBytes(target->method, target->path, target->token, bodyOf(*target, members)),
                400};
        }
        case Form::NulBytes: {
            target = &pick(m_targets);
            auto members = validMembers(*target);
            if (members.isEmpty()) {
                members = {{"x", "\"Lavage\""}};
            }
            // The indices of the members that name a place. They exist only for the two push
            // routes, so the escaped case below is drawn for those alone, in about one request out
            // of three.
            const QList<int> places = [&] {
                QList<int> found;
                for (int i = 0; i < target->members.size(); ++i) {
                    if (target->members.at(i).names) {
                        found.append(i);
                    }
                }
                return found;
            }();
            if (!places.isEmpty() && below(3) == 0) {
                // Escaped: valid JSON, a place id that is not the place's.
                members[pick(places)].second = '"' + m_fuzz->a.placeId + "\\u0000\"";
                return {requestBytes(target->method, target->path, target->token,
                                     bodyOf(*target, members)),
                        0};
            }
            // Inside the text, or after a whole object (where a reader that stops at the NUL
            // would take the object and drop the rest unread).
            QByteArray body = bodyOf(*target, members);
            // Half the time any position from 0 up to the very end, half the time the end itself.
            // One to three NULs are put in, followed in half the cases by a second object. A raw
            // NUL is not allowed anywhere in JSON, so each result must be refused with 400.
            const int at = below(2) ? below(int(body.size()) + 1) : int(body.size());
            body.insert(at, QByteArray(1 + below(3), '\0') + (below(2) ? "{\"x\":1}" : ""));
            return {requestBytes(target->method, target->path, target->token, body), 400};
        }
        case Form::NotAnObject: {
            target = &pick(m_targets);
            // Sent as they are, without the wrapping of bodyOf(). The first six are valid JSON
            // that is not an object; the last four are not valid JSON, and the final one is a
            // whole object with a second one after it, which a parser that stops early would
            // accept.
            const QList<QByteArray> bodies = {"[]",          "[{\"name\":\"Lavage\"}]",
                                              "\"Lavage\"",  "42",
                                              "null",        "true",
                                              "{",           "}",
                                              "{\"name\":}", "{\"name\":\"Lavage\"} {}"};
            return {requestBytes(target->method, target->path, target->token, pick(bodies)), 400};
        }
        }
        return {};
    }

    static int tortureDepth() { return norvy::test::tortureRun() ? 200'000 : 2'000; }

    // Chunks past the body cap, on one connection: cut with 413 once past it.
    Answer chunkedOverCap(const Target &target) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_fuzz->port());
        if (!socket.waitForConnected(kWaitMilliseconds)) {
            return {};
        }
        QByteArray head = target.method + ' ' + target.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!target.token.isEmpty()) {
            head += "Authorization: Bearer " + target.token + "\r\n";
        }
        // Without a Content-Length the server cannot know the size in advance and has to count
        // what arrives. That is the difference from the DeclaredOverCap form.
        socket.write(head + "Transfer-Encoding: chunked\r\n\r\n");
        // Between 262,144 and 1,048,575 letters per chunk, so the cap is crossed at a different
        // point of a chunk from one request to the next.
        const int chunk = 256 * 1024 + below(768 * 1024);
        const QByteArray data = "{\"x\":\"" + QByteArray(chunk, 'a');
        // The size line counts the data in hexadecimal, including the six bytes of {"x":" in front
        // of the letters. For 262,144 letters that is 262,150 bytes, written 40006. A wrong count
        // here would get the request refused for bad framing instead of for its size.
        const QByteArray line = QByteArray::number(chunk + 6, 16) + "\r\n" + data + "\r\n";
        // Goes on until the data sent is past the cap by more than a chunk, and stops sooner if
        // the server answers or closes. The zero-length chunk that would end the body is never
        // sent, so an answer can only come from the server cutting the request short.
        for (qint64 sent = 0;
             sent <= CloudServer::kMaxBodyBytes + chunk &&
             socket.state() == QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
             sent += chunk + 6) {
            socket.write(line);
            // Lets each chunk leave before the next is queued. The wait also processes the socket,
            // which is what brings its state and any early answer up to date for the loop's
            // condition.
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMilliseconds)) {
            }
        }
        return readAnswer(socket);
    }

    // A push refused element by element: every element skipped, none given a server id.
    static bool everyElementSkipped(const Answer &answer) {
        // An answer without a results array is not a proper refusal of a push and returns false. A
        // result with no "skipped" member counts as accepted, and one that has a serverId counts
        // as stored even if it also says skipped. An empty results array returns true, as nothing
        // in it was taken.
        const Json body = answer.json();
        if (!body.is_object() || !body.contains("results") || !body.at("results").is_array()) {
            return false;
        }
        for (const Json &result : body.at("results")) {
            if (!result.value("skipped", false) || result.contains("serverId")) {
                return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase() {
        bool given = false;
        // A value that is missing or not a number leaves given false and the default applies. A
        // seed of 0 that was really set is kept, which a test for zero would have lost.
        const quint32 seed = quint32(qEnvironmentVariableIntValue("NORVY_ATTACK_SEED", &given));
        m_seed = given ? seed : kDefaultSeed;
        m_random.seed(m_seed);
        // Printed and flushed before the first draw, so the seed is known even if the run does not
        // reach its end.
        std::printf("attacks: seed %u (NORVY_ATTACK_SEED=%u to run the same fuzz again)\n", m_seed,
                    m_seed);
        std::fflush(stdout);
    }

    // ---- the body fuzz: every form to routes drawn from the whole table, with owner A's
    // token (or none on the doors without one, a station's on its own route).

    void bodyFuzz_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("shortCount");
        QTest::addColumn<int>("longCount");
        QTest::newRow("nesting deeper than 64") << Form::Deep << 20 << 2000;
        QTest::newRow("declared length over the cap") << Form::DeclaredOverCap << 20 << 2000;
        // Far fewer than the other forms, as each of these requests streams a whole body cap and
        // more.
        QTest::newRow("chunked body over the cap") << Form::ChunkedOverCap << 2 << 40;
        QTest::newRow("wrong type for a member") << Form::WrongType << 60 << 5000;
        QTest::newRow("invalid UTF-8") << Form::InvalidUtf8 << 30 << 3000;
        QTest::newRow("NUL bytes") << Form::NulBytes << 30 << 3000;
        QTest::newRow("duplicate keys") << Form::DuplicateKeys << 40 << 4000;
        QTest::newRow("huge numbers") << Form::HugeNumber << 30 << 3000;
        QTest::newRow("negative amounts") << Form::NegativeAmount << 30 << 3000;
        QTest::newRow("not an object") << Form::NotAnObject << 20 << 2000;
    }
    void bodyFuzz() {
        QFETCH(Form, form);
        QFETCH(int, shortCount);
        QFETCH(int, longCount);
        // The targets are built with the stage, after it is set up, because targetOf() reads A's
        // token and ids from m_fuzz. Every route of the table must give a target, so a route added
        // to the server without a body here fails this test.
        if (!m_fuzz) {
            m_fuzz = start(QStringLiteral("attaques : corps fuzzés"), {});
            QVERIFY(m_fuzz);
            const CloudRouteTable table;
            for (const CloudRouteTable::Route &route : table.routes()) {
                const auto target = targetOf(route);
                QVERIFY2(target,
                         qPrintable(QStringLiteral("no fuzz body for %1 %2")
                                        .arg(QString::fromLatin1(route.method), route.pattern)));
                m_targets.append(*target);
            }
        }
        Stage &stage = *m_fuzz;
        const int count = norvy::test::trialCount(shortCount, longCount);
        // The long form stops early rather than run for ever on a slow machine.
        QElapsedTimer budget;
        budget.start();
        const qint64 budgetMs = norvy::test::tortureRun() ? 90'000 : 30'000;
        int sent = 0;
        QStringList faults;
        // The budget is checked before each request and never interrupts one. A row that runs out
        // of time is not a failure; the number really sent is recorded for the report.
        for (; sent < count && budget.elapsed() < budgetMs; ++sent) {
            const Target *target = nullptr;
            const auto [bytes, expected] = attack(form, target);
            const Answer answer = form == Form::ChunkedOverCap ? chunkedOverCap(*target)
                                                               : exchange(stage.port(), bytes);
            ++stage.tally.trials;
            ++stage.tally.faults;
            // A 2xx counts as accepted, except for a push in which every element was skipped:
            // there the 200 only says that the list was read.
            const bool accepted = answer.status >= 200 && answer.status < 300 &&
                                  !(target->list && everyElementSkipped(answer));
            // Where a status is expected, only that one will do. Otherwise anything from 1 to 499
            // that is not an acceptance passes: a 404 or a 422 is fine, while a 500 or no answer
            // at all (0) is a fault.
            const bool refused = expected != 0
                                     ? answer.status == expected
                                     : !accepted && answer.status > 0 && answer.status < 500;
            if (accepted) {
                ++stage.tally.corruptions;
            }
            // The first five are kept in full and the loop goes on, so one failing row shows
            // several cases. Only the part after the blank line is quoted, which leaves the token
            // in the head out of the log, and it is percent-encoded so that NULs and broken bytes
            // can be read.
            if (!refused && faults.size() < 5) {
                faults << QStringLiteral("%1 %2 ← %3: answered %4 %5")
                              .arg(QString::fromLatin1(target->method), target->pattern,
                                   QString::fromLatin1(bytes.mid(bytes.indexOf("\r\n\r\n") + 4)
                                                           .left(300)
                                                           .toPercentEncoding(" {}[]\":,")),
                                   QString::number(answer.status),
                                   QString::fromUtf8(answer.body.left(300)));
            }
        }
        // Noted before the verdict, so that the report gives the count for a failing row too.
        m_formCounts
            << QStringLiteral("%1 %2").arg(QString::fromLatin1(QTest::currentDataTag())).arg(sent);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        checkAfterRow(stage, &TrialTally::corruptions);
    }

    // ---- slow senders and idle connections, on a server with short time limits.

    void slowSenders_data() {
        QTest::addColumn<QByteArray>("start"); // sent at once, then a byte at a time
        QTest::addColumn<QByteArray>("trickle");
        // The head has no blank line at its end, and each further "a" only lengthens the X-Slow
        // value, so the request never becomes complete.
        QTest::newRow("head trickled")
            << QByteArray("POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
            << QByteArray("a");
        // Promises 100,000 bytes and then sends one blank at a time. At a byte every 100 ms it
        // would take 10,000 seconds, so only the server's time limit can end it.
        QTest::newRow("body trickled")
            << QByteArray("POST /sync/activities HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                          "100000\r\n\r\n{\"activities\":[")
            << QByteArray(" ");
    }
    void slowSenders() {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, trickle);
        if (!m_door) {
            // Called through this because the fetched column named start hides the method. The
            // short limits apply to this stage alone, and idleFlood() uses them as well.
            m_door = this->start(QStringLiteral("attaques : envois lents, connexions oisives"),
                                 {QStringLiteral("--request-timeout"), QStringLiteral("1"),
                                  QStringLiteral("--idle-timeout"), QStringLiteral("2")});
            QVERIFY(m_door);
        }
        Stage &stage = *m_door;
        const int count = norvy::test::trialCount(10, 200);
        std::vector<std::unique_ptr<QTcpSocket>> senders;
        // Sized in full beforehand, so each handler has its own slot to append to. The answers are
        // collected as they arrive, to be judged after all the sockets have closed.
        QList<QByteArray> received(count);
        for (int i = 0; i < count; ++i) {
            senders.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *socket = senders.back().get();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [&received, socket, i] { received[i] += socket->readAll(); });
            socket->connectToHost(QStringLiteral("127.0.0.1"), stage.port());
            // The socket is still connecting at this point; Qt holds the bytes and sends them once
            // the connection stands.
            socket->write(start);
        }
        QTimer trickling;
        QObject::connect(&trickling, &QTimer::timeout, &trickling, [&] {
            for (const auto &socket : senders) {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    // Only to sockets still connected: after the server has cut a connection there
                    // is nothing left to write to, and the others must go on trickling.
                    socket->write(trickle);
                }
            }
        });
        trickling.start(100);
        stage.tally.trials += count;
        stage.tally.faults += count;
        // Served while they trickle, not only after.
        checkAfterRow(stage, &TrialTally::corruptions);
        // A connection that was never made would count as closed here too. The check of the
        // answers below tells the two apart, since such a socket received nothing and so has no
        // 408.
        const auto allCut = [&] {
            return std::all_of(senders.begin(), senders.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allCut(), kWaitMilliseconds);
        trickling.stop();
        for (const QByteArray &answer : received) {
            QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.left(200).constData());
        }
        stage.notes << QStringLiteral("%1 %2 cut with 408")
                           .arg(count)
                           .arg(QString::fromLatin1(QTest::currentDataTag()));
        // The first check showed that the server answers under the load; this one shows that it
        // still does after cutting all the senders, and that nothing they sent was stored.
        checkAfterRow(stage, &TrialTally::corruptions);
    }

    void idleFlood() {
        // Uses the stage that slowSenders() started, so it cannot run alone and must stay declared
        // after it: Qt Test runs the slots in the order of their declaration.
        QVERIFY(m_door);
        Stage &stage = *m_door;
        const int count = norvy::test::trialCount(300, 2000);
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < count; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            // Connects and sends nothing, so only the limit for idle connections can close these
            // sockets.
            idle.back()->connectToHost(QStringLiteral("127.0.0.1"), stage.port());
        }
        stage.tally.trials += count;
        stage.tally.faults += count;
        checkAfterRow(stage, &TrialTally::corruptions);
        QElapsedTimer clock;
        clock.start();
        // Allows three times the usual wait, 60 seconds. The clock starts after the check above,
        // so the time reported is how long the closing took from then on, not the age of the
        // connections.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                             [](const auto &socket) {
                                                 return socket->state() ==
                                                        QAbstractSocket::UnconnectedState;
                                             }),
                                 kWaitMilliseconds * 3);
        stage.notes << QStringLiteral("%1 idle connections closed within %2 ms")
                           .arg(count)
                           .arg(clock.elapsed());
        checkAfterRow(stage, &TrialTally::corruptions);
    }

    // ---- guessing: small limits, each row from its own client address (behind a trusted
    // proxy), so that one row's attempts never count in another's.

    void guessing_data() {
        // The limit must equal the one given to the server in guessing() for that door: 3 per
        // phone, 5 per address, 3 per address for codes. In the first row all guesses name one
        // phone, so its limit of 3 is met before the address's 5. In the second each guess names
        // another phone, so only the address's count can fill up.
        QTest::addColumn<QByteArray>("door");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("one owner's password")
            << QByteArray("phone") << 3 << QByteArray("198.51.100.1");
        QTest::newRow("passwords of many phones")
            << QByteArray("address") << 5 << QByteArray("198.51.100.2");
        QTest::newRow("place codes") << QByteArray("code") << 3 << QByteArray("198.51.100.3");
    }
    void guessing() {
        QFETCH(QByteArray, door);
        QFETCH(int, limit);
        QFETCH(QByteArray, address);
        if (!m_guess) {
            m_guess = start(QStringLiteral("attaques : devinettes"),
                            {QStringLiteral("--sign-in-limit-phone"), QStringLiteral("3/15m"),
                             QStringLiteral("--sign-in-limit-address"), QStringLiteral("5/15m"),
                             QStringLiteral("--link-limit-address"), QStringLiteral("3/15m"),
                             QStringLiteral("--trusted-proxies"), QStringLiteral("127.0.0.1")});
            QVERIFY(m_guess);
        }
        Stage &stage = *m_guess;
        const QByteArray from = "X-Forwarded-For: " + address + "\r\n";
        const auto guess = [&](int i) {
            if (door == "code") {
                QByteArray code;
                static const QByteArray symbols = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
                // Twelve draws from 32 symbols give 2^60 possible codes, so a guess does not hit a
                // real one in practice and a 404 can be expected.
                for (int s = 0; s < 12; ++s) {
                    code += symbols.at(below(int(symbols.size())));
                }
                return call(stage.port(), "POST", "/places/link", {},
                            Json{{"code", code.toStdString()}}, from);
            }
            // A different phone for each i, from +22998001001 on, so no phone is tried twice and
            // the limit per phone stays out of play.
            const QByteArray phone =
                door == "phone" ? stage.a.phone : "+2299800" + QByteArray::number(1000 + i);
            return call(
                stage.port(), "POST", "/auth/login", {},
                Json{{"phone", phone.toStdString()}, {"password", "guess" + std::to_string(i)}},
                from);
        };
        const int extra = norvy::test::trialCount(10, 500);
        int firstRefusal = 0;
        QByteArray retryAfter;
        // Counts from 1 so that i is the number of the attempt. With a limit of 3, attempts 1 to 3
        // are answered with a plain 401 or 404 and the 4th is the first to get 429.
        for (int i = 1; i <= limit + extra; ++i) {
            const Answer answer = guess(i);
            ++stage.tally.trials;
            ++stage.tally.faults;
            // Counted before the comparisons, which leave the test at the first mismatch.
            if (answer.status == 200) {
                ++stage.tally.unauthorised;
            }
            if (i <= limit) {
                QCOMPARE(answer.status, door == "code" ? 404 : 401);
                continue;
            }
            QCOMPARE(answer.status, 429);
            // The limits are per 15 minutes, so the wait announced can be at most 900 seconds. At
            // least 1 is required, because a 0 would tell the client to try again at once.
            const int seconds = answer.header("Retry-After").toInt();
            QVERIFY2(seconds >= 1 && seconds <= 900, answer.head.constData());
            QVERIFY(QString::fromStdString(answer.json().value("error", std::string()))
                        .contains(QStringLiteral("Réessayez")));
            if (firstRefusal == 0) {
                firstRefusal = i;
                retryAfter = answer.header("Retry-After");
            }
        }
        // The right answer itself is held back now: the limit stands before any check.
        const Answer right =
            door == "code"
                ? call(stage.port(), "POST", "/places/link", {},
                       Json{{"code", stage.a.code.toStdString()}}, from)
                : call(stage.port(), "POST", "/auth/login", {},
                       Json{{"phone",
                             (door == "phone" ? stage.a.phone : stage.b.phone).toStdString()},
                            {"password", stage.a.password.toStdString()}},
                       from);
        // In the address row this attempt names B's phone, which no guess has used, so its 429 can
        // only come from the address's count. It is a trial but not a fault, since the credentials
        // are right.
        ++stage.tally.trials;
        if (right.status == 200) {
            ++stage.tally.unauthorised;
        }
        QCOMPARE(right.status, 429);
        // Those already in keep their access: the station's token opens its place.
        QCOMPARE(call(stage.port(), "GET", "/places/current", stage.a.placeToken).status, 200);
        stage.notes << QStringLiteral("%1: %2 guesses, 429 from the %3th (Retry-After %4 s)")
                           .arg(QString::fromLatin1(QTest::currentDataTag()))
                           .arg(limit + extra + 1)
                           .arg(firstRefusal)
                           .arg(QString::fromLatin1(retryAfter));
        checkAfterRow(stage, &TrialTally::unauthorised);
    }

    // ---- another business's ids: every route of the table that takes one, in its path
    // (as is, percent-encoded, with a NUL after it), and the place named in a pull's query or
    // in pushed elements. Owner A and A's station ask; B's things must stay as B stored them.

    void otherBusinessIds_data() {
        QTest::addColumn<QByteArray>("caller"); // "owner" or "station"
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QByteArray>("spelling"); // of B's id in the path
        QTest::addColumn<QByteArray>("body");     // {placeB} stands for B's place

        // Fits the routes that create or change an item, so that such a request is not turned away
        // for its body before the id is looked at. Deletions and the renewal of a code get no
        // body.
        const QByteArray name = R"({"name":"Intrus","price":1})";
        const CloudRouteTable table;
        for (const QByteArray &caller : {QByteArray("owner"), QByteArray("station")}) {
            // The rows come from the server's own table: each route with an {id} gives six of
            // them, two callers by three spellings. A new route is thus covered without a change
            // here, provided that idFor() knows an id for it.
            for (const CloudRouteTable::Route &route : table.routes()) {
                if (!route.pattern.contains(QStringLiteral("{id}"))) {
                    continue;
                }
                for (const QByteArray &spelling :
                     {QByteArray("as is"), QByteArray("encoded"), QByteArray("NUL after")}) {
                    QTest::addRow("%s: %s %s, %s", caller.constData(), route.method.constData(),
                                  qPrintable(route.pattern), spelling.constData())
                        << caller << route.method << route.pattern << spelling
                        << (route.method == "DELETE" || route.pattern.endsWith("/code")
                                ? QByteArray()
                                : name);
                }
            }
            for (const char *list : {"activities", "closings"}) {
                QTest::addRow("%s: pull B's %s", caller.constData(), list)
                    << caller << QByteArray("GET")
                    << QStringLiteral("/sync/%1?placeId={placeB}").arg(QLatin1String(list))
                    << QByteArray() << QByteArray();
                // The place stays a placeholder because the rows are made before the stage exists
                // and B's id is not known yet. otherBusinessIds() fills it in, in the target and
                // in the body.
                const Json element = QByteArray(list) == "activities"
                                         ? wash("intrus", "{placeB}", 1)
                                         : closing("intrus", "{placeB}");
                QTest::addRow("%s: push into B's %s", caller.constData(), list)
                    << caller << QByteArray("POST")
                    << QStringLiteral("/sync/%1").arg(QLatin1String(list)) << QByteArray()
                    << QByteArray::fromStdString(Json{{list, Json::array({element})}}.dump());
                Json overwrite = element;
                // Both businesses stored a wash "w1" and a closing "c1" in setUp(). Sent with B's
                // place, the id names something that exists there, so this row tries to replace
                // it, where the row before tried to add.
                overwrite["clientLocalId"] = "w1";
                if (QByteArray(list) == "closings") {
                    overwrite["clientLocalId"] = "c1";
                }
                QTest::addRow("%s: overwrite B's %s", caller.constData(), list)
                    << caller << QByteArray("POST")
                    << QStringLiteral("/sync/%1").arg(QLatin1String(list)) << QByteArray()
                    << QByteArray::fromStdString(Json{{list, Json::array({overwrite})}}.dump());
            }
        }
    }
    void otherBusinessIds() {
        QFETCH(QByteArray, caller);
        QFETCH(QByteArray, method);
        QFETCH(QString, pattern);
        QFETCH(QByteArray, spelling);
        QFETCH(QByteArray, body);
        if (!m_ids) {
            // Keeps the server's journal, which this test reads to prove that the intended route
            // was reached.
            m_ids = start(QStringLiteral("attaques : identifiants d’une autre entreprise"), {},
                          DevCloudProcess::Journal::Kept);
            QVERIFY(m_ids);
        }
        Stage &stage = *m_ids;
        QByteArray target = pattern.toUtf8();
        if (target.contains("{id}")) {
            // B's id with A's token: everything about the request is right except whose thing it
            // names.
            const QByteArray id = stage.b.idFor(pattern);
            QVERIFY2(!id.isEmpty(), "no id of B for this route: give the test one");
            QByteArray spelled = id;
            if (spelling == "encoded") {
                spelled.clear();
                for (const char c : id) {
                    // Writes every character as its hexadecimal code, so "a" becomes "%61". Once
                    // decoded, the path is the same as in the plain spelling and must be refused
                    // in the same way.
                    spelled += '%' + QByteArray(1, c).toHex().toUpper();
                }
            } else if (spelling == "NUL after") {
                spelled += "%00";
            }
            target.replace("{id}", spelled);
        }
        target.replace("{placeB}", stage.b.placeId);
        body.replace("{placeB}", stage.b.placeId);
        const QByteArray token = caller == "owner" ? stage.a.token : stage.a.placeToken;
        const QByteArray route = method + ' ' + target.split('?').front();
        // The journal names the route's pattern, never its ids or its query.
        const QByteArray journalRoute = method + ' ' + pattern.toUtf8().split('?').front() + ' ';
        // Taken before the request, since only an increase shows that this request reached the
        // route; earlier rows have left lines for the same one. The space at the end of
        // journalRoute keeps a route from matching a longer one that starts alike, such as
        // "/owner/places/{id}" and "/owner/places/{id}/services".
        const qsizetype before = stage.cloud->journal().count(journalRoute);

        const Answer answer =
            exchange(stage.port(),
                     requestBytes(method, target, token, body.isEmpty() ? QByteArray() : body));
        ++stage.tally.trials;
        ++stage.tally.faults;
        const bool push = method == "POST" && pattern.startsWith(QStringLiteral("/sync/"));
        // Only three answers will do: 403, 404, or a push answered 200 with every element skipped.
        // A 400 or a 401 fails the row as well, because it would mean that the request was stopped
        // before the question of ownership came up.
        const bool refused = answer.status == 403 || answer.status == 404 ||
                             (push && answer.status == 200 && everyElementSkipped(answer));
        // Only a success counts as unauthorised access. Any other unexpected status fails the row
        // below without being put in that column.
        if (!refused && answer.status >= 200 && answer.status < 300) {
            ++stage.tally.unauthorised;
        }
        QVERIFY2(refused, qPrintable(QStringLiteral("%1 answered %2: %3")
                                         .arg(QString::fromLatin1(route))
                                         .arg(answer.status)
                                         .arg(QString::fromUtf8(answer.body.left(300)))));
        // The refusal came from the route named, not from a path that matched nothing.
        QTRY_VERIFY_WITH_TIMEOUT(stage.cloud->journal().count(journalRoute) > before,
                                 kWaitMilliseconds);
        checkAfterRow(stage, &TrialTally::unauthorised);
    }

    // Qt Test runs this last and after failures too, so the stages that were started still report.
    // The figures are put together only now, because the slowest latencies and the notes grow with
    // each row.
    void cleanupTestCase() {
        if (m_fuzz) {
            m_fuzz->tally.figures = QStringLiteral("seed %1; requests per form: %2; %3")
                                        .arg(m_seed)
                                        .arg(m_formCounts.join(QStringLiteral(", ")))
                                        .arg(latencies(*m_fuzz));
        }
        if (m_door) {
            m_door->notes << latencies(*m_door);
            m_door->tally.figures = m_door->notes.join(QStringLiteral("; "));
        }
        if (m_guess) {
            m_guess->notes << latencies(*m_guess);
            m_guess->tally.figures = m_guess->notes.join(QStringLiteral("; "));
        }
        if (m_ids) {
            m_ids->tally.figures = QStringLiteral("%1 requests with B's ids refused, nothing "
                                                  "changed; %2")
                                       .arg(m_ids->tally.faults - m_ids->tally.unauthorised)
                                       .arg(latencies(*m_ids));
        }
        for (Stage *stage : {m_fuzz.get(), m_door.get(), m_guess.get(), m_ids.get()}) {
            if (stage) {
                // Printed before it is judged, so the figures of a stage with faults are in the
                // output as well.
                norvy::test::printTally(stage->tally);
                QVERIFY(stage->tally.clean());
            }
        }
    }
};

// Gives the test a QCoreApplication without a graphical interface; the sockets and the trickling
// timer need its event loop. The .moc file comes after it because the class with Q_OBJECT is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestAttacks)
#include "tst_attacks.moc"
