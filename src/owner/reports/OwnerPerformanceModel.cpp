/*
 * Fills a table of washes, revenue and commissions per employee, for one place or all of them,
 * over a chosen period. A change of period, day, week, month or place is stored first and then
 * starts load(), which turns the fields into one request, reads it and keeps the result in m_read.
 * showRows() filters m_read by the search into the list on screen, so a new search or an export
 * needs no new read of the table. Loads may overlap: each takes a ticket, and a result whose
 * ticket is no longer the latest is dropped.
 */
#include "OwnerPerformanceModel.h"

#include "AppContext.h"
#include "DayKeys.h"
#include "ExportTables.h"
#include "Formatting.h"
#include "LogExportModel.h"
#include "PdfTable.h"
#include "TextCatalogue.h"

namespace norvy {

// A period that is neither "week" nor "month" reaches the last call, so "all" and "day" differ
// there just by whether `day` is empty. Both parameters are references used across the awaits: the
// caller keeps them alive until the task ends, as load() does with its local request. A failed
// read leaves as an exception, which load() catches.
QCoro::Task<QList<EmployeePerformance>> readPerformance(AppContext &context,
                                                        const PerformanceRequest &request) {
    Statistics statistics(context.localDb(), [&context] { return context.now(); });
    if (request.period == QStringLiteral("week")) {
        co_return co_await statistics.getWeeklyPerformance(request.place, request.weekEnd);
    }
    if (request.period == QStringLiteral("month")) {
        co_return co_await statistics.getMonthlyPerformance(request.place, request.month);
    }
    co_return co_await statistics.getEmployeePerformance(request.place, request.day);
}

// A half-typed "2024-03" gives "", which the read takes as all time rather than as an error.
QString performanceDay(const QString &field) {
    const QString day = field.trimmed();
    return hasDayKeyForm(day) ? day : QString();
}

// The order of `read` is kept. The keys written here must match the roles listed in the
// constructor and the names printPdf() looks up; a key changed in one place alone leaves an empty
// column.
QList<QVariantMap> performanceRows(const QList<EmployeePerformance> &read, const QString &search) {
    const QString wanted = search.trimmed().toLower();
    QList<QVariantMap> rows;
    for (const EmployeePerformance &row : read) {
        if (!wanted.isEmpty() && !row.name.toLower().contains(wanted)) {
            continue;
        }
        rows << QVariantMap{{QStringLiteral("name"), row.name},
                            {QStringLiteral("count"), formatNumberFr(double(row.count))},
                            {QStringLiteral("revenue"), formatMoney(double(row.revenue))},
                            {QStringLiteral("commissions"), formatMoney(double(row.commissions))},
                            {QStringLiteral("net"), formatMoney(double(row.netRevenue))}};
    }
    return rows;
}

OwnerPerformanceModel::OwnerPerformanceModel(QObject *parent)
    : OwnerPerformanceModel(*AppContext::program(), parent) {}

// No read starts here: the table stays empty until a place is set or the period changes. The week
// and month fields are filled even though the period starts as "all", so switching to either has a
// value to show at once.
OwnerPerformanceModel::OwnerPerformanceModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_rows(new RecordListModel({QStringLiteral("name"), QStringLiteral("count"),
                                  QStringLiteral("revenue"), QStringLiteral("commissions"),
                                  QStringLiteral("net")},
                                 QStringLiteral("name"), this))
    , m_export(new ExportJob(context, this)) {
    // Taken once, as the reports do: the week and the month of the day the screen opened.
    const QDateTime now = context.now();
    m_weekEnd = todayDayKey(now);
    m_month = currentMonthKey(now);
}

QVariantList OwnerPerformanceModel::periods() {
    const auto entry = [](const char *value, const char *key) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), catalogueText(key)}};
    };
    return {entry("all", "performancePeriodAll"), entry("day", "performancePeriodDay"),
            entry("week", "performancePeriodWeek"), entry("month", "performancePeriodMonth")};
}

// Keeps the day field and the period in step: the field holds text only while the period is "day".
// Going from "day" on 2024-03-10 to "week" clears the field, and going back to "day" puts today in
// it, not 2024-03-10.
void OwnerPerformanceModel::setPeriod(const QString &period) {
    if (period == m_period) {
        return;
    }
    m_period = period;
    if (period == QStringLiteral("day") && performanceDay(m_day).isEmpty()) {
        m_day = todayDayKey(context().now()); // a day switch with no day would show all time
        Q_EMIT dayChanged();
    } else if (period != QStringLiteral("day") && !m_day.isEmpty()) {
        m_day.clear(); // the day field is the all-time one again
        Q_EMIT dayChanged();
    }
    Q_EMIT periodChanged();
    run(&OwnerPerformanceModel::load, "performance");
}

