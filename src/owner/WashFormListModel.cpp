/*
 * Serves a list of variant maps to QML, with the role names given at construction deciding which
 * map entries can be read. Role numbers follow the position in that list, and setRecords chooses
 * between a full reset and row-by-row updates.
 */
#include "WashFormListModel.h"

namespace norvy {

WashFormListModel::WashFormListModel(const QStringList &roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(roles) {}

int WashFormListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant WashFormListModel::data(const QModelIndex &index, int role) const {
    // The first field has role Qt::UserRole, the next one more. Built-in roles such as
    // Qt::DisplayRole give a negative field and so an empty value.
    const int field = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= count() || field < 0 || field >= m_roles.size()) {
        return QVariant();
    }
    return m_records.at(index.row()).value(m_roles.at(field));
}

QHash<int, QByteArray> WashFormListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i) {
        names.insert(Qt::UserRole + i, m_roles.at(i).toUtf8());
    }
    return names;
}

void WashFormListModel::setRecords(const QList<QVariantMap> &records) {
    // Equal lengths are compared position by position, so a mere reordering is sent as changed
    // rows. countChanged belongs to this branch alone, as the count cannot move in the other.
    if (records.size() != m_records.size()) {
        beginResetModel();
        m_records = records;
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    for (int row = 0; row < records.size(); ++row) {
        if (records.at(row) != m_records.at(row)) {
            m_records[row] = records.at(row);
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at);
        }
    }
}

QVariantMap WashFormListModel::get(int row) const {
    return row >= 0 && row < count() ? m_records.at(row) : QVariantMap();
}

} // namespace norvy
