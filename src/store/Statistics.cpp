#include "Statistics.h"

#include "DayKeys.h"
#include "LocalDb.h"

namespace norvy {

namespace {

// The smallest text above every text that starts with the key: its last character plus one.
// For a key of ASCII digits, performed_at < next(key) ⇔ substr(performed_at, 1, len) <= key.
QString nextKey(const QString &key) {
    QString next = key;
    while (!next.isEmpty()) {
        const QChar last = next.back();
        if (last.unicode() < 0xFFFF) {
            next.back() = QChar(last.unicode() + 1);
            return next;
        }
        next.chop(1);
    }
    return next;
}

struct Filter {
    QString where;
    QVariantList values;
};

// Every place goes through the index too: the ids of the places stand in for "any place",
// which the foreign key makes exact.
Filter windowFilter(std::optional<qint64> placeId, const QVariantList &window) {
    Filter filter;
    if (placeId && *placeId != 0) {
        filter.where = QStringLiteral("place_id = $1 AND ") + Statistics::windowCondition(2);
        filter.values << *placeId;
    } else {
        filter.where = QStringLiteral("place_id IN (SELECT id FROM places) AND ") +
                       Statistics::windowCondition(1);
    }
    filter.values << window;
    return filter;
}

// The split by payment method comes from the same pass as the revenue.
PeriodSummary summaryOn(SqlConnection &c, const Filter &f) {
    const SqlRow row =
        c.select(QStringLiteral("SELECT COUNT(*) AS count, COALESCE(SUM(amount), 0) AS revenue, "
                                "COALESCE(SUM(commission_amount), 0) AS commissions, "
                                "COALESCE(SUM(amount_after_commission), 0) AS net, "
                                "COALESCE(SUM(CASE payment_method WHEN 'cash' THEN amount END), 0) "
                                "AS cash, COALESCE(SUM(CASE payment_method WHEN 'mobile_money' "
                                "THEN amount END), 0) AS mobile, "
                                "group_concat(DISTINCT CASE WHEN payment_method NOT IN ('cash', "
                                "'mobile_money') THEN payment_method END) AS others "
                                "FROM activities WHERE ") +
                     f.where,
                 f.values)
            .first();
    PeriodSummary summary{row.value(QStringLiteral("count")).toLongLong(),
                          row.value(QStringLiteral("revenue")).toLongLong(),
                          row.value(QStringLiteral("commissions")).toLongLong(),
                          row.value(QStringLiteral("net")).toLongLong(),
                          {}};
    PaymentSplit &split = summary.payments;
    split.cash = row.value(QStringLiteral("cash")).toLongLong();
    split.mobileMoney = row.value(QStringLiteral("mobile")).toLongLong();
    split.other = summary.revenue - split.cash - split.mobileMoney;
    // group_concat joins the distinct names with commas; a name holding a comma itself only
    // reads as two names here, which the screens show the same way.
    const QString others = row.value(QStringLiteral("others")).toString();
    if (!others.isEmpty()) {
        split.otherMethods = others.split(QLatin1Char(','));
    }
    return summary;
}

qint64 countOn(SqlConnection &c, const QString &sql, const Filter &f) {
    return c.select(sql.arg(f.where), f.values).first().value(QStringLiteral("n")).toLongLong();
}

// The value shared by the most washes of the window; null when there is none.
QString mostFrequentOn(SqlConnection &c, const QString &expression, const Filter &f) {
    const auto rows = c.select(QStringLiteral("SELECT %1 AS v, COUNT(*) AS n FROM activities "
                                              "WHERE %2 GROUP BY v ORDER BY n DESC LIMIT 1")
                                   .arg(expression, f.where),
                               f.values);
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("v")).toString();
}

// One row per employee name, largest count first.
QList<EmployeePerformance> performanceOn(SqlConnection &c, const Filter &f) {
    const auto rows =
        c.select(QStringLiteral("SELECT employee_name AS name, COUNT(*) AS count, "
                                "COALESCE(SUM(amount), 0) AS revenue, "
                                "COALESCE(SUM(commission_amount), 0) AS commissions, "
                                "COALESCE(SUM(amount_after_commission), 0) AS net FROM activities "
                                "WHERE %1 GROUP BY employee_name ORDER BY count DESC")
                     .arg(f.where),
                 f.values);
    QList<EmployeePerformance> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        result.append({row.value(QStringLiteral("name")).toString(),
                       row.value(QStringLiteral("count")).toLongLong(),
                       row.value(QStringLiteral("revenue")).toLongLong(),
                       row.value(QStringLiteral("commissions")).toLongLong(),
                       row.value(QStringLiteral("net")).toLongLong()});
    }
    return result;
}

