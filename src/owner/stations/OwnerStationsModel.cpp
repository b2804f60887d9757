/*
 * Turns the figures read for each station over a day, a week or a month into table rows, a total
 * line, a CSV export and a link to one station's report. A change of period, an arriving closing
 * or a finished refresh starts load(), which reads the local database and replaces the table in
 * one go. The period is resolved from the same fields everywhere, so the table, the period line,
 * the file name and the report link follow one choice. Loads may overlap; a ticket lets only the
 * latest one write its result.
 */
#include "OwnerStationsModel.h"

#include "AppContext.h"
#include "ClosingArrivals.h"
#include "DayKeys.h"
#include "ExportTables.h"
#include "Formatting.h"
#include "LogExportModel.h"
#include "Router.h"
#include "Routes.h"
#include "Settings.h"
#include "StationSilence.h"
#include "TextCatalogue.h"
#include "TillDifference.h"
#include "WashRefresh.h"

namespace norvy {

namespace {

// Only these two values are compared against: any other period is handled as a day.
const QString kWeek = QStringLiteral("week");
const QString kMonth = QStringLiteral("month");

QString money(qint64 amount) {
    return formatMoney(double(amount));
}

// The figures every line shows, the total's included.
QVariantMap figuresOf(qint64 washes, qint64 revenue, qint64 closings, qint64 expected,
                      qint64 counted) {
    // Without a closing there is no cash count to compare, so the line says so instead of showing
    // zero amounts that would look like a balanced till. With 30000 expected and 29500 counted,
    // the difference is -500: negative means cash is short.
    const bool closed = closings > 0;
    const qint64 difference = counted - expected;
    return {
        {QStringLiteral("washes"), QString::number(washes)},
        {QStringLiteral("revenue"), money(revenue)},
        {QStringLiteral("closed"), closed},
        {QStringLiteral("expected"), closed ? money(expected) : catalogueText("stationsNoClosing")},
        {QStringLiteral("counted"), closed ? money(counted) : QString()},
        {QStringLiteral("difference"), closed ? TillDifference::line(difference) : QString()},
        {QStringLiteral("differenceTone"), closed ? TillDifference::tone(difference) : QString()}};
}

// "Akwa : Lavages 12, Chiffre d’affaires 30 000 F CFA, …": the line read out at once.
QString spokenLine(const QVariantMap &row) {
    QStringList parts{catalogueText("stationsWashes") + QLatin1Char(' ') +
                          row.value(QStringLiteral("washes")).toString(),
                      catalogueText("revenue") + QLatin1Char(' ') +
                          row.value(QStringLiteral("revenue")).toString()};
    // Without a closing, "expected" already holds the whole "no closing" sentence, so it is read
    // alone, without the cash label; counted and difference are empty then and are left out.
    if (row.value(QStringLiteral("closed")).toBool()) {
        parts << catalogueText("stationsCashExpected") + QLatin1Char(' ') +
                     row.value(QStringLiteral("expected")).toString()
              << catalogueText("stationsCashCounted") + QLatin1Char(' ') +
                     row.value(QStringLiteral("counted")).toString()
              << row.value(QStringLiteral("difference")).toString();
    } else {
        parts << row.value(QStringLiteral("expected")).toString();
    }
    // Empty on the total line, which has no received time, so that part is not spoken there.
    const QString received = row.value(QStringLiteral("received")).toString();
    if (!received.isEmpty()) {
        parts << catalogueText("stationsLastReceived") + QStringLiteral(" : ") + received;
    }
    return row.value(QStringLiteral("name")).toString() + QStringLiteral(" : ") +
           parts.join(QStringLiteral(", "));
}

} // namespace

// These names must match the keys that stationRows() inserts. "key" is also the name the
// constructor gives the list model to identify a record.
QStringList stationRowRoles() {
    return {
        QStringLiteral("key"),      QStringLiteral("name"),       QStringLiteral("washes"),
        QStringLiteral("revenue"),  QStringLiteral("closed"),     QStringLiteral("expected"),
        QStringLiteral("counted"),  QStringLiteral("difference"), QStringLiteral("differenceTone"),
        QStringLiteral("received"), QStringLiteral("silent"),     QStringLiteral("accessibleName")};
}

QList<QVariantMap> stationRows(const QList<StationFigures> &table, const QDateTime &now) {
    QList<QVariantMap> rows;
    rows.reserve(table.size());
    for (const StationFigures &f : table) {
        QVariantMap row = figuresOf(f.washes, f.revenue, f.closings, f.expected, f.counted);
        row.insert(QStringLiteral("key"), f.placeId);
        row.insert(QStringLiteral("name"), f.name);
        // One value decides both the warning flag and the text, so they cannot disagree: a silent
        // station shows its hours of silence, and any other shows when its last wash was received.
        const std::optional<int> silent =
            StationSilence::silentHours(now, f.lastReceivedAt, f.usualDays);
        row.insert(QStringLiteral("silent"), silent.has_value());
        row.insert(QStringLiteral("received"),
                   silent ? StationSilence::silentLine(*silent)
                          : StationSilence::receivedLine(now, f.lastReceivedAt));
        // Must come last: spokenLine() reads the name, the figures and the received text back from
        // the row, and would leave out whatever was not yet inserted.
        row.insert(QStringLiteral("accessibleName"), spokenLine(row));
        rows << row;
    }
    return rows;
}

QVariantMap stationTotal(const QList<StationFigures> &table) {
    qint64 washes = 0;
    qint64 revenue = 0;
    qint64 closings = 0;
    qint64 expected = 0;
    qint64 counted = 0;
    // The difference is not summed but worked out again from the two cash sums, so a station 500
    // over and another 500 short give a total difference of 0. One station with a closing is
    // enough for the total to count as closed.
    for (const StationFigures &f : table) {
        washes += f.washes;
        revenue += f.revenue;
        closings += f.closings;
        expected += f.expected;
        counted += f.counted;
    }
    QVariantMap total = figuresOf(washes, revenue, closings, expected, counted);
    total.insert(QStringLiteral("name"), catalogueText("stationsTotal"));
    // Silence belongs to a single station, so the total never carries the warning. Both fields are
    // still set, so the total has what a row has apart from its key.
    total.insert(QStringLiteral("silent"), false);
    total.insert(QStringLiteral("received"), QString());
    total.insert(QStringLiteral("accessibleName"), spokenLine(total));
    return total;
}

OwnerStationsModel::OwnerStationsModel(QObject *parent)
    : OwnerStationsModel(*AppContext::program(), parent) {}

OwnerStationsModel::OwnerStationsModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_rows(new RecordListModel(stationRowRoles(), QStringLiteral("key"), this))
    , m_export(new ExportJob(context, this)) {
    // Taken once: a screen left open over midnight keeps the day it opened on.
    const QDateTime now = context.now();
    m_fields = {todayDayKey(now), todayDayKey(now), currentMonthKey(now)};
    // The same reload serves both sources of change. It captures this, and the connection below
    // names this as its receiver, so Qt drops that connection when the model is destroyed.
    const auto reload = [this] { run(&OwnerStationsModel::load, "stations"); };
    ClosingArrivals::follow(context, this, reload);
    // Each refresh may move the places' receive marks, and the times shown age.
    connect(&context.washRefresh(), &WashRefresh::refreshed, this, reload);
    run(&OwnerStationsModel::load, "stations");
}

// "value" is what setPeriod() expects back and is not translated; "label" is the text to show.
QVariantList OwnerStationsModel::periods() {
    const auto entry = [](const char *value, const char *key) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), catalogueText(key)}};
    };
    return {entry("day", "performancePeriodDay"), entry("week", "performancePeriodWeek"),
            entry("month", "performancePeriodMonth")};
}

