#include "Statistics.h"

#include "DayKeys.h"
#include "FigureRollups.h"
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

bool onePlace(std::optional<qint64> placeId) {
    return placeId && *placeId != 0;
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

// The count, the sums and the split by payment method of a summary read: the split comes
// from the same pass as the revenue.
PeriodSummary readSummary(const SqlRow &row) {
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
        split.otherMethods.removeDuplicates(); // the sums hold one row per day and method
    }
    return summary;
}

// The split's columns over an amount (`amount` of the washes, `revenue` of the sums). Over the
// sums, the names of other methods are joined as they come (a few rows per day) and made
// distinct afterwards: DISTINCT would build a temporary index for every read.
QString splitColumns(const QString &amount, bool distinct) {
    return QStringLiteral("COALESCE(SUM(CASE payment_method WHEN 'cash' THEN %1 END), 0) AS cash, "
                          "COALESCE(SUM(CASE payment_method WHEN 'mobile_money' THEN %1 END), 0) "
                          "AS mobile, group_concat(%2CASE WHEN payment_method NOT IN "
                          "('cash', 'mobile_money') THEN payment_method END) AS others")
        .arg(amount, distinct ? QStringLiteral("DISTINCT ") : QString());
}

// An employee of the figures: its cloud id when the wash carries one (a renamed employee stays
// one), else the name stored in the wash. Read as `employee_id` ('' for none) and `name` (''
// beside an id, whose name is looked up afterwards).
const QString kEmployeeKey =
    QStringLiteral("COALESCE(employee_server_id, '') AS employee_id, CASE WHEN "
                   "COALESCE(employee_server_id, '') = '' THEN employee_name ELSE '' END AS name");

// The current name of an employee cloud id: the employees list's (its last row written for
// that id), else that of its latest wash (by performed_at, then the last recorded).
QString currentEmployeeName(SqlConnection &c, const QString &employeeId) {
    const auto listed = c.select(QStringLiteral("SELECT name FROM employees WHERE server_id = $1 "
                                                "ORDER BY id DESC LIMIT 1"),
                                 {employeeId});
    if (!listed.isEmpty()) {
        return listed.first().value(QStringLiteral("name")).toString();
    }
    const auto latest = c.select(QStringLiteral("SELECT employee_name FROM activities WHERE "
                                                "employee_server_id = $1 ORDER BY performed_at "
                                                "DESC, id DESC LIMIT 1"),
                                 {employeeId});
    return latest.isEmpty() ? QString()
                            : latest.first().value(QStringLiteral("employee_name")).toString();
}

// The employee of a row read with kEmployeeKey, with its current name.
EmployeePerformance employeeOf(SqlConnection &c, const SqlRow &row) {
    EmployeePerformance employee;
    const QString id = row.value(QStringLiteral("employee_id")).toString();
    if (id.isEmpty()) {
        employee.name = row.value(QStringLiteral("name")).toString();
    } else {
        employee.employeeServerId = id;
        employee.name = currentEmployeeName(c, id);
    }
    return employee;
}

// The employee table's rows (employee, count, revenue, commissions, net), in the order read.
QList<EmployeePerformance> readPerformance(SqlConnection &c, const QList<SqlRow> &rows) {
    QList<EmployeePerformance> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        EmployeePerformance employee = employeeOf(c, row);
        employee.count = row.value(QStringLiteral("count")).toLongLong();
        employee.revenue = row.value(QStringLiteral("revenue")).toLongLong();
        employee.commissions = row.value(QStringLiteral("commissions")).toLongLong();
        employee.netRevenue = row.value(QStringLiteral("net")).toLongLong();
        result.append(employee);
    }
    return result;
}

