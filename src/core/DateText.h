#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace norvy {

// What a person may type in a date or month field, and how the fields show a key.
//
// A day is typed day first, as in France: "15/03/2025", "15/3/2025", "15.03.2025",
// "15-03-2025" or "15 03 2025" (one or two digits for the day and the month, four for the
// year), or as a day key "2025-03-15". A month is typed "03/2025", "3/2025", "mars 2025"
// (full or abbreviated French name, any case, accents optional) or as a month key "2025-03".
// Surrounding blanks do not count. Only a whole, real date is a value: "15/03/20" (still
// being typed) and "31/02/2025" (no such day) are none. Years run from 1000 to 9999, so a
// year still being typed is never taken for a date.
class DateText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static DateText *create(QQmlEngine *, QJSEngine *) { return new DateText(); }

    // The day key of a typed text; "" for a blank text; none while the text is no date.
    static std::optional<QString> dayFromTyped(const QString &text);
    // The month key of a typed text; "" for a blank text; none while the text is no month.
    static std::optional<QString> monthFromTyped(const QString &text);
    // A day key as the field shows it, 15/03/2025; "" for ""; any other text unchanged.
    static QString dayText(const QString &dayKey);
    // A month key as the field shows it, mars 2025; "" for ""; any other text unchanged.
    static QString monthText(const QString &monthKey);

    // For QML: undefined while the text is no date (or month).
    Q_INVOKABLE QVariant typedDay(const QString &text) const;
    Q_INVOKABLE QVariant typedMonth(const QString &text) const;
    Q_INVOKABLE QString shownDay(const QString &dayKey) const { return dayText(dayKey); }
    Q_INVOKABLE QString shownMonth(const QString &monthKey) const { return monthText(monthKey); }
    // The day key of a calendar cell (month from 1 to 12); "" for no real date.
    Q_INVOKABLE QString dayKey(int year, int month, int day) const;
    // The month key of a year and a month from 1 to 12; "" outside the years allowed.
    Q_INVOKABLE QString monthKey(int year, int month) const;
    // The twelve abbreviated French month names, janv. to déc.
    Q_INVOKABLE QStringList shortMonthNames() const;
};

} // namespace norvy
