#include "ActivityExportReader.h"

#include "LocalDb.h"
#include "RowReaders.h"
#include "Statistics.h"

#include <QHash>

namespace norvy {

ActivityExportReader::ActivityExportReader(LocalDb &db, std::optional<qint64> placeId,
                                           const QString &fromDay, const QString &toDay)
    : m_db(db)
    , m_placeId(placeId && *placeId != 0 ? placeId : std::nullopt)
    , m_from(fromDay)
    , m_to(toDay)
    , m_afterPerformedAt(fromDay) {} // the range's start: every wash in it comes after

QString ActivityExportReader::pageSql(bool onePlace) {
    // Row values keep the walk on an index in (performed_at, id) order: each page starts
    // where the last one ended, never at an offset that reads the skipped rows again. No join:
    // with the places in the outer loop, every page would sort the rest of the range. The
    // window is Statistics::windowCondition's range on the text. The index range starts at
    // the last wash read (max of the two lower bounds): SQLite does not start it from the row
    // value, and every page would walk again all the rows before it.
    const int first = onePlace ? 2 : 1;
    return QStringLiteral("SELECT * FROM activities WHERE %1performed_at >= max($%2, $%4) AND "
                          "performed_at < $%3 AND (performed_at, id) > ($%4, $%5) ORDER BY "
                          "performed_at, id LIMIT $%6")
        .arg(onePlace ? QStringLiteral("place_id = $1 AND ") : QString())
        .arg(first)
        .arg(first + 1)
        .arg(first + 2)
        .arg(first + 3)
        .arg(first + 4);
}

QCoro::Task<QList<ExportedWash>> ActivityExportReader::next(int limit) {
    QVariantList values;
    if (m_placeId) {
        values << *m_placeId;
    }
    values << Statistics::windowValues({m_from, m_to}) << m_afterPerformedAt << m_afterId << limit;
    const QString sql = pageSql(m_placeId.has_value());
    auto work = [sql, values](SqlConnection &c) {
        QHash<qint64, QString> places;
        for (const SqlRow &row : c.select(QStringLiteral("SELECT id, name FROM places"))) {
            places.insert(row.value(QStringLiteral("id")).toLongLong(),
                          row.value(QStringLiteral("name")).toString());
        }
        const QList<Activity> activities = readActivities(c.selectTable(sql, values));
        QList<ExportedWash> page;
        page.reserve(activities.size());
        for (const Activity &activity : activities) {
            page.append({activity, places.value(activity.placeId)});
        }
        return page;
    };
    QList<ExportedWash> page = co_await m_db.onWorker(std::move(work));
    if (!page.isEmpty()) {
        m_afterPerformedAt = page.last().activity.performedAt;
        m_afterId = page.last().activity.id;
    }
    co_return page;
}

} // namespace norvy
