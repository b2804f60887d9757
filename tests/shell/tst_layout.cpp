#include "AppContext.h"
#include "BackgroundWork.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "LocalDb.h"
#include "OnboardingDraft.h"
#include "Program.h"
#include "RouteTable.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "StationAccess.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::Program;

namespace {

constexpr int kHeight = 680;
// One line of the frame at 960 px: the 3rem place selector (the header's tallest item) with
// 0.625rem of padding above and below is 68 px; 8 px of slack for the font's metrics.
constexpr qreal kHeaderBound = 76;
// Rounding of positions and text metrics.
constexpr qreal kSlack = 1.0;

// A readable name for an item in a failure: its QML type, object name, text, and the
// nearest named item around it.
QString describe(const QQuickItem *item) {
    static const QRegularExpression qmlSuffix(QStringLiteral("_QML(TYPE)?_\\d+$"));
    QString type = QString::fromLatin1(item->metaObject()->className());
    type.remove(qmlSuffix);
    type.remove(QRegularExpression(QStringLiteral("^QQuick")));
    QString text = type;
    if (!item->objectName().isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(item->objectName());
    }
    const QString shown = item->property("text").toString();
    if (!shown.isEmpty()) {
        text += QStringLiteral(" '%1'").arg(shown.left(48));
    }
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->objectName().isEmpty() && up->objectName() != QStringLiteral("screen") &&
            up->objectName() != QStringLiteral("app")) {
            text += QStringLiteral(" in \"%1\"").arg(up->objectName());
            break;
        }
    }
    return text;
}

bool isInteractive(const QQuickItem *item) {
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") ||
           item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
           item->inherits("QQuickSlider") || item->inherits("QQuickSpinBox");
}

bool isTextLike(const QQuickItem *item) {
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}

QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Where a Text item draws its glyphs, in its own coordinates: its content placed by its
// paddings and alignment.
QRectF paintedRect(const QQuickItem *text) {
    const qreal left = text->property("leftPadding").toReal();
    const qreal right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal bottom = text->property("bottomPadding").toReal();
    const qreal w = text->property("contentWidth").toReal();
    const qreal h = text->property("contentHeight").toReal();
    const qreal roomW = text->width() - left - right;
    const qreal roomH = text->height() - top - bottom;
    const int hAlign = text->property("effectiveHorizontalAlignment").toInt();
    const int vAlign = text->property("verticalAlignment").toInt();
    qreal x = left;
    if (hAlign & Qt::AlignRight) {
        x = left + roomW - w;
    } else if (hAlign & Qt::AlignHCenter) {
        x = left + (roomW - w) / 2;
    }
    qreal y = top;
    if (vAlign & Qt::AlignBottom) {
        y = top + roomH - h;
    } else if (vAlign & Qt::AlignVCenter) {
        y = top + (roomH - h) / 2;
    }
    return {x, y, w, h};
}

