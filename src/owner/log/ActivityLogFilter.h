#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

class ActivityLogModel;

// The rows of an activity log that the search and the day leave, in the loaded order. Runs
// over the loaded rows in memory on every keystroke; never reads the database.
//
// Search: trimmed and lower-cased, it must be contained in the plate, the service, the
// employee, the commission or the net amount in plain digits, the payment code or label, or
// the extras text (the amount itself is not searched). Day: a YYYY-MM-DD key compared with
// the first ten characters of performed_at, i.e. the UTC day of the wash; empty for all days.
class ActivityLogFilter : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The log's filter belongs to its screen model.")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY dayChanged)
    // Rows shown.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The line under the list: "Aucune donnée" when nothing was loaded, "Aucun lavage ne
    // correspond aux filtres." when the filters leave nothing, else empty.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

public:
    explicit ActivityLogFilter(ActivityLogModel *rows, QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString day() const { return m_day; }
    void setDay(const QString &day);
    int count() const { return m_count; }
    QString emptyText() const { return m_emptyText; }

    // Empties the day (the "Toutes les dates" button).
    Q_INVOKABLE void clearDay() { setDay(QString()); }

Q_SIGNALS:
    void searchTextChanged();
    void dayChanged();
    void countChanged();
    void emptyTextChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void refresh();

    ActivityLogModel *m_rows;
    QString m_searchText;
    QString m_needle; // trimmed and lower-cased
    QString m_day;
    int m_count = 0;
    QString m_emptyText;
};

} // namespace norvy
