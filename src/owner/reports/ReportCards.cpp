/*
 * Turns report figures into lists of records: the cards of the day, the week and the month, and
 * the bars of the trend chart. Each card opens with the same summary figures and then adds its own
 * lines, in the order shown. Typed fields become usable keys through reportKeys; the week's line
 * needs such a key, since it counts back from it. Nothing is kept between calls: results come from
 * the arguments and the text catalogue.
 */
#include "ReportCards.h"

#include "DayKeys.h"
#include "Formatting.h"
#include "TextCatalogue.h"

#include <QDate>
#include <QHash>
#include <QLocale>

namespace norvy {

namespace {

const QString kAbsent = QStringLiteral("—");

// The record's names must stay the same as those listed by reportFigureRoles.
QVariantMap figure(const char *key, const QString &label, const QString &value, const char *icon) {
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("icon"), QString::fromLatin1(icon)}};
}

// A money figure also carries its amount as plain digits, for the exports.
QVariantMap money(const char *key, const QString &label, qint64 amount, const char *icon) {
    // The shown text goes through a double, while "plain" is made from the integer itself, so it
    // has no grouping and no rounding: 12500 gives "12500".
    QVariantMap record = figure(key, label, formatMoney(double(amount)), icon);
    record.insert(QStringLiteral("plain"), QString::number(amount));
    return record;
}

QString nameOrAbsent(const QString &name) {
    return name.isEmpty() ? kAbsent : name;
}

QString dayOrAbsent(const QString &dayKey) {
    return dayKey.isEmpty() ? kAbsent : formatDayLong(dayKey);
}

// The figures every card starts with, after its own count label: the revenue and its split
// by payment method (a third line only for other stored methods), then the commissions.
QList<QVariantMap> summaryFigures(const PeriodSummary &s, const char *countKey) {
    // countKey serves twice, as the record's key and as the catalogue key of its label, so it must
    // exist in the catalogue.
    QList<QVariantMap> figures{
        figure(countKey, catalogueText(countKey), QString::number(s.count), "car"),
        money("revenue", catalogueText("revenue"), s.revenue, "banknote")};
    for (const PaymentLine &line : paymentLines(s.payments)) {
        figures << money(line.key, line.label, line.amount, line.icon);
    }
    return figures << money("commissions", catalogueText("commissions"), s.commissions, "banknote")
                   << money("netAfterCommission", catalogueText("netAfterCommission"), s.netRevenue,
                            "banknote");
}

