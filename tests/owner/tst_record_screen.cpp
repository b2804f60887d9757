#include "AppContext.h"
#include "Connectivity.h"
#include "LocalDb.h"
#include "Program.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::Program;

namespace {

QQuickItem *scrollerAbove(QQuickItem *item) {
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable")) {
            return up;
        }
    }
    return nullptr;
}

QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

// Both record screens in the real window at 960 × 680: what the plate field shows while
// typing, and where the save's banner appears.
class TestRecordScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> m_program;

    void show(const QString &path) {
        Program &p = *m_program;
        Session &session = p.context->session();
        const bool employee = path.startsWith(QStringLiteral("/employee"));
        await(session.setMode(employee ? Session::Employee : Session::Owner));
        await(session.setTokens(QStringLiteral("owner"), QStringLiteral("place")));
        await(session.setOnboardingComplete(true));
        await(p.context->router().navigate(path, true));
        QCOMPARE(p.context->router().currentPath(), path);
        p.reloadScreen();
        QTRY_VERIFY(p.named(QStringLiteral("plateField")));
        // The place's catalogue is read: the amount is known.
        QTRY_VERIFY(p.named(QStringLiteral("saveWash")));
        QTest::qWait(200);
    }

private Q_SLOTS:
    void initTestCase() {
        m_program = std::make_unique<Program>(QStringLiteral("http://127.0.0.1:9"));
        m_program->window()->resize(960, 680);
        QFile seed(QStringLiteral(NORVY_LAYOUT_SEED));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        const QString sql = QString::fromUtf8(seed.readAll());
        auto work = [sql](SqlConnection &c) { c.executeScript(sql); };
        await(m_program->context->localDb().onWorker(std::move(work)));
        await(m_program->context->session().hydrate());
        m_program->context->connectivity().setOnline(true);
    }
    void cleanupTestCase() { m_program.reset(); }

    // Typing over a selection or in the middle: the field shows upper case at once, and the
    // caret stays after what was typed.
    void plateShowsUpperCase_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("caret");
        for (const char *path : {"/owner/record", "/employee/record"}) {
            QTest::addRow("%s, b typed over the B of AB", path)
                << QString::fromLatin1(path) << 1 << 2 << QStringLiteral("b")
                << QStringLiteral("AB") << 2;
            QTest::addRow("%s, x typed between A and B", path)
                << QString::fromLatin1(path) << 1 << 1 << QStringLiteral("x")
                << QStringLiteral("AXB") << 2;
            QTest::addRow("%s, ß typed between A and B", path)
                << QString::fromLatin1(path) << 1 << 1 << QStringLiteral("ß")
                << QStringLiteral("ASSB") << 3;
        }
    }
    void plateShowsUpperCase() {
        QFETCH(QString, path);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, caret);
        Program &p = *m_program;
        show(path);
        QVERIFY(p.type(QStringLiteral("plateField"), QStringLiteral("ab")));
        QQuickItem *field = p.named(QStringLiteral("plateField"));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("AB"));
        QVERIFY(QMetaObject::invokeMethod(field, "select", Q_ARG(int, from), Q_ARG(int, to)));
        for (const QChar c : typed) {
            QTest::keyClick(p.window(), c.toLatin1()); // ß is Latin-1 too
        }
        QCOMPARE(field->property("text").toString(), shown);
        QCOMPARE(field->property("cursorPosition").toInt(), caret);
    }

    // A save pressed at the bottom of the form: the banner and the plate show together in
    // the visible part of the page, and the keyboard is back in the plate field.
    void bannerInViewAfterSave_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("owner") << QStringLiteral("/owner/record");
        QTest::newRow("employee") << QStringLiteral("/employee/record");
    }
    void bannerInViewAfterSave() {
        QFETCH(QString, path);
        Program &p = *m_program;
        show(path);
        // A plate never recorded: no history line comes to move the button meanwhile.
        QVERIFY(
            p.type(QStringLiteral("plateField"),
                   QStringLiteral("lt 42 %1").arg(QString::fromLatin1(QTest::currentDataTag()))));
        QQuickItem *save = p.named(QStringLiteral("saveWash"));
        QQuickItem *page = scrollerAbove(save);
        QVERIFY(page);
        const qreal bottom = page->property("contentHeight").toReal() - page->height();
        QVERIFY2(bottom > 0, "the form fits the window: nothing to scroll");
        page->setProperty("contentY", bottom);
        QTest::qWait(50);
        QVERIFY(sceneRect(page).contains(sceneRect(save)));
        QVERIFY(p.click(save));

        QQuickItem *banner = nullptr;
        QTRY_VERIFY((banner = p.named(QStringLiteral("recordBanner"))));
        QQuickItem *field = p.named(QStringLiteral("plateField"));
        QTRY_VERIFY(field->hasActiveFocus());
        const QRectF view = sceneRect(page);
        QTRY_VERIFY2(view.contains(sceneRect(banner)),
                     qPrintable(QStringLiteral("banner at y %1, page shows %2 to %3")
                                    .arg(sceneRect(banner).top())
                                    .arg(view.top())
                                    .arg(view.bottom())));
        QVERIFY(view.contains(sceneRect(field)));
        QCOMPARE(banner->property("visible").toBool(), true);
    }

    // The line under the banner says what became of the wash: never "being sent" while the
    // computer is offline, and the outcome once the push has returned.
    void bannerSaysWhatBecameOfTheWash_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("after"); // the line once the push has returned
        for (const char *path : {"/owner/record", "/employee/record"}) {
            // Online, the cloud does not answer (a closed port): kept for another try.
            QTest::addRow("%s online", path)
                << QString::fromLatin1(path) << true << catalogueText("recordSuccessQueued");
            QTest::addRow("%s offline", path)
                << QString::fromLatin1(path) << false << catalogueText("recordSuccessOffline");
        }
    }
    void bannerSaysWhatBecameOfTheWash() {
        QFETCH(QString, path);
        QFETCH(bool, online);
        QFETCH(QString, after);
        Program &p = *m_program;
        show(path);
        p.context->connectivity().setOnline(online);
        QVERIFY(
            p.type(QStringLiteral("plateField"),
                   QStringLiteral("lt 7 %1").arg(QString::fromLatin1(QTest::currentDataTag()))));
        // The save button is at the bottom of the form: scrolled into view, then pressed.
        QQuickItem *save = p.named(QStringLiteral("saveWash"));
        QQuickItem *page = scrollerAbove(save);
        QVERIFY(page);
        page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
        QTest::qWait(50);
        QVERIFY(p.click(save));
        QQuickItem *line = nullptr;
        QTRY_VERIFY((line = p.named(QStringLiteral("recordBannerSync"))));
        if (!online) {
            QCOMPARE(line->property("text").toString(), after);
        }
        QTRY_COMPARE_WITH_TIMEOUT(line->property("text").toString(), after, 10000);
        p.context->connectivity().setOnline(true);
    }

    // "Tous les lieux" chosen, then "Enregistrer un lavage": the screen asks which place and
    // records nowhere until told; the answer names the place above the form.
    void asksWhichPlaceUnderAllPlaces() {
        Program &p = *m_program;
        await(setSelectedPlaceId(p.context->localDb(), std::nullopt));
        await(p.context->session().setMode(Session::Owner));
        await(p.context->router().navigate(QStringLiteral("/owner/record"), true));
        p.reloadScreen();
        QQuickItem *question = nullptr;
        QTRY_VERIFY((question = p.named(QStringLiteral("recordPlaceQuestion"))));
        QVERIFY(!p.named(QStringLiteral("plateField")));
        QCOMPARE(await(getSelectedPlaceId(p.context->localDb())), std::optional<qint64>());
        QVERIFY(p.clickButton(QStringLiteral("Deido")));
        QTRY_VERIFY(p.named(QStringLiteral("plateField")));
        QQuickItem *placeLine = p.named(QStringLiteral("recordPlaceLine"));
        QVERIFY(placeLine);
        QCOMPARE(placeLine->property("text").toString(), QStringLiteral("Lieu : Deido"));
        QCOMPARE(await(getSelectedPlaceId(p.context->localDb())), std::optional<qint64>(2));
        QVERIFY(!p.named(QStringLiteral("recordPlaceQuestion")));
        await(setSelectedPlaceId(p.context->localDb(), 1));
    }
};

QTEST_MAIN(TestRecordScreen)
#include "tst_record_screen.moc"
