/*
 * Shows a day, week or month report as a card of figures and a bar chart, for one place or all. A
 * change of tab or field goes through changed(), which redraws at once from the reports already
 * held and then starts recompute(); a change of place starts recompute() directly. recompute()
 * reads all three reports whatever the tab, so another tab has figures to show before its own read
 * ends. Tickets let just the latest recompute() store its result, and showCard() is the one step
 * that moves held reports into the list models.
 */
#include "OwnerReportsModel.h"

#include "AppContext.h"
#include "DayKeys.h"
#include "ExportTables.h"
#include "LogExportModel.h"
#include "PdfTable.h"
#include "TextCatalogue.h"

namespace norvy {

// The three reads have separate try blocks so that one failing does not stop the others: if the
// week read throws, `day` and `month` are still filled and recompute() replaces those two alone.
QCoro::Task<ReportSet> readReports(AppContext &context, const ReportRequest &request) {
    Statistics statistics(context.localDb(), [&context] { return context.now(); });
    // A failed read leaves its report absent, and the screen its previous figures.
    ReportSet set;
    try {
        set.day = co_await statistics.getDailyReport(request.place, request.keys.day);
    } catch (const std::exception &) {
    }
    try {
        set.week = co_await statistics.getWeeklyReport(request.place, request.keys.end);
    } catch (const std::exception &) {
    }
    try {
        set.month = co_await statistics.getMonthlyReport(request.place, request.keys.month);
    } catch (const std::exception &) {
    }
    co_return set;
}

OwnerReportsModel::OwnerReportsModel(QObject *parent)
    : OwnerReportsModel(*AppContext::program(), parent) {}

OwnerReportsModel::OwnerReportsModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_figures(new RecordListModel(reportFigureRoles(), QStringLiteral("key"), this))
    , m_export(new ExportJob(context, this))
    , m_bars(new RecordListModel(revenueBarRoles(), QStringLiteral("day"), this)) {
    // Taken once: a screen left open over midnight keeps the day it opened on.
    const QDateTime now = context.now();
    m_fields = {todayDayKey(now), todayDayKey(now), currentMonthKey(now)};
    // Needs both list models and the fields, so it comes last in the constructor.
    showCard(); // zeros until the first place arrives
}

QVariantList OwnerReportsModel::tabs() {
    const auto entry = [](const char *value, const char *key) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), catalogueText(key)}};
    };
    return {entry("day", "dailyReport"), entry("week", "weeklyReport"),
            entry("month", "monthlyReport")};
}

// The new tab is stored before tabChanged, and changed() then draws its card from the reports in
// memory while fresh ones are read.
void OwnerReportsModel::setTab(const QString &tab) {
    if (tab == m_tab) {
        return;
    }
    m_tab = tab;
    Q_EMIT tabChanged();
    changed();
}

void OwnerReportsModel::setReportDay(const QString &day) {
    if (day != m_fields.day) {
        m_fields.day = day;
        changed();
    }
}

void OwnerReportsModel::setWeekEnd(const QString &end) {
    if (end != m_fields.end) {
        m_fields.end = end;
        changed();
    }
}

void OwnerReportsModel::setReportMonth(const QString &month) {
    if (month != m_fields.month) {
        m_fields.month = month;
        changed();
    }
}

// The tab is accepted only if tabs() lists it, and each key only if it has its form. Keys are
// applied whatever the tab, so a query with `tab` day and a valid `end` also moves the week. Each
// setter that changes something starts its own recompute(), up to four here; the tickets leave the
// figures to the last one, which sees all the fields.
void OwnerReportsModel::openAt(const QVariantMap &query) {
    const QString tab = query.value(QStringLiteral("tab")).toString();
    for (const QVariant &entry : tabs()) {
        if (entry.toMap().value(QStringLiteral("value")).toString() == tab) {
            setTab(tab);
        }
    }
    const QString day = query.value(QStringLiteral("day")).toString();
    if (hasDayKeyForm(day)) {
        setReportDay(day);
    }
    const QString end = query.value(QStringLiteral("end")).toString();
    if (hasDayKeyForm(end)) {
        setWeekEnd(end);
    }
    const QString month = query.value(QStringLiteral("month")).toString();
    if (hasMonthKeyForm(month)) {
        setReportMonth(month);
    }
}

// The card keeps the former place's figures until recompute() ends; there is no redraw in between.
void OwnerReportsModel::setPlace(const QVariant &placeId) {
    m_place = placeIdFrom(placeId);
    run(&OwnerReportsModel::readPlaceName, "reports place name");
    run(&OwnerReportsModel::recompute, "reports");
}

QCoro::Task<void> OwnerReportsModel::readPlaceName() {
    ScreenGuard screen(this);
    if (co_await m_placeName.read(screen, m_place)) {
        Q_EMIT placeNameChanged();
    }
}

// The redraw before the read gives the new period line immediately, with the figures of the
// previous reports until recompute() replaces them.
void OwnerReportsModel::changed() {
    Q_EMIT fieldsChanged();
    showCard();
    run(&OwnerReportsModel::recompute, "reports");
}

// The week line gets the trimmed or defaulted keys, as recompute() does, while the day and month
// lines get the fields as they stand.
QString OwnerReportsModel::periodLineOf(const QString &tab) const {
    if (tab == QStringLiteral("week")) {
        const QDateTime now = context().now();
        return weekPeriodLine(reportKeys(m_fields, todayDayKey(now), currentMonthKey(now)));
    }
    return tab == QStringLiteral("month") ? monthPeriodLine(m_fields) : dayPeriodLine(m_fields);
}

