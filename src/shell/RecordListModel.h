#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// A list of records (one QVariantMap per row) shown to QML as a list model whose roles are
// the record fields named at construction. A screen model re-reads its list and hands it to
// setRecords(): rows that stay are updated in place and new or vanished rows are inserted or
// removed, so that a view keeps its scroll position and the focused delegate. With a key role,
// rows are matched by that field; without one, by position. Only a re-read whose kept rows
// come in another order (or whose keys repeat) resets the whole model.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists are built by the screen models.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RecordListModel(const QStringList &roles, const QString &keyRole = QString(),
                             QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRecords(const QList<QVariantMap> &records);
    const QList<QVariantMap> &records() const { return m_records; }
    int count() const { return int(m_records.size()); }
    QStringList roles() const { return m_roles; }

    // The record of a row (its role fields only); empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    // The roles whose values differ between two records.
    QList<int> changedRoles(const QVariantMap &before, const QVariantMap &after) const;
    void update(int row, const QVariantMap &record);
    void insert(int row, const QList<QVariantMap> &records);
    void remove(int first, int last);
    void resetTo(const QList<QVariantMap> &records);
    void setByPosition(const QList<QVariantMap> &records);
    // False when the rows cannot be matched by key (the caller then resets).
    bool setByKey(const QList<QVariantMap> &records);

    QStringList m_roles;
    QString m_keyRole;
    QList<QVariantMap> m_records;
};

} // namespace norvy
