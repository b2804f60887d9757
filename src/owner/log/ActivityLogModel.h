#pragma once

#include "ActivityLogRow.h"
#include "rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The washes of an activity log, newest first, one row per wash with every text its entry
// shows (see ActivityLogRow). The owner's and the employee's logs fill it from
// listRecentActivities with `limit`.
class ActivityLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The log's washes are loaded by its screen model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // How many of the latest washes a log reads.
    static constexpr int limit = 250;

    enum Role {
        WashIdRole = Qt::UserRole + 1,
        PlateRole,
        AmountTextRole,
        CommissionTextRole,
        NetTextRole,
        TimeTextRole,
        ServiceNameRole,
        EmployeeNameRole,
        PaymentLabelRole,
        ExtrasTextRole,
        StatusTextRole,
        StatusIconRole,
        StatusToneRole,
        DayKeyRole,
        VehicleTypeRole,
        PlaceNameRole,
    };

    explicit ActivityLogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows by these washes, in the order given.
    // With placeNames (local id → name), each row names its place: the log of every place.
    void setActivities(const QList<Activity> &activities,
                       const QHash<qint64, QString> &placeNames = {});
    const QList<ActivityLogRow> &rows() const { return m_rows; }
    // The wash of a row as stored (for its receipt); none when no row has that id.
    std::optional<Activity> activity(qint64 washId) const;
    int count() const { return int(m_rows.size()); }

Q_SIGNALS:
    void countChanged();

private:
    QList<ActivityLogRow> m_rows;
    QHash<qint64, Activity> m_activities;
};

} // namespace norvy
