#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// One list of the wash record form (services, extras, vehicle types, employees, commission
// choices) for QML: one record per row, its fields the roles named at construction. A new
// list of the same length updates the rows in place, so that a ticked box or an open
// drop-down list keeps its delegate; a list of another length replaces the rows.
class WashFormListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The record form builds its lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit WashFormListModel(const QStringList &roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRecords(const QList<QVariantMap> &records);
    const QList<QVariantMap> &records() const { return m_records; }
    int count() const { return int(m_records.size()); }

    // The record of a row; empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QStringList m_roles;
    QList<QVariantMap> m_records;
};

} // namespace norvy
