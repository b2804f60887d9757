#pragma once

#include "ExportJob.h"
#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ReportPlaceName.h"
#include "ScreenModel.h"
#include "Statistics.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace norvy {

// What one read of the table asks: the place and the period. "all" reads all time, "day"
// the day key in `day` ("" for all time), "week" the seven days ending on `weekEnd`, "month"
// the month key in `month` (week and month: today's when the field is empty).
struct PerformanceRequest {
    std::optional<qint64> place;
    QString day;
    QString period = QStringLiteral("all");
    QString weekEnd;
    QString month;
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
// places), over all time, one UTC day, seven days or a month, with a search on the name that
// never reads again. The table shown is that of the latest place and period.
class OwnerPerformanceModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY dayChanged)
    // "all", "day", "week" or "month"; typing a day chooses "day", emptying it "all".
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY periodChanged)
    // The period switch's entries: value and label.
    Q_PROPERTY(QVariantList periods READ periods CONSTANT)
    Q_PROPERTY(QString weekEnd READ weekEnd WRITE setWeekEnd NOTIFY periodChanged)
    Q_PROPERTY(QString month READ month WRITE setMonth NOTIFY periodChanged)
    // The header row: label and icon of each column.
    Q_PROPERTY(QVariantList columns READ columns CONSTANT)
    Q_PROPERTY(norvy::RecordListModel *rows READ rows CONSTANT)
    // The line under the table: no row read, no row found, or nothing.
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY rowsChanged)
    // The place the table speaks of, by its whole name, or "Tous les lieux".
    Q_PROPERTY(QString placeName READ placeName NOTIFY placeNameChanged)
    // The exports of the table as shown.
    Q_PROPERTY(norvy::ExportJob *exportJob READ exportJob CONSTANT)
    // The names the save dialog proposes.
    Q_PROPERTY(QString csvFileName READ csvFileName NOTIFY rowsChanged)
    Q_PROPERTY(QString pdfFileName READ pdfFileName NOTIFY rowsChanged)

public:
    using Reader = std::function<QCoro::Task<QList<EmployeePerformance>>(
        AppContext &, const PerformanceRequest &)>;

    explicit OwnerPerformanceModel(QObject *parent = nullptr); // the running program
    explicit OwnerPerformanceModel(AppContext &context, QObject *parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString day() const { return m_day; }
    void setDay(const QString &day);
    QString period() const { return m_period; }
    void setPeriod(const QString &period);
    static QVariantList periods();
    QString weekEnd() const { return m_weekEnd; }
    void setWeekEnd(const QString &end);
    QString month() const { return m_month; }
    void setMonth(const QString &month);
    // What the next read asks for.
    PerformanceRequest request() const;
    static QVariantList columns();
    RecordListModel *rows() const { return m_rows; }
    QString emptyLine() const;
    QString placeName() const { return m_placeName.text(); }
    // The name of the place last given; the latest place wins.
    QCoro::Task<void> readPlaceName();

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    QCoro::Task<void> load();
    ExportJob *exportJob() const { return m_export; }
    QString csvFileName() const { return suggestedFileName(QStringLiteral("csv")); }
    QString pdfFileName() const { return suggestedFileName(QStringLiteral("pdf")); }
    // The table as shown (the search applied) as a file; `target` is a path or a file URL.
    Q_INVOKABLE void exportCsv(const QString &target);
    Q_INVOKABLE void exportPdf(const QString &target);
    // norvy-performance-<period>.<extension>, for the save dialog.
    Q_INVOKABLE QString suggestedFileName(const QString &extension) const;
    // The period read, as a line: "Toutes les dates", a day, a week or a month.
    QString periodLine() const;
    QCoro::Task<void> printPdf(const QString &path);

    // Where the rows are read from (tests put a delay in front of readPerformance).
    void setReader(Reader reader) { m_reader = std::move(reader); }

Q_SIGNALS:
    void searchChanged();
    void dayChanged();
    void periodChanged();
    void rowsChanged();
    void placeNameChanged();

private:
    void showRows();

    QString m_search;
    QString m_day;
    QString m_period = QStringLiteral("all");
    QString m_weekEnd;
    QString m_month;
    std::optional<qint64> m_place;
    ReportPlaceName m_placeName;
    QList<EmployeePerformance> m_read;
    RecordListModel *m_rows;
    Reader m_reader = readPerformance;
    ExportJob *m_export;
    LatestRequest m_loads;
};

} // namespace norvy
