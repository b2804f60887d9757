#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

// French (France) forms of numbers, amounts and dates, shared by every screen. Pure apart
// from the computer's time zone; they never fail: unreadable inputs have stated results.
namespace norvy {

// Each {name} of the text replaced (first occurrence) by its value; others stay as they are.
QString fillPlaceholders(const QString &text, const QVariantMap &values);

// 1 234 567,5: U+202F between groups of three from 1000 on, comma decimals (at most three,
// half away from zero, trailing zeros dropped), a hyphen-minus for negatives.
QString formatNumberFr(double number);
// The number, an ordinary space, then "F CFA".
QString formatMoney(double amount);
// 11,1 %: the number as formatNumberFr writes it, then U+202F (the space French puts before
// the sign, narrow and unbreakable like that of the digit groups) and "%". For the exports; a
// screen writes its percentages with formatPercent.
QString formatPercentFr(double percent);
// 12.5%, 50%, 0%: what every screen shows. Plain digits without grouping, a full stop before
// the decimals (at most three, rounded as formatNumberFr rounds them, trailing zeros
// dropped), and "%" joined to the number.
QString formatPercent(double percent);

// The computer's time zone, read once, for a long run of instants (an export): converting
// each of them to local time alone makes Qt ask the C library, which reads the zone file
// again every time.
class LocalOffsets {
public:
    LocalOffsets();
    QDateTime toLocal(const QDateTime &instant) const;

private:
    QTimeZone m_zone;
};

// lun. 3 mars 2025, 14:05 (local time); "" for empty; unreadable: first T → space, 16 chars.
// With `offsets`, the local time comes from them.
QString formatLogTimestamp(const QString &instant, LocalOffsets *offsets = nullptr);
// lundi 3 mars 2025; "—" for empty; unreadable: unchanged.
QString formatDayLong(const QString &dayKey);
// 3 mars 2025; empty or unreadable: unchanged.
QString formatDayShort(const QString &dayKey);
// mars 2025; empty or unreadable: unchanged.
QString formatMonthLong(const QString &monthKey);
// When a past visit was, from the local day of `now`: "aujourd’hui", "hier", "le 12 novembre"
// within the same year, "le 12 novembre 2025" before; empty when unreadable.
QString formatVisitDay(const QString &instant, const QDateTime &now);
// How long ago an instant was, from `now`: "à l’instant" within a minute (or ahead of now),
// "il y a 5 min", "il y a 3 h", "il y a 2 j"; empty when unreadable.
QString formatTimeAgo(const QString &instant, const QDateTime &now);
// 3 mars 2025, 14:05 (local time); empty or unreadable: "Pas encore".
QString formatSyncMoment(const QString &instant);

// The local date and time of an instant in the forms spreadsheets read as such: 2026-12-16
// and 16:34. Empty: both empty; unreadable: the text as stored for the date, no time.
struct SpreadsheetMoment {
    QString date;
    QString time;
};
SpreadsheetMoment spreadsheetMoment(const QString &instant, LocalOffsets *offsets = nullptr);
// The same in the figures a till's sheet is written with: 16/12/2026 and 19:02.
SpreadsheetMoment figuresMoment(const QString &instant);
// 12/12: the day and month of a day key in figures; unreadable: unchanged.
QString formatDayFigures(const QString &dayKey);

} // namespace norvy