// The days' rows (day, n, revenue), in the order read.
QList<DayFigures> readDays(const QList<SqlRow> &rows) {
    QList<DayFigures> days;
    days.reserve(rows.size());
    for (const SqlRow &row : rows) {
        days.append({row.value(QStringLiteral("day")).toString(),
                     row.value(QStringLiteral("n")).toLongLong(),
                     row.value(QStringLiteral("revenue")).toLongLong()});
    }
    return days;
}

PeriodSummary summaryOn(SqlConnection &c, const Filter &f) {
    return readSummary(
        c.select(QStringLiteral("SELECT COUNT(*) AS count, COALESCE(SUM(amount), 0) AS revenue, "
                                "COALESCE(SUM(commission_amount), 0) AS commissions, "
                                "COALESCE(SUM(amount_after_commission), 0) AS net, %1 "
                                "FROM activities WHERE %2")
                     .arg(splitColumns(QStringLiteral("amount"), true), f.where),
                 f.values)
            .first());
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

// One row per employee, largest count first.
QList<EmployeePerformance> performanceOn(SqlConnection &c, const Filter &f) {
    const auto rows =
        c.select(QStringLiteral("SELECT %1, COUNT(*) AS count, "
                                "COALESCE(SUM(amount), 0) AS revenue, "
                                "COALESCE(SUM(commission_amount), 0) AS commissions, "
                                "COALESCE(SUM(amount_after_commission), 0) AS net FROM activities "
                                "WHERE %2 GROUP BY employee_id, name ORDER BY count DESC")
                     .arg(kEmployeeKey, f.where),
                 f.values);
    return readPerformance(c, rows);
}

// The days of the window with washes, in order, with their count and revenue.
QList<DayFigures> daysOn(SqlConnection &c, const Filter &f) {
    const auto rows = c.select(QStringLiteral("SELECT substr(performed_at, 1, 10) AS day, "
                                              "COUNT(*) AS n, COALESCE(SUM(amount), 0) AS revenue "
                                              "FROM activities WHERE %1 GROUP BY day ORDER BY day")
                                   .arg(f.where),
                               f.values);
    return readDays(rows);
}

const QString kDayOf = QStringLiteral("substr(performed_at, 1, 10)");
const QString kWithExtras =
    QStringLiteral("SELECT COUNT(*) AS n FROM activities WHERE %1 AND extras_json IS NOT NULL "
                   "AND trim(extras_json) <> '' AND extras_json <> '[]'");

// The same window over the sums by day (figures_day, figures_name with `kind`): `day`
// holds substr(performed_at, 1, 10), so the same bounds select the same washes.
Filter rollupFilter(std::optional<qint64> placeId, const QVariantList &window,
                    const QString &kind = QString()) {
    const QString ofKind =
        kind.isEmpty() ? QString() : QStringLiteral("kind = '%1' AND ").arg(kind);
    Filter filter;
    if (placeId && *placeId != 0) {
        filter.where = QStringLiteral("place_id = $1 AND %1day >= $2 AND day < $3").arg(ofKind);
        filter.values << *placeId;
    } else {
        filter.where =
            QStringLiteral("place_id IN (SELECT id FROM places) AND %1day >= $1 AND day < $2")
                .arg(ofKind);
    }
    filter.values << window;
    return filter;
}

// What one operation reads: the window over the washes, and over the sums when they are
// ready (otherwise the washes themselves answer, only slower).
struct Window {
    std::optional<qint64> placeId;
    QVariantList bounds;
    Filter rows() const { return windowFilter(placeId, bounds); }
    Filter days() const { return rollupFilter(placeId, bounds); }
    Filter names(const QString &kind) const { return rollupFilter(placeId, bounds, kind); }
};

const QString kEmployees = QStringLiteral("e");
const QString kServices = QStringLiteral("s");

PeriodSummary summaryOf(SqlConnection &c, const Window &w, bool rolled) {
    if (!rolled) {
        return summaryOn(c, w.rows());
    }
    const Filter f = w.days();
    return readSummary(c.select(QStringLiteral("SELECT COALESCE(SUM(washes), 0) AS count, "
                                               "COALESCE(SUM(revenue), 0) AS revenue, "
                                               "COALESCE(SUM(commissions), 0) AS commissions, "
                                               "COALESCE(SUM(net), 0) AS net, %1 "
                                               "FROM figures_day WHERE %2")
                                    .arg(splitColumns(QStringLiteral("revenue"), false), f.where),
                                f.values)
                           .first());
}

QList<DayFigures> daysOf(SqlConnection &c, const Window &w, bool rolled) {
    if (!rolled) {
        return daysOn(c, w.rows());
    }
    const Filter f = w.days();
    const auto rows = c.select(QStringLiteral("SELECT day, SUM(washes) AS n, SUM(revenue) AS "
                                              "revenue FROM figures_day WHERE %1 GROUP BY day "
                                              "ORDER BY day")
                                   .arg(f.where),
                               f.values);
    return readDays(rows);
}

// The employee table from a table of sums by employee (figures_washer_day, figures_washer).
QList<EmployeePerformance> performanceFrom(SqlConnection &c, const QString &table,
                                           const Filter &f) {
    const auto rows = c.select(QStringLiteral("SELECT employee_id, name, SUM(washes) AS count, "
                                              "SUM(revenue) AS revenue, SUM(commissions) AS "
                                              "commissions, SUM(net) AS net FROM %1 WHERE %2 "
                                              "GROUP BY employee_id, name ORDER BY count DESC")
                                   .arg(table, f.where),
                               f.values);
    return readPerformance(c, rows);
}

QList<EmployeePerformance> performanceOf(SqlConnection &c, const Window &w, bool rolled) {
    return rolled ? performanceFrom(c, QStringLiteral("figures_washer_day"), w.days())
                  : performanceOn(c, w.rows());
}

// The employee of the most washes of the window, by its current name; null when there is none.
QString topEmployeeOf(SqlConnection &c, const Window &w, bool rolled) {
    const Filter f = rolled ? w.days() : w.rows();
    const QString sql =
        rolled ? QStringLiteral("SELECT employee_id, name, SUM(washes) AS n FROM "
                                "figures_washer_day WHERE %1 GROUP BY employee_id, name ORDER BY "
                                "n DESC LIMIT 1")
               : QStringLiteral("SELECT %2, COUNT(*) AS n FROM activities WHERE %1 GROUP BY "
                                "employee_id, name ORDER BY n DESC LIMIT 1")
                     .arg(QStringLiteral("%1"), kEmployeeKey);
    const auto rows = c.select(sql.arg(f.where), f.values);
    return rows.isEmpty() ? QString() : employeeOf(c, rows.first()).name;
}

// The name shared by the most washes of the window (kind: employees or services).
QString topNameOf(SqlConnection &c, const Window &w, bool rolled, const QString &kind) {
    if (kind == kEmployees) {
        return topEmployeeOf(c, w, rolled);
    }
    if (!rolled) {
        return mostFrequentOn(c, QStringLiteral("service_name"), w.rows());
    }
    const Filter f = w.names(kind);
    const auto rows = c.select(QStringLiteral("SELECT name AS v, SUM(washes) AS n FROM "
                                              "figures_name WHERE %1 GROUP BY name ORDER BY n "
                                              "DESC LIMIT 1")
                                   .arg(f.where),
                               f.values);
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("v")).toString();
}