// Only blankness is tested, not whether the text is a date: " 2024-03-05 " gives "2024-03-05", and
// spaces alone give the fallback.
QString keyOrDefault(const QString &field, const QString &fallback) {
    const QString trimmed = field.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

// An empty week end also falls back to today, which makes the week the seven days ending today.
ReportFields reportKeys(const ReportFields &fields, const QString &todayKey,
                        const QString &monthKey) {
    return {keyOrDefault(fields.day, todayKey), keyOrDefault(fields.end, todayKey),
            keyOrDefault(fields.month, monthKey)};
}

QString dayPeriodLine(const ReportFields &fields) {
    return formatDayLong(fields.day);
}

QString weekPeriodLine(const ReportFields &keys) {
    // Both ends are included, hence six days back and not seven: an end of 2024-03-10 starts on
    // 2024-03-04.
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

// The week's best employee goes under the same key and label as the other cards' top employee,
// though the report's field has another name.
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

// Cash and mobile money are listed even at zero, so a card has at least these two lines.
QList<PaymentLine> paymentLines(const PaymentSplit &split) {
    QList<PaymentLine> lines{
        {"paymentCash", catalogueText("paymentCash"), split.cash, "banknote"},
        {"paymentMobile", catalogueText("paymentMobile"), split.mobileMoney, "mobile"}};
    // Either sign is enough: an amount without a method name is still shown, and so is a named
    // method whose amounts come to 0.
    if (split.other != 0 || !split.otherMethods.isEmpty()) {
        // Several methods share one line, as in "Carte, Chèque"; an amount with no name gets the
        // dash as its label.
        const QString names = split.otherMethods.join(QStringLiteral(", ")).trimmed();
        lines.append({"paymentOther", names.isEmpty() ? kAbsent : names, split.other, "banknote"});
    }
    return lines;
}

QStringList reportFigureRoles() {
    return {QStringLiteral("key"), QStringLiteral("label"), QStringLiteral("value"),
            QStringLiteral("icon")};
}

QList<QVariantMap> revenueBars(const QList<DayFigures> &days, const QString &fromDay,
                               const QString &toDay) {
    const QDate first = QDate::fromString(fromDay, QStringLiteral("yyyy-MM-dd"));
    const QDate last = QDate::fromString(toDay, QStringLiteral("yyyy-MM-dd"));
    // Unreadable or reversed days give no bars, and the span is capped: a difference of 62 days,
    // so 63 bars, is the longest accepted.
    if (!first.isValid() || !last.isValid() || first > last || first.daysTo(last) > 62) {
        return {};
    }
    QHash<QString, qint64> revenue;
    qint64 highest = 0;
    QString highestDay;
    for (const DayFigures &day : days) {
        // Expects one entry per day: a second one for the same day replaces the first and is not
        // added to it.
        revenue.insert(day.day, day.revenue);
        // Strictly greater, so of two equal days the first in the list is marked. Starting from 0,
        // a period without revenue leaves highestDay empty and no bar matches it.
        if (day.revenue > highest) {
            highest = day.revenue;
            highestDay = day.day;
        }
    }
    const QLocale french(QLocale::French, QLocale::France);
    // Seven days inclusive are a difference of 6, so up to seven bars get weekday ticks.
    const bool week = first.daysTo(last) < 7;
    QList<QVariantMap> bars;
    // Walks the calendar and not the list, so a day without figures still gets its bar, with the 0
    // that value() returns for a missing key.
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        const QString key = date.toString(QStringLiteral("yyyy-MM-dd"));
        const qint64 amount = revenue.value(key);
        const bool isHighest = key == highestDay;
        QString name = french.toString(date, QStringLiteral("dddd d MMMM")) +
                       QStringLiteral(" : ") + formatMoney(double(amount));
        if (isHighest) {
            name += QStringLiteral(" (") + catalogueText("chartHighestDay") + QLatin1Char(')');
        }
        QString tick;
        if (week) {
            tick = french.toString(date, QStringLiteral("ddd d"));
        } else if (date.day() == 1 || date.day() % 5 == 0) {
            // In a month, ticks fall on 1, 5, 10, 15, 20, 25 and 30; the other bars keep an empty
            // text.
            tick = QString::number(date.day());
        }
        // With a highest of 50000, a day of 12500 gives 0.25. A negative revenue is held at 0, and
        // without any earnings the division is not made.
        bars << QVariantMap{
            {QStringLiteral("day"), key},
            {QStringLiteral("ratio"),
             highest > 0 ? qBound(0.0, double(amount) / double(highest), 1.0) : 0.0},
            {QStringLiteral("highest"), isHighest},
            {QStringLiteral("tick"), tick},
            {QStringLiteral("name"), name}};
    }
    return bars;
}

QStringList revenueBarRoles() {
    return {QStringLiteral("day"), QStringLiteral("ratio"), QStringLiteral("highest"),
            QStringLiteral("tick"), QStringLiteral("name")};
}

QString lastDayOfMonth(const QString &monthKey) {
    const QDate first =
        QDate::fromString(monthKey + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid()) {
        return monthKey;
    }
    // Going one month on and one day back avoids knowing month lengths or leap years, and passes
    // the year's end: "2024-12" goes to 2025-01-01, then 2024-12-31.
    return first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace norvy
