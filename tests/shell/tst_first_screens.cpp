/*
 * Drives the welcome and mode selection models without any window, then reads the outcome from the
 * router, the session and the stored settings. Each test builds its own temporary context, so rows
 * written by one do not reach another and the tests can run in any order. Calls that finish later
 * go through await, because the checks after them read the state they leave behind.
 */
#include "AppContext.h"
#include "Connectivity.h"
#include "LocalDb.h"
#include "ModeSelectModel.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WelcomeModel.h"

#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

using SettingRows = QList<std::pair<QString, QString>>;

namespace {
// Writes the rows straight to the database, past the session; a test that needs the session to
// know them must hydrate it afterwards.
void store(LocalDb &db, const SettingRows &rows) {
    for (const auto &[key, value] : rows) {
        await(setSetting(db, key, value));
    }
}
// The marker keeps a missing row apart from one stored as an empty text, and the checks below rely
// on that difference.
QString setting(LocalDb &db, const QString &key) {
    return await(getSetting(db, key)).value_or(QStringLiteral("<absent>"));
}
} // namespace

class TestFirstScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void welcome() {
        TempContext t;
        WelcomeModel welcome(*t.context);
        await(t.context->router().navigate(QStringLiteral("/welcome"), false));
        await(welcome.whenShown());
        QCOMPARE(t.context->router().currentPath(), QStringLiteral("/welcome")); // not seen yet
        await(welcome.commence());
        QCOMPARE(setting(t.db(), SettingKey::WelcomeSeen), QStringLiteral("1"));
        QCOMPARE(t.context->router().currentPath(), QStringLiteral("/mode"));
        QCOMPARE(t.context->router().history(), QStringList{QStringLiteral("/mode")}); // replaced

        // Seen already: the screen replaces itself with the start route at once.
        await(t.context->session().setMode(Session::Employee));
        await(t.context->router().navigate(QStringLiteral("/welcome"), false));
        await(welcome.whenShown());
        // No place token is stored here, so an employee starts at the code screen, as in the
        // "employee unlinked" row below.
        QCOMPARE(t.context->router().currentPath(), QStringLiteral("/employee/code"));
    }

    void continueTargets_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<SettingRows>("settings");
        QTest::addColumn<QString>("target");
        QTest::addRow("owner without token")
            << "owner" << SettingRows{} << "/owner/onboarding/register";
        // The spaces around the token are deliberate: it must count as present, and it must still
        // read " t " afterwards, not "t".
        QTest::addRow("owner onboarding")
            << "owner" << SettingRows{{"access_token", " t "}} << "/owner/onboarding/company";
        QTest::addRow("owner home")
            << "owner" << SettingRows{{"access_token", "t"}, {"onboarding_complete", "1"}}
            << "/owner/home";
        QTest::addRow("employee linked")
            << "employee" << SettingRows{{"place_token", "p"}, {"access_token", "t"}}
            << "/employee/home";
        QTest::addRow("employee unlinked")
            << "employee" << SettingRows{{"employee_self_name", "x"}} << "/employee/code";
    }
    // Runs once per row of continueTargets_data, each time on a fresh database.
    void continueTargets() {
        QFETCH(QString, mode);
        QFETCH(SettingRows, settings);
        QFETCH(QString, target);
        TempContext t;
        store(t.db(), settings);
        ModeSelectModel model(*t.context);
        model.shown(QString());
        model.select(mode);
        QVERIFY(model.canContinue());
        if (mode == Session::Owner) {
            await(model.continueAsOwner());
        } else {
            await(model.continueAsEmployee());
        }
        QCOMPARE(t.context->router().currentPath(), target);
        QCOMPARE(setting(t.db(), SettingKey::Mode), mode);
        // Both tokens are kept as they were.
        for (const auto &[key, value] : settings) {
            // Picks access_token and place_token; onboarding_complete and employee_self_name do
            // not end this way and are skipped.
            if (key.endsWith(QStringLiteral("_token"))) {
                QCOMPARE(setting(t.db(), key), value);
            }
        }
        // Except for a linked employee, the name must be stored as empty: "x" is blanked, and a
        // row that never had a name still reads empty, not "<absent>".
        if (target != QStringLiteral("/employee/home")) {
            QCOMPARE(setting(t.db(), SettingKey::EmployeeSelfName), QString());
        }
    }

    void offlineState() {
        TempContext t;
        Connectivity &net = t.context->connectivity();
        ModeSelectModel model(*t.context);
        // The "1" alone puts the model in its offline state; the network object has not been
        // touched yet.
        model.shown(QStringLiteral("1"));
        QVERIFY(model.offline());
        model.select(Session::Owner);
        QVERIFY(!model.canContinue()); // no tiles offline
        // Going offline first makes the next call a real change from offline to online.
        net.setOnline(false);
        net.setOnline(true); // the network comes back: the tiles return
        QVERIFY(!model.offline());
        net.setOnline(false); // a later loss does not set it again
        QVERIFY(!model.offline());
        model.select(Session::Owner);
        QVERIFY(model.canContinue());
        await(model.continueAsOwner()); // "Continuer" checks the network itself
        // The network is still off here, so continuing must end without storing a mode, although
        // canContinue() was true.
        QCOMPARE(setting(t.db(), SettingKey::Mode), QStringLiteral("<absent>"));
    }

    void reset() {
        TempContext t;
        store(t.db(), {{"welcome_seen", "1"}, {"mode", "owner"}, {"access_token", "t"}});
        // Loads the stored owner mode into the session, so that finding it unset later is the work
        // of the reset.
        await(t.context->session().hydrate());
        ModeSelectModel model(*t.context);
        model.shown(QString());
        model.select(Session::Employee);
        model.openReset();
        QVERIFY(model.resetDialogOpen());
        await(model.runReset());
        QVERIFY(!model.resetDialogOpen());
        QVERIFY(!model.busy());
        QCOMPARE(model.error(), QString());
        QCOMPARE(model.selection(), QString());
        QCOMPARE(setting(t.db(), SettingKey::WelcomeSeen), QStringLiteral("<absent>"));
        QCOMPARE(t.context->session().mode(), Session::Unset);
        QCOMPARE(t.context->router().currentLocation(), QStringLiteral("/mode"));

        // A failing reset keeps the selection and shows the generic text, never the
        // database engine's own message.
        model.select(Session::Owner);
        // Removing a table makes the next reset fail inside the database; the owner was selected
        // again first because the successful reset had cleared the selection.
        await(t.db().execute(QStringLiteral("DROP TABLE items")));
        await(model.runReset());
        QCOMPARE(model.error(), catalogueText("errorGeneric"));
        QCOMPARE(model.selection(), Session::Owner);
        // The busy state must end after a failure too, not only after a success.
        QVERIFY(!model.busy());
    }
};

// Gives the tests an event loop without a GUI application, which is enough since no screen is
// loaded.
QTEST_GUILESS_MAIN(TestFirstScreens)
#include "tst_first_screens.moc"
