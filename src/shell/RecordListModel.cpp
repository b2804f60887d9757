/*
 * Keeps a list model in step with freshly read records by turning the difference into row signals.
 * setRecords() picks the way: by position without a key role, otherwise by key, with a full reset
 * when the keys cannot be matched. Both ways end in update(), insert() and remove(), which change
 * m_records and announce it together, so the rows a view sees agree with the stored ones at each
 * step.
 */
#include "RecordListModel.h"

#include <QSet>

namespace norvy {

RecordListModel::RecordListModel(const QStringList &roles, const QString &keyRole, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(roles)
    , m_keyRole(keyRole) {}

int RecordListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const {
    // Undoes the numbering of roleNames(): Qt::UserRole + 1 is field 0, Qt::UserRole + 3 is field
    // 2. Built-in roles such as Qt::DisplayRole come out negative and give an empty value.
    const int field = role - (Qt::UserRole + 1);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        field < 0 || field >= m_roles.size()) {
        return {};
    }
    return m_records.at(index.row()).value(m_roles.at(field));
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i) {
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i).toUtf8());
    }
    return names;
}

QVariantMap RecordListModel::get(int row) const {
    QVariantMap record;
    if (row < 0 || row >= count()) {
        return record;
    }
    for (const QString &role : m_roles) {
        // A field the record lacks is still inserted, with an invalid value, so each result has
        // the same keys.
        record.insert(role, m_records.at(row).value(role));
    }
    return record;
}

void RecordListModel::setRecords(const QList<QVariantMap> &records) {
    const int before = count();
    if (m_keyRole.isEmpty()) {
        setByPosition(records);
    } else if (!setByKey(records)) {
        resetTo(records);
    }
    // Emitted once, after all row changes. Replacing one row by another leaves the count equal and
    // emits nothing.
    if (count() != before) {
        Q_EMIT countChanged();
    }
}

QList<int> RecordListModel::changedRoles(const QVariantMap &before,
                                         const QVariantMap &after) const {
    QList<int> roles;
    for (int i = 0; i < m_roles.size(); ++i) {
        const QString &role = m_roles.at(i);
        const QVariant a = before.value(role);
        const QVariant b = after.value(role);
        // Types count too: 2000 and "2000" show differently.
        if (a.metaType() != b.metaType() || a != b) {
            roles << Qt::UserRole + 1 + i;
        }
    }
    return roles;
}

void RecordListModel::update(int row, const QVariantMap &record) {
    const QList<int> roles = changedRoles(m_records.at(row), record);
    // Stored even when no role differs, because records() also exposes fields that are not roles.
    m_records[row] = record;
    if (!roles.isEmpty()) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, roles);
    }
}

void RecordListModel::insert(int row, const QList<QVariantMap> &records) {
    // The list must not be empty, or the last row would come before the first. Both callers make
    // sure of it.
    beginInsertRows(QModelIndex(), row, row + int(records.size()) - 1);
    for (int i = 0; i < records.size(); ++i) {
        m_records.insert(row + i, records.at(i));
    }
    endInsertRows();
}

void RecordListModel::remove(int first, int last) {
    beginRemoveRows(QModelIndex(), first, last);
    m_records.remove(first, last - first + 1);
    endRemoveRows();
}

void RecordListModel::resetTo(const QList<QVariantMap> &records) {
    beginResetModel();
    m_records = records;
    endResetModel();
}

// Trims the tail, updates the shared rows, then appends. From 5 rows to 3, kept is 3 and rows 3 to
// 4 are removed; from 3 to 5, two rows are inserted at 3.
void RecordListModel::setByPosition(const QList<QVariantMap> &records) {
    const int kept = int(std::min(m_records.size(), records.size()));
    if (records.size() < m_records.size()) {
        remove(kept, count() - 1);
    }
    for (int row = 0; row < kept; ++row) {
        update(row, records.at(row));
    }
    if (records.size() > kept) {
        insert(kept, records.mid(kept));
    }
}

// Example: from A, B, C, D to A, D, E, the kept keys are A, D on both sides. B and C go as one
// run, A and D are updated in place, and E is inserted at row 2.
bool RecordListModel::setByKey(const QList<QVariantMap> &records) {
    const auto keyOf = [this](const QVariantMap &record) {
        // Keys are compared as text, so 7 and "7" match. Records without the field share the empty
        // key, and two of them count as a repeat.
        return record.value(m_keyRole).toString();
    };
    QSet<QString> oldKeys;
    for (const QVariantMap &record : std::as_const(m_records)) {
        oldKeys.insert(keyOf(record));
    }
    QSet<QString> newKeys;
    for (const QVariantMap &record : records) {
        newKeys.insert(keyOf(record));
    }
    // A set smaller than its list means a repeated key, which could match more than one row.
    // Nothing has been changed yet at this point.
    if (oldKeys.size() != m_records.size() || newKeys.size() != records.size()) {
        return false;
    }
    // The rows that stay must keep their order.
    QStringList keptBefore;
    for (const QVariantMap &record : std::as_const(m_records)) {
        if (newKeys.contains(keyOf(record))) {
            keptBefore << keyOf(record);
        }
    }
    QStringList keptAfter;
    for (const QVariantMap &record : records) {
        if (oldKeys.contains(keyOf(record))) {
            keptAfter << keyOf(record);
        }
    }
    if (keptBefore != keptAfter) {
        return false;
    }

    // Vanished rows, one run at a time from the end.
    for (int row = count() - 1; row >= 0;) {
        // Going from the end keeps the row numbers still to be visited valid after each removal.
        if (newKeys.contains(keyOf(m_records.at(row)))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !newKeys.contains(keyOf(m_records.at(first - 1)))) {
            --first;
        }
        remove(first, row);
        row = first - 1;
    }
    // New rows where they belong, then the kept rows' new values.
    for (int row = 0; row < records.size();) {
        // Rows before this one already equal the new list, so a differing key here means that new
        // records come first.
        if (row < count() && keyOf(m_records.at(row)) == keyOf(records.at(row))) {
            update(row, records.at(row));
            ++row;
            continue;
        }
        int end = row;
        // Gathers neighbouring new records, so that they go in with one signal.
        while (end < records.size() && !oldKeys.contains(keyOf(records.at(end)))) {
            ++end;
        }
        if (end == row) {
            return false; // cannot happen with the order checked above; the caller resets
        }
        insert(row, records.mid(row, end - row));
        row = end;
    }
    return true;
}

} // namespace norvy
