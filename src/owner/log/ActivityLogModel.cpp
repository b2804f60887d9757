/*
 * Holds the washes of one load in two forms: display rows for the view and the filter, and the
 * stored records keyed by wash id. setActivities builds both from the same list and swaps them in
 * together, so a row's id leads back to its full record through activity(). The view reads the
 * rows through data() and roleNames(), while the filter reads them directly through rows().
 */
#include "ActivityLogModel.h"

namespace norvy {

ActivityLogModel::ActivityLogModel(QObject *parent)
    : QAbstractListModel(parent) {}

int ActivityLogModel::rowCount(const QModelIndex &parent) const {
    // A flat list has no children, so a valid parent must report 0 rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ActivityLogModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return {};
    }
    const ActivityLogRow &row = m_rows.at(index.row());
    switch (role) {
    case WashIdRole:
        return row.id;
    case PlateRole:
        return row.plate;
    case AmountTextRole:
        return row.amountText;
    case CommissionTextRole:
        return row.commissionText;
    case NetTextRole:
        return row.netText;
    case TimeTextRole:
        return row.timeText;
    case ServiceNameRole:
        return row.serviceName;
    case EmployeeNameRole:
        return row.employeeName;
    case PaymentLabelRole:
        return row.paymentLabel;
    case ExtrasTextRole:
        return row.extrasText;
    case StatusTextRole:
        return row.statusText;
    case StatusIconRole:
        return row.statusIcon;
    case StatusToneRole:
        return row.statusTone;
    case DayKeyRole:
        return row.dayKey;
    case VehicleTypeRole:
        return row.vehicleType;
    case PlaceNameRole:
        return row.placeName;
    default:
        return {};
    }
}

// These names are what QML delegates bind to; a new role needs an entry here, in the enum and in
// data().
QHash<int, QByteArray> ActivityLogModel::roleNames() const {
    return {{WashIdRole, "washId"},
            {PlateRole, "plate"},
            {AmountTextRole, "amountText"},
            {CommissionTextRole, "commissionText"},
            {NetTextRole, "netText"},
            {TimeTextRole, "timeText"},
            {ServiceNameRole, "serviceName"},
            {EmployeeNameRole, "employeeName"},
            {PaymentLabelRole, "paymentLabel"},
            {ExtrasTextRole, "extrasText"},
            {StatusTextRole, "statusText"},
            {StatusIconRole, "statusIcon"},
            {StatusToneRole, "statusTone"},
            {DayKeyRole, "dayKey"},
            {VehicleTypeRole, "vehicleType"},
            {PlaceNameRole, "placeName"}};
}

void ActivityLogModel::setActivities(const QList<Activity> &activities,
                                     const QHash<qint64, QString> &placeNames) {
    QList<ActivityLogRow> rows;
    rows.reserve(activities.size());
    QHash<qint64, Activity> byId;
    for (const Activity &activity : activities) {
        // If an id came twice, both rows would be listed but the later record would replace the
        // earlier one here.
        byId.insert(activity.id, activity);
        ActivityLogRow row = ActivityLogRow::from(activity);
        if (!placeNames.isEmpty()) {
            row.placeName = placeNames.value(activity.placeId);
            // An id missing from placeNames gives an empty place name. Adding the name to the
            // searched texts lets the search find washes by place, which it cannot do in a log of
            // one place.
            row.searched << row.placeName.toLower();
        }
        rows << std::move(row);
    }
    const int before = count();
    // Both containers must be replaced before endResetModel, because the filter recomputes its
    // count and message from m_rows during that signal.
    beginResetModel();
    m_rows = std::move(rows);
    m_activities = std::move(byId);
    endResetModel();
    if (count() != before) {
        Q_EMIT countChanged();
    }
}

std::optional<Activity> ActivityLogModel::activity(qint64 washId) const {
    const auto found = m_activities.constFind(washId);
    // The caller gets its own copy, which stays valid when a later load replaces the hash.
    return found != m_activities.cend() ? std::optional<Activity>(*found) : std::nullopt;
}

} // namespace norvy