// Reloads whatever the period is, and does not itself switch to "week"; setMonth() does the same
// for "month".
void OwnerPerformanceModel::setWeekEnd(const QString &end) {
    if (end != m_weekEnd) {
        m_weekEnd = end;
        Q_EMIT periodChanged();
        run(&OwnerPerformanceModel::load, "performance");
    }
}

void OwnerPerformanceModel::setMonth(const QString &month) {
    if (month != m_month) {
        m_month = month;
        Q_EMIT periodChanged();
        run(&OwnerPerformanceModel::load, "performance");
    }
}

// The single place where the raw fields become a request; load(), the period line and the file
// names all use it, so they agree on defaults. An emptied week or month falls back to the current
// date at the time of the call, not to the date the screen opened on.
PerformanceRequest OwnerPerformanceModel::request() const {
    const QDateTime now = context().now();
    const QString end = m_weekEnd.trimmed();
    const QString month = m_month.trimmed();
    return {m_place, performanceDay(m_day), m_period, end.isEmpty() ? todayDayKey(now) : end,
            month.isEmpty() ? currentMonthKey(now) : month};
}

QVariantList OwnerPerformanceModel::columns() {
    const auto column = [](const QString &label, const char *icon) {
        // The caption drawn keeps the unit whole ("(F CFA)") when a narrow column wraps it.
        QString caption = label;
        // For "Net (F CFA)" the match is at 3, so "Net " keeps its ordinary space, where the line
        // may break, and the space inside "(F CFA)" becomes a no-break one. The label itself is
        // left unchanged, since printPdf() uses it as the column header.
        const qsizetype unit = caption.lastIndexOf(QStringLiteral(" ("));
        if (unit >= 0) {
            caption = caption.left(unit + 1) +
                      caption.mid(unit + 1).replace(QLatin1Char(' '), QChar(0x00A0));
        }
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("caption"), caption},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    const auto inCurrency = [](const char *key) {
        return catalogueText(key) + QStringLiteral(" (") + catalogueText("currency") +
               QLatin1Char(')');
    };
    return {column(catalogueText("selectEmployee"), "employee"),
            column(catalogueText("carsWashed"), "car"), column(inCurrency("revenue"), "banknote"),
            column(inCurrency("commissions"), "banknote"),
            column(inCurrency("netAfterCommission"), "banknote")};
}

void OwnerPerformanceModel::setSearch(const QString &search) {
    if (search != m_search) {
        m_search = search;
        Q_EMIT searchChanged();
        showRows();
    }
}

// While a day is being typed the period is already "day", but request() yields an empty day until
// the key is complete, so all time is read meanwhile.
void OwnerPerformanceModel::setDay(const QString &day) {
    if (day != m_day) {
        m_day = day;
        Q_EMIT dayChanged();
        // The day field belongs to "Tout" and "Jour": a day typed means one day, a day
        // emptied ("Toutes les dates") all time again.
        const QString period = day.isEmpty() ? QStringLiteral("all") : QStringLiteral("day");
        // The period is set directly rather than through setPeriod(), which would replace a
        // half-typed day with today's.
        if (period != m_period) {
            m_period = period;
            Q_EMIT periodChanged();
        }
        run(&OwnerPerformanceModel::load, "performance");
    }
}

// m_place is stored before the two tasks start because both read it. They run independently, so
// the name and the rows may arrive in either order.
void OwnerPerformanceModel::setPlace(const QVariant &placeId) {
    m_place = placeIdFrom(placeId);
    run(&OwnerPerformanceModel::readPlaceName, "performance place name");
    run(&OwnerPerformanceModel::load, "performance");
}

QCoro::Task<void> OwnerPerformanceModel::readPlaceName() {
    ScreenGuard screen(this);
    if (co_await m_placeName.read(screen, m_place)) {
        Q_EMIT placeNameChanged();
    }
}

// Tells a period without washes from a search that matches nobody: the first test looks at the
// rows read, the second at the rows left after the filter.
QString OwnerPerformanceModel::emptyLine() const {
    if (m_read.isEmpty()) {
        return catalogueText("noData");
    }
    return m_rows->count() == 0 ? catalogueText("performanceNoResults") : QString();
}

