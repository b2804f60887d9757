/*
 * Turns what is typed in a date or month field into a year-first key, and a key back into French
 * text. The parsers match the trimmed text against fixed patterns, then check that the numbers
 * make a real day or month. The QML wrappers turn a missing result into an undefined value, which
 * stays distinct from the empty string of a blank field.
 */
#include "DateText.h"

#include "Formatting.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

namespace norvy {

namespace {

constexpr int kFirstYear = 1000;
constexpr int kLastYear = 9999;

// Gives no key for a day the calendar lacks, such as 31 February. The year range keeps the year at
// four digits, which monthKey() counts on when it takes the first 7 characters.
std::optional<QString> keyOf(int year, int month, int day) {
    const QDate date(year, month, day);
    if (year < kFirstYear || year > kLastYear || !date.isValid()) {
        return std::nullopt;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Lower case without accents, so that "Fevrier" and "février" read alike.
QString folded(const QString &text) {
    QString out;
    // Form D splits an accented letter into the letter and a combining mark, and the mark is
    // dropped: "Février" gives "fevrier".
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c.toLower());
        }
    }
    return out;
}

// The month (1 to 12) a French name or abbreviation stands for; 0 for none.
int monthOfName(const QString &name) {
    // Names are compared whole, not by prefix: "jui" could be juin or juillet, so it gives 0.
    const QString wanted = folded(name);
    const QLocale french(QLocale::French, QLocale::France);
    for (int month = 1; month <= 12; ++month) {
        for (const QLocale::FormatType form : {QLocale::LongFormat, QLocale::ShortFormat}) {
            QString known = folded(french.standaloneMonthName(month, form));
            if (wanted == known) {
                return month;
            }
            if (known.endsWith(QLatin1Char('.'))) {
                known.chop(1); // "janv" as well as "janv."
                if (wanted == known) {
                    return month;
                }
            }
        }
    }
    return 0;
}

} // namespace

std::optional<QString> DateText::dayFromTyped(const QString &text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        return QString();
    }
    // The two separators are matched independently, so "15/03-2025" reads as well.
    static const QRegularExpression french(
        QStringLiteral("^([0-9]{1,2})\\s*[/.\\- ]\\s*([0-9]{1,2})\\s*[/.\\- ]\\s*([0-9]{4})$"));
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    // The captures run day, month, year here and year, month, day in the other pattern; keyOf()
    // takes the year first.
    if (const auto m = french.match(typed); m.hasMatch()) {
        return keyOf(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    }
    if (const auto m = iso.match(typed); m.hasMatch()) {
        return keyOf(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return std::nullopt;
}

std::optional<QString> DateText::monthFromTyped(const QString &text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        return QString();
    }
    static const QRegularExpression digits(
        QStringLiteral("^([0-9]{1,2})\\s*[/.\\- ]\\s*([0-9]{4})$"));
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})$"));
    // Tried last, because "03 2025" fits this pattern too and would then be looked up as a month
    // name.
    static const QRegularExpression named(QStringLiteral("^(\\S+)\\s+([0-9]{4})$"));
    // The zeros stand for no match: a text that fits no pattern, or a name monthOfName() does not
    // know, is turned down by the range check below.
    int year = 0;
    int month = 0;
    if (const auto m = digits.match(typed); m.hasMatch()) {
        month = m.captured(1).toInt();
        year = m.captured(2).toInt();
    } else if (const auto m = iso.match(typed); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
    } else if (const auto m = named.match(typed); m.hasMatch()) {
        month = monthOfName(m.captured(1));
        year = m.captured(2).toInt();
    }
    if (month < 1 || month > 12 || year < kFirstYear || year > kLastYear) {
        return std::nullopt;
    }
    // The month is padded to two digits, so March 2025 gives 2025-03.
    return QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

QString DateText::dayText(const QString &dayKey) {
    const QDate date = QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd"));
    // An empty key makes an invalid date and so comes back empty.
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : dayKey;
}

QString DateText::monthText(const QString &monthKey) {
    return formatMonthLong(monthKey);
}

QVariant DateText::typedDay(const QString &text) const {
    const std::optional<QString> key = dayFromTyped(text);
    return key ? QVariant(*key) : QVariant();
}

QVariant DateText::typedMonth(const QString &text) const {
    const std::optional<QString> key = monthFromTyped(text);
    return key ? QVariant(*key) : QVariant();
}

QString DateText::dayKey(int year, int month, int day) const {
    return keyOf(year, month, day).value_or(QString());
}

QString DateText::monthKey(int year, int month) const {
    // Day 1 exists in every month, so keyOf() fails only for a month or year out of range; the
    // empty fallback stays empty when cut.
    return keyOf(year, month, 1).value_or(QString()).left(7);
}

QStringList DateText::shortMonthNames() const {
    const QLocale french(QLocale::French, QLocale::France);
    QStringList names;
    for (int month = 1; month <= 12; ++month) {
        names << french.standaloneMonthName(month, QLocale::ShortFormat);
    }
    return names;
}

} // namespace norvy