qint64 withExtrasOf(SqlConnection &c, const Window &w, bool rolled) {
    if (!rolled) {
        return countOn(c, kWithExtras, w.rows());
    }
    const Filter f = w.days();
    return countOn(
        c, QStringLiteral("SELECT COALESCE(SUM(with_extras), 0) AS n FROM figures_day WHERE %1"),
        f);
}

// Both plate figures from one grouping of the window's plates: the groups are the distinct
// plates, and those of more than one wash are the returning ones. The plates come from the
// index in place and day order; they are grouped in a hash table, not by a GROUP BY sorting a
// month of every place into a temporary B-tree.
PlateStats platesOf(SqlConnection &c, const Window &w) {
    const Filter f = w.rows();
    const ValueTally tally = c.tallyFirstColumn(
        QStringLiteral("SELECT plate FROM activities WHERE %1").arg(f.where), f.values);
    return PlateStats{tally.distinct, tally.repeated};
}

// The plates of a window that starts on the first day of its month, over every place: the
// month's rows of figures_plate_month, less the washes of the month outside the window (its
// days after the window, and texts of the month sorting before its first day). Those are
// usually none, or the evening of a station west of UTC; read from the journal by the index.
// Null when the window does not start the month.
std::optional<PlateStats> monthPlatesOf(SqlConnection &c, const DayWindow &window) {
    const QString month = window.fromKey.left(7);
    if (!hasMonthKeyForm(month) || window.fromKey != month + QStringLiteral("-01") ||
        !window.toKey.startsWith(month)) {
        return std::nullopt;
    }
    const SqlRow whole =
        c.select(QStringLiteral("SELECT COUNT(*) AS plates, COALESCE(SUM(washes > 1), 0) AS "
                                "returning_plates FROM figures_plate_month WHERE month = $1"),
                 {month})
            .first();
    const QVariantList bounds = Statistics::windowValues(window);
    const QVariantList outsideValues{month, bounds.at(0), bounds.at(1), nextKey(month)};
    // A plate leaves the window's plates when all its washes of the month are outside, and
    // the returning ones when no more than one stays inside.
    const SqlRow outside =
        c.select(QStringLiteral(
                     "SELECT COALESCE(SUM(m.washes = o.n), 0) AS gone, "
                     "COALESCE(SUM(m.washes > 1 AND m.washes - o.n <= 1), 0) AS no_longer "
                     "FROM (SELECT plate, COUNT(*) AS n FROM (SELECT plate FROM activities "
                     "WHERE performed_at >= $1 AND performed_at < $2 UNION ALL SELECT plate "
                     "FROM activities WHERE performed_at >= $3 AND performed_at < $4) GROUP BY "
                     "plate) AS o JOIN figures_plate_month AS m ON m.month = $1 AND m.plate = "
                     "o.plate"),
                 outsideValues)
            .first();
    return PlateStats{whole.value(QStringLiteral("plates")).toLongLong() -
                          outside.value(QStringLiteral("gone")).toLongLong(),
                      whole.value(QStringLiteral("returning_plates")).toLongLong() -
                          outside.value(QStringLiteral("no_longer")).toLongLong()};
}

