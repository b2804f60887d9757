#include "StationGlance.h"

#include "DayKeys.h"
#include "FigureRollups.h"
#include "LocalDb.h"
#include "Settings.h"

#include <QHash>

namespace norvy {

namespace {

QString instantText(const QDateTime &instant) {
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

std::pair<QString, QString> StationGlance::usualHours(const QDateTime &now, int daysBack) {
    const QDateTime to = now.toUTC().addDays(-daysBack);
    return {instantText(to.addSecs(-3600 * kUsualHours)), instantText(to)};
}

QString StationGlance::washesSql(bool sums) {
    // Over the sums by place and day when they are kept (a month of every place is a few
    // hundred rows), else over the journal's index by place and moment.
    return sums ? QStringLiteral("SELECT place_id, SUM(washes), SUM(revenue) FROM figures_day "
                                 "WHERE place_id IN (SELECT id FROM places) AND day >= $1 AND "
                                 "day < $2 GROUP BY place_id")
                : QStringLiteral("SELECT place_id, COUNT(*), COALESCE(SUM(amount), 0) FROM "
                                 "activities WHERE place_id IN (SELECT id FROM places) AND %1 "
                                 "GROUP BY place_id")
                      .arg(Statistics::windowCondition(1));
}

QString StationGlance::closingsSql() {
    // From the index by moment, which holds both amounts.
    return QStringLiteral("SELECT place_id, COUNT(*), SUM(counted_amount), SUM(journal_amount) "
                          "FROM till_closings WHERE closed_at >= $1 AND closed_at < $2 GROUP BY "
                          "place_id");
}

QString StationGlance::usualSql() {
    QStringList parts;
    for (int day = 1; day <= kLookBackDays; ++day) {
        // One row per place that washed in those hours; `day` tells the days apart.
        parts << QStringLiteral("SELECT place_id, %1 AS day FROM activities WHERE place_id IN "
                                "(SELECT id FROM places) AND performed_at >= $%2 AND "
                                "performed_at < $%3 GROUP BY place_id")
                     .arg(day)
                     .arg(2 * day - 1)
                     .arg(2 * day);
    }
    return QStringLiteral("SELECT place_id, COUNT(*) FROM (%1) GROUP BY place_id")
        .arg(parts.join(QStringLiteral(" UNION ALL ")));
}

QVariantList StationGlance::usualValues(const QDateTime &now) {
    QVariantList values;
    for (int day = 1; day <= kLookBackDays; ++day) {
        const auto [from, to] = usualHours(now, day);
        values << from << to;
    }
    return values;
}

QCoro::Task<QList<StationFigures>> StationGlance::read(const DayWindow &window,
                                                       const QDateTime &now) {
    const QVariantList bounds = Statistics::windowValues(window);
    // Closings by their moment, as the closings list selects them.
    const QVariantList closingBounds{window.fromKey, shiftIsoDate(window.toKey, 1)};
    const QVariantList usualBounds = usualValues(now);
    const QString markPrefix = SettingKey::pullSinceOf(QString());

    auto work = [bounds, closingBounds, usualBounds,
                 markPrefix](SqlConnection &c) -> QList<StationFigures> {
        QList<StationFigures> table;
        QHash<qint64, qsizetype> row; // place id → index in table
        // The places with their pull mark, which the settings keep by the place's cloud id.
        const SqlTable places = c.selectTable(
            QStringLiteral("SELECT p.id, p.name, s.value FROM places p LEFT JOIN local_settings s "
                           "ON s.key = $1 || trim(p.server_id) ORDER BY p.id"),
            {markPrefix});
        for (qsizetype i = 0; i < places.rowCount(); ++i) {
            StationFigures figures;
            figures.placeId = places.at(i, 0).toLongLong();
            figures.name = places.at(i, 1).toString();
            figures.lastReceivedAt = places.at(i, 2).toString().trimmed();
            row.insert(figures.placeId, table.size());
            table.append(figures);
        }
        // Each row of a grouped read onto its place's line (a row of a place deleted meanwhile
        // has none).
        const auto each = [&](const SqlTable &read, auto &&apply) {
            for (qsizetype i = 0; i < read.rowCount(); ++i) {
                const auto found = row.constFind(read.at(i, 0).toLongLong());
                if (found != row.constEnd()) {
                    apply(table[*found], read, i);
                }
            }
        };

        each(c.selectTable(washesSql(figureRollupsReady(c)), bounds),
             [](StationFigures &f, const SqlTable &t, qsizetype i) {
                 f.washes = t.at(i, 1).toLongLong();
                 f.revenue = t.at(i, 2).toLongLong();
             });

        each(c.selectTable(closingsSql(), closingBounds),
             [](StationFigures &f, const SqlTable &t, qsizetype i) {
                 f.closings = t.at(i, 1).toLongLong();
                 f.counted = t.at(i, 2).toLongLong();
                 f.expected = t.at(i, 3).toLongLong();
             });

        each(c.selectTable(usualSql(), usualBounds),
             [](StationFigures &f, const SqlTable &t, qsizetype i) {
                 f.usualDays = t.at(i, 1).toInt();
             });
        return table;
    };
    co_return co_await m_db.onWorker(std::move(work));
}

} // namespace norvy