QList<QVariantMap> OwnerReportsModel::cardOf(const QString &tab) const {
    if (tab == QStringLiteral("week")) {
        return weekCard(m_week);
    }
    return tab == QStringLiteral("month") ? monthCard(m_month) : dayCard(m_day);
}

QCoro::Task<void> OwnerReportsModel::recompute() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const auto ticket = m_loads.start();
    const QDateTime now = context.now();
    // Built before the await and kept in the coroutine, so fields edited during the read do not
    // alter it; the reader holds it by reference.
    const ReportRequest request{m_place,
                                reportKeys(m_fields, todayDayKey(now), currentMonthKey(now))};
    const Reader reader = m_reader; // outlives the model if the screen is left meanwhile
    const ReportSet set = co_await reader(context, request);
    // The guard comes first because m_loads belongs to the model and may no longer exist.
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a later change owns the figures
    }
    // An absent report leaves the held one in place, so a failed read does not turn the card to
    // zeros.
    if (set.day) {
        m_day = *set.day;
    }
    if (set.week) {
        m_week = *set.week;
    }
    if (set.month) {
        m_month = *set.month;
    }
    showCard();
}

// Uses the same defaulted keys as the read, so an emptied field still gives a dated name. For the
// week ending 2024-03-10 the period part is "2024-03-04_2024-03-10".
QString OwnerReportsModel::suggestedFileName(const QString &extension) const {
    const QDateTime now = context().now();
    const ReportFields keys = reportKeys(m_fields, todayDayKey(now), currentMonthKey(now));
    if (m_tab == QStringLiteral("week")) {
        return exportFileName(QStringLiteral("rapport-semaine"),
                              shiftIsoDate(keys.end, -6) + QLatin1Char('_') + keys.end, extension);
    }
    if (m_tab == QStringLiteral("month")) {
        return exportFileName(QStringLiteral("rapport-mois"), keys.month, extension);
    }
    return exportFileName(QStringLiteral("rapport-jour"), keys.day, extension);
}

// Everything is taken from memory at the moment of the call, including the place name last read;
// the PDF instead awaits its heading for m_place.
void OwnerReportsModel::exportCsv(const QString &target) {
    m_export->startCsvLines(exportPath(target),
                            reportCsv(periodLine(), m_placeName.text(), cardOf(m_tab)));
}

void OwnerReportsModel::exportPdf(const QString &target) {
    const QString path = exportPath(target);
    run([this, path] { return printPdf(path); }, "report pdf");
}

// Period line, title and figures are gathered before the await, so changing the tab while the
// heading is read does not alter the document.
QCoro::Task<void> OwnerReportsModel::printPdf(const QString &path) {
    ScreenGuard screen(this);
    // The card as it is now: what the owner asked to print.
    const QString periodText = periodLine();
    PdfTable table;
    for (const QVariant &entry : tabs()) {
        if (entry.toMap().value(QStringLiteral("value")) == m_tab) {
            table.title = entry.toMap().value(QStringLiteral("label")).toString();
        }
    }
    for (const QVariantMap &figure : cardOf(m_tab)) {
        table.rows << QStringList{figure.value(QStringLiteral("label")).toString(),
                                  figure.value(QStringLiteral("value")).toString()};
    }
    // Two columns, label and value, whose shares add up to 1; index 1, the value, is
    // right-aligned.
    table.columnShares = {0.6, 0.4};
    table.rightAligned = {1};
    const QStringList heading = co_await exportHeading(screen.context(), m_place, periodText);
    if (!screen) {
        co_return;
    }
    table.heading = heading;
    // The job gets its own copy of the table, as this coroutine may end before the file is
    // written.
    m_export->startFile(path, [table](QIODevice &device) { return writePdfTable(device, table); });
}

// The bounds come from the current fields but the revenue from the last report held, so both match
// again once recompute() has stored its result. The month "2024-02" runs from 2024-02-01 to its
// last day, 2024-02-29.
QList<QVariantMap> OwnerReportsModel::barsOf(const QString &tab) const {
    const QDateTime now = context().now();
    const ReportFields keys = reportKeys(m_fields, todayDayKey(now), currentMonthKey(now));
    if (tab == QStringLiteral("week")) {
        return revenueBars(m_week.days, shiftIsoDate(keys.end, -6), keys.end);
    }
    if (tab == QStringLiteral("month")) {
        return revenueBars(m_month.days, keys.month + QStringLiteral("-01"),
                           lastDayOfMonth(keys.month));
    }
    return {};
}

// Looks at the bars last set by showCard(), not at the reports: with no bar flagged `highest`, the
// chart counts as empty. The day tab has no bars, so it gives true there.
bool OwnerReportsModel::chartEmpty() const {
    for (const QVariantMap &bar : m_bars->records()) {
        if (bar.value(QStringLiteral("highest")).toBool()) {
            return false;
        }
    }
    return true;
}

// Both models are filled before cardChanged, because the screen then reads chartEmpty() again and
// that depends on m_bars.
void OwnerReportsModel::showCard() {
    m_figures->setRecords(cardOf(m_tab));
    m_bars->setRecords(barsOf(m_tab));
    Q_EMIT cardChanged();
}

} // namespace norvy