QString busiestDayOf(SqlConnection &c, const Window &w, bool rolled) {
    if (!rolled) {
        return mostFrequentOn(c, kDayOf, w.rows());
    }
    const Filter f = w.days();
    const auto rows = c.select(QStringLiteral("SELECT day AS v, SUM(washes) AS n FROM figures_day "
                                              "WHERE %1 GROUP BY day ORDER BY n DESC LIMIT 1")
                                   .arg(f.where),
                               f.values);
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("v")).toString();
}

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
    const Window window{placeId, windowValues(periodWindow(period, m_clock()))};
    auto work = [window](SqlConnection &c) { return summaryOf(c, window, figureRollupsReady(c)); };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<PlateStats> Statistics::getPlateStats(std::optional<qint64> placeId,
                                                  const QString &period) {
    const DayWindow days = periodWindow(period, m_clock());
    const Window window{placeId, windowValues(days)};
    // A month of every place is the one read with thousands of washes: from its plates by month.
    const bool monthOfAll =
        period != QStringLiteral("today") && period != QStringLiteral("week") && !onePlace(placeId);
    auto work = [window, days, monthOfAll](SqlConnection &c) {
        if (monthOfAll && figureRollupsReady(c)) {
            if (const std::optional<PlateStats> month = monthPlatesOf(c, days)) {
                return *month;
            }
        }
        return platesOf(c, window);
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<PeriodHighlights> Statistics::getPeriodHighlights(std::optional<qint64> placeId,
                                                              const QString &period) {
    const Window window{placeId, windowValues(periodWindow(period, m_clock()))};
    auto work = [window](SqlConnection &c) {
        const bool rolled = figureRollupsReady(c);
        return PeriodHighlights{topNameOf(c, window, rolled, kServices),
                                topNameOf(c, window, rolled, kEmployees),
                                withExtrasOf(c, window, rolled)};
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<DailyReport> Statistics::getDailyReport(std::optional<qint64> placeId,
                                                    const QString &day) {
    const QString key = hasDayKeyForm(day) ? day : todayDayKey(m_clock());
    const Window window{placeId, windowValues({key, key})};
    auto work = [window](SqlConnection &c) {
        const bool rolled = figureRollupsReady(c);
        DailyReport report;
        static_cast<PeriodSummary &>(report) = summaryOf(c, window, rolled);
        report.topService = topNameOf(c, window, rolled, kServices);
        report.topEmployee = topNameOf(c, window, rolled, kEmployees);
        return report;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<WeeklyReport> Statistics::getWeeklyReport(std::optional<qint64> placeId,
                                                      const QString &endDay) {
    const QString end = hasDayKeyForm(endDay) ? endDay : todayDayKey(m_clock());
    const Window window{placeId, windowValues({shiftIsoDate(end, -6), end})};
    auto work = [window](SqlConnection &c) {
        const bool rolled = figureRollupsReady(c);
        WeeklyReport report;
        static_cast<PeriodSummary &>(report) = summaryOf(c, window, rolled);
        report.busiestDay = busiestDayOf(c, window, rolled);
        report.bestEmployee = topNameOf(c, window, rolled, kEmployees);
        report.days = daysOf(c, window, rolled);
        return report;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<MonthlyReport> Statistics::getMonthlyReport(std::optional<qint64> placeId,
                                                        const QString &month) {
    const QString key = hasMonthKeyForm(month) ? month : currentMonthKey(m_clock());
    const Window window{placeId, monthValues(key)};
    auto work = [window](SqlConnection &c) {
        const bool rolled = figureRollupsReady(c);
        MonthlyReport report;
        static_cast<PeriodSummary &>(report) = summaryOf(c, window, rolled);
        report.topService = topNameOf(c, window, rolled, kServices);
        report.topEmployee = topNameOf(c, window, rolled, kEmployees);
        report.busiestDay = busiestDayOf(c, window, rolled);
        report.days = daysOf(c, window, rolled);
        return report;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<EmployeePerformance>>
Statistics::getEmployeePerformance(std::optional<qint64> placeId, const QString &day) {
    const bool oneDay = hasDayKeyForm(day);
    const Window window{placeId, oneDay ? windowValues({day, day}) : QVariantList()};
    auto work = [window, oneDay](SqlConnection &c) {
        const bool rolled = figureRollupsReady(c);
        if (oneDay) {
            return performanceOf(c, window, rolled);
        }
        // All time: from the sums by employee, or the washes of the place (or all of them).
        const bool onePlace = window.placeId && *window.placeId != 0;
        const Filter filter = onePlace ? Filter{QStringLiteral("place_id = $1"), {*window.placeId}}
                                       : Filter{QStringLiteral("1"), {}};
        return rolled ? performanceFrom(c, QStringLiteral("figures_washer"), filter)
                      : performanceOn(c, filter);
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<EmployeePerformance>>
Statistics::getWeeklyPerformance(std::optional<qint64> placeId, const QString &endDay) {
    const QString end = hasDayKeyForm(endDay) ? endDay : todayDayKey(m_clock());
    const Window window{placeId, windowValues({shiftIsoDate(end, -6), end})};
    auto work = [window](SqlConnection &c) {
        return performanceOf(c, window, figureRollupsReady(c));
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<EmployeePerformance>>
Statistics::getMonthlyPerformance(std::optional<qint64> placeId, const QString &month) {
    const QString key = hasMonthKeyForm(month) ? month : currentMonthKey(m_clock());
    const Window window{placeId, monthValues(key)};
    auto work = [window](SqlConnection &c) {
        return performanceOf(c, window, figureRollupsReady(c));
    };
    co_return co_await m_db.onWorker(std::move(work));
}

QCoro::Task<QList<RegularCustomer>>
Statistics::getRegularCustomers(std::optional<qint64> placeId, const QString &month, int limit) {
    const QString key = hasMonthKeyForm(month) ? month : currentMonthKey(m_clock());
    const Filter f = windowFilter(placeId, monthValues(key));
    const bool everyPlace = !placeId || *placeId == 0;
    auto work = [f, limit, key, everyPlace](SqlConnection &c) {
        // The month's washes grouped once by car and service: the car's figures and its most
        // frequent service both come from those groups. Over every place, only the cars that
        // can rank are grouped: those with at least as many washes in the month (by the
        // monthly sums) as the last place of the list, ties included; a month walked whole
        // would read tens of thousands of washes.
        QString where = f.where;
        QVariantList values = f.values;
        if (everyPlace && limit > 0 && figureRollupsReady(c)) {
            const int m = int(values.size()) + 1;
            where += QStringLiteral(" AND plate_key IN (SELECT plate_key FROM "
                                    "figures_plate_key_month WHERE month = $%1 AND washes >= "
                                    "COALESCE((SELECT washes FROM figures_plate_key_month WHERE "
                                    "month = $%1 ORDER BY washes DESC LIMIT 1 OFFSET %2), 0))")
                         .arg(m)
                         .arg(limit - 1);
            values << key;
        }
        // `latest` orders a wash by moment, then by local id (the later recorded of two at the
        // same moment), in a text of fixed-width tail; with it the only max() of each grouping,
        // SQLite takes the bare `plate` from the row holding it: the plate as typed last.
        const QString sql = QStringLiteral(
            "WITH groups AS (SELECT plate_key, service_name, COUNT(*) AS n, SUM(amount) AS spent, "
            "MAX(performed_at || ' ' || substr('00000000000000000000' || id, -20)) AS latest, "
            "plate "
            "FROM activities WHERE %1 "
            "GROUP BY plate_key, service_name), "
            "plates AS (SELECT plate_key, SUM(n) AS visits, SUM(spent) AS spent, MAX(latest) AS "
            "latest, plate FROM groups GROUP BY plate_key ORDER BY visits DESC, spent DESC, plate, "
            "plate_key LIMIT %2) "
            "SELECT p.plate, p.plate_key, p.visits, p.spent, substr(p.latest, 1, length(p.latest) "
            "- 21) AS last, (SELECT g.service_name FROM groups g WHERE g.plate_key = p.plate_key "
            "ORDER BY g.n DESC, g.service_name LIMIT 1) AS top FROM plates p ORDER BY p.visits "
            "DESC, p.spent DESC, p.plate, p.plate_key");
        QList<RegularCustomer> customers;
        for (const SqlRow &row : c.select(sql.arg(where).arg(std::max(limit, 0)), values)) {
            RegularCustomer customer;
            customer.plate = row.value(QStringLiteral("plate")).toString();
            customer.plateKey = row.value(QStringLiteral("plate_key")).toString();
            customer.visits = row.value(QStringLiteral("visits")).toLongLong();
            customer.spent = row.value(QStringLiteral("spent")).toLongLong();
            customer.lastAt = row.value(QStringLiteral("last")).toString();
            customer.topService = row.value(QStringLiteral("top")).toString();
            customers.append(customer);
        }
        return customers;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

} // namespace norvy