// An unchanged value stops here, so a control writing back what it has just read starts no new
// load. The other setters keep the same rule.
void OwnerStationsModel::setPeriod(const QString &period) {
    if (period != m_period) {
        m_period = period;
        changed();
    }
}

void OwnerStationsModel::setDay(const QString &day) {
    if (day != m_fields.day) {
        m_fields.day = day;
        changed();
    }
}

void OwnerStationsModel::setWeekEnd(const QString &end) {
    if (end != m_fields.end) {
        m_fields.end = end;
        changed();
    }
}

void OwnerStationsModel::setMonth(const QString &month) {
    if (month != m_fields.month) {
        m_fields.month = month;
        changed();
    }
}

// The period line and the file name follow the signal at once, while the rows wait for the read
// that starts here.
void OwnerStationsModel::changed() {
    Q_EMIT periodChanged();
    run(&OwnerStationsModel::load, "stations");
}

// Both ends belong to the window. The week goes back 6 days, not 7, because its end day counts
// too: a week ending on the 10th starts on the 4th. reportKeys() receives today's day and month to
// stand in for empty fields.
DayWindow OwnerStationsModel::window() const {
    const QDateTime now = context().now();
    const ReportFields keys = reportKeys(m_fields, todayDayKey(now), currentMonthKey(now));
    if (m_period == kWeek) {
        return {shiftIsoDate(keys.end, -6), keys.end};
    }
    if (m_period == kMonth) {
        return {keys.month + QStringLiteral("-01"), lastDayOfMonth(keys.month)};
    }
    return {keys.day, keys.day};
}

