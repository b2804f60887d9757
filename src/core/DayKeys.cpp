/*
 * Makes, shifts and checks the text keys that stand for days and months in UTC. The month key is
 * cut from the day key, so both follow the same UTC day, whatever the offset of the instant given.
 */
#include "DayKeys.h"

#include <QRegularExpression>
#include <QStringList>

namespace norvy {

QString todayDayKey(const QDateTime &now) {
    // At an offset of +1 hour, 00:30 on 2 March is still 1 March in UTC and gets that key.
    return now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString currentMonthKey(const QDateTime &now) {
    return todayDayKey(now).left(7);
}

// Counts from 1 January of the key's year, months first, then days: 2025-01-31 shifted by 1 adds 0
// months and 31 days, giving 2025-02-01.
QString shiftIsoDate(const QString &dayKey, qint64 days) {
    const QStringList parts = dayKey.split(QLatin1Char('-'));
    if (parts.size() != 3) {
        return dayKey;
    }
    bool okYear = false, okMonth = false, okDay = false;
    const int year = parts.at(0).toInt(&okYear);
    const int month = parts.at(1).toInt(&okMonth);
    const int day = parts.at(2).toInt(&okDay);
    if (!okYear || !okMonth || !okDay || year < 1 || year > 9999) {
        return dayKey;
    }
    // Month and day overflow roll over, as calendar arithmetic does.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(qint64(day) - 1 + days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        return dayKey;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool hasDayKeyForm(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    return form.match(text).hasMatch();
}

bool hasMonthKeyForm(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}$"));
    return form.match(text).hasMatch();
}

} // namespace norvy
