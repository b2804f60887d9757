#pragma once

#include "rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace norvy {

class LocalDb;

// A wash as an export writes it: the row and the name of its place.
struct ExportedWash {
    Activity activity;
    QString placeName;
};

// Reads the washes of a range of UTC days, oldest first (performed_at, then local id), one
// page at a time: an export of years holds one page in memory, and the screens' reads go
// between two pages instead of waiting for the whole range.
class ActivityExportReader {
public:
    // Every place when placeId is none or 0; days are day keys, both ends included.
    ActivityExportReader(LocalDb &db, std::optional<qint64> placeId, const QString &fromDay,
                         const QString &toDay);

    // The next washes, at most `limit`; an empty page once the range is read.
    QCoro::Task<QList<ExportedWash>> next(int limit);

    // The query of a page with its values after (performedAt, id); public for the plan test.
    static QString pageSql(bool onePlace);

private:
    LocalDb &m_db;
    std::optional<qint64> m_placeId;
    QString m_from;
    QString m_to;
    QString m_afterPerformedAt; // the last wash read: where the next page starts
    qint64 m_afterId = -1;
};

} // namespace norvy
