/*
 * Converts query results into the program's row types, replacing missing values with defaults
 * instead of failing. Places, services and extras are built from rows looked up by column name.
 * Activities can come from SqlRow lists or from a SqlTable; both overloads hand activityFrom a
 * function that fetches one column, so the field mapping exists once. The SqlTable overload
 * depends on activityFrom asking for the same columns in the same order for every row.
 */
#include "RowReaders.h"

namespace norvy {

namespace {
QString text(const SqlRow &row, const char *column) {
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

// Only NULL or an absent column becomes "[]"; empty text passes through unchanged.
QString jsonText(const SqlRow &row, const char *column) {
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QStringLiteral("[]") : value.toString();
}

// toLongLong gives 0 for NULL or text that is no number, so a missing price cannot be told from a
// price of 0.
qint64 integer(const SqlRow &row, const char *column) {
    return row.value(QLatin1String(column)).toLongLong();
}
} // namespace

QList<Place> readPlaces(const QList<SqlRow> &rows) {
    QList<Place> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        // Values are matched to fields by position, so this order must follow the declaration of
        // Place; swapping two text columns would still compile.
        result.append(Place{integer(row, "id"), text(row, "server_id"), text(row, "company_id"),
                            text(row, "company_name"), text(row, "name"), text(row, "code")});
    }
    return result;
}

QList<Service> readServices(const QList<SqlRow> &rows) {
    QList<Service> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        result.append(Service{integer(row, "id"), text(row, "server_id"), integer(row, "place_id"),
                              text(row, "name"), integer(row, "price"),
                              jsonText(row, "vehicle_prices_json"),
                              jsonText(row, "commission_options_json")});
    }
    return result;
}

QList<Extra> readExtras(const QList<SqlRow> &rows) {
    QList<Extra> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        result.append(Extra{integer(row, "id"), text(row, "server_id"), integer(row, "place_id"),
                            text(row, "name"), integer(row, "price")});
    }
    return result;
}

namespace {

// One wash from `value(column)`, whatever the rows are read from.
template <typename Value> Activity activityFrom(Value &&value) {
    // These lambdas hide the helpers of the same name above, which accept only a SqlRow.
    const auto text = [&value](const char *column) {
        const QVariant v = value(column);
        return v.isNull() ? QString() : v.toString();
    };
    const auto integer = [&value](const char *column) { return value(column).toLongLong(); };
    // Keep these reads unconditional and one per column: a read skipped or repeated for some rows
    // would shift the later columns when reading from a SqlTable.
    Activity a;
    a.id = integer("id");
    a.placeId = integer("place_id");
    a.clientLocalId = text("client_local_id");
    a.plate = text("plate");
    a.vehicleType = text("vehicle_type");
    a.serviceName = text("service_name");
    a.servicePrice = integer("service_price");
    // Fetched once into a variable because each call to value moves the SqlTable reader on to its
    // next column.
    const QVariant extras = value("extras_json");
    a.extrasJson = extras.isNull() ? QStringLiteral("[]") : extras.toString();
    a.amount = integer("amount");
    a.paymentMethod = text("payment_method");
    a.employeeName = text("employee_name");
    a.employeeServerId = text("employee_server_id");
    a.performedAt = text("performed_at");
    a.clientUpdatedAt = text("client_updated_at");
    a.serverId = text("server_id");
    a.syncStatus = text("sync_status");
    a.syncError = text("sync_error");
    a.commissionLabel = text("commission_label");
    a.commissionAmount = integer("commission_amount");
    a.amountAfterCommission = integer("amount_after_commission");
    a.tillId = text("till_id");
    a.tillName = text("till_name");
    return a;
}

} // namespace

QList<Activity> readActivities(const QList<SqlRow> &rows) {
    QList<Activity> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        result.append(
            activityFrom([&row](const char *column) { return row.value(QLatin1String(column)); }));
    }
    return result;
}

// Searches the column names for the first row only, instead of once per field and row.
QList<Activity> readActivities(const SqlTable &table) {
    QList<Activity> result;
    const qsizetype rows = table.rowCount();
    result.reserve(rows);
    // activityFrom asks for the columns in one order: the first row finds where each one is,
    // the others take them in the same order.
    QList<qsizetype> positions;
    for (qsizetype row = 0; row < rows; ++row) {
        // Restarts for each row: request 0 is "id", request 1 is "place_id", and so on, matching
        // the entries of positions.
        qsizetype asked = 0;
        result.append(activityFrom([&](const char *column) {
            if (positions.size() <= asked) {
                positions.append(table.columns.indexOf(QLatin1String(column)));
            }
            const qsizetype position = positions.at(asked++);
            // A column missing from the table is remembered as -1 and yields an invalid QVariant,
            // which activityFrom reads as null text, 0 or "[]".
            return position < 0 ? QVariant() : table.at(row, position);
        }));
    }
    return result;
}

} // namespace norvy
