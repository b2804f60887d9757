/*
 * Shows the day, week and month reports of one place or all places, one card at a time. A change
 * of tab or field goes through changed(), which redraws the card from the figures held and then
 * starts recompute(); setPlace() starts recompute() directly. That reads all three reports in one
 * go and redraws the card when they arrive. Reads may overlap, so m_generation lets only the
 * latest one store its figures.
 */
#include "OwnerReportsModel.h"

#include "AppContext.h"
#include "DayKeys.h"
#include "TextCatalogue.h"

namespace norvy {

QCoro::Task<ReportSet> readReports(AppContext &context, const ReportRequest &request) {
    Statistics statistics(context.localDb(), [&context] { return context.now(); });
    // A failed read leaves its report absent, and the screen its previous figures.
    ReportSet set;
    // Each read has its own try block, so a week that fails still lets the day and the month
    // through.
    try {
        set.day = co_await statistics.getDailyReport(request.place, request.keys.day);
    } catch (const std::exception &) {
    }
    try {
        set.week = co_await statistics.getWeeklyReport(request.place, request.keys.end);
    } catch (const std::exception &) {
    }
    try {
        set.month = co_await statistics.getMonthlyReport(request.place, request.keys.month);
    } catch (const std::exception &) {
    }
    co_return set;
}

OwnerReportsModel::OwnerReportsModel(QObject *parent)
    : OwnerReportsModel(*AppContext::program(), parent) {}

OwnerReportsModel::OwnerReportsModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_figures(new RecordListModel(reportFigureRoles(), QStringLiteral("key"), this)) {
    // Taken once: a screen left open over midnight keeps the day it opened on.
    const QDateTime now = context.now();
    // The report day and the week's end both start as today, taken from the same instant as the
    // month.
    m_fields = {todayDayKey(now), todayDayKey(now), currentMonthKey(now)};
    showCard(); // zeros until the first place arrives
}

QVariantList OwnerReportsModel::tabs() {
    // The values are the strings that setTab() receives and that cardOf() and periodLineOf()
    // compare.
    const auto entry = [](const char *value, const char *key) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), catalogueText(key)}};
    };
    return {entry("day", "dailyReport"), entry("week", "weeklyReport"),
            entry("month", "monthlyReport")};
}

void OwnerReportsModel::setTab(const QString &tab) {
    if (tab == m_tab) {
        return;
    }
    m_tab = tab;
    Q_EMIT tabChanged();
    changed();
}

void OwnerReportsModel::setReportDay(const QString &day) {
    if (day != m_fields.day) {
        m_fields.day = day;
        changed();
    }
}

void OwnerReportsModel::setWeekEnd(const QString &end) {
    if (end != m_fields.end) {
        m_fields.end = end;
        changed();
    }
}

void OwnerReportsModel::setReportMonth(const QString &month) {
    if (month != m_fields.month) {
        m_fields.month = month;
        changed();
    }
}

void OwnerReportsModel::setPlace(const QVariant &placeId) {
    bool ok = false;
    const qint64 id = placeId.toLongLong(&ok);
    // An invalid, null or non-integer value means all places. The tab and the fields stay the
    // same, so changed() is not needed, and the card keeps the former figures until the read
    // returns.
    m_place =
        placeId.isValid() && !placeId.isNull() && ok ? std::optional<qint64>(id) : std::nullopt;
    run(&OwnerReportsModel::recompute, "reports");
}

void OwnerReportsModel::changed() {
    Q_EMIT fieldsChanged();
    // Drawn before the read, so the card follows a new tab at once; its figures are still those of
    // the last read until recompute() replaces them.
    showCard();
    run(&OwnerReportsModel::recompute, "reports");
}

QString OwnerReportsModel::periodLineOf(const QString &tab) const {
    if (tab == QStringLiteral("week")) {
        const QDateTime now = context().now();
        // The week's line uses the same reportKeys() call as recompute(), so the line and the
        // request derive their keys alike. The other two lines take the fields as they stand.
        return weekPeriodLine(reportKeys(m_fields, todayDayKey(now), currentMonthKey(now)));
    }
    return tab == QStringLiteral("month") ? monthPeriodLine(m_fields) : dayPeriodLine(m_fields);
}

QList<QVariantMap> OwnerReportsModel::cardOf(const QString &tab) const {
    if (tab == QStringLiteral("week")) {
        return weekCard(m_week);
    }
    // A tab value other than "week" or "month" shows the day, here as in periodLineOf().
    return tab == QStringLiteral("month") ? monthCard(m_month) : dayCard(m_day);
}

QCoro::Task<void> OwnerReportsModel::recompute() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    // Numbers this read before awaiting. Changing the day and then the month starts reads 1 and 2,
    // and read 1 is dropped even if it ends last.
    const int generation = ++m_generation;
    const QDateTime now = context.now();
    const ReportRequest request{m_place,
                                reportKeys(m_fields, todayDayKey(now), currentMonthKey(now))};
    const Reader reader = m_reader; // outlives the model if the screen is left meanwhile
    const ReportSet set = co_await reader(context, request);
    if (!screen || generation != m_generation) {
        co_return; // left, or a later change owns the figures
    }
    // All three reports are stored whichever tab is showing, so that a later switch has figures to
    // draw straight away.
    if (set.day) {
        m_day = *set.day;
    }
    if (set.week) {
        m_week = *set.week;
    }
    if (set.month) {
        m_month = *set.month;
    }
    showCard();
}

void OwnerReportsModel::showCard() {
    // The records are set before the signal, so whoever reacts to cardChanged finds the new card.
    m_figures->setRecords(cardOf(m_tab));
    Q_EMIT cardChanged();
}

} // namespace norvy