QCoro::Task<void> OwnerPerformanceModel::load() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // The ticket is taken before the first await, so the order of the calls decides which load
    // wins, not the order in which the reads end. A load that fails has still taken its ticket, so
    // an older one finishing after it is dropped too.
    const auto ticket = m_loads.start();
    const PerformanceRequest request = this->request();
    const Reader reader = m_reader; // outlives the model if the screen is left meanwhile
    QList<EmployeePerformance> read;
    try {
        read = co_await reader(context, request);
    } catch (const std::exception &) {
        co_return; // a failed read leaves the table as it was; nothing is said
    }
    // The guard is tested first: once the screen is gone, m_loads and the other members are gone
    // with it.
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a later place or day owns the table
    }
    m_read = read;
    showRows();
}

// rowsChanged also makes the screen read the empty line and the proposed file names again, so it
// comes after the records are set.
void OwnerPerformanceModel::showRows() {
    m_rows->setRecords(performanceRows(m_read, m_search));
    Q_EMIT rowsChanged();
}

QString OwnerPerformanceModel::periodLine() const {
    const PerformanceRequest r = request();
    if (r.period == QStringLiteral("week")) {
        // Both ends count, hence -6 for seven days: a week ending 2024-03-10 starts on 2024-03-04.
        const QVariantMap values{
            {QStringLiteral("start"), formatDayShort(shiftIsoDate(r.weekEnd, -6))},
            {QStringLiteral("end"), formatDayShort(r.weekEnd)}};
        return fillPlaceholders(catalogueText("reportWeekPeriod"), values);
    }
    if (r.period == QStringLiteral("month")) {
        return formatMonthLong(r.month);
    }
    return r.day.isEmpty() ? catalogueText("logClearDate") : formatDayLong(r.day);
}

// A week ending 2024-03-10 gives the period part "2024-03-04_2024-03-10"; a day or month gives its
// key, and all time gives "tout".
QString OwnerPerformanceModel::suggestedFileName(const QString &extension) const {
    const PerformanceRequest r = request();
    QString period = QStringLiteral("tout");
    if (r.period == QStringLiteral("week")) {
        period = shiftIsoDate(r.weekEnd, -6) + QLatin1Char('_') + r.weekEnd;
    } else if (r.period == QStringLiteral("month")) {
        period = r.month;
    } else if (!r.day.isEmpty()) {
        period = r.day;
    }
    return exportFileName(QStringLiteral("performance"), period, extension);
}

void OwnerPerformanceModel::exportCsv(const QString &target) {
    m_export->startCsvLines(exportPath(target), performanceCsv(m_read, m_search));
}

void OwnerPerformanceModel::exportPdf(const QString &target) {
    const QString path = exportPath(target);
    run([this, path] { return printPdf(path); }, "performance pdf");
}

// Rows and period line are collected before the await, so a load that ends while the heading is
// being read cannot mix two periods in one document.
QCoro::Task<void> OwnerPerformanceModel::printPdf(const QString &path) {
    ScreenGuard screen(this);
    // The table as it is now: what the owner asked to print.
    PdfTable table;
    table.title = catalogueText("menuPerformance");
    for (const QVariant &column : columns()) {
        table.header << column.toMap().value(QStringLiteral("label")).toString();
    }
    for (const QVariantMap &row : performanceRows(m_read, m_search)) {
        // The cells must follow the order of columns(), which supplied the header above.
        table.rows << QStringList{row.value(QStringLiteral("name")).toString(),
                                  row.value(QStringLiteral("count")).toString(),
                                  row.value(QStringLiteral("revenue")).toString(),
                                  row.value(QStringLiteral("commissions")).toString(),
                                  row.value(QStringLiteral("net")).toString()};
    }
    // One share per column, adding up to 1; the right-aligned indexes are the four figure columns,
    // counted from 0.
    table.columnShares = {0.24, 0.16, 0.2, 0.2, 0.2};
    table.rightAligned = {1, 2, 3, 4};
    const QString periodText = periodLine();
    const QStringList heading = co_await exportHeading(screen.context(), m_place, periodText);
    if (!screen) {
        co_return;
    }
    table.heading = heading;
    // The table is captured by value because this coroutine's locals may be gone when the job
    // writes the file.
    m_export->startFile(path, [table](QIODevice &device) { return writePdfTable(device, table); });
}

} // namespace norvy
