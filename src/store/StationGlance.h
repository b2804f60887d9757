#pragma once

#include "Statistics.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

namespace norvy {

class LocalDb;

// One place's line of the owner's table of every station over a window of UTC days.
struct StationFigures {
    qint64 placeId = 0;
    QString name;
    qint64 washes = 0;
    qint64 revenue = 0;
    // The till closings whose moment falls in the window, with the cash they counted and the
    // cash of their periods as the journal knows it now.
    qint64 closings = 0;
    qint64 counted = 0;
    qint64 expected = 0;
    // The newest receive stamp this computer's pulls have seen for the place (the cloud's
    // receivedAt of its last wash to arrive there); empty when none was ever seen.
    QString lastReceivedAt;
    // Of the seven days before `now`, on how many the place recorded a wash in the same hours
    // as the ones just past (see StationGlance::kUsualHours).
    int usualDays = 0;
};

// The table of every station at once, from the local journal, the closings and the pull marks:
// one grouped read per source over all places (never one read per place).
class StationGlance {
public:
    // The hours before now looked at on each of the seven days before: a place that washed in
    // them is one that is usually at work at this hour.
    static constexpr int kUsualHours = 3;
    static constexpr int kLookBackDays = 7;

    explicit StationGlance(LocalDb &db)
        : m_db(db) {}

    // Every place in ascending local id, with its figures over the window and its usual days
    // counted back from `now` (the instant the silence is judged at).
    QCoro::Task<QList<StationFigures>> read(const DayWindow &window, const QDateTime &now);

    // The performed_at bounds of the usual hours `daysBack` days before `now`: [from, to).
    static std::pair<QString, QString> usualHours(const QDateTime &now, int daysBack);

    // The grouped reads, each with its values (the plan of each is checked by the tests):
    // washes and revenue by place over Statistics::windowValues, from the sums by day or from
    // the journal; closings by place over [first day, day after the last); usual days by place
    // over usualValues.
    static QString washesSql(bool sums);
    static QString closingsSql();
    static QString usualSql();
    static QVariantList usualValues(const QDateTime &now);

private:
    LocalDb &m_db;
};

} // namespace norvy
