#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace norvy {

class LocalDb;

// Revenue by payment method; the three amounts add up to the revenue. A method other than
// cash or mobile money can only come from a caller that wrote it as is.
struct PaymentSplit {
    qint64 cash = 0;
    qint64 mobileMoney = 0;
    qint64 other = 0;
    QStringList otherMethods; // the other methods' stored names, empty when there is none
};

struct PeriodSummary {
    qint64 count = 0;
    qint64 revenue = 0;
    qint64 commissions = 0;
    qint64 netRevenue = 0;
    PaymentSplit payments;
};

struct PlateStats {
    qint64 uniquePlates = 0;
    qint64 returningPlates = 0;
};

// Names and days are null QStrings when the window holds no wash.
struct PeriodHighlights {
    QString topService;
    QString topEmployee;
    qint64 washesWithExtras = 0;
};

struct DailyReport : PeriodSummary {
    QString topService;
    QString topEmployee;
};

// The washes and revenue of one day of a window (days without washes are not listed).
struct DayFigures {
    QString day;
    qint64 count = 0;
    qint64 revenue = 0;
};

struct WeeklyReport : PeriodSummary {
    QString busiestDay;
    QString bestEmployee;
    QList<DayFigures> days; // in day order
};

struct MonthlyReport : PeriodSummary {
    QString topService;
    QString topEmployee;
    QString busiestDay;
    QList<DayFigures> days; // in day order
};

// One employee: the washes carrying its cloud id, under its current name (that of the
// employees list, else of its latest wash), or those without one that carry this name.
struct EmployeePerformance {
    QString name;
    QString employeeServerId; // null for the washes grouped by name
    qint64 count = 0;
    qint64 revenue = 0;
    qint64 commissions = 0;
    qint64 netRevenue = 0;
};

// One car among the regular customers of a period: the washes whose plates share a key
// (PlateKey.h), shown under the plate as typed on the latest of them.
struct RegularCustomer {
    QString plate;
    QString plateKey; // as the washes store it: ActivityJournal::listCarActivities reads them
    qint64 visits = 0;
    qint64 spent = 0;
    QString lastAt;     // performed_at of its latest wash in the period
    QString topService; // its most frequent service (on a tie, the first by name)
};

// A set of washes by the day key of performed_at: [fromKey, toKey] compared as text.
struct DayWindow {
    QString fromKey;
    QString toKey;
};

// Figures of the local journal; every wash counts whatever its sync status.
class Statistics {
public:
    using Clock = std::function<QDateTime()>;

    Statistics(LocalDb &db, Clock clock)
        : m_db(db)
        , m_clock(std::move(clock)) {}

    // period: "today", "week", or anything else for the month.
    QCoro::Task<PeriodSummary> getPeriodSummary(std::optional<qint64> placeId,
                                                const QString &period);
    QCoro::Task<PlateStats> getPlateStats(std::optional<qint64> placeId, const QString &period);
    QCoro::Task<PeriodHighlights> getPeriodHighlights(std::optional<qint64> placeId,
                                                      const QString &period);
    QCoro::Task<DailyReport> getDailyReport(std::optional<qint64> placeId, const QString &day);
    QCoro::Task<WeeklyReport> getWeeklyReport(std::optional<qint64> placeId, const QString &endDay);
    QCoro::Task<MonthlyReport> getMonthlyReport(std::optional<qint64> placeId,
                                                const QString &month);
    // Largest count first; the given day when it has the form of a day key, else every wash.
    QCoro::Task<QList<EmployeePerformance>> getEmployeePerformance(std::optional<qint64> placeId,
                                                                   const QString &day);
    // The same table over the seven days of getWeeklyReport and the month of getMonthlyReport
    // (same defaults for an end day or a month without the form of a key).
    QCoro::Task<QList<EmployeePerformance>> getWeeklyPerformance(std::optional<qint64> placeId,
                                                                 const QString &endDay);
    QCoro::Task<QList<EmployeePerformance>> getMonthlyPerformance(std::optional<qint64> placeId,
                                                                  const QString &month);

    // The cars that came most in a month (a key; this month's without the form of one), most
    // visits first, then most spent, then plate shown; at most `limit`.
    QCoro::Task<QList<RegularCustomer>> getRegularCustomers(std::optional<qint64> placeId,
                                                            const QString &month, int limit = 100);

    // The home periods: today and week on the UTC calendar, the month on the local one.
    static DayWindow periodWindow(const QString &period, const QDateTime &now);

    // The SQL condition selecting the washes of a window by performed_at, written as ranges
    // on the text so that idx_activities_place_performed serves it, with the values it binds
    // from $first on. Selects exactly what substr(performed_at, 1, 10) BETWEEN from AND to does.
    static QString windowCondition(int first);
    static QVariantList windowValues(const DayWindow &window);
    // The same for one month key (substr(performed_at, 1, 7) = month).
    static QVariantList monthValues(const QString &monthKey);

private:
    LocalDb &m_db;
    Clock m_clock;
};

} // namespace norvy