bool inside(const QRectF &inner, const QRectF &outer) {
    return inner.left() >= outer.left() - kSlack && inner.right() <= outer.right() + kSlack &&
           inner.top() >= outer.top() - kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

const QRectF kEverywhere(-1e6, -1e6, 2e6, 2e6);

// Walks the items drawn in the window and collects what breaks the layout rules.
class LayoutRules {
public:
    LayoutRules(QQuickWindow *window, QString where)
        : m_window(window)
        , m_where(std::move(where)) {}

    // Checks the tree under root; within a dialog, its buttons must also be wholly in view.
    // header: also hold the page header to one line (at 960 px).
    void check(QQuickItem *root, bool dialog, bool header = false) {
        m_dialog = dialog;
        m_header = header;
        m_controls.clear();
        const QRectF windowRect(0, 0, m_window->width(), m_window->height());
        if (dialog && !inside(sceneRect(root), windowRect)) {
            fail(root, QStringLiteral("is a dialog reaching past the window (%1, %2, %3 × %4)")
                           .arg(sceneRect(root).x())
                           .arg(sceneRect(root).y())
                           .arg(sceneRect(root).width())
                           .arg(sceneRect(root).height()));
        }
        walk(root, 1.0, kEverywhere, kEverywhere, false);
        for (qsizetype i = 0; i < m_controls.size(); ++i) {
            for (qsizetype j = i + 1; j < m_controls.size(); ++j) {
                const auto &[a, ra] = m_controls.at(i);
                const auto &[b, rb] = m_controls.at(j);
                if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                    continue;
                }
                const QRectF common = ra.intersected(rb);
                if (common.width() > kSlack && common.height() > kSlack) {
                    fail(a, QStringLiteral("overlaps the control %1").arg(describe(b)));
                }
            }
        }
    }

    QStringList problems;
    int texts = 0;
    int controls = 0;

private:
    void fail(const QQuickItem *item, const QString &rule) {
        const QString line = QStringLiteral("%1: %2 %3").arg(m_where, describe(item), rule);
        if (!problems.contains(line)) {
            problems << line;
        }
    }

    // clip: every clipping item above, intersected (what can be seen at all); cut: the same
    // without the directions in which a Flickable above scrolls (text cut there is scrolled,
    // not lost). inScroller: under a Flickable inside the dialog (its buttons scroll).
    void walk(QQuickItem *item, qreal opacity, QRectF clip, QRectF cut, bool inScroller) {
        if (!item->isVisible()) {
            return;
        }
        opacity *= item->opacity();
        if (opacity < 0.01 || item->width() < 0 || item->height() < 0) {
            return;
        }
        const QRectF rect = sceneRect(item);
        const QRectF seen = rect.intersected(clip);
        const QRectF windowRect(0, 0, m_window->width(), m_window->height());

        if (m_header && item->objectName() == QStringLiteral("pageHeader") &&
            item->height() > kHeaderBound) {
            fail(item, QStringLiteral("is %1 px tall, more than one line of the frame (%2 px)")
                           .arg(item->height())
                           .arg(kHeaderBound));
        }
        if (isTextLike(item) && !item->property("text").toString().trimmed().isEmpty()) {
            ++texts;
            checkText(item, clip, cut);
        }
        if (item->objectName() == QStringLiteral("headerTagline")) {
            checkWordsWhole(item);
        }
        const bool control = item->inherits("QQuickControl") && !item->inherits("QQuickScrollBar");
        if ((control || isTextLike(item)) && !seen.isEmpty() &&
            (seen.left() < windowRect.left() - kSlack ||
             seen.right() > windowRect.right() + kSlack)) {
            fail(item, QStringLiteral("lies partly outside the window (x %1 to %2 of %3)")
                           .arg(seen.left())
                           .arg(seen.right())
                           .arg(windowRect.width()));
        }
        // A dialog's buttons are wholly in view; those of its scrolling body (a row's remove
        // button) may be scrolled away, but what shows of them is inside the window.
        if (m_dialog && item->inherits("QQuickAbstractButton") &&
            (inScroller ? !seen.isEmpty() && !inside(seen, windowRect)
                        : !inside(rect, windowRect) || !inside(rect, clip))) {
            fail(item, QStringLiteral("is a dialog button out of view"));
        }
        if (isInteractive(item) && !seen.isEmpty()) {
            ++controls;
            m_controls.append({item, seen});
        }

        if (item->clip()) {
            clip = clip.intersected(rect);
            if (item->inherits("QQuickFlickable")) {
                // A Flickable scrolls up and down, and sideways when its content is wider: in
                // those directions its content can always be brought into its view.
                const bool sideways =
                    item->property("contentWidth").toReal() > item->width() + kSlack;
                if (sideways) {
                    cut.setLeft(kEverywhere.left());
                    cut.setRight(kEverywhere.right());
                } else {
                    cut.setLeft(std::max(cut.left(), rect.left()));
                    cut.setRight(std::min(cut.right(), rect.right()));
                }
                cut.setTop(kEverywhere.top());
                cut.setBottom(kEverywhere.bottom());
            } else {
                cut = cut.intersected(rect);
            }
        }
        if (item->inherits("QQuickFlickable") && m_dialog) {
            inScroller = true;
        }
        // Children drawn in their z order; walk them all.
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            walk(child, opacity, clip, cut, inScroller);
        }
    }

    void checkText(QQuickItem *item, const QRectF &clip, const QRectF &cut) {
        if (item->inherits("QQuickText")) {
            const bool elides = item->property("elide").toInt() != 0; // Text.ElideNone
            if (item->property("truncated").toBool() && !elides) {
                fail(item, QStringLiteral("is cut without an ellipsis (lines dropped)"));
                return;
            }
            // An ellipsis stands for the rest of a text, not for all of it.
            if (item->property("truncated").toBool() &&
                item->width() < 2 * item->property("font").value<QFont>().pixelSize()) {
                fail(item, QStringLiteral("is shortened to almost nothing (%1 px wide)")
                               .arg(item->width()));
            }
            const QRectF painted = item->mapRectToScene(paintedRect(item));
            if (painted.intersects(clip) && !inside(painted, cut)) {
                fail(item, QStringLiteral("is drawn past the edge of the item that clips it"));
            }
            const QRectF windowRect(0, 0, m_window->width(), m_window->height());
            const QRectF seen = painted.intersected(clip);
            if (!seen.isEmpty() &&
                (seen.left() < -kSlack || seen.right() > windowRect.right() + kSlack)) {
                fail(item, QStringLiteral("is drawn partly outside the window"));
            }
        } else if (item->inherits("QQuickTextInput") && item->property("readOnly").toBool()) {
            // A field that cannot be typed in does not scroll to show the rest: it must fit.
            const qreal room = item->width() - item->property("leftPadding").toReal() -
                               item->property("rightPadding").toReal();
            if (item->property("contentWidth").toReal() > room + kSlack) {
                fail(item, QStringLiteral("is a read-only field whose text is cut"));
            }
        }
    }

    // A text on several lines breaks between words only: no word wider than its room.
    void checkWordsWhole(QQuickItem *item) {
        if (item->property("lineCount").toInt() < 2) {
            return;
        }
        const QFontMetricsF metrics(item->property("font").value<QFont>());
        const QStringList words = item->property("text").toString().split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString &word : words) {
            if (metrics.horizontalAdvance(word.toUpper()) > item->width() + kSlack) {
                fail(item, QStringLiteral("breaks the word '%1' across lines").arg(word));
                return;
            }
        }
    }

    QQuickWindow *m_window;
    QString m_where;
    bool m_dialog = false;
    bool m_header = false;
    QList<std::pair<QQuickItem *, QRectF>> m_controls;
};

