/*
 * Drives the owner's report, performance, closing and station screens in the running program, by
 * typing, clicking and reading the items on show. One Program, filled once with three washes,
 * serves all the tests, so the route, the chosen place and the window size carry over from one to
 * the next. The tests therefore count on running in the order they are declared: the month and
 * week tests start on the report screen the first test opened. Screens update through the event
 * loop, so most checks that follow an action are retried until they hold.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "Connectivity.h"
#include "Program.h"
#include "Router.h"
#include "Session.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::Program;

namespace {

// A Wednesday on which nothing was washed, so the figures of today are zero and differ from those
// of the days typed below.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

QString periodLine(const Program &p) {
    // While the screen is not there yet the lookup gives null; the text returned then lets a
    // retried comparison go on and shows in the failure message.
    QQuickItem *line = p.named(QStringLiteral("reportPeriod"));
    return line ? line->property("text").toString() : QStringLiteral("<no period line>");
}

// A figure row of the report card whose accessible name starts with the label.
bool figureShows(const Program &p, const QString &label, const QString &value) {
    // Label and value must both match on the same item, so a right number in another row does not
    // pass.
    return p.find([&](QQuickItem *item) {
        return item->property("label").toString() == label &&
               item->property("value").toString() == value;
    }) != nullptr;
}

} // namespace

// The date fields through the real screens: typing and picking reach the reports.
class TestReportScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> m_program;

private Q_SLOTS:
    void initTestCase() {
        // No request leaves these screens; a closed port stands for the cloud.
        m_program = std::make_unique<Program>(QStringLiteral("http://127.0.0.1:9"));
        Program &p = *m_program;
        // Set before the first navigation, so every screen opens with 5 March 2025 as today.
        p.context->setClock([] { return kNow; });
        LocalDb &db = p.context->localDb();
        const qint64 place =
            await(CatalogRepository(db).insertPlace("p1", "c1", "Lavage", "Akwa", "A-1"));
        // Two washes on the 1st and one on the 15th, at 2500 each: a day shows 2 or 1, the month
        // 3, and the week ending on the 5th 2 washes for 5000.
        for (const char *at :
             {"2025-03-01T09:00:00.000Z", "2025-03-01T10:00:00.000Z", "2025-03-15T10:00:00.000Z"}) {
            Activity a;
            a.placeId = place;
            // The three moments differ, so each can serve as the id of its wash.
            a.clientLocalId = QString::fromLatin1(at);
            a.plate = QStringLiteral("LT-1");
            a.serviceName = QStringLiteral("Lavage complet");
            a.amount = 2500;
            a.amountAfterCommission = 2500;
            a.employeeName = QStringLiteral("Awa");
            a.performedAt = QString::fromLatin1(at);
            a.clientUpdatedAt = a.performedAt;
            await(ActivityJournal(db).insertPendingActivity(a));
        }
        // The tests go straight to /owner routes, so owner mode, a token and finished onboarding
        // are put in place first.
        Session &session = p.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner-token"), QString()));
        await(session.setOnboardingComplete(true));
    }
    void cleanupTestCase() { m_program.reset(); }

    void typeAndPickADay() {
        Program &p = *m_program;
        await(p.context->router().navigate(QStringLiteral("/owner/reports"), true));
        QTRY_COMPARE(p.path(), QStringLiteral("/owner/reports"));
        QTRY_COMPARE(periodLine(p), QStringLiteral("mercredi 5 mars 2025"));
        QQuickItem *field = p.named(QStringLiteral("reportDayField"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("05/03/2025"));

        // Typed: nothing changes until the date is whole.
        field->setProperty("text", QString());
        // type() adds to what the field holds, so the field is emptied first. The "5" typed next
        // completes "1/3/202" into 1/3/2025, a date accepted without leading zeros.
        QVERIFY(p.type(QStringLiteral("reportDayField"), QStringLiteral("1/3/202")));
        QCOMPARE(periodLine(p), QStringLiteral("mercredi 5 mars 2025"));
        QVERIFY(p.type(QStringLiteral("reportDayField"), QStringLiteral("5")));
        QTRY_COMPARE(periodLine(p), QStringLiteral("samedi 1 mars 2025"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés"), QStringLiteral("2")));

        // Picked in the calendar, which opens on the field's month.
        QVERIFY(p.click(p.named(QStringLiteral("openCalendar"))));
        QQuickItem *day15 = nullptr;
        // The search is run again at each retry and day15 keeps the last result, so the cell is
        // clicked only once it exists. Asking for a button leaves out other items that might carry
        // the same key.
        QTRY_VERIFY((day15 = p.find([](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") &&
                   item->property("key").toString() == QStringLiteral("2025-03-15");
        })));
        QVERIFY(p.click(day15));
        QTRY_COMPARE(periodLine(p), QStringLiteral("samedi 15 mars 2025"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés"), QStringLiteral("1")));
        // The day picked is written back into the field, in the same form as a typed one.
        QCOMPARE(field->property("text").toString(), QStringLiteral("15/03/2025"));

        // Cleared: the period line says so, the figures are today's.
        QVERIFY(p.click(p.named(QStringLiteral("clearDate"))));
        QTRY_COMPARE(periodLine(p), QStringLiteral("—"));
        // Zero because no wash was made on the 5th; a figure left over from the 15th would still
        // read 1.
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés"), QStringLiteral("0")));
    }

    // Does not navigate: it needs the report screen left open by typeAndPickADay.
    void monthTab() {
        Program &p = *m_program;
        QVERIFY(p.clickButton(QStringLiteral("Rapport du mois")));
        QTRY_COMPARE(periodLine(p), QStringLiteral("mars 2025"));
        // The whole month counts, so the wash of the 15th is included although the clock stands at
        // the 5th.
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés (mois)"), QStringLiteral("3")));
        QQuickItem *field = p.named(QStringLiteral("reportMonthField"));
        field->setProperty("text", QString());
        QVERIFY(p.type(QStringLiteral("reportMonthField"), QStringLiteral("02/2025")));
        QTRY_COMPARE(periodLine(p), QStringLiteral("février 2025"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés (mois)"), QStringLiteral("0")));
    }

    // The week card's chart through the screen: one bar a day, the highest day at full
    // height, each bar named for assistive technology; the split lines on the card.
    void weekChartAndSplit() {
        Program &p = *m_program;
        QVERIFY(p.clickButton(QStringLiteral("Rapport de la semaine")));
        // Seven days ending today: 27 and 28 February, then 1 to 5 March, as February 2025 has 28
        // days.
        QTRY_COMPARE(periodLine(p), QStringLiteral("Du 27 févr. 2025 au 5 mars 2025"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Espèces"), QStringLiteral("5\u202F000 F CFA")));
        QVERIFY(figureShows(p, QStringLiteral("Mobile money"), QStringLiteral("0 F CFA")));
        QQuickItem *highest = nullptr;
        QTRY_VERIFY((highest = p.named(QStringLiteral("bar-2025-03-01"))));
        QQuickItem *other = p.named(QStringLiteral("bar-2025-03-02"));
        QVERIFY(other);
        // The bar's parent is the full height available, so the highest day must fill it, while a
        // day without washes stays under a tenth of that.
        QTRY_COMPARE(highest->height(), highest->parentItem()->height());
        QVERIFY(other->height() < highest->height() / 10);
        // The name is on the bar's parent, not on the bar itself, so the parent is the item asked.
        QAccessibleInterface *slot = QAccessible::queryAccessibleInterface(highest->parentItem());
        QVERIFY(slot);
        QCOMPARE(slot->text(QAccessible::Name),
                 QStringLiteral("samedi 1 mars : 5\u202F000 F CFA (jour le plus haut)"));
        // Days without washes have a bar too, so the count is that of the days in the week.
        QCOMPARE(p.findAll([](QQuickItem *item) {
                      return item->objectName().startsWith(QStringLiteral("bar-"));
                  }).size(),
                 7);
        grabBottom(p, "reports-week-chart");
    }

    // The performance screen's period switch: "Semaine" shows its end field and hides the day.
    void performancePeriodSwitch() {
        Program &p = *m_program;
        await(p.context->router().navigate(QStringLiteral("/owner/performance"), true));
        QTRY_COMPARE(p.path(), QStringLiteral("/owner/performance"));
        QQuickItem *day = nullptr;
        // The lookup gives null until the new screen is built, so it is retried before the field
        // is used.
        QTRY_VERIFY((day = p.named(QStringLiteral("performanceDayField"))));
        QVERIFY(day->isVisible());
        QVERIFY(p.clickButton(QStringLiteral("Semaine")));
        QQuickItem *weekEnd = p.named(QStringLiteral("performanceWeekEndField"));
        QVERIFY(weekEnd);
        QTRY_VERIFY(weekEnd->isVisible());
        // Checked at once, without a retry: when the week's field has appeared, the day's must
        // already be gone.
        QVERIFY(!day->isVisible());
        // Untouched, the end of the week is today.
        QCOMPARE(weekEnd->property("text").toString(), QStringLiteral("05/03/2025"));
        QVERIFY(p.clickButton(QStringLiteral("Tout")));
        QTRY_VERIFY(day->isVisible());
        QVERIFY(p.button(QStringLiteral("Exporter (CSV)")));
        QVERIFY(p.button(QStringLiteral("Exporter (PDF)")));
        QVERIFY(p.clickButton(QStringLiteral("Mois")));
        QTRY_VERIFY(p.named(QStringLiteral("performanceMonthField"))->isVisible());
        grabBottom(p, "performance-month");
        // The save dialog opens on "Exporter (CSV)" with the name it proposes; Escape closes it.
        QVERIFY(p.clickButton(QStringLiteral("Exporter (CSV)")));
        QQuickItem *dialog = nullptr;
        // Keeps the item of the title; whether it is visible tells below whether the dialog is
        // still open.
        QTRY_VERIFY((dialog = p.shownText(QStringLiteral("Enregistrer l’export"))));
        // Its buttons speak French too, not the toolkit's English.
        QTRY_VERIFY(p.button(QStringLiteral("Enregistrer")));
        QVERIFY(p.button(QStringLiteral("Annuler")));
        QVERIFY(p.shownText(QStringLiteral("Nom du fichier")));
        QVERIFY(p.shownText(QStringLiteral("Type")));
        // Leaves the dialog time to settle before the picture is taken.
        QTest::qWait(200);
        grabBottom(p, "export-dialog");
        QTest::keyClick(p.window(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
    }

    // The till closing form keeps the room of what the amount says from the start: the
    // fields below never move when the line comes, changes or goes.
    void closingFormStaysPut() {
        Program &p = *m_program;
        await(p.context->router().navigate(QStringLiteral("/owner/closing"), true));
        QTRY_COMPARE(p.path(), QStringLiteral("/owner/closing"));
        QQuickItem *note = nullptr;
        QTRY_VERIFY((note = p.named(QStringLiteral("closingNote"))) && note->isVisible());
        // "…" stands there until the expected cash has been read; measuring earlier could take the
        // reading's own effect on the layout for a move.
        QTRY_VERIFY(p.named(QStringLiteral("closingExpected"))->property("text").toString() !=
                    QStringLiteral("…"));
        QTest::qWait(50);
        // Measured in scene coordinates, so a shift of any item around the note is noticed, not
        // just one inside its parent.
        const qreal before = note->mapToScene(QPointF()).y();
        // Both hidden until something is typed: found in the room kept for them.
        QQuickItem *slot = p.named(QStringLiteral("closingDifferenceSlot"));
        QVERIFY(slot);
        auto *difference = slot->findChild<QQuickItem *>(QStringLiteral("closingDifference"));
        auto *problem = slot->findChild<QQuickItem *>(QStringLiteral("closingCountProblem"));
        QVERIFY(difference && problem);
        QVERIFY2(!difference->isVisible(), qPrintable(difference->property("text").toString()));
        QVERIFY(p.type(QStringLiteral("closingCounted"), QStringLiteral("1000")));
        QTRY_VERIFY(difference->isVisible());
        QVERIFY(!difference->property("tone").toString().isEmpty());
        QCOMPARE(note->mapToScene(QPointF()).y(), before);
        // Added to the "1000" already there, this makes "1000,5". The amount is then refused, and
        // the problem takes the place of the difference within the same room.
        QVERIFY(p.type(QStringLiteral("closingCounted"), QStringLiteral(",5")));
        QTRY_VERIFY(problem->isVisible());
        QVERIFY(!difference->isVisible());
        QCOMPARE(note->mapToScene(QPointF()).y(), before);
    }

    // Two places whose names begin alike: the selector's open list shows each name whole,
    // within the window, and every report names its place.
    void placeNamesToldApart_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("960") << 960;
        QTest::newRow("600") << 600;
    }
    void placeNamesToldApart() {
        QFETCH(int, width);
        Program &p = *m_program;
        CatalogRepository repo(p.context->localDb());
        // The database outlives a data row: the 600 row finds three places already and must not
        // insert them again.
        if (await(repo.listPlaces()).size() == 1) {
            await(repo.insertPlace("p2", "c1", "Lavage", "Cotonou Akpakpa", "C-2"));
            await(repo.insertPlace("p3", "c1", "Lavage", "Cotonou Akpakpa Nord", "C-3"));
        }
        p.window()->resize(width, 680);
        QTRY_COMPARE(p.window()->width(), width);
        // Ends on the report screen, whose place line is read below, whichever screen was open
        // before.
        for (const char *route : {"/owner/performance", "/owner/reports"}) {
            await(p.context->router().navigate(QString::fromLatin1(route), true));
            QTRY_COMPARE(p.path(), QString::fromLatin1(route));
        }
        QQuickItem *placeLine = nullptr;
        QQuickItem *combo = p.named(QStringLiteral("placeSelector"));
        QVERIFY(combo);
        QTRY_VERIFY((placeLine = p.named(QStringLiteral("reportPlace"))) &&
                    placeLine->property("name").toString() ==
                        combo->property("displayText").toString());
        // The three places and one entry more.
        QTRY_COMPARE(combo->property("count").toInt(), 4);
        // The popup is handled as a plain QObject, with its methods and properties reached by
        // name, so no private Qt Quick header is needed.
        QObject *popup = combo->property("popup").value<QObject *>();
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup, "open");
        // Becomes true only when the popup is fully open, so the list is not measured during its
        // opening.
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *list = popup->property("contentItem").value<QQuickItem *>();
        QVERIFY(list);
        const qreal left = list->mapToScene(QPointF()).x();
        QVERIFY2(left >= 0 && left + list->width() <= width,
                 qPrintable(QStringLiteral("%1 + %2").arg(left).arg(list->width())));
        // The list's content can hold items other than its entries, so only visible delegates are
        // kept. Without a content item the result is empty, which the retry below treats as not
        // ready.
        const auto entries = [list] {
            QList<QQuickItem *> found;
            QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *item : content ? content->childItems() : QList<QQuickItem *>()) {
                if (item->inherits("QQuickItemDelegate") && item->isVisible()) {
                    found << item;
                }
            }
            return found;
        };
        QTRY_COMPARE(entries().size(), 4);
        QStringList shown;
        for (QQuickItem *entry : entries()) {
            auto *text = entry->property("contentItem").value<QQuickItem *>();
            QVERIFY(text);
            // Whole and on one line: the list is as wide as its longest name needs.
            QVERIFY2(text->property("lineCount").toInt() == 1 &&
                         !text->property("truncated").toBool(),
                     qPrintable(text->property("text").toString()));
            // The text property keeps the whole name even when the drawing is cut short, so the
            // name found below proves nothing about the display without the check above.
            shown << text->property("text").toString();
        }
        QVERIFY2(shown.contains(QStringLiteral("Cotonou Akpakpa Nord")),
                 qPrintable(shown.join(QStringLiteral(" | "))));
        QTest::qWait(50);
        grabBottom(p, qPrintable(QStringLiteral("place-list-open-%1").arg(width)), false);

        // The place picked is the one each report names.
        int nord = -1;
        QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, nord),
                                  Q_ARG(QString, QStringLiteral("Cotonou Akpakpa Nord")));
        // find gives -1 for an unknown text, and a place is not expected at the first index
        // either, so both are turned down.
        QVERIFY(nord > 0);
        QMetaObject::invokeMethod(popup, "close");
        // Emits the signal a user's choice would send; the combo box does not change its own index
        // for it, so what follows comes from the screen's handler.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, nord));
        QTRY_COMPARE(placeLine->property("name").toString(),
                     QStringLiteral("Cotonou Akpakpa Nord"));
        QTest::qWait(50);
        grabBottom(p, qPrintable(QStringLiteral("reports-place-%1").arg(width)), false);
        // The place is not picked again here: the choice made on the report screen must hold on
        // this one.
        await(p.context->router().navigate(QStringLiteral("/owner/performance"), true));
        QTRY_VERIFY(p.named(QStringLiteral("performancePlace")) &&
                    p.named(QStringLiteral("performancePlace"))->property("name").toString() ==
                        QStringLiteral("Cotonou Akpakpa Nord"));
        // The window is shared, so the width is put back for the tests that follow.
        p.window()->resize(960, 680);
    }

    // The table of every station: a line per place for the day typed, the total under them,
    // and a line that opens its place's report of that day.
    void stationsOpenTheirDayReport() {
        Program &p = *m_program;
        await(p.context->router().navigate(QStringLiteral("/owner/stations"), true));
        QTRY_COMPARE(p.path(), QStringLiteral("/owner/stations"));
        QQuickItem *akwa = nullptr;
        // Waits for the first line to bear its place's name, not just to exist, before its figures
        // are read.
        QTRY_VERIFY((akwa = p.named(QStringLiteral("stationLine0"))) &&
                    akwa->property("name").toString() == QStringLiteral("Akwa"));
        QTRY_COMPARE(p.named(QStringLiteral("stationsPeriod"))->property("text").toString(),
                     QStringLiteral("mercredi 5 mars 2025"));
        QCOMPARE(akwa->property("washes").toString(), QStringLiteral("0"));
        QCOMPARE(akwa->property("expected").toString(), QStringLiteral("pas de clôture"));
        QQuickItem *field = p.named(QStringLiteral("stationsDayField"));
        QVERIFY(field && field->isVisible());
        // Emptied first, as typing adds to the date already shown.
        field->setProperty("text", QString());
        QVERIFY(p.type(QStringLiteral("stationsDayField"), QStringLiteral("1/3/2025")));
        // The same item is read before and after: the line goes from 0 to 2 washes when the day
        // changes.
        QTRY_COMPARE(akwa->property("washes").toString(), QStringLiteral("2"));
        QQuickItem *total = p.named(QStringLiteral("stationsTotal"));
        QVERIFY(total && total->isVisible());
        // Only Akwa has washes that day, so the total equals its 2 x 2500.
        QTRY_COMPARE(total->property("revenue").toString(), QStringLiteral("5\u202F000 F CFA"));
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(akwa);
        QVERIFY(line);
        // Only the start is compared, as the name goes on with the line's other figures.
        QVERIFY2(line->text(QAccessible::Name).startsWith(QStringLiteral("Akwa : Lavages 2, ")),
                 qPrintable(line->text(QAccessible::Name)));
        grabBottom(p, "stations-day", false);

        // placeNamesToldApart left another place selected, so the report must take both the place
        // and the day from the line clicked.
        QVERIFY(p.click(akwa));
        QTRY_COMPARE(p.path(), QStringLiteral("/owner/reports"));
        QTRY_COMPARE(periodLine(p), QStringLiteral("samedi 1 mars 2025"));
        QTRY_VERIFY(p.named(QStringLiteral("reportPlace")) &&
                    p.named(QStringLiteral("reportPlace"))->property("name").toString() ==
                        QStringLiteral("Akwa"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés"), QStringLiteral("2")));
    }

private:
    // A picture of the end of the screen for whoever looks at it (build/screenshots).
    static void grabBottom(const Program &p, const char *name, bool toTheEnd = true) {
        // With toTheEnd false no item matches, so nothing is scrolled and the screen is pictured
        // as it stands, an open list included.
        for (QQuickItem *item : p.findAll([toTheEnd](QQuickItem *item) {
                 if (!toTheEnd) {
                     return false;
                 }
                 return item->inherits("QQuickFlickable") && item->property("interactive").toBool();
             })) {
            // The furthest a view can scroll: content 1000 high in a view of 640 ends at 360.
            // Content that fits gives zero or less and is left alone, as are views of 300 or
            // lower.
            const qreal end = item->property("contentHeight").toReal() - item->height();
            if (end > 0 && item->height() > 300) {
                item->setProperty("contentY", end);
            }
        }
        // Lets the window draw the new position before it is grabbed.
        QTest::qWait(50);
        const QString folder = QStringLiteral(NORVY_SCREENSHOT_DIR);
        // Creates the missing parent folders as well, and does no harm when the folder exists.
        QDir().mkpath(folder);
        p.window()->grabWindow().save(folder + QLatin1Char('/') + QLatin1String(name) +
                                      QStringLiteral(".png"));
    }
};

QTEST_MAIN(TestReportScreens)
#include "tst_report_screens.moc"
