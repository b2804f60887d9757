#pragma once

#include "ExportJob.h"
#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ReportCards.h"
#include "ScreenModel.h"
#include "StationGlance.h"

#include <QCoroTask>
#include <QDateTime>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The records of the table, one per place in ascending local id: key (the place id), name,
// washes (plain digits), revenue, expected and counted (formatMoney, or "pas de clôture" and
// "" without a closing), difference and differenceTone (TillDifference's), received (how long
// ago its last wash reached the cloud, or how long it has been silent), silent, and the whole
// line as assistive technology reads it (accessibleName).
QList<QVariantMap> stationRows(const QList<StationFigures> &table, const QDateTime &now);
// The total line: the same fields summed over every place (the closings' over the places that
// have some; "pas de clôture" when none has), no received time.
QVariantMap stationTotal(const QList<StationFigures> &table);
QStringList stationRowRoles();

// The owner's table of every station over one day, the seven days ending on a day, or a
// month: washes, revenue, the till's closings against the cash expected, and when the last
// wash of each place reached the cloud, with a warning for a usual station gone silent. A row
// opens that place's report of the same period. Read again when the background refresh brings
// washes or closings, or ends (the times age); the latest read wins.
class OwnerStationsModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // "day", "week" or "month".
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(QVariantList periods READ periods CONSTANT)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY periodChanged)
    Q_PROPERTY(QString weekEnd READ weekEnd WRITE setWeekEnd NOTIFY periodChanged)
    Q_PROPERTY(QString month READ month WRITE setMonth NOTIFY periodChanged)
    Q_PROPERTY(QString periodLine READ periodLine NOTIFY periodChanged)
    Q_PROPERTY(norvy::RecordListModel *rows READ rows CONSTANT)
    Q_PROPERTY(QVariantMap total READ total NOTIFY rowsChanged)
    // Under the table: no place on this computer, or nothing.
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY rowsChanged)
    Q_PROPERTY(norvy::ExportJob *exportJob READ exportJob CONSTANT)
    Q_PROPERTY(QString csvFileName READ csvFileName NOTIFY periodChanged)

public:
    explicit OwnerStationsModel(QObject *parent = nullptr); // the running program
    explicit OwnerStationsModel(AppContext &context, QObject *parent = nullptr);

    QString period() const { return m_period; }
    void setPeriod(const QString &period);
    static QVariantList periods();
    QString day() const { return m_fields.day; }
    void setDay(const QString &day);
    QString weekEnd() const { return m_fields.end; }
    void setWeekEnd(const QString &end);
    QString month() const { return m_fields.month; }
    void setMonth(const QString &month);
    // The days read: the field of the period (today's day or month when empty).
    DayWindow window() const;
    QString periodLine() const;

    RecordListModel *rows() const { return m_rows; }
    QVariantMap total() const { return stationTotal(m_read); }
    QString emptyLine() const;
    const QList<StationFigures> &read() const { return m_read; }
    ExportJob *exportJob() const { return m_export; }
    QString csvFileName() const;
    // The table as read; `target` is a path or a file URL.
    Q_INVOKABLE void exportCsv(const QString &target);
    // The reports screen on that place and this period ("/owner/reports?tab=day&day=…").
    QString reportLocation() const;
    // Chooses the place in the frames (as the place selector would), then opens its report.
    Q_INVOKABLE void openReport(qint64 placeId);

    QCoro::Task<void> load();

Q_SIGNALS:
    void periodChanged();
    void rowsChanged();

private:
    void changed();
    QCoro::Task<void> showReport(qint64 placeId);

    QString m_period = QStringLiteral("day");
    ReportFields m_fields;
    QList<StationFigures> m_read;
    QDateTime m_readAt;
    bool m_loaded = false;
    RecordListModel *m_rows;
    ExportJob *m_export;
    LatestRequest m_loads;
};

} // namespace norvy
