#pragma once

#include "Statistics.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace norvy {

// The three report tabs' fields as the screen holds them (as typed, possibly empty).
struct ReportFields {
    QString day;   // report day, YYYY-MM-DD
    QString end;   // week end, YYYY-MM-DD
    QString month; // report month, YYYY-MM
};

// The keys the reports are read for: each field trimmed, or today's day or month when empty.
ReportFields reportKeys(const ReportFields &fields, const QString &todayKey,
                        const QString &monthKey);

// The line above each card. Day and month show the field as typed ("—" for an empty day, an
// empty line for an empty month); the week shows the seven days ending at the key used.
QString dayPeriodLine(const ReportFields &fields);
QString weekPeriodLine(const ReportFields &keys);
QString monthPeriodLine(const ReportFields &fields);

// The figures of each card, in order. Each record: key, label, value, icon. Counts are plain
// digits, money goes through formatMoney, an absent name or day is "—".
// The revenue split by payment method: "Espèces", "Mobile money", and a third line named
// after the other stored methods only when there are some.
struct PaymentLine {
    const char *key;
    QString label;
    qint64 amount = 0;
    const char *icon;
};
QList<PaymentLine> paymentLines(const PaymentSplit &split);

QList<QVariantMap> dayCard(const DailyReport &report);
QList<QVariantMap> weekCard(const WeeklyReport &report);
QList<QVariantMap> monthCard(const MonthlyReport &report);
QStringList reportFigureRoles();

// The trend chart of a week or a month: one bar per day from `fromDay` to `toDay` (days
// without washes too). Each record: day (the key), ratio (revenue over the highest day's,
// 0 to 1), highest (the highest day, none when nothing was earned), tick (the text under the
// bar: the weekday for seven bars, else the day number on the 1st and every fifth day), name
// (what assistive technology reads: "lundi 3 mars : 12 500 F CFA").
QList<QVariantMap> revenueBars(const QList<DayFigures> &days, const QString &fromDay,
                               const QString &toDay);
QStringList revenueBarRoles();
// The last day of a month key's month ("2024-02" → "2024-02-29"); the key itself if unreadable.
QString lastDayOfMonth(const QString &monthKey);

} // namespace norvy
