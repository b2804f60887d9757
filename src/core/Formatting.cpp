/*
 * Turns numbers, stored instants and day or month keys into the text shown on screens and in
 * spreadsheets. Finite numbers go through roundedDecimal(), which rounds on decimal digits held as
 * text, before sign, grouping and unit are added. Instants are read by readInstant() and converted
 * to local time, while keys are read by readKey() and stay plain dates. Wordings come from
 * TextCatalogue, with their values put in by fillPlaceholders().
 */
#include "Formatting.h"

#include "TextCatalogue.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace norvy {

namespace {

const QLocale &french() {
    // The locale is fixed, so the output does not follow the computer's own language settings.
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

constexpr QChar kNarrowNoBreakSpace(0x202F);

QString grouped(const QString &digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A space goes before a digit when the digits from it to the end are a multiple of three:
        // in "1234567" that is at i = 1 and i = 4.
        if (i > 0 && (n - i) % 3 == 0) {
            out += kNarrowNoBreakSpace;
        }
        out += digits.at(i);
    }
    return out;
}

// Adds one unit at the last digit of a decimal digit string ("0999" → "1000").
QString incremented(QString digits) {
    // The carry moves left through the nines; "999" leaves the loop as "000" and gets its leading
    // 1 after it.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

// A finite number's digits, rounded half away from zero at the third decimal on the decimal
// digits of the value, trailing zeros of the fraction dropped; no sign on a result of zero.
struct RoundedDecimal {
    bool negative = false;
    QString whole;
    QString fraction;
};

// The number must be finite, since the text of NaN or infinity has no decimal point to cut at.
// 0.0625 has the fraction "062" and a fourth decimal of 5, so "0062" becomes "0063" and the result
// is 0.063.
RoundedDecimal roundedDecimal(double number) {
    const QString fixed = QString::number(std::fabs(number), 'f', 17);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    RoundedDecimal d;
    d.whole = fixed.left(dot);
    d.fraction = fixed.mid(dot + 1, 3);
    if (fixed.at(dot + 4) >= QLatin1Char('5')) {
        const QString joined = incremented(d.whole + d.fraction);
        // The fraction is the last three digits, so a carry passes into the whole part: 1.9999
        // joins as "1999", becomes "2000" and ends as 2 with no fraction.
        d.whole = joined.left(joined.size() - 3);
        d.fraction = joined.right(3);
    }
    while (d.fraction.endsWith(QLatin1Char('0'))) {
        d.fraction.chop(1);
    }
    // Tested after the rounding, so that -0.0004 reads "0" and not "-0".
    const bool zero = d.whole == QStringLiteral("0") && d.fraction.isEmpty();
    d.negative = number < 0 && !zero;
    return d;
}

// An instant as the program reads one: ISO 8601 with or without milliseconds and offset;
// a bare date is midnight UTC.
QDateTime readInstant(const QString &text) {
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // Bare dates are handled apart because Qt would read one as midnight in local time, which can
    // be another day in UTC.
    if (dateOnly.match(text).hasMatch()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// The date named by a key of 2 or 3 numeric parts; months and days past the end roll over.
QDate readKey(const QString &key, int parts) {
    const QStringList fields = key.split(QLatin1Char('-'));
    if (fields.size() != parts) {
        return {};
    }
    // The default of 1 for the day lets a two-part month key stand for the first of its month.
    int numbers[3] = {0, 1, 1};
    for (int i = 0; i < parts; ++i) {
        bool ok = false;
        numbers[i] = fields.at(i).toInt(&ok);
        // toInt() skips surrounding blanks, so the comparison with the trimmed text is what turns
        // "2025- 3" down.
        if (!ok || fields.at(i).trimmed() != fields.at(i)) {
            return {};
        }
    }
    // Zero and negative parts are refused, while parts that are too large roll over: 2025-02-30 is
    // 1 February plus 29 days, 2 March 2025.
    if (numbers[0] <= 0 || numbers[1] <= 0 || numbers[2] <= 0 || numbers[0] > 9999) {
        return {};
    }
    return QDate(numbers[0], 1, 1).addMonths(numbers[1] - 1).addDays(numbers[2] - 1);
}

} // namespace

QString fillPlaceholders(const QString &text, const QVariantMap &values) {
    QString result = text;
    // Values go in by order of key, each at the first occurrence of its placeholder only; a key
    // the text does not hold is skipped.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString placeholder = QLatin1Char('{') + it.key() + QLatin1Char('}');
        const qsizetype at = result.indexOf(placeholder);
        if (at < 0) {
            continue;
        }
        const QVariant &value = it.value();
        QString replacement;
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double number = value.toDouble();
            // Whole numbers are printed through qint64 because QString::number() would give
            // 1234567.0 as "1.23457e+06"; the limit keeps the cast within range.
            replacement = number == std::floor(number) && std::fabs(number) < 1e15
                              ? QString::number(qint64(number))
                              : QString::number(number);
        } else {
            replacement = value.toString();
        }
        result.replace(at, placeholder.size(), replacement);
    }
    return result;
}

QString formatNumberFr(double number) {
    if (std::isnan(number)) {
        // NaN and the infinities must leave here, before roundedDecimal().
        return QStringLiteral("NaN");
    }
    if (std::isinf(number)) {
        return number < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    }
    const RoundedDecimal d = roundedDecimal(number);
    QString out = d.negative ? QStringLiteral("-") : QString();
    out += grouped(d.whole);
    if (!d.fraction.isEmpty()) {
        out += QLatin1Char(',') + d.fraction;
    }
    return out;
}

QString formatMoney(double amount) {
    return formatNumberFr(amount) + QLatin1Char(' ') +
           TextCatalogue::lookup(QStringLiteral("currency"));
}

QString formatPercentFr(double percent) {
    return formatNumberFr(percent) + kNarrowNoBreakSpace + QLatin1Char('%');
}

// Unlike formatPercentFr(), this keeps a decimal point, groups no digits and puts no space before
// the sign: 1234.5 gives "1234.5%".
QString formatPercent(double percent) {
    if (!std::isfinite(percent)) {
        return formatNumberFr(percent) + QLatin1Char('%');
    }
    const RoundedDecimal d = roundedDecimal(percent);
    QString out = d.negative ? QStringLiteral("-") : QString();
    out += d.whole;
    if (!d.fraction.isEmpty()) {
        out += QLatin1Char('.') + d.fraction;
    }
    return out + QLatin1Char('%');
}

LocalOffsets::LocalOffsets()
    : m_zone(QTimeZone::systemTimeZone()) {}

QDateTime LocalOffsets::toLocal(const QDateTime &instant) const {
    if (!m_zone.isValid()) {
        return instant.toLocalTime();
    }
    // The offset is asked for the instant itself, not for today, so summer and winter moments each
    // get their own.
    return QDateTime::fromMSecsSinceEpoch(instant.toMSecsSinceEpoch(), Qt::OffsetFromUTC,
                                          m_zone.offsetFromUtc(instant));
}

QString formatLogTimestamp(const QString &instant, LocalOffsets *offsets) {
    if (instant.isEmpty()) {
        return QString();
    }
    const QDateTime at = readInstant(instant);
    // An unreadable instant still shows something: "2025-13-45T10:20:30" gives "2025-13-45 10:20",
    // its first 16 characters with the T blanked.
    if (!at.isValid()) {
        QString fallback = instant;
        const qsizetype t = fallback.indexOf(QLatin1Char('T'));
        if (t >= 0) {
            fallback[t] = QLatin1Char(' ');
        }
        return fallback.left(16);
    }
    return french().toString(offsets ? offsets->toLocal(at) : at.toLocalTime(),
                             QStringLiteral("ddd d MMM yyyy, HH:mm"));
}

QString formatDayLong(const QString &dayKey) {
    // Only this day format shows a dash for an empty key; formatDayShort() and formatDayFigures()
    // give it back empty.
    if (dayKey.isEmpty()) {
        return QStringLiteral("—");
    }
    const QDate date = readKey(dayKey, 3);
    return date.isValid() ? french().toString(date, QStringLiteral("dddd d MMMM yyyy")) : dayKey;
}

QString formatVisitDay(const QString &instant, const QDateTime &now) {
    const QDateTime at = instant.trimmed().isEmpty() ? QDateTime() : readInstant(instant.trimmed());
    if (!at.isValid()) {
        return QString();
    }
    // Local calendar days are compared, not elapsed hours: a visit at 23:50 seen at 00:10 was
    // yesterday.
    const QDate day = at.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today) {
        return TextCatalogue::lookup(QStringLiteral("visitToday"));
    }
    if (day == today.addDays(-1)) {
        return TextCatalogue::lookup(QStringLiteral("visitYesterday"));
    }
    const QString date = french().toString(
        day, day.year() == today.year() ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
    return fillPlaceholders(TextCatalogue::lookup(QStringLiteral("visitOn")),
                            {{QStringLiteral("date"), date}});
}

QString formatTimeAgo(const QString &instant, const QDateTime &now) {
    const QDateTime at = instant.trimmed().isEmpty() ? QDateTime() : readInstant(instant.trimmed());
    if (!at.isValid()) {
        return QString();
    }
    // The division drops the remainder, here and for hours and days: 119 minutes count as 1 hour.
    // An instant later than now gives zero or less and reads as agoNow.
    const qint64 minutes = at.msecsTo(now) / 60'000;
    if (minutes < 1) {
        return TextCatalogue::lookup(QStringLiteral("agoNow"));
    }
    const auto ago = [](const char *key, qint64 count) {
        return fillPlaceholders(TextCatalogue::lookup(QString::fromLatin1(key)),
                                {{QStringLiteral("n"), QString::number(count)}});
    };
    if (minutes < 60) {
        return ago("agoMinutes", minutes);
    }
    if (minutes < 24 * 60) {
        return ago("agoHours", minutes / 60);
    }
    return ago("agoDays", minutes / (24 * 60));
}

QString formatDayShort(const QString &dayKey) {
    const QDate date = readKey(dayKey, 3);
    return date.isValid() ? french().toString(date, QStringLiteral("d MMM yyyy")) : dayKey;
}

QString formatMonthLong(const QString &monthKey) {
    // An unreadable key comes back unchanged, and DateText::monthText() passes that on to its
    // field.
    const QDate date = readKey(monthKey, 2);
    return date.isValid() ? french().toString(date, QStringLiteral("MMMM yyyy")) : monthKey;
}

QString formatSyncMoment(const QString &instant) {
    const QString trimmed = instant.trimmed();
    const QDateTime at = trimmed.isEmpty() ? QDateTime() : readInstant(trimmed);
    // An empty, blank or unreadable instant gets the same wording, so the result does not tell
    // them apart.
    if (!at.isValid()) {
        return TextCatalogue::lookup(QStringLiteral("settingsNeverSynced"));
    }
    return french().toString(at.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

SpreadsheetMoment spreadsheetMoment(const QString &instant, LocalOffsets *offsets) {
    if (instant.isEmpty()) {
        return {};
    }
    const QDateTime at = readInstant(instant);
    if (!at.isValid()) {
        // The raw text goes in the date with an empty time; figuresMoment() takes that empty time
        // as the sign to leave the date alone.
        return {instant, QString()};
    }
    // Converted before the date is taken: 23:30 UTC at an offset of +1 hour falls on the next day
    // at 00:30.
    const QDateTime local = offsets ? offsets->toLocal(at) : at.toLocalTime();
    return {local.toString(QStringLiteral("yyyy-MM-dd")), local.toString(QStringLiteral("HH:mm"))};
}

SpreadsheetMoment figuresMoment(const QString &instant) {
    const SpreadsheetMoment moment = spreadsheetMoment(instant);
    const QDate date = moment.time.isEmpty() ? QDate() : readKey(moment.date, 3);
    if (!date.isValid()) {
        return moment;
    }
    return {date.toString(QStringLiteral("dd/MM/yyyy")), moment.time};
}

QString formatDayFigures(const QString &dayKey) {
    // A day past the end of its month rolls over here as well: 2025-04-31 shows as 01/05.
    const QDate date = readKey(dayKey, 3);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM")) : dayKey;
}

} // namespace norvy