// What opens a dialog as the owner would; the others are opened directly.
struct Opener {
    QString dialog;
    QStringList clicks; // object names, in order; the first one found of each
};

const QList<Opener> &openers() {
    static const QList<Opener> list = {
        {QStringLiteral("createDialog"),
         {QStringLiteral("serviceAdd"), QStringLiteral("addCommission")}},
        {QStringLiteral("serviceDialog"), {QStringLiteral("serviceEdit0")}},
        {QStringLiteral("removalDialog"), {QStringLiteral("serviceRemove0|itemRemove0")}},
        {QStringLiteral("logReceiptDialog"), {QStringLiteral("logReceiptPrint")}},
        {QStringLiteral("renewCodeDialog"), {QStringLiteral("placeRenew1")}},
    };
    return list;
}

} // namespace

// Every screen of the route table, and every dialog over its screen, at the window's size
// (960 × 680) and 600 px wide, on a seeded journal: texts cut only with an ellipsis, nothing
// past the window's sides, dialog buttons in view, no control over another, one-line headers.
class TestLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> m_program;

    QQuickItem *screenItem() const {
        auto *loader = m_program->window()->findChild<QQuickItem *>(QStringLiteral("screen"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

    // The dialogs a screen declares: popups that are not a list's drop-down or a tooltip.
    QList<QObject *> dialogsOf(QQuickItem *screen) const {
        QList<QObject *> found;
        for (QObject *object : screen->findChildren<QObject *>()) {
            if (object->inherits("QQuickPopup") && !object->inherits("QQuickToolTip") &&
                !(object->parent() && object->parent()->inherits("QQuickComboBox"))) {
                found << object;
            }
        }
        return found;
    }

    // With NORVY_LAYOUT_SHOTS set to a folder, a picture of each screen and dialog checked.
    void grab(const QString &name) const {
        const QString folder = qEnvironmentVariable("NORVY_LAYOUT_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QString file = name;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
            m_program->window()->grabWindow().save(
                QDir(folder).filePath(file + QStringLiteral(".png")));
        }
    }

    // Waits for the screen's reads (its work in the background) and for two frames, so that
    // every item is laid out before it is measured, also on a loaded machine.
    void settle() const {
        // A screen still busy after this is checked as it stands.
        const bool idle = QTest::qWaitFor(
            [this] { return m_program->context->background().running() == 0; }, 5000);
        Q_UNUSED(idle);
        for (int frame = 0; frame < 2; ++frame) {
            QSignalSpy swapped(m_program->window(), &QQuickWindow::frameSwapped);
            m_program->window()->update();
            swapped.wait(1000);
        }
    }

    void showRoute(const QString &path) {
        Program &p = *m_program;
        Session &session = p.context->session();
        const bool employee = path.startsWith(QStringLiteral("/employee"));
        await(session.setMode(employee ? Session::Employee : Session::Owner));
        await(session.setTokens(QStringLiteral("owner"), QStringLiteral("place")));
        await(session.setOnboardingComplete(true));
        await(session.setCompanyId(QStringLiteral("c1")));
        p.context->connectivity().setOnline(true);
        p.context->onboardingDraft().ensureSlots(1);
        // The welcome screen shows only on a device that has not seen it.
        const bool welcome = path == QStringLiteral("/welcome");
        await(setSetting(p.context->localDb(), QStringLiteral("welcome_seen"),
                         welcome ? QString() : QStringLiteral("1")));
        await(p.context->router().navigate(path, true));
        QCOMPARE(p.context->router().currentPath(), path);
        p.reloadScreen();
        QTRY_VERIFY(screenItem());
        // The screen's reads and its first layout; the welcome's texts fade in for 1.25 s.
        QTest::qWait(path == QStringLiteral("/welcome") ? 1500 : 100);
        settle();
    }

private Q_SLOTS:
    void initTestCase() {
        // No request leaves these screens for good; a closed port stands for the cloud.
        m_program = std::make_unique<Program>(QStringLiteral("http://127.0.0.1:9"));
        QFile seed(QStringLiteral(NORVY_LAYOUT_SEED));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        const QString sql = QString::fromUtf8(seed.readAll());
        auto work = [sql](SqlConnection &c) { c.executeScript(sql); };
        await(m_program->context->localDb().onWorker(std::move(work)));
        await(m_program->context->session().hydrate());
    }
    void cleanupTestCase() { m_program.reset(); }

    void everyScreen_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        for (const Route &route : routeTable()) {
            // Screens that only pass the user on show nothing of their own.
            if (route.pattern == QStringLiteral("/") || route.screen.isEmpty() ||
                route.screen == QStringLiteral("EmployeeWhoView")) {
                continue;
            }
            QString path = route.pattern;
            path.replace(QStringLiteral(":index"), QStringLiteral("1"));
            for (const int width : {960, 600}) {
                QTest::addRow("%s at %d", qPrintable(path), width) << path << width;
            }
        }
    }
    void everyScreen() {
        QFETCH(QString, path);
        QFETCH(int, width);
        Program &p = *m_program;
        p.window()->resize(width, kHeight);
        QTRY_COMPARE(p.window()->width(), width);
        showRoute(path);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString where = QStringLiteral("%1 at %2 px").arg(path).arg(width);
        LayoutRules screenRules(p.window(), where);
        screenRules.check(p.window()->contentItem(), false, width == 960);
        QStringList problems = screenRules.problems;
        grab(where);
        QStringList checked{QStringLiteral("%1 texts, %2 controls")
                                .arg(screenRules.texts)
                                .arg(screenRules.controls)};

        const int dialogs = int(dialogsOf(screenItem()).size());
        for (int i = 0; i < dialogs; ++i) {
            p.reloadScreen(); // each dialog over a fresh screen
            QTRY_VERIFY(screenItem());
            settle();
            QObject *dialog = dialogsOf(screenItem()).value(i);
            QVERIFY(dialog);
            const QString name =
                dialog->objectName().isEmpty()
                    ? QString::fromLatin1(dialog->metaObject()->className())
                          .remove(QRegularExpression(QStringLiteral("_QML(TYPE)?_\\d+$")))
                    : dialog->objectName();
            bool opened = false;
            for (const Opener &opener : openers()) {
                if (opener.dialog != dialog->objectName()) {
                    continue;
                }
                for (const QString &click : opener.clicks) {
                    QQuickItem *target = nullptr;
                    for (const QString &option : click.split(QLatin1Char('|'))) {
                        target = target ? target : p.named(option);
                    }
                    if (target) {
                        QVERIFY(p.click(target));
                    }
                }
                opened = QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 2000);
            }
            if (!opened) {
                QMetaObject::invokeMethod(dialog, "open");
                QTRY_VERIFY2(dialog->property("opened").toBool(), qPrintable(name));
            }
            QTest::qWait(100);
            settle();
            auto *content = dialog->property("contentItem").value<QQuickItem *>();
            QQuickItem *panel = content ? content->parentItem() : nullptr; // the popup's own item
            QVERIFY(panel);
            LayoutRules dialogRules(p.window(), where + QStringLiteral(", dialog ") + name);
            dialogRules.check(panel, true);
            problems << dialogRules.problems;
            grab(where + QLatin1Char(' ') + name);
            checked << QStringLiteral("dialog %1: %2 texts, %3 controls")
                           .arg(name)
                           .arg(dialogRules.texts)
                           .arg(dialogRules.controls);
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
        qInfo("%s: %s", qPrintable(where), qPrintable(checked.join(QStringLiteral("; "))));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The till closing form once an amount is typed (what it says against the cash
    // expected, under the field) and once the closing is stored (its line under the button),
    // on both workspaces' screens.
    void closingForm_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        for (const QString &path :
             {QStringLiteral("/owner/closing"), QStringLiteral("/employee/closing")}) {
            for (const int width : {960, 600}) {
                QTest::addRow("%s at %d", qPrintable(path), width) << path << width;
            }
        }
    }
    void closingForm() {
        QFETCH(QString, path);
        QFETCH(int, width);
        Program &p = *m_program;
        p.window()->resize(width, kHeight);
        QTRY_COMPARE(p.window()->width(), width);
        showRoute(path);
        QVERIFY(p.type(QStringLiteral("closingCounted"), QStringLiteral("1 000")));
        QTRY_VERIFY(p.named(QStringLiteral("closingDifference")) &&
                    p.named(QStringLiteral("closingDifference"))->isVisible());
        settle();
        const QString typed = QStringLiteral("%1 at %2 px, an amount typed").arg(path).arg(width);
        LayoutRules typing(p.window(), typed);
        typing.check(p.window()->contentItem(), false);
        QStringList problems = typing.problems;
        grab(typed);

        QQuickItem *confirm = p.named(QStringLiteral("closingConfirm"));
        QVERIFY(confirm && confirm->isEnabled());
        for (QQuickItem *up = confirm->parentItem(); up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable")) { // the button at the bottom, scrolled to
                up->setProperty("contentY", std::max(0.0, up->property("contentHeight").toReal() -
                                                              up->height()));
                break;
            }
        }
        QTest::qWait(50);
        QVERIFY(p.click(confirm));
        QTRY_VERIFY(p.named(QStringLiteral("closingDone")) &&
                    p.named(QStringLiteral("closingDone"))->isVisible());
        settle();
        const QString done = QStringLiteral("%1 at %2 px, closed").arg(path).arg(width);
        LayoutRules closed(p.window(), done);
        closed.check(p.window()->contentItem(), false);
        problems << closed.problems;
        grab(done);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The owner's closings of every place: each closing names its place (the longest one
    // included), and the days without a closing are said per place.
    void closingsOfEveryPlace_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("960") << 960;
        QTest::newRow("600") << 600;
    }
    void closingsOfEveryPlace() {
        QFETCH(int, width);
        Program &p = *m_program;
        p.window()->resize(width, kHeight);
        QTRY_COMPARE(p.window()->width(), width);
        await(setSelectedPlaceId(p.context->localDb(), std::nullopt));
        showRoute(QStringLiteral("/owner/closings"));
        QTRY_VERIFY(p.named(QStringLiteral("closingRow0")));
        settle();
        const QString where = QStringLiteral("/owner/closings at %1 px, every place").arg(width);
        LayoutRules rules(p.window(), where);
        rules.check(p.window()->contentItem(), false, width == 960);
        grab(where);
        await(setSelectedPlaceId(p.context->localDb(), 1));
        QVERIFY2(rules.problems.isEmpty(), qPrintable(rules.problems.join(QLatin1Char('\n'))));
    }

    // What only shows after an action, with long texts everywhere a user types one: the
    // recap before and after the cloud has created the place (its code in view whatever the
    // name), and the record form's banner after saving a long plate.
    void afterActions_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("960") << 960;
        QTest::newRow("600") << 600;
    }
    void afterActions() {
        QFETCH(int, width);
        DevCloudProcess cloud;
        QVERIFY(cloud.isRunning());
        Program &p = *m_program;
        p.window()->resize(width, kHeight);
        QTRY_COMPARE(p.window()->width(), width);
        p.context->setConfiguredApiBaseUrl(cloud.baseUrl());
        const QString longPlace = QStringLiteral(
            "Station de lavage automobile du grand carrefour de Cadjèhoun, à côté de la "
            "pharmacie, face au marché, au Bénin 229");
        QVERIFY(longPlace.size() > 110);
        const QString word = QStringLiteral("Supercalifragilistiquementlongue");
        Session &session = p.context->session();
        const QString token =
            await(p.context->cloudApi().registerOwner(QStringLiteral("+2299701%1").arg(width),
                                                      QStringLiteral("secret1")))
                .token;
        await(session.setMode(Session::Owner));
        await(session.setTokens(token, QString()));
        await(session.setOnboardingComplete(false));
        const QString company =
            QStringLiteral("Société de nettoyage automobile %1 du littoral").arg(word);
        await(session.setCompanyId(await(p.context->cloudApi().createCompany(token, company))));
        OnboardingDraft &draft = p.context->onboardingDraft();
        draft.reset();
        draft.ensureSlots(1);
        draft.setPlaceName(0, longPlace);
        draft.setServiceName(0, 0,
                             QStringLiteral("Lavage intégral %1 intérieur et extérieur").arg(word));
        draft.setServicePrice(0, 0, QStringLiteral("2500"));
        draft.addExtra(0);
        draft.setExtraName(0, 0, QStringLiteral("Cire %1 protectrice").arg(word));
        draft.setExtraPrice(0, 0, QStringLiteral("500"));
        draft.setEmployee(0, 0, QStringLiteral("Jean-Baptiste %1 Dossou").arg(word));
        await(setSetting(p.context->localDb(), SettingKey::OnboardingPlaceCount,
                         QStringLiteral("1")));
        await(p.context->router().navigate(QStringLiteral("/owner/onboarding/recap"), true));
        p.reloadScreen();
        QTRY_VERIFY(p.button(catalogueText("onboardingConfirmSave")));
        settle();
        const QString where = QStringLiteral("recap at %1 px").arg(width);
        LayoutRules before(p.window(), where);
        before.check(p.window()->contentItem(), false);
        QStringList problems = before.problems;
        grab(where);

        QVERIFY(p.clickButton(catalogueText("onboardingConfirmSave")));
        QTRY_VERIFY_WITH_TIMEOUT(p.named(QStringLiteral("recapCode")), 15000);
        settle();
        LayoutRules done(p.window(), where + QStringLiteral(", done"));
        done.check(p.window()->contentItem(), false);
        problems << done.problems;
        grab(where + QStringLiteral(" done"));

        // The place just created is the selected one: record a wash there with a long plate.
        await(p.context->router().navigate(QStringLiteral("/owner/record"), true));
        p.reloadScreen();
        QTRY_VERIFY(p.named(QStringLiteral("saveWash")));
        settle();
        QVERIFY(p.type(QStringLiteral("plateField"),
                       QStringLiteral("AB-1234-CD-5678-EF-9012-GH-3456-IJ")));
        QQuickItem *save = p.named(QStringLiteral("saveWash"));
        for (QQuickItem *up = save->parentItem(); up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable")) { // the button at the bottom, scrolled to
                up->setProperty("contentY", up->property("contentHeight").toReal() - up->height());
                break;
            }
        }
        QTest::qWait(50);
        QVERIFY(p.click(save));
        QTRY_VERIFY(p.named(QStringLiteral("recordBanner")));
        settle();
        const QString banner = QStringLiteral("/owner/record at %1 px, after a save").arg(width);
        LayoutRules saved(p.window(), banner);
        saved.check(p.window()->contentItem(), false);
        problems << saved.problems;
        grab(banner);

        // Its receipt, printed and saved: the dialog over the form, with the long plate.
        for (const QString &button :
             {QStringLiteral("receiptPrintButton"), QStringLiteral("receiptPdfButton")}) {
            QQuickItem *ask = p.named(button);
            QVERIFY(ask && ask->isVisible());
            QVERIFY(p.click(ask));
            QObject *dialog = nullptr;
            QTRY_VERIFY((dialog = p.window()->findChild<QObject *>(
                             QStringLiteral("recordReceiptDialog"))) &&
                        dialog->property("opened").toBool());
            settle();
            auto *content = dialog->property("contentItem").value<QQuickItem *>();
            QVERIFY(content && content->parentItem());
            const QString at = banner + QStringLiteral(", ") + button;
            LayoutRules receipt(p.window(), at);
            receipt.check(content->parentItem(), true);
            problems << receipt.problems;
            grab(at);
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }

        // The same car again: what the journal knows of it, under the plate.
        QVERIFY(p.type(QStringLiteral("plateField"),
                       QStringLiteral("AB-1234-CD-5678-EF-9012-GH-3456-IJ")));
        QTRY_VERIFY(p.named(QStringLiteral("plateHistory")) &&
                    p.named(QStringLiteral("plateHistory"))->isVisible());
        settle();
        const QString again = QStringLiteral("/owner/record at %1 px, a known plate").arg(width);
        LayoutRules known(p.window(), again);
        known.check(p.window()->contentItem(), false);
        problems << known.problems;
        grab(again);

        // The owner home after a background refresh: when the figures were brought up to date.
        await(p.context->router().navigate(QStringLiteral("/owner/home"), true));
        p.reloadScreen();
        QTRY_VERIFY_WITH_TIMEOUT(p.named(QStringLiteral("homeFreshLine")) &&
                                     p.named(QStringLiteral("homeFreshLine"))->isVisible(),
                                 15000);
        settle();
        const QString fresh = QStringLiteral("/owner/home at %1 px, refreshed").arg(width);
        LayoutRules refreshed(p.window(), fresh);
        refreshed.check(p.window()->contentItem(), false);
        problems << refreshed.problems;
        grab(fresh);

        // A station whose code the owner changed: the bar over the employee screens, the cloud
        // out of reach meanwhile.
        p.context->setConfiguredApiBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        await(session.setMode(Session::Employee));
        await(session.setTokens(token, QStringLiteral("place")));
        await(p.context->stationAccess().setRefused(true));
        for (const QString &path :
             {QStringLiteral("/employee/home"), QStringLiteral("/employee/record")}) {
            await(p.context->router().navigate(path, true));
            p.reloadScreen();
            QTRY_VERIFY(p.named(QStringLiteral("stationNewCode")) &&
                        p.named(QStringLiteral("stationNewCode"))->isVisible());
            settle();
            const QString refusedAt =
                QStringLiteral("%1 at %2 px, code refused").arg(path).arg(width);
            LayoutRules refused(p.window(), refusedAt);
            refused.check(p.window()->contentItem(), false);
            problems << refused.problems;
            grab(refusedAt);
        }
        await(p.context->stationAccess().setRefused(false));
        await(session.setMode(Session::Owner));

        await(setSelectedPlaceId(p.context->localDb(), 1));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
