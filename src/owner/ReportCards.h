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
QList<QVariantMap> dayCard(const DailyReport &report);
QList<QVariantMap> weekCard(const WeeklyReport &report);
QList<QVariantMap> monthCard(const MonthlyReport &report);
QStringList reportFigureRoles();

} // namespace norvy
