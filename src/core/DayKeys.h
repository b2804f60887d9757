#pragma once

#include <QDateTime>
#include <QString>

// Day keys (YYYY-MM-DD) and month keys (YYYY-MM) of stored instants: the first 10 or 7
// characters of their UTC text.
namespace norvy {

// The day key of the instant written in UTC.
QString todayDayKey(const QDateTime &now);
// The month key of the instant written in UTC.
QString currentMonthKey(const QDateTime &now);
// The day key `days` days after (or before) a day key, on the proleptic Gregorian calendar.
// Out-of-range months and days roll over; an unreadable key is returned unchanged.
QString shiftIsoDate(const QString &dayKey, qint64 days);

// Pattern checks only: 2025-13-45 has the form of a day key.
bool hasDayKeyForm(const QString &text);
bool hasMonthKeyForm(const QString &text);

} // namespace norvy