// The days of the window with washes, in order, with their count and revenue.
QList<DayFigures> daysOn(SqlConnection &c, const Filter &f) {
    const auto rows = c.select(QStringLiteral("SELECT substr(performed_at, 1, 10) AS day, "
                                              "COUNT(*) AS n, COALESCE(SUM(amount), 0) AS revenue "
                                              "FROM activities WHERE %1 GROUP BY day ORDER BY day")
                                   .arg(f.where),
                               f.values);
    QList<DayFigures> days;
    days.reserve(rows.size());
    for (const SqlRow &row : rows) {
        days.append({row.value(QStringLiteral("day")).toString(),
                     row.value(QStringLiteral("n")).toLongLong(),
                     row.value(QStringLiteral("revenue")).toLongLong()});
    }
    return days;
}

const QString kDayOf = QStringLiteral("substr(performed_at, 1, 10)");
const QString kWithExtras =
    QStringLiteral("SELECT COUNT(*) AS n FROM activities WHERE %1 AND extras_json IS NOT NULL "
                   "AND trim(extras_json) <> '' AND extras_json <> '[]'");

} // namespace

QString Statistics::windowCondition(int first) {
    return QStringLiteral("performed_at >= $%1 AND performed_at < $%2").arg(first).arg(first + 1);
}

QVariantList Statistics::windowValues(const DayWindow &window) {
    return {window.fromKey, nextKey(window.toKey)};
}

QVariantList Statistics::monthValues(const QString &monthKey) {
    return {monthKey, nextKey(monthKey)};
}

DayWindow Statistics::periodWindow(const QString &period, const QDateTime &now) {
    const QString today = todayDayKey(now);
    if (period == QStringLiteral("today")) {
        return {today, today};
    }
    if (period == QStringLiteral("week")) {
        // Six calendar days back at the same local clock time, then the UTC date of it.
        const QDateTime weekStart = now.toLocalTime().addDays(-6);
        return {todayDayKey(weekStart), today};
    }
    const QDate local = now.toLocalTime().date();
    return {QDate(local.year(), local.month(), 1).toString(QStringLiteral("yyyy-MM-dd")),
            local.toString(QStringLiteral("yyyy-MM-dd"))};
}

