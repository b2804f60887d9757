/*
 * Checks routing in two layers. The table, guard and start-route tests call the routing functions
 * directly, with a GuardState standing for the session, so they need neither database nor router.
 * startOfRun then drives a real Router in a temporary context: stored settings and connectivity
 * come first, navigating to "/" loads the session, and showRoot replaces the root with the landing
 * route. The landing expected there has to agree with what the start-route and guard tables say
 * for the same session.
 */
#include "AppContext.h"
#include "Connectivity.h"
#include "LocalDb.h"
#include "RouteTable.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

// The data columns carry GuardState through Qt's meta-type system; the macro has to stand at
// global scope, outside any namespace.
Q_DECLARE_METATYPE(norvy::GuardState)

using SettingRows = QList<std::pair<QString, QString>>;

namespace {
// The defaults describe a session that has got nowhere yet but is online, so a row spells out only
// what differs. The flags are positional: state("owner", true, false, true, false) is an onboarded
// owner with access, no place, and offline.
GuardState state(const QString &mode, bool access = false, bool place = false,
                 bool onboarded = false, bool online = true) {
    return GuardState{mode, access, place, onboarded, online};
}
} // namespace

class TestRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void table() {
        // Adding or removing a route changes this number, so it has to be updated along with the
        // table.
        QCOMPARE(routeTable().size(), 32);
        const RouteMatch wizard = matchRoute(QStringLiteral("/owner/onboarding/place/2"));
        QCOMPARE(wizard.route->screen, QStringLiteral("OnboardingPlaceWizardView"));
        QCOMPARE(wizard.params.value("index").toString(), QStringLiteral("2"));
        // An unknown path gives a match whose route is null, so route must be tested before it is
        // dereferenced.
        QVERIFY(!matchRoute(QStringLiteral("/owner/nowhere")).route);
        const Location parsed =
            Location::parse(QStringLiteral("/owner/onboarding/place/1?sub=extras"));
        QCOMPARE(parsed.queryValue("sub"), QStringLiteral("extras"));
        QCOMPARE(parsed.toString(), QStringLiteral("/owner/onboarding/place/1?sub=extras"));
    }

    // target → where the guard sends it (empty: it goes on).
    void guard_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<GuardState>("session");
        QTest::addColumn<QString>("expected");
        const GuardState unset = state("unset");
        const GuardState ownerDone = state("owner", true, false, true);
        QTest::addRow("welcome passes offline")
            << "/welcome" << state("unset", false, false, false, false) << "";
        QTest::addRow("mode offline")
            << "/mode" << state("unset", false, false, false, false) << "/mode?offline=1";
        // The target of the offline redirect must itself pass the guard, or the redirect would
        // lead to another one without end.
        QTest::addRow("mode offline=1 passes")
            << "/mode?offline=1" << state("unset", false, false, false, false) << "";
        QTest::addRow("owner home offline passes")
            << "/owner/home" << state("owner", true, false, true, false) << "";
        QTest::addRow("owner settings offline")
            << "/owner/settings" << state("owner", true, false, true, false) << "/mode?offline=1";
        QTest::addRow("unset to owner") << "/owner/home" << unset << "/mode";
        QTest::addRow("unset to employee") << "/employee/home" << unset << "/mode";
        QTest::addRow("unset root") << "/" << unset << "";
        QTest::addRow("unset mode") << "/mode" << unset << "";
        QTest::addRow("owner without token")
            << "/owner/places" << state("owner") << "/owner/onboarding/register";
        QTest::addRow("register passes") << "/owner/onboarding/register" << state("owner") << "";
        QTest::addRow("onboarding not complete")
            << "/owner/home" << state("owner", true) << "/owner/onboarding/company";
        QTest::addRow("places-count passes")
            << "/owner/onboarding/places-count" << state("owner", true) << "";
        QTest::addRow("employee without place")
            << "/employee/home" << state("employee") << "/employee/code";
        QTest::addRow("employee code passes") << "/employee/code" << state("employee") << "";
        QTest::addRow("employee to owner") << "/owner/home" << state("employee") << "/mode";
        // The place flag is set, yet the mode decides first: an owner is sent to /mode rather than
        // let into the employee routes.
        QTest::addRow("owner with place token to employee")
            << "/employee/log" << state("owner", true, true, true) << "/mode";
        QTest::addRow("owner done") << "/owner/reports" << ownerDone << "";
        QTest::addRow("employee linked")
            << "/employee/record" << state("employee", false, true) << "";
    }
    void guard() {
        QFETCH(QString, target);
        QFETCH(GuardState, session);
        QFETCH(QString, expected);
        // The route's own redirect is applied before the guard, which therefore judges the
        // location that would really be shown, not the one asked for.
        const auto redirect = guardRedirect(applyRouteRedirect(Location::parse(target)), session);
        // No redirect becomes a null QString, which compares equal to the empty text of the rows
        // that go on.
        QCOMPARE(redirect ? redirect->toString() : QString(), expected);
    }

    void startRoutes_data() {
        QTest::addColumn<bool>("welcomeSeen");
        QTest::addColumn<GuardState>("session");
        QTest::addColumn<QString>("expected");
        // The session here is a fully set up owner, which would start at /owner/home; an unseen
        // welcome page still wins.
        QTest::addRow("first run") << false << state("owner", true, false, true) << "/welcome";
        QTest::addRow("unset") << true << state("unset") << "/mode";
        QTest::addRow("owner no token") << true << state("owner") << "/owner/onboarding/register";
        QTest::addRow("owner onboarding")
            << true << state("owner", true) << "/owner/onboarding/company";
        QTest::addRow("owner home") << true << state("owner", true, false, true) << "/owner/home";
        QTest::addRow("employee linked")
            << true << state("employee", false, true) << "/employee/home";
        QTest::addRow("employee unlinked") << true << state("employee") << "/employee/code";
    }
    void startRoutes() {
        QFETCH(bool, welcomeSeen);
        QFETCH(GuardState, session);
        QFETCH(QString, expected);
        QCOMPARE(startRoute(welcomeSeen, session), expected);
    }

    // The start of a run: "/" hydrates the session, then the root replaces itself.
    void startOfRun_data() {
        QTest::addColumn<SettingRows>("settings");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("landing");
        using S = SettingRows;
        QTest::addRow("first run") << S{} << true << "/welcome";
        // With only welcome_seen stored the mode is unset, which starts at /mode; being offline
        // then adds offline=1, as in the guard's row for /mode.
        QTest::addRow("offline mode choice")
            << S{{"welcome_seen", "1"}} << false << "/mode?offline=1";
        QTest::addRow("owner home offline") << S{{"welcome_seen", "1"},
                                                 {"mode", "owner"},
                                                 {"access_token", "t"},
                                                 {"onboarding_complete", "1"}}
                                            << false << "/owner/home";
        QTest::addRow("employee stats is home")
            << S{{"welcome_seen", "1"}, {"mode", "employee"}, {"place_token", "p"}} << true
            << "/employee/home";
    }
    void startOfRun() {
        QFETCH(SettingRows, settings);
        QFETCH(bool, online);
        QFETCH(QString, landing);
        TempContext t;
        // Stored before the router runs, because the session reads its settings while navigating
        // to "/"; a later write would not be part of this start.
        for (const auto &[key, value] : settings) {
            await(setSetting(t.db(), key, value));
        }
        AppContext &context = *t.context;
        context.connectivity().setOnline(online);
        Router &router = context.router();
        await(router.navigate(QStringLiteral("/"), false));
        QVERIFY(context.session().hydrated());
        // Navigation stops at the root screen; the landing route is chosen only by the showRoot
        // call that follows.
        QCOMPARE(router.currentScreen(), QStringLiteral("RootRedirect"));
        await(router.showRoot());
        QCOMPARE(router.currentLocation(), landing);
        QCOMPARE(router.history().size(), 1); // the root was replaced, not pushed over
        if (landing == QStringLiteral("/employee/home")) {
            // The stats path has no screen of its own and ends at the home path. Unlike showRoot,
            // this navigation adds an entry, so the history grows from 1 to 2 although the path is
            // the same.
            await(router.navigate(QStringLiteral("/employee/stats"), false));
            QCOMPARE(router.currentPath(), QStringLiteral("/employee/home"));
            QCOMPARE(router.history().size(), 2);
        }
        QVERIFY(router.currentScreenUrl().isValid());
    }
};

QTEST_MAIN(TestRouter)
#include "tst_router.moc"
