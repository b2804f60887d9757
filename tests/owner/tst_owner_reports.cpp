/*
 * Records washes at chosen UTC instants in a temporary database and checks the figures that the
 * report models draw from them. A Device supplies the context, its fixed clock and the stored
 * washes; a model is then built on that context, given a place, and read through its cards and
 * period lines. Recomputation is asynchronous, so a test first waits for a figure that only the
 * new read can produce, then compares the other figures directly. Order matters: the zone and the
 * clock are set before the model is made, and the washes are stored before it gets a place.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "OwnerCustomersModel.h"
#include "OwnerPerformanceModel.h"
#include "OwnerReportsModel.h"
#include "ReportCards.h"
#include "TestSupport.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// Noon UTC on a Wednesday. Today's keys are therefore 2025-03-05 and 2025-03, and the default week
// runs from 27 February to 5 March. In a zone fourteen hours ahead the local date is already 6
// March, so a key taken from local time would differ.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

// A device with two places, a fixed clock and washes recorded at chosen instants.
struct Device {
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;
    int washes = 0;
    // The clock is set here, before a test can build a model, because a model has today's day,
    // week end and month in its fields as soon as it exists. The place ids are kept because the
    // models and the washes refer to places by local id.
    Device() {
        t.context->setClock([] { return kNow; });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", QStringLiteral("Lavage"), "Akwa", "A-1"));
        deido = await(repo.insertPlace("p2", "c1", QStringLiteral("Lavage"), "Deido", "D-2"));
    }
    // A placeId of 0 means Akwa; a default argument cannot name the member itself. The wash is
    // stored when this returns, so a model given its place afterwards finds it.
    void wash(const QString &at, qint64 placeId = 0, qint64 amount = 1000,
              const QString &employee = QStringLiteral("Koffi")) {
        Activity a;
        a.placeId = placeId ? placeId : akwa;
        // The counter gives each wash of a device its own local id and plate (w1 with LT-1, w2
        // with LT-2), so two washes at the same instant remain two records.
        a.clientLocalId = QStringLiteral("w%1").arg(++washes);
        a.plate = QStringLiteral("LT-%1").arg(washes);
        a.serviceName = QStringLiteral("Lavage complet");
        a.amount = amount;
        // The commission is a tenth, rounded down, and the rest is found by subtraction so that
        // both parts add up to the amount: 1000 gives 100 and 900, and 1234 would give 123 and
        // 1111.
        a.commissionAmount = amount / 10;
        a.amountAfterCommission = amount - amount / 10;
        a.employeeName = employee;
        a.performedAt = at;
        a.clientUpdatedAt = at;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
};

// Takes the first figure with this key. A missing key gives a text that no card shows, so it
// cannot pass for a real "0" or for the dash of an absent value.
QString value(const QList<QVariantMap> &card, const QString &key) {
    for (const QVariantMap &figure : card) {
        if (figure.value(QStringLiteral("key")) == key) {
            return figure.value(QStringLiteral("value")).toString();
        }
    }
    return QStringLiteral("<no figure>");
}

// Keeps one entry per figure, in card order. A figure without the role gives an empty string
// instead of being skipped, so positions still match between two columns of the same card.
QStringList column(const QList<QVariantMap> &card, const char *role) {
    QStringList values;
    for (const QVariantMap &figure : card) {
        values << figure.value(QString::fromLatin1(role)).toString();
    }
    return values;
}

// The model after its first recomputation for a place (null: all places).
void settle(OwnerReportsModel &model, const QVariant &place) {
    // The spy has to exist before the place is set, or a signal sent during setPlace would be
    // missed and the wait would run to its limit.
    QSignalSpy shown(&model, &OwnerReportsModel::cardChanged);
    model.setPlace(place);
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() > 0, 10000);
}

// Changing the variable is not enough: tzset makes the C library read it again. The zone belongs
// to the whole process, so it stays in force for later tests until it is set back.
void setTimeZone(const QByteArray &zone) {
    qputenv("TZ", zone);
    tzset();
}

// Holds back a reader until it is opened.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = false;
    // The flag is set before the signal goes out, so a reader that arrives later sees an open gate
    // and does not wait for a signal that has already passed.
    void open() {
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// A null gate means no wait. The coroutine holds references across its suspension, so the gate,
// the context and the request must stay alive until the task has ended.
QCoro::Task<ReportSet> readAfter(Gate *gate, AppContext &context, const ReportRequest &request) {
    if (gate && !gate->isOpen) {
        co_await qCoro(gate, &Gate::opened);
    }
    co_return co_await readReports(context, request);
}

} // namespace

class TestOwnerReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, also after a failed one, so a
    // zone chosen by one row does not reach the next.
    void cleanup() { setTimeZone("UTC"); }

    // A week end: the period line and the seven UTC dates it covers, across a month end.
    void weekWindow_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QStringList>("inside");
        QTest::addColumn<QStringList>("outside");
        // The window is the end date and the six days before it: 23 to 28 February are six dates
        // and 1 March is the seventh. The outer instants lie one millisecond apart on either side
        // of midnight, so a bound that is off by one shows at both ends.
        QTest::addRow("across february")
            << "2025-03-01"
            << "Du 23 févr. 2025 au 1 mars 2025"
            << QStringList{"2025-02-23T00:00:00.000Z", "2025-02-26T10:00:00.000Z",
                           "2025-02-28T12:00:00.000Z", "2025-03-01T23:59:59.999Z"}
            << QStringList{"2025-02-22T23:59:59.999Z", "2025-03-02T00:00:00.000Z"};
        // February has 29 days here, so the same end date starts the week on the 24th: 24 to 29
        // February are six dates, plus 1 March.
        QTest::addRow("leap year")
            << "2024-03-01"
            << "Du 24 févr. 2024 au 1 mars 2024"
            << QStringList{"2024-02-24T08:00:00.000Z", "2024-02-29T08:00:00.000Z",
                           "2024-03-01T08:00:00.000Z"}
            << QStringList{"2024-02-23T08:00:00.000Z", "2024-03-02T08:00:00.000Z"};
    }
    void weekWindow() {
        QFETCH(QString, end);
        QFETCH(QString, period);
        QFETCH(QStringList, inside);
        QFETCH(QStringList, outside);
        Device d;
        for (const QString &at : inside + outside) {
            d.wash(at);
        }
        OwnerReportsModel reports(*d.t.context);
        // periodLine() speaks of the current tab, so the week tab has to be chosen before the line
        // is read below.
        reports.setTab(QStringLiteral("week"));
        settle(reports, d.akwa);
        reports.setWeekEnd(end);
        // Compared without waiting: the period line follows the field at once, while the figures
        // come only after a read.
        QCOMPARE(reports.periodLine(), period);
        // In the first row the default week already holds three of these washes (28 February, 1
        // and 2 March), so the expected four can only come from the new window.
        QTRY_COMPARE(value(reports.cardOf("week"), "reportCarsWeek"),
                     QString::number(inside.size()));
        // A wash is worth 1000 here, so the revenue is the count in thousands: four washes read "4
        // 000 F CFA", grouped with a narrow no-break space (U+202F).
        QCOMPARE(value(reports.cardOf("week"), "revenue"),
                 QStringLiteral("%1\u202F000 F CFA").arg(inside.size()));
    }

    // Opening takes today's keys; emptied fields fall back to today while the day and month
    // lines show the field as it is.
    void openingAndEmptiedFields() {
        Device d;
        d.wash(QStringLiteral("2025-03-05T08:00:00.000Z"));          // today
        d.wash(QStringLiteral("2025-03-01T08:00:00.000Z"));          // this week
        d.wash(QStringLiteral("2025-02-27T08:00:00.000Z"));          // first day of the week
        d.wash(QStringLiteral("2025-02-26T08:00:00.000Z"));          // before it
        d.wash(QStringLiteral("2025-01-20T08:00:00.000Z"), 0, 5000); // another month
        OwnerReportsModel reports(*d.t.context);
        QCOMPARE(reports.tab(), QStringLiteral("day"));
        QCOMPARE(reports.reportDay(), QStringLiteral("2025-03-05"));
        QCOMPARE(reports.weekEnd(), QStringLiteral("2025-03-05"));
        QCOMPARE(reports.reportMonth(), QStringLiteral("2025-03"));
        settle(reports, QVariant());
        // One recomputation fills the three cards together, so once the day's figure has arrived
        // the week and the month can be compared without waiting. The week counts 5 March, 1 March
        // and 27 February; the month counts only the two March washes.
        QTRY_COMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("1"));
        QCOMPARE(reports.periodLine(), QStringLiteral("mercredi 5 mars 2025"));
        QCOMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("3"));
        QCOMPARE(value(reports.cardOf("month"), "reportCarsMonth"), QStringLiteral("2"));

        reports.setReportDay(QStringLiteral("2025-01-20"));
        reports.setWeekEnd(QStringLiteral("2025-01-25"));
        reports.setReportMonth(QStringLiteral("2025-01"));
        // The month was changed last, and its count goes from 2 to 1 only when a read with the new
        // month has ended. That read also carries the day and the week set before it, so waiting
        // for this one figure covers the three.
        QTRY_COMPARE(value(reports.cardOf("month"), "reportCarsMonth"), QStringLiteral("1"));
        QCOMPARE(value(reports.cardOf("day"), "revenue"), QStringLiteral("5\u202F000 F CFA"));
        QCOMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("1"));

        reports.setReportDay(QString());
        reports.setWeekEnd(QString());
        reports.setReportMonth(QString());
        QTRY_COMPARE(value(reports.cardOf("month"), "reportCarsMonth"), QStringLiteral("2"));
        QCOMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("1"));
        QCOMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("3"));
        // The three lines treat an emptied field differently: the day shows a dash, the month
        // shows nothing, and the week shows the dates it fell back to. The figures above use today
        // in all three cases.
        QCOMPARE(reports.periodLineOf("day"), QStringLiteral("—"));
        QCOMPARE(reports.periodLineOf("week"), QStringLiteral("Du 27 févr. 2025 au 5 mars 2025"));
        QCOMPARE(reports.periodLineOf("month"), QString());
    }

    // A wash at 23:30 UTC on 31 January is a January wash of 31 January in every zone.
    void lateWashKeepsItsUtcDay_data() {
        QTest::addColumn<QByteArray>("zone");
        // On local clocks the wash falls at 00:30 on 1 February in Douala, 18:30 on 31 January in
        // New York and 13:30 on 1 February in Kiritimati. Grouping by local day would move it to
        // another day and month in two of these zones.
        QTest::addRow("UTC") << QByteArray("UTC");
        QTest::addRow("one hour ahead") << QByteArray("Africa/Douala");
        QTest::addRow("behind") << QByteArray("America/New_York");
        QTest::addRow("far ahead") << QByteArray("Pacific/Kiritimati");
    }
    void lateWashKeepsItsUtcDay() {
        QFETCH(QByteArray, zone);
        setTimeZone(zone);
        Device d;
        d.wash(QStringLiteral("2025-01-31T23:30:00.000Z"));
        OwnerReportsModel reports(*d.t.context);
        settle(reports, QVariant());
        reports.setReportDay(QStringLiteral("2025-01-31"));
        // The week ending 6 February starts on 31 January, so the wash sits on its first day. The
        // week ending 7 February, used further down, starts on 1 February and must leave it out.
        reports.setWeekEnd(QStringLiteral("2025-02-06"));
        reports.setReportMonth(QStringLiteral("2025-01"));
        QTRY_COMPARE(value(reports.cardOf("month"), "reportCarsMonth"), QStringLiteral("1"));
        QCOMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("1"));
        QCOMPARE(reports.periodLineOf("day"), QStringLiteral("vendredi 31 janvier 2025"));
        QCOMPARE(reports.periodLineOf("month"), QStringLiteral("janvier 2025"));
        QCOMPARE(value(reports.cardOf("month"), "reportBusiestDay"),
                 QStringLiteral("vendredi 31 janvier 2025"));
        QCOMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("1"));
        reports.setReportDay(QStringLiteral("2025-02-01"));
        reports.setWeekEnd(QStringLiteral("2025-02-07"));
        reports.setReportMonth(QStringLiteral("2025-02"));
        QTRY_COMPARE(value(reports.cardOf("month"), "reportCarsMonth"), QStringLiteral("0"));
        QCOMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("0"));
        QCOMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("0"));
    }

    // The cards' figures, in order: counts in plain digits, money grouped, "—" for absences.
    void cards() {
        // The card functions take plain report structs, so no database or model is needed here. No
        // employee is set, and that figure must therefore read as a dash.
        DailyReport day;
        day.count = 1234;
        day.revenue = 1234567;
        day.commissions = 123456;
        day.netRevenue = 1111111;
        day.topService = QStringLiteral("Lavage complet");
        QCOMPARE(column(dayCard(day), "label"),
                 QStringList({"Véhicules lavés", "Chiffre d’affaires", "Espèces", "Mobile money",
                              "Commissions", "Net après commission", "Service le plus vendu",
                              "Employé le plus actif"}));
        QCOMPARE(column(dayCard(day), "value"),
                 QStringList({"1234", "1\u202F234\u202F567 F CFA", "0 F CFA", "0 F CFA",
                              "123\u202F456 F CFA", "1\u202F111\u202F111 F CFA", "Lavage complet",
                              "—"}));
        QCOMPARE(
            column(dayCard(DailyReport{}), "value"),
            QStringList({"0", "0 F CFA", "0 F CFA", "0 F CFA", "0 F CFA", "0 F CFA", "—", "—"}));
        QCOMPARE(column(dayCard(day), "icon"),
                 QStringList({"car", "banknote", "banknote", "mobile", "banknote", "banknote",
                              "tag", "employee"}));
        // The split: cash and mobile money always; other stored methods on a third line.
        day.payments = {1000000, 200000, 34567, {"card", "Wave"}};
        // The three parts add up to the revenue: 1 000 000 + 200 000 + 34 567 = 1 234 567. The
        // line for other methods appears only when there are some, and its label joins their
        // stored names.
        QCOMPARE(column(dayCard(day), "label").mid(1, 4),
                 QStringList({"Chiffre d’affaires", "Espèces", "Mobile money", "card, Wave"}));
        QCOMPARE(
            column(dayCard(day), "value").mid(2, 3),
            QStringList({"1\u202F000\u202F000 F CFA", "200\u202F000 F CFA", "34\u202F567 F CFA"}));
        QCOMPARE(column(dayCard(day), "key").mid(2, 3),
                 QStringList({"paymentCash", "paymentMobile", "paymentOther"}));

        WeeklyReport week;
        week.count = 12;
        week.busiestDay = QStringLiteral("2025-03-01");
        week.bestEmployee = QStringLiteral("Awa");
        // The week card has no best-selling service; the busiest day takes that position. The
        // report holds the day as a date key, and the card writes it out in French.
        QCOMPARE(column(weekCard(week), "label"),
                 QStringList({"Véhicules lavés (7 j.)", "Chiffre d’affaires", "Espèces",
                              "Mobile money", "Commissions", "Net après commission",
                              "Jour le plus chargé", "Employé le plus actif"}));
        QCOMPARE(column(weekCard(week), "value"),
                 QStringList({"12", "0 F CFA", "0 F CFA", "0 F CFA", "0 F CFA", "0 F CFA",
                              "samedi 1 mars 2025", "Awa"}));
        QCOMPARE(value(weekCard(WeeklyReport{}), "reportBusiestDay"), QStringLiteral("—"));

        MonthlyReport month;
        month.count = 1000;
        // A question mark is a value like another and is shown as it stands. Only the empty
        // service and the empty day become dashes.
        month.topEmployee = QStringLiteral("?");
        QCOMPARE(
            column(monthCard(month), "label"),
            QStringList({"Véhicules lavés (mois)", "Chiffre d’affaires", "Espèces", "Mobile money",
                         "Commissions", "Net après commission", "Service le plus vendu",
                         "Employé le plus actif", "Jour le plus chargé"}));
        QCOMPARE(column(monthCard(month), "value"),
                 QStringList({"1000", "0 F CFA", "0 F CFA", "0 F CFA", "0 F CFA", "0 F CFA", "—",
                              "?", "—"}));
    }

    // All places sums every place; a change of place keeps the tab and the fields.
    void placesAndTabs() {
        Device d;
        d.wash(QStringLiteral("2025-03-05T08:00:00.000Z"), d.akwa, 1000, QStringLiteral("Awa"));
        d.wash(QStringLiteral("2025-03-05T09:00:00.000Z"), d.akwa, 1500, QStringLiteral("Awa"));
        d.wash(QStringLiteral("2025-03-04T09:00:00.000Z"), d.deido, 2000);
        d.wash(QStringLiteral("2025-03-04T10:00:00.000Z"), d.deido, 2000);
        d.wash(QStringLiteral("2025-03-04T11:00:00.000Z"), d.deido, 2000);
        OwnerReportsModel reports(*d.t.context);
        settle(reports, d.akwa);
        // Akwa has two washes by Awa on 5 March, and Deido three by Koffi on 4 March. The best
        // employee and the busiest day therefore change once both places are summed, and the
        // revenue becomes 2500 + 6000 = 8500.
        QTRY_COMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("2"));
        QCOMPARE(value(reports.cardOf("week"), "topEmployee"), QStringLiteral("Awa"));

        reports.setTab(QStringLiteral("week"));
        // The week ending 6 March starts on 28 February and covers the same washes. The figures
        // stay put, while the field now differs from its default, so a reset on a change of place
        // would show.
        reports.setWeekEnd(QStringLiteral("2025-03-06"));
        // figures() is the list for the current tab; it has to follow both a change of tab and a
        // recomputation.
        QCOMPARE(reports.figures()->records(), reports.cardOf("week"));
        reports.setPlace(QVariant());
        QTRY_COMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("5"));
        QCOMPARE(value(reports.cardOf("week"), "revenue"), QStringLiteral("8\u202F500 F CFA"));
        QCOMPARE(value(reports.cardOf("week"), "reportBusiestDay"),
                 QStringLiteral("mardi 4 mars 2025"));
        QCOMPARE(value(reports.cardOf("week"), "topEmployee"), QStringLiteral("Koffi"));
        QCOMPARE(reports.tab(), QStringLiteral("week"));
        QCOMPARE(reports.weekEnd(), QStringLiteral("2025-03-06"));
        QCOMPARE(reports.reportDay(), QStringLiteral("2025-03-05"));
        QCOMPARE(reports.figures()->records(), reports.cardOf("week"));

        reports.setPlace(d.deido);
        QTRY_COMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("0"));
        QCOMPARE(value(reports.cardOf("week"), "reportCarsWeek"), QStringLiteral("3"));
        QCOMPARE(value(reports.cardOf("month"), "reportCarsMonth"), QStringLiteral("3"));
    }

    // Every report names the place it speaks of, whole, or "Tous les lieux": two places whose
    // names begin alike are told apart. Places are given in turn; the name is that of the
    // last one given, whatever order the reads end in.
    void placeName_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("given"); // "akwa", "nord", "all" or "gone", in order
        QTest::addColumn<QString>("expected");
        for (const QString screen : {QStringLiteral("reports"), QStringLiteral("performance"),
                                     QStringLiteral("customers")}) {
            const QByteArray s = screen.toUtf8();
            QTest::addRow("%s: one place", s.constData())
                << screen << QStringList{"akwa"} << QStringLiteral("Cotonou Akpakpa");
            QTest::addRow("%s: the longer name", s.constData())
                << screen << QStringList{"nord"} << QStringLiteral("Cotonou Akpakpa Nord");
            QTest::addRow("%s: all places", s.constData())
                << screen << QStringList{"akwa", "all"} << QStringLiteral("Tous les lieux");
            QTest::addRow("%s: all, then a place", s.constData())
                << screen << QStringList{"all", "akwa", "nord"}
                << QStringLiteral("Cotonou Akpakpa Nord");
            // A known place is given first, so the empty name proves that the earlier one is
            // cleared rather than left beside the figures of an unknown place.
            QTest::addRow("%s: a place no longer known", s.constData())
                << screen << QStringList{"nord", "gone"} << QString();
        }
    }
    void placeName() {
        QFETCH(QString, screen);
        QFETCH(QStringList, given);
        QFETCH(QString, expected);
        Device d;
        CatalogRepository repo(d.t.db());
        // The stored name has a space at both ends, and the expected text has none: the name is
        // trimmed for display.
        const qint64 akpakpa = await(
            repo.insertPlace("p3", "c1", QStringLiteral("Lavage"), " Cotonou Akpakpa ", "C-3"));
        const qint64 nord = await(
            repo.insertPlace("p4", "c1", QStringLiteral("Lavage"), "Cotonou Akpakpa Nord", "C-4"));
        const auto place = [&](const QString &name) {
            return name == "akwa"   ? QVariant(akpakpa)
                   : name == "nord" ? QVariant(nord)
                   : name == "gone" ? QVariant(qint64(9999))
                                    : QVariant();
        };
        OwnerReportsModel reports(*d.t.context);
        OwnerPerformanceModel performance(*d.t.context);
        OwnerCustomersModel customers(*d.t.context);
        // The three models are driven through a property and an invokable name, so one test body
        // serves them. The casts give the branches of the conditional a common type.
        QObject *model = screen == "reports"       ? static_cast<QObject *>(&reports)
                         : screen == "performance" ? static_cast<QObject *>(&performance)
                                                   : static_cast<QObject *>(&customers);
        QCOMPARE(model->property("placeName").toString(), QString()); // before any place
        // The places are given without waiting in between, so the reads of one model can overlap.
        for (const QString &name : given) {
            QMetaObject::invokeMethod(model, "setPlace", Q_ARG(QVariant, place(name)));
        }
        // Waits until no background work is left instead of waiting for the expected name: an
        // older read that ends late could still overwrite a name that was right for a moment.
        QTRY_COMPARE(d.t.context->background().running(), 0);
        QCOMPARE(model->property("placeName").toString(), expected);
    }

    // An older recomputation that ends after a newer one never replaces its figures.
    void latestChangeWins() {
        Device d;
        d.wash(QStringLiteral("2025-03-05T08:00:00.000Z"));
        d.wash(QStringLiteral("2025-03-04T08:00:00.000Z"));
        d.wash(QStringLiteral("2025-03-04T09:00:00.000Z"));
        OwnerReportsModel reports(*d.t.context);
        Gate gate;
        int calls = 0;
        // Only the first read gets the gate. The place change is held there with 5 March as its
        // day, while the day change made next reads freely and ends first.
        reports.setReader([&gate, &calls](AppContext &context, const ReportRequest &request) {
            return readAfter(++calls == 1 ? &gate : nullptr, context, request);
        });
        QSignalSpy shown(&reports, &OwnerReportsModel::cardChanged);
        reports.setPlace(d.akwa); // held back: today, one wash
        reports.setReportDay(QStringLiteral("2025-03-04"));
        QTRY_COMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("2"));
        const int shownBefore = int(shown.count());
        gate.open();
        // The old read counts as running until it has passed the gate and ended. Without this wait
        // the comparisons below could run before it had any chance to replace the figures.
        QTRY_COMPARE(reports.context().background().running(), 0);
        QCOMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("2"));
        // The late result must not even announce a change. The count of two reads below shows that
        // each change started one and that nothing was read again.
        QCOMPARE(shown.count(), shownBefore);
        QCOMPARE(calls, 2);
    }

    // A failed read keeps the figures it would have replaced, and says nothing.
    void failedReadKeepsFigures() {
        Device d;
        d.wash(QStringLiteral("2025-03-05T08:00:00.000Z"));
        OwnerReportsModel reports(*d.t.context);
        settle(reports, d.akwa);
        QTRY_COMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("1"));
        reports.setReader([](AppContext &, const ReportRequest &) -> QCoro::Task<ReportSet> {
            co_return ReportSet{}; // every read failed
        });
        // No wash was recorded on 1 March, so a read that succeeded would show 0. The 1 that stays
        // is the figure kept from before.
        reports.setReportDay(QStringLiteral("2025-03-01"));
        QTRY_COMPARE(reports.context().background().running(), 0);
        QCOMPARE(value(reports.cardOf("day"), "carsWashed"), QStringLiteral("1"));
        QCOMPARE(reports.error(), QString());
    }
};

// No window is opened in these tests, so a core application with an event loop is enough.
QTEST_GUILESS_MAIN(TestOwnerReports)
#include "tst_owner_reports.moc"
