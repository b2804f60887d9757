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

// The reports and the employee table read every figure they need from the two figure
// indexes, never from the rows: a day, week or month of a place (or of every place, one
// place after the other) is a range of the first; the table of all time and all places walks
// the second in name order, without sorting a journal of years. The log of every place reads
// the latest washes by performed_at, which the per-place index (created by the migrations,
// repeated here with the same definition so that a dropped one comes back) cannot give
// without sorting the whole journal.
const IndexDefinition kIndexes[] = {
    {"idx_activities_server_id", "server_id", false},
    {"idx_activities_place_performed", "place_id, performed_at DESC", true},
    {"idx_activities_performed", "performed_at", true},
    {"idx_activities_place_day_figures",
     "place_id, performed_at, employee_name, service_name, amount, commission_amount, "
     "amount_after_commission, payment_method",
     true},
    {"idx_activities_employee_figures",
     "employee_name, amount, commission_amount, amount_after_commission", true},
    // The plates of a window, for the home screens' distinct and returning plates.
    {"idx_activities_place_day_plates", "place_id, performed_at, plate", true},
};

// A file indexed before the reports split the revenue by payment method has the figures
// index without that column: it counts as missing, and is built again with it.
bool figuresIndexOutdated(SqlConnection &connection) {
    bool hasPaymentMethod = false;
    const auto columns = connection.select(
        QStringLiteral("SELECT name FROM pragma_index_info('idx_activities_place_day_figures')"));
    for (const SqlRow &column : columns) {
        hasPaymentMethod |=
            column.value(QStringLiteral("name")) == QStringLiteral("payment_method");
    }
    return !columns.isEmpty() && !hasPaymentMethod;
}

} // namespace

QStringList missingJournalIndexes(SqlConnection &connection) {
    QSet<QString> present;
    for (const SqlRow &row : connection.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'activities'"))) {
        present.insert(row.value(QStringLiteral("name")).toString());
    }
    if (figuresIndexOutdated(connection)) {
        present.remove(QStringLiteral("idx_activities_place_day_figures"));
    }
    QStringList missing;
    for (const IndexDefinition &index : kIndexes) {
        if (!present.contains(QLatin1String(index.name))) {
            missing.append(QLatin1String(index.name));
        }
    }
    return missing;
}

bool journalReadStructuresReady(SqlConnection &connection) {
    return missingJournalIndexes(connection).isEmpty() && figureRollupsReady(connection);
}

void ensureJournalReadStructures(SqlConnection &connection) {
    if (figuresIndexOutdated(connection)) {
        connection.executeScript(
            QStringLiteral("DROP INDEX IF EXISTS idx_activities_place_day_figures"));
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
