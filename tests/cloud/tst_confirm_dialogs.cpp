#include "AppContext.h"
#include "CatalogRepository.h"
#include "Connectivity.h"
#include "LocalDb.h"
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

// The popup of that object name while it is open, else null.
QObject *openedPopup(const Program &p, const QString &name) {
    QQuickItem *panel = p.find([&](QQuickItem *item) {
        return item->inherits("QQuickPopupItem") && item->parent() &&
               item->parent()->objectName() == name && item->parent()->property("opened").toBool();
    });
    return panel ? panel->parent() : nullptr;
}

int serviceCount(const Program &p) {
    return int(await(CatalogRepository(p.context->localDb()).listServicesByPlace(1)).size());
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
        // A place of the cloud with two services, for the removal dialog.
        const QString sql = QStringLiteral(
            "INSERT INTO places (server_id, company_id, company_name, name, code)"
            "  VALUES ('p1', 'c1', 'Lavage Express', 'Akwa', 'AKW-042');"
            "INSERT INTO services (server_id, place_id, name, price)"
            "  VALUES ('s1', 1, 'Lavage complet', 2500), ('s2', 1, 'Lavage extérieur', 1500);"
            "INSERT OR REPLACE INTO local_settings (key, value) VALUES ('selected_place_id', "
            "'1');");
        auto work = [sql](SqlConnection &c) { c.executeScript(sql); };
        await(m_program->context->localDb().onWorker(std::move(work)));
    }
    void cleanupTestCase() { m_program.reset(); }

    void cancelledDialogStaysClosed_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("way");
        for (const char *dialog : {"reset", "logout", "removal"}) {
            for (const char *way : {"cancel button", "backdrop", "escape"}) {
                QTest::addRow("%s dialog, %s", dialog, way)
                    << QString::fromLatin1(dialog) << QString::fromLatin1(way);
            }
        }
        // The cloud refuses the removal: the dialog stays open, and a cancel after it is
        // still a cancel.
        QTest::addRow("removal dialog, confirm fails, then cancel")
            << QStringLiteral("removal") << QStringLiteral("confirm fails, then cancel");
    }
    void cancelledDialogStaysClosed() {
        QFETCH(QString, dialog);
        QFETCH(QString, way);
        const bool reset = dialog == QStringLiteral("reset");
        const bool removal = dialog == QStringLiteral("removal");
        Program &p = *m_program;
        p.context->connectivity().setOnline(true);
        Session &session = p.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner-token"), QString()));
        await(session.setOnboardingComplete(removal));
        await(p.context->router().navigate(reset     ? QStringLiteral("/mode")
                                           : removal ? QStringLiteral("/owner/services")
                                                     : QStringLiteral("/owner/onboarding/company"),
                                           true));
        p.reloadScreen(); // a fresh screen, whatever the previous case left
        const QString title =
            removal ? catalogueText("ownerDeleteDialogTitle")
                    : catalogueText(reset ? "resetAllData" : "settingsLogoutConfirmTitle");
        const auto open = [&] {
            if (removal) {
                QQuickItem *remove = nullptr;
                return QTest::qWaitFor(
                           [&] { return (remove = p.named(QStringLiteral("serviceRemove0"))); },
                           5000) &&
                       p.click(remove);
            }
            return p.clickButton(catalogueText(reset ? "resetAllData" : "settingsLogoutOwner"));
        };

        QVERIFY(open());
        QObject *shown = nullptr;
        QTRY_VERIFY((shown = shownDialog(p, title)) && shown->property("opened").toBool());

        if (way == QStringLiteral("confirm fails, then cancel")) {
            // No cloud answers: the removal fails, the dialog stays with the error line.
            QVERIFY(p.clickButton(catalogueText("remove")));
            QTRY_VERIFY(p.shownText(catalogueText("authErrorNetwork")));
            QTRY_VERIFY(!shown->property("busy").toBool());
            QVERIFY(shownDialog(p, title));
            QVERIFY(p.clickButton(catalogueText("cancel")));
        } else if (way == QStringLiteral("cancel button")) {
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
        } else if (removal) {
            // Another dialog of the screen opens and closes.
            QVERIFY(p.click(p.named(QStringLiteral("serviceAdd"))));
            QTRY_VERIFY(openedPopup(p, QStringLiteral("createDialog")));
            QTest::keyClick(p.window(), Qt::Key_Escape);
            QTRY_VERIFY(!openedPopup(p, QStringLiteral("createDialog")));
        } else {
            await(session.setTokens(QStringLiteral("another-token"), QString()));
            QCOMPARE(session.accessToken(), QStringLiteral("another-token"));
        }
        QVERIFY(shownDialog(p, title) == nullptr);
        if (removal) {
            // Nothing was removed, on this computer or by a later confirm.
            QCOMPARE(serviceCount(p), 2);
        }

        // It still opens on demand.
        QVERIFY(open());
        QTRY_VERIFY(shownDialog(p, title));
        if (removal) {
            QVERIFY(p.clickButton(catalogueText("cancel")));
            QTRY_VERIFY(shownDialog(p, title) == nullptr);
        }
    }
};

QTEST_MAIN(TestConfirmDialogs)
#include "tst_confirm_dialogs.moc"