QString OwnerStationsModel::periodLine() const {
    const QDateTime now = context().now();
    const ReportFields keys = reportKeys(m_fields, todayDayKey(now), currentMonthKey(now));
    if (m_period == kWeek) {
        return weekPeriodLine(keys);
    }
    return m_period == kMonth ? monthPeriodLine(keys) : dayPeriodLine(keys);
}

// Before the first successful read an empty list means "not known yet", so nothing is claimed
// until m_loaded is set.
QString OwnerStationsModel::emptyLine() const {
    return m_loaded && m_read.isEmpty() ? catalogueText("stationsNone") : QString();
}

QCoro::Task<void> OwnerStationsModel::load() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // Taken before the wait: if the period changes twice quickly, the first read may end last, and
    // its older ticket then keeps it from overwriting the newer table.
    const auto ticket = m_loads.start();
    // The window and the moment are fixed before the wait. The read and the ages shown in the rows
    // then use the same instant, even if the fields change meanwhile.
    const DayWindow window = this->window();
    const QDateTime now = context.now();
    QList<StationFigures> read;
    try {
        read = co_await StationGlance(context.localDb()).read(window, now);
    } catch (const std::exception &) {
        co_return; // a failed read keeps the table shown; nothing is said
    }
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a later change owns the table
    }
    // Stored before the signal, because total() and emptyLine() are worked out from these fields
    // when the view asks for them again.
    m_read = read;
    m_readAt = now;
    m_loaded = true;
    m_rows->setRecords(stationRows(m_read, m_readAt));
    Q_EMIT rowsChanged();
}

QString OwnerStationsModel::csvFileName() const {
    const DayWindow days = window();
    // The month is tested first, since its two ends differ and it would otherwise be named as a
    // range. A month gives its year and month, a day gives that day, and a week gives both ends
    // joined by "_".
    const QString period = m_period == kMonth ? days.fromKey.left(7)
                           : days.fromKey == days.toKey
                               ? days.fromKey
                               : days.fromKey + QLatin1Char('_') + days.toKey;
    return exportFileName(QStringLiteral("stations"), period, QStringLiteral("csv"));
}

void OwnerStationsModel::exportCsv(const QString &target) {
    m_export->startCsvLines(exportPath(target), stationsCsv(periodLine(), m_read));
}

// Carries the resolved keys rather than the raw fields, so an empty field still gives a link to a
// definite day or month. Only the key of the chosen period is added.
QString OwnerStationsModel::reportLocation() const {
    const QDateTime now = context().now();
    const ReportFields keys = reportKeys(m_fields, todayDayKey(now), currentMonthKey(now));
    Location location{routes::OwnerReports, {{QStringLiteral("tab"), m_period}}};
    if (m_period == kWeek) {
        location.query.append({QStringLiteral("end"), keys.end});
    } else if (m_period == kMonth) {
        location.query.append({QStringLiteral("month"), keys.month});
    } else {
        location.query.append({QStringLiteral("day"), keys.day});
    }
    return location.toString();
}

void OwnerStationsModel::openReport(qint64 placeId) {
    // showReport() takes the id by value, so its coroutine holds its own copy and does not depend
    // on this lambda living on.
    run([this, placeId] { return showReport(placeId); }, "station report");
}

QCoro::Task<void> OwnerStationsModel::showReport(qint64 placeId) {
    ScreenGuard screen(this);
    // Built before the wait, so the report opens on the period shown when the row was chosen.
    const QString location = reportLocation();
    AppContext &context = screen.context();
    // The reports screen's frame reads the place chosen from the settings, as every frame does.
    co_await setSelectedPlaceId(context.localDb(), placeId);
    // If the screen was left during the write, the place stays selected but no navigation follows.
    // The push comes after the write because the reports screen reads the place from the settings.
    if (!screen) {
        co_return;
    }
    context.router().push(location);
}

} // namespace norvy
