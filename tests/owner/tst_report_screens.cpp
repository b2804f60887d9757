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

const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

QString periodLine(const Program &p) {
    QQuickItem *line = p.named(QStringLiteral("reportPeriod"));
    return line ? line->property("text").toString() : QStringLiteral("<no period line>");
}

// A figure row of the report card whose accessible name starts with the label.
bool figureShows(const Program &p, const QString &label, const QString &value) {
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
        p.context->setClock([] { return kNow; });
        LocalDb &db = p.context->localDb();
        const qint64 place =
            await(CatalogRepository(db).insertPlace("p1", "c1", "Lavage", "Akwa", "A-1"));
        for (const char *at :
             {"2025-03-01T09:00:00.000Z", "2025-03-01T10:00:00.000Z", "2025-03-15T10:00:00.000Z"}) {
            Activity a;
            a.placeId = place;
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
        QVERIFY(p.type(QStringLiteral("reportDayField"), QStringLiteral("1/3/202")));
        QCOMPARE(periodLine(p), QStringLiteral("mercredi 5 mars 2025"));
        QVERIFY(p.type(QStringLiteral("reportDayField"), QStringLiteral("5")));
        QTRY_COMPARE(periodLine(p), QStringLiteral("samedi 1 mars 2025"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés"), QStringLiteral("2")));

        // Picked in the calendar, which opens on the field's month.
        QVERIFY(p.click(p.named(QStringLiteral("openCalendar"))));
        QQuickItem *day15 = nullptr;
        QTRY_VERIFY((day15 = p.find([](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") &&
                   item->property("key").toString() == QStringLiteral("2025-03-15");
        })));
        QVERIFY(p.click(day15));
        QTRY_COMPARE(periodLine(p), QStringLiteral("samedi 15 mars 2025"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés"), QStringLiteral("1")));
        QCOMPARE(field->property("text").toString(), QStringLiteral("15/03/2025"));

        // Cleared: the period line says so, the figures are today's.
        QVERIFY(p.click(p.named(QStringLiteral("clearDate"))));
        QTRY_COMPARE(periodLine(p), QStringLiteral("—"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Véhicules lavés"), QStringLiteral("0")));
    }

    void monthTab() {
        Program &p = *m_program;
        QVERIFY(p.clickButton(QStringLiteral("Rapport du mois")));
        QTRY_COMPARE(periodLine(p), QStringLiteral("mars 2025"));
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
        QTRY_COMPARE(periodLine(p), QStringLiteral("Du 27 févr. 2025 au 5 mars 2025"));
        QTRY_VERIFY(figureShows(p, QStringLiteral("Espèces"), QStringLiteral("5\u202F000 F CFA")));
        QVERIFY(figureShows(p, QStringLiteral("Mobile money"), QStringLiteral("0 F CFA")));
        QQuickItem *highest = nullptr;
        QTRY_VERIFY((highest = p.named(QStringLiteral("bar-2025-03-01"))));
        QQuickItem *other = p.named(QStringLiteral("bar-2025-03-02"));
        QVERIFY(other);
        QTRY_COMPARE(highest->height(), highest->parentItem()->height());
        QVERIFY(other->height() < highest->height() / 10);
        QAccessibleInterface *slot = QAccessible::queryAccessibleInterface(highest->parentItem());
        QVERIFY(slot);
        QCOMPARE(slot->text(QAccessible::Name),
                 QStringLiteral("samedi 1 mars : 5\u202F000 F CFA (jour le plus haut)"));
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
        QTRY_VERIFY((day = p.named(QStringLiteral("performanceDayField"))));
        QVERIFY(day->isVisible());
        QVERIFY(p.clickButton(QStringLiteral("Semaine")));
        QQuickItem *weekEnd = p.named(QStringLiteral("performanceWeekEndField"));
        QVERIFY(weekEnd);
        QTRY_VERIFY(weekEnd->isVisible());
        QVERIFY(!day->isVisible());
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
        QTRY_VERIFY((dialog = p.shownText(QStringLiteral("Enregistrer l’export"))));
        // Its buttons speak French too, not the toolkit's English.
        QTRY_VERIFY(p.button(QStringLiteral("Enregistrer")));
        QVERIFY(p.button(QStringLiteral("Annuler")));
        QVERIFY(p.shownText(QStringLiteral("Nom du fichier")));
        QVERIFY(p.shownText(QStringLiteral("Type")));
        QTest::qWait(200);
        grabBottom(p, "export-dialog");
        QTest::keyClick(p.window(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
    }

private:
    // A picture of the end of the screen for whoever looks at it (build/screenshots).
    static void grabBottom(const Program &p, const char *name) {
        for (QQuickItem *item : p.findAll([](QQuickItem *item) {
                 return item->inherits("QQuickFlickable") && item->property("interactive").toBool();
             })) {
            const qreal end = item->property("contentHeight").toReal() - item->height();
            if (end > 0 && item->height() > 300) {
                item->setProperty("contentY", end);
            }
        }
        QTest::qWait(50);
        const QString folder = QStringLiteral(NORVY_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        p.window()->grabWindow().save(folder + QLatin1Char('/') + QLatin1String(name) +
                                      QStringLiteral(".png"));
    }
};

QTEST_MAIN(TestReportScreens)
#include "tst_report_screens.moc"
