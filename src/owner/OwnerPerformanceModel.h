#pragma once

#include "RecordListModel.h"
#include "ScreenModel.h"
#include "Statistics.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace norvy {

// What one read of the table asks: the place, and a day key or "" for all time.
struct PerformanceRequest {
    std::optional<qint64> place;
    QString day;
};

// The rows of the table from the local journal, largest count first.
QCoro::Task<QList<EmployeePerformance>> readPerformance(AppContext &context,
                                                        const PerformanceRequest &request);

// The day a field's text asks for: the trimmed text when it has the form YYYY-MM-DD, else ""
// (every day).
QString performanceDay(const QString &field);
// The rows shown for a search: the trimmed, lower-cased search contained in the lower-cased
// name (every row for an empty search). Each record: name, count (formatNumberFr), revenue,
// commissions, net (formatMoney).
QList<QVariantMap> performanceRows(const QList<EmployeePerformance> &read, const QString &search);

// The employee performance table: one row per employee name of the washes of a place (or all
// places), over all time or one UTC day, with a search on the name that never reads again.
class OwnerPerformanceModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY dayChanged)
    // The header row: label and icon of each column.
    Q_PROPERTY(QVariantList columns READ columns CONSTANT)
    Q_PROPERTY(norvy::RecordListModel *rows READ rows CONSTANT)
    // The line under the table: no row read, no row found, or nothing.
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY rowsChanged)

public:
    using Reader = std::function<QCoro::Task<QList<EmployeePerformance>>(
        AppContext &, const PerformanceRequest &)>;

    explicit OwnerPerformanceModel(QObject *parent = nullptr); // the running program
    explicit OwnerPerformanceModel(AppContext &context, QObject *parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString day() const { return m_day; }
    void setDay(const QString &day);
    static QVariantList columns();
    RecordListModel *rows() const { return m_rows; }
    QString emptyLine() const;

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    QCoro::Task<void> load();
    // Where the rows are read from (tests put a delay in front of readPerformance).
    void setReader(Reader reader) { m_reader = std::move(reader); }

Q_SIGNALS:
    void searchChanged();
    void dayChanged();
    void rowsChanged();

private:
    void showRows();

    QString m_search;
    QString m_day;
    std::optional<qint64> m_place;
    QList<EmployeePerformance> m_read;
    RecordListModel *m_rows;
    Reader m_reader = readPerformance;
    int m_generation = 0;
};

} // namespace norvy
