/*
 * Turns the daily, weekly and monthly report structures into lists of display-ready figures, and
 * the report fields into the line of text above each card. Each card takes its first four figures
 * from summaryFigures and appends its own, so a change there shows in all three. Nothing is kept
 * between calls: the functions work on their arguments and the text catalogue alone.
 */
#include "ReportCards.h"

#include "DayKeys.h"
#include "Formatting.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {

const QString kAbsent = QStringLiteral("—");

// The four names here are the ones reportFigureRoles lists; a field renamed in one place must be
// renamed in the other, or a model built on those roles finds no value for it.
QVariantMap figure(const char *key, const QString &label, const QString &value, const char *icon) {
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("icon"), QString::fromLatin1(icon)}};
}

QString nameOrAbsent(const QString &name) {
    return name.isEmpty() ? kAbsent : name;
}

QString dayOrAbsent(const QString &dayKey) {
    return dayKey.isEmpty() ? kAbsent : formatDayLong(dayKey);
}

// The four figures every card starts with, after its own count label.
QList<QVariantMap> summaryFigures(const PeriodSummary &s, const char *countKey) {
    // countKey does double duty: it is the record's key and the catalogue key of its label, so a
    // new card needs a catalogue text under the same name.
    return {figure(countKey, catalogueText(countKey), QString::number(s.count), "car"),
            figure("revenue", catalogueText("revenue"), formatMoney(double(s.revenue)), "banknote"),
            figure("commissions", catalogueText("commissions"), formatMoney(double(s.commissions)),
                   "banknote"),
            figure("netAfterCommission", catalogueText("netAfterCommission"),
                   formatMoney(double(s.netRevenue)), "banknote")};
}

// A field of blanks counts as empty. Only emptiness is tested, so a malformed date passes through
// trimmed: " 2024-03-10 " becomes "2024-03-10", and "abc" stays "abc".
QString keyOrDefault(const QString &field, const QString &fallback) {
    const QString trimmed = field.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

// The day and the week end both fall back to todayKey; only the month has a fallback of its own.
ReportFields reportKeys(const ReportFields &fields, const QString &todayKey,
                        const QString &monthKey) {
    return {keyOrDefault(fields.day, todayKey), keyOrDefault(fields.end, todayKey),
            keyOrDefault(fields.month, monthKey)};
}

QString dayPeriodLine(const ReportFields &fields) {
    return formatDayLong(fields.day);
}

QString weekPeriodLine(const ReportFields &keys) {
    // The shift is six days because both ends belong to the week: an end of 2024-03-10 gives a
    // start of 2024-03-04.
    const QVariantMap values{{QStringLiteral("start"), formatDayShort(shiftIsoDate(keys.end, -6))},
                             {QStringLiteral("end"), formatDayShort(keys.end)}};
    return fillPlaceholders(catalogueText("reportWeekPeriod"), values);
}

QString monthPeriodLine(const ReportFields &fields) {
    return formatMonthLong(fields.month);
}

QList<QVariantMap> dayCard(const DailyReport &report) {
    return summaryFigures(report, "carsWashed")
           << figure("topService", catalogueText("topService"), nameOrAbsent(report.topService),
                     "tag")
           << figure("topEmployee", catalogueText("topEmployee"), nameOrAbsent(report.topEmployee),
                     "employee");
}

QList<QVariantMap> weekCard(const WeeklyReport &report) {
    return summaryFigures(report, "reportCarsWeek")
           << figure("reportBusiestDay", catalogueText("reportBusiestDay"),
                     dayOrAbsent(report.busiestDay), "calendar")
           << figure("topEmployee", catalogueText("topEmployee"), nameOrAbsent(report.bestEmployee),
                     "employee");
}

QList<QVariantMap> monthCard(const MonthlyReport &report) {
    return summaryFigures(report, "reportCarsMonth")
           << figure("topService", catalogueText("topService"), nameOrAbsent(report.topService),
                     "tag")
           << figure("topEmployee", catalogueText("topEmployee"), nameOrAbsent(report.topEmployee),
                     "employee")
           << figure("reportBusiestDay", catalogueText("reportBusiestDay"),
                     dayOrAbsent(report.busiestDay), "calendar");
}

// The order matters to a model that numbers its roles by position in this list.
QStringList reportFigureRoles() {
    return {QStringLiteral("key"), QStringLiteral("label"), QStringLiteral("value"),
            QStringLiteral("icon")};
}

} // namespace norvy
