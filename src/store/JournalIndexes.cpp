#include "JournalIndexes.h"

#include "FigureRollups.h"
#include "SqlConnection.h"

#include <QSet>

namespace norvy {

namespace {

struct IndexDefinition {
    const char *name;
    const char *columns; // ON activities (…)
    bool read;
};

// The logs read the latest washes of a place, or of every place by performed_at; the
// per-place index is created by the migrations and repeated here with the same definition so
// that a dropped one comes back. The figures are read from their sums by day
// (FigureRollups.h), and the home screens' plates of a window from the last but one index.
// The figures name an employee no longer listed after its latest wash: the last but one.
// The record form finds a car's earlier visits at its place as its plate is typed, and the
// regular customers a car's washes, by the plate's key (PlateKey.h): the last.
const IndexDefinition kIndexes[] = {
    {"idx_activities_server_id", "server_id", false},
    {"idx_activities_place_performed", "place_id, performed_at DESC", true},
    {"idx_activities_performed", "performed_at", true},
    {"idx_activities_place_day_plates", "place_id, performed_at, plate", true},
    {"idx_activities_employee_latest", "employee_server_id, performed_at", true},
    {"idx_activities_place_plate_key", "place_id, plate_key, performed_at", true},
};

// Indexes of earlier builds that held the figures of every wash a second time; the sums by
// day answer those reads, so a file that has them loses them (and every write two B-trees).
// The plate as typed is no longer looked up by place: its key is.
const char *const kRetiredIndexes[] = {"idx_activities_place_day_figures",
                                       "idx_activities_employee_figures",
                                       "idx_activities_place_plate"};

QSet<QString> activityIndexes(SqlConnection &connection) {
    QSet<QString> present;
    for (const SqlRow &row : connection.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'activities'"))) {
        present.insert(row.value(QStringLiteral("name")).toString());
    }
    return present;
}

QStringList missingFrom(const QSet<QString> &present) {
    QStringList missing;
    for (const IndexDefinition &index : kIndexes) {
        if (!present.contains(QLatin1String(index.name))) {
            missing.append(QLatin1String(index.name));
        }
    }
    return missing;
}

} // namespace

QStringList missingJournalIndexes(SqlConnection &connection) {
    return missingFrom(activityIndexes(connection));
}

bool journalReadStructuresReady(SqlConnection &connection) {
    const QSet<QString> present = activityIndexes(connection);
    for (const char *retired : kRetiredIndexes) {
        if (present.contains(QLatin1String(retired))) {
            return false;
        }
    }
    return missingFrom(present).isEmpty() && figureRollupsReady(connection);
}

void ensureJournalReadStructures(SqlConnection &connection) {
    for (const char *retired : kRetiredIndexes) {
        connection.executeScript(
            QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(retired)));
    }
    for (const IndexDefinition &index : kIndexes) {
        connection.executeScript(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON activities (%2)")
                                     .arg(QLatin1String(index.name), QLatin1String(index.columns)));
    }
    if (!figureRollupsReady(connection)) {
        buildFigureRollups(connection);
    }
}

void dropJournalReadStructures(SqlConnection &connection) {
    dropFigureRollupTriggers(connection);
    for (const IndexDefinition &index : kIndexes) {
        if (index.read) {
            connection.executeScript(
                QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index.name)));
        }
    }
}

} // namespace norvy
