#include "AppContext.h"
#include "Connectivity.h"
#include "Program.h"
#include "Router.h"
#include "Session.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::Program;

namespace {

// The confirmation dialog with this title while it is on screen, else null.
QObject *shownDialog(const Program &p, const QString &title) {
    QQuickItem *panel = p.find([&](QQuickItem *item) {
        return item->inherits("QQuickPopupItem") && item->parent() &&
               item->parent()->property("title").toString() == title;
    });
    return panel ? panel->parent() : nullptr;
}

} // namespace

// The confirmation dialogs through the real screens: once cancelled, a dialog stays closed
// whatever its screen's model announces next.
class TestConfirmDialogs : public QObject {
    Q_OBJECT

    // One program for every case; each case starts on a freshly built screen.
    std::unique_ptr<Program> m_program;

private Q_SLOTS:
    void initTestCase() {
        // No request leaves these screens; a closed port stands for the cloud.
        m_program = std::make_unique<Program>(QStringLiteral("http://127.0.0.1:9"));
    }
    void cleanupTestCase() { m_program.reset(); }

    void cancelledDialogStaysClosed_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("way");
        for (const bool reset : {true, false}) {
            for (const char *way : {"cancel button", "backdrop", "escape"}) {
                QTest::addRow("%s dialog, %s", reset ? "reset" : "logout", way)
                    << reset << QString::fromLatin1(way);
            }
        }
    }
    void cancelledDialogStaysClosed() {
        QFETCH(bool, reset);
        QFETCH(QString, way);
        Program &p = *m_program;
        p.context->connectivity().setOnline(true);
        Session &session = p.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner-token"), QString()));
        await(p.context->router().navigate(
            reset ? QStringLiteral("/mode") : QStringLiteral("/owner/onboarding/company"), true));
        p.reloadScreen(); // a fresh screen, whatever the previous case left
        const QString opener = catalogueText(reset ? "resetAllData" : "settingsLogoutOwner");
        const QString title = catalogueText(reset ? "resetAllData" : "settingsLogoutConfirmTitle");

        QVERIFY(p.clickButton(opener));
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog(p, title)) && dialog->property("opened").toBool());

        if (way == QStringLiteral("cancel button")) {
            QVERIFY(p.clickButton(catalogueText("cancel")));
        } else if (way == QStringLiteral("backdrop")) {
            QTest::mouseClick(p.window(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(4, p.window()->height() - 4));
        } else {
            QTest::keyClick(p.window(), Qt::Key_Escape);
        }
        QTRY_VERIFY(shownDialog(p, title) == nullptr);

        // The screen's model changes; the dialog must not come back with it.
        if (reset) {
            QVERIFY(p.clickButton(catalogueText("modeOwner")));
            QTRY_VERIFY(p.button(catalogueText("continue"))); // the tile is chosen
        } else {
            await(session.setTokens(QStringLiteral("another-token"), QString()));
            QCOMPARE(session.accessToken(), QStringLiteral("another-token"));
        }
        QVERIFY(shownDialog(p, title) == nullptr);

        // It still opens on demand.
        QVERIFY(p.clickButton(opener));
        QTRY_VERIFY(shownDialog(p, title));
    }
};

QTEST_MAIN(TestConfirmDialogs)
#include "tst_confirm_dialogs.moc"
