/*
 * Passes each QML call straight to a free formatting function. Only the two keys for the current
 * day and month also need the clock given at construction, so a test with a fixed clock gets fixed
 * keys.
 */
#include "Formatter.h"

#include "DayKeys.h"
#include "Formatting.h"

namespace norvy {

Formatter::Formatter(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock)) {}

QString Formatter::fillPlaceholders(const QString &text, const QVariantMap &values) const {
    // The namespace must be spelled out: the bare name would find this method first and call
    // itself without end.
    return norvy::fillPlaceholders(text, values);
}
QString Formatter::number(double value) const {
    return formatNumberFr(value);
}
QString Formatter::money(double amount) const {
    return formatMoney(amount);
}
QString Formatter::logTimestamp(const QString &instant) const {
    return formatLogTimestamp(instant);
}
QString Formatter::dayLong(const QString &dayKey) const {
    return formatDayLong(dayKey);
}
QString Formatter::dayShort(const QString &dayKey) const {
    return formatDayShort(dayKey);
}
QString Formatter::monthLong(const QString &monthKey) const {
    return formatMonthLong(monthKey);
}
QString Formatter::syncMoment(const QString &instant) const {
    return formatSyncMoment(instant);
}
QString Formatter::shiftIsoDate(const QString &dayKey, int days) const {
    return norvy::shiftIsoDate(dayKey, days);
}
QString Formatter::todayDayKey() const {
    // The clock is read on each call, so the key follows the date of a program left running.
    return norvy::todayDayKey(m_clock());
}
QString Formatter::currentMonthKey() const {
    return norvy::currentMonthKey(m_clock());
}

} // namespace norvy
