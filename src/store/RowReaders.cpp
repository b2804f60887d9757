#include "RowReaders.h"

namespace norvy {

namespace {
QString text(const SqlRow &row, const char *column) {
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

QString jsonText(const SqlRow &row, const char *column) {
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QStringLiteral("[]") : value.toString();
}

qint64 integer(const SqlRow &row, const char *column) {
    return row.value(QLatin1String(column)).toLongLong();
}
} // namespace

QList<Place> readPlaces(const QList<SqlRow> &rows) {
    QList<Place> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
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

QList<Activity> readActivities(const QList<SqlRow> &rows) {
    QList<Activity> result;
    result.reserve(rows.size());
    for (const SqlRow &row : rows) {
        Activity a;
        a.id = integer(row, "id");
        a.placeId = integer(row, "place_id");
        a.clientLocalId = text(row, "client_local_id");
        a.plate = text(row, "plate");
        a.vehicleType = text(row, "vehicle_type");
        a.serviceName = text(row, "service_name");
        a.servicePrice = integer(row, "service_price");
        a.extrasJson = jsonText(row, "extras_json");
        a.amount = integer(row, "amount");
        a.paymentMethod = text(row, "payment_method");
        a.employeeName = text(row, "employee_name");
        a.employeeServerId = text(row, "employee_server_id");
        a.performedAt = text(row, "performed_at");
        a.clientUpdatedAt = text(row, "client_updated_at");
        a.serverId = text(row, "server_id");
        a.syncStatus = text(row, "sync_status");
        a.syncError = text(row, "sync_error");
        a.commissionLabel = text(row, "commission_label");
        a.commissionAmount = integer(row, "commission_amount");
        a.amountAfterCommission = integer(row, "amount_after_commission");
        result.append(std::move(a));
    }
    return result;
}

} // namespace norvy
