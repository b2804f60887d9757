#pragma once

#include "SqlConnection.h"
#include "rows.h"

namespace norvy {

// Query rows → row types. Absent or NULL text reads as a null QString, a NULL JSON column as '[]'.
QList<Place> readPlaces(const QList<SqlRow> &rows);
QList<Service> readServices(const QList<SqlRow> &rows);
QList<Extra> readExtras(const QList<SqlRow> &rows);
QList<Activity> readActivities(const QList<SqlRow> &rows);
QList<Activity> readActivities(const SqlTable &table);

template <typename T> QList<T> readNamedRows(const QList<SqlRow> &rows) {
    QList<T> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        T item;
        item.id = row.value(QStringLiteral("id")).toLongLong();
        item.serverId = row.value(QStringLiteral("server_id")).toString();
        item.placeId = row.value(QStringLiteral("place_id")).toLongLong();
        item.name = row.value(QStringLiteral("name")).toString();
        result.append(std::move(item));
    }
    return result;
}

} // namespace norvy
