// The cloud's route table: which line a request reaches, with which path values, and who may
// call it.

#include "CloudRouteTable.h"
#include "CloudStorage.h"

#include <QTemporaryDir>
#include <QTest>

using norvy::server::Caller;
using norvy::server::CloudRouteTable;
using norvy::server::CloudStorage;
using norvy::server::Json;
using norvy::server::RouteCall;

// Checks the route table in two stages: first the lookup from method and path segments to a route,
// then the call of the route found. The lookup tests need only a table, since a match carries the
// route and the values that filled its {id} segments. callers() goes on to run the matched route
// through CloudRouteTable::call against a new, empty store, so its statuses show both the caller
// check and what follows it. QtTest runs matches() and callers() once for each row of the _data
// slot of the same name.
class TestCloudRouteTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pattern"); // empty: no route
        QTest::addColumn<QStringList>("args");
        const QStringList none;
        QTest::addRow("sign-in") << QByteArray("POST") << "/auth/login"
                                 << "/auth/login" << none;
        QTest::addRow("sign-in by GET") << QByteArray("GET") << "/auth/login"
                                        << "" << none;
        QTest::addRow("logout") << QByteArray("POST") << "/auth/logout"
                                << "/auth/logout" << none;
        QTest::addRow("a station's place") << QByteArray("GET") << "/places/current"
                                           << "/places/current" << none;
        QTest::addRow("push") << QByteArray("POST") << "/sync/activities"
                              << "/sync/activities" << none;
        QTest::addRow("pull closings") << QByteArray("GET") << "/sync/closings"
                                       << "/sync/closings" << none;
        QTest::addRow("place of a company") << QByteArray("POST") << "/owner/companies/c1/places"
                                            << "/owner/companies/{id}/places" << QStringList{"c1"};
        // The blank in the id must come through as it is: the segment "p 1" is one value, neither
        // split nor escaped.
        QTest::addRow("rename a place") << QByteArray("PATCH") << "/owner/places/p 1"
                                        << "/owner/places/{id}" << QStringList{"p 1"};
        // PATCH on this pattern exists, DELETE does not. A known path with the wrong method gives
        // no match, just like an unknown path.
        QTest::addRow("delete a place") << QByteArray("DELETE") << "/owner/places/p1"
                                        << "" << none;
        QTest::addRow("new vehicle type")
            << QByteArray("POST") << "/owner/places/p1/vehicle-types"
            << "/owner/places/{id}/vehicle-types" << QStringList{"p1"};
        // Vehicle types are reached with a dash only; the spelling with an underscore finds
        // nothing.
        QTest::addRow("table name is not a route")
            << QByteArray("POST") << "/owner/places/p1/vehicle_types"
            << "" << none;
        QTest::addRow("unknown item kind") << QByteArray("DELETE") << "/owner/users/u1"
                                           << "" << none;
        QTest::addRow("delete an extra") << QByteArray("DELETE") << "/owner/extras/e9"
                                         << "/owner/extras/{id}" << QStringList{"e9"};
        QTest::addRow("one segment too many") << QByteArray("GET") << "/owner/bootstrap/x"
                                              << "" << none;
        // The lookup does not resolve "..": the segments stay owner, .., auth, login, so this must
        // not arrive at /auth/login.
        QTest::addRow("dot segments") << QByteArray("POST") << "/owner/../auth/login"
                                      << "" << none;
        // With empty parts skipped, "/" becomes an empty list, which must find no route.
        QTest::addRow("root") << QByteArray("GET") << "/"
                              << "" << none;
    }
    void matches() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, pattern);
        QFETCH(QStringList, args);
        const CloudRouteTable table;
        // The leading slash would give an empty first part. Skipping empty parts turns
        // "/auth/login" into {"auth", "login"}.
        const auto match = table.match(method, path.split(QLatin1Char('/'), Qt::SkipEmptyParts));
        // A missing match becomes a null QString, which compares equal to the empty pattern of the
        // rows without a route.
        QCOMPARE(match ? match->route->pattern : QString(), pattern);
        if (match) {
            QCOMPARE(match->args, args);
        }
    }

    // Every line is reachable: no pattern hides behind an earlier one.
    void everyRouteIsReachable() {
        const CloudRouteTable table;
        for (const CloudRouteTable::Route &route : table.routes()) {
            QStringList path = route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // Any value can stand for an id, so "/owner/places/{id}/vehicle-types" is looked up as
            // owner, places, x, vehicle-types.
            path.replaceInStrings(QStringLiteral("{id}"), QStringLiteral("x"));
            const auto match = table.match(route.method, path);
            // Addresses are compared, not patterns: a second line with the same method and pattern
            // would find the first one and fail here. The failure message names the hidden
            // pattern.
            QVERIFY2(match && match->route == &route, qPrintable(route.pattern));
        }
    }

    // Sign-in and registration are answered on the hashing threads; nothing else waits
    // behind them there.
    void passwordRoutes() {
        QStringList hashing;
        for (const CloudRouteTable::Route &route : CloudRouteTable().routes()) {
            if (route.hashesPassword) {
                hashing << QString::fromLatin1(route.method) + QLatin1Char(' ') + route.pattern;
            }
        }
        // The whole list is compared in table order, so a third route marked as hashing fails the
        // test, and so does swapping these two lines.
        QCOMPARE(hashing, (QStringList{"POST /auth/register", "POST /auth/login"}));
    }

    // The false given to the constructor takes the closings out of the table and must leave the
    // activities in. The default table, used in matches(), does answer GET /sync/closings.
    void withoutClosings() {
        const CloudRouteTable table(false);
        QVERIFY(!table.match("POST", {"sync", "closings"}));
        QVERIFY(table.match("POST", {"sync", "activities"}));
    }

    // The caller is checked before the handler runs: a request refused here reaches no row.
    void callers_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("caller"); // Caller::Kind
        QTest::addColumn<int>("status");
        // The kinds travel through the int column as plain numbers and are cast back in callers().
        const int nobody = int(Caller::Kind::Nobody);
        const int owner = int(Caller::Kind::Owner);
        const int place = int(Caller::Kind::Place);
        // The three bootstrap rows differ only in the caller: 401 without a sign-in, 403 for the
        // wrong kind of caller, 200 for the right one.
        QTest::addRow("bootstrap, nobody")
            << QByteArray("GET") << "/owner/bootstrap" << nobody << 401;
        QTest::addRow("bootstrap, station")
            << QByteArray("GET") << "/owner/bootstrap" << place << 403;
        QTest::addRow("bootstrap, owner")
            << QByteArray("GET") << "/owner/bootstrap" << owner << 200;
        QTest::addRow("pull, nobody") << QByteArray("GET") << "/sync/activities" << nobody << 401;
        // 400 rather than 401 or 403: a station may pull, but the query is empty and names no
        // place.
        QTest::addRow("pull, station, no place")
            << QByteArray("GET") << "/sync/activities" << place << 400;
        QTest::addRow("delete a service, station")
            << QByteArray("DELETE") << "/owner/services/s1" << place << 403;
        // Same request as the row above with an allowed caller: it gets as far as the empty store,
        // which has no service s1. The station's 403 shows that its kind is judged before the row
        // is looked for.
        QTest::addRow("delete a service, owner, unknown")
            << QByteArray("DELETE") << "/owner/services/s1" << owner << 404;
        // 404 and not 401: linking asks for no sign-in, and the empty body can open no place.
        QTest::addRow("link, nobody") << QByteArray("POST") << "/places/link" << nobody << 404;
    }
    void callers() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, caller);
        QFETCH(int, status);
        // Declared before the store, so destroyed after it: the directory is removed once the
        // store is gone.
        QTemporaryDir dir;
        const auto store = CloudStorage::open(dir.filePath(QStringLiteral("cloud.db")));
        const CloudRouteTable table;
        const auto match = table.match(method, path.split(QLatin1Char('/'), Qt::SkipEmptyParts));
        // QVERIFY leaves the method when it fails, so *match below holds a route.
        QVERIFY(match);
        Caller who;
        // Both ids are filled in for every kind, Nobody included, so only the kind can explain a
        // 401 or 403.
        who.kind = Caller::Kind(caller);
        who.userId = QStringLiteral("u1");
        who.placeId = QStringLiteral("p1");
        const Json body = Json::object();
        const QString query;
        QCOMPARE(
            CloudRouteTable::call(*match, RouteCall{who, match->args, query, body, *store}).status,
            status);
    }
};

QTEST_GUILESS_MAIN(TestCloudRouteTable)
#include "tst_cloud_route_table.moc"