QCoro::Task<PeriodSummary> Statistics::getPeriodSummary(std::optional<qint64> placeId,
                                                        const QString &period) {
    const Filter filter = windowFilter(placeId, windowValues(periodWindow(period, m_clock())));
    auto work = [filter](SqlConnection &c) { return summaryOn(c, filter); };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<PlateStats> Statistics::getPlateStats(std::optional<qint64> placeId,
                                                  const QString &period) {
    const Filter filter = windowFilter(placeId, windowValues(periodWindow(period, m_clock())));
    auto work = [filter](SqlConnection &c) {
        PlateStats stats;
        stats.uniquePlates =
            countOn(c, QStringLiteral("SELECT COUNT(DISTINCT plate) AS n FROM activities WHERE %1"),
                    filter);
        stats.returningPlates = countOn(c,
                                        QStringLiteral("SELECT COUNT(*) AS n FROM (SELECT plate "
                                                       "FROM activities WHERE %1 GROUP BY plate "
                                                       "HAVING COUNT(*) > 1)"),
                                        filter);
        return stats;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<PeriodHighlights> Statistics::getPeriodHighlights(std::optional<qint64> placeId,
                                                              const QString &period) {
    const Filter filter = windowFilter(placeId, windowValues(periodWindow(period, m_clock())));
    auto work = [filter](SqlConnection &c) {
        return PeriodHighlights{mostFrequentOn(c, QStringLiteral("service_name"), filter),
                                mostFrequentOn(c, QStringLiteral("employee_name"), filter),
                                countOn(c, kWithExtras, filter)};
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<DailyReport> Statistics::getDailyReport(std::optional<qint64> placeId,
                                                    const QString &day) {
    const QString key = hasDayKeyForm(day) ? day : todayDayKey(m_clock());
    const Filter filter = windowFilter(placeId, windowValues({key, key}));
    auto work = [filter](SqlConnection &c) {
        DailyReport report;
        static_cast<PeriodSummary &>(report) = summaryOn(c, filter);
        report.topService = mostFrequentOn(c, QStringLiteral("service_name"), filter);
        report.topEmployee = mostFrequentOn(c, QStringLiteral("employee_name"), filter);
        return report;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<WeeklyReport> Statistics::getWeeklyReport(std::optional<qint64> placeId,
                                                      const QString &endDay) {
    const QString end = hasDayKeyForm(endDay) ? endDay : todayDayKey(m_clock());
    const Filter filter = windowFilter(placeId, windowValues({shiftIsoDate(end, -6), end}));
    auto work = [filter](SqlConnection &c) {
        WeeklyReport report;
        static_cast<PeriodSummary &>(report) = summaryOn(c, filter);
        report.busiestDay = mostFrequentOn(c, kDayOf, filter);
        report.bestEmployee = mostFrequentOn(c, QStringLiteral("employee_name"), filter);
        report.days = daysOn(c, filter);
        return report;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<MonthlyReport> Statistics::getMonthlyReport(std::optional<qint64> placeId,
                                                        const QString &month) {
    const QString key = hasMonthKeyForm(month) ? month : currentMonthKey(m_clock());
    const Filter filter = windowFilter(placeId, monthValues(key));
    auto work = [filter](SqlConnection &c) {
        MonthlyReport report;
        static_cast<PeriodSummary &>(report) = summaryOn(c, filter);
        report.topService = mostFrequentOn(c, QStringLiteral("service_name"), filter);
        report.topEmployee = mostFrequentOn(c, QStringLiteral("employee_name"), filter);
        report.busiestDay = mostFrequentOn(c, kDayOf, filter);
        report.days = daysOn(c, filter);
        return report;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<EmployeePerformance>>
Statistics::getEmployeePerformance(std::optional<qint64> placeId, const QString &day) {
    Filter filter;
    if (hasDayKeyForm(day)) {
        filter = windowFilter(placeId, windowValues({day, day}));
    } else if (placeId && *placeId != 0) {
        filter = {QStringLiteral("place_id = $1"), {*placeId}};
    } else {
        filter = {QStringLiteral("1"), {}};
    }
    auto work = [filter](SqlConnection &c) { return performanceOn(c, filter); };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<EmployeePerformance>>
Statistics::getWeeklyPerformance(std::optional<qint64> placeId, const QString &endDay) {
    const QString end = hasDayKeyForm(endDay) ? endDay : todayDayKey(m_clock());
    const Filter filter = windowFilter(placeId, windowValues({shiftIsoDate(end, -6), end}));
    auto work = [filter](SqlConnection &c) { return performanceOn(c, filter); };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<EmployeePerformance>>
Statistics::getMonthlyPerformance(std::optional<qint64> placeId, const QString &month) {
    const QString key = hasMonthKeyForm(month) ? month : currentMonthKey(m_clock());
    const Filter filter = windowFilter(placeId, monthValues(key));
    auto work = [filter](SqlConnection &c) { return performanceOn(c, filter); };
    co_return co_await m_db.onWorker(std::move(work));
}

} // namespace norvy
