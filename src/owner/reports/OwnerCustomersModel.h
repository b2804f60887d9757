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

#include <optional>

namespace norvy {

// The records of the regular customers' list: plate, and the line that says the rest
// ("5 visites · 12 500 F CFA · dernière le 12 décembre · Complet").
QList<QVariantMap> customerRows(const QList<RegularCustomer> &read, const QDateTime &now);
// The same as spreadsheet lines: the header, then one line per plate (amounts plain).
QList<QStringList> customersCsv(const QList<RegularCustomer> &read);

// The regular customers of the place chosen in the frame (or all places) for a month: the
// cars that came most, whatever the spellings of their plates, and the whole history of one
// of them on demand. The table shown is
// that of the latest place and month; the history that of the latest plate asked.
class OwnerCustomersModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString month READ month WRITE setMonth NOTIFY monthChanged)
    Q_PROPERTY(norvy::RecordListModel *rows READ rows CONSTANT)
    // Under the list: no plate in the month, or nothing.
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY rowsChanged)
    // The place the list speaks of, by its whole name, or "Tous les lieux".
    Q_PROPERTY(QString placeName READ placeName NOTIFY placeNameChanged)
    // The plate whose history is open; empty when none is.
    Q_PROPERTY(QString historyPlate READ historyPlate NOTIFY historyChanged)
    Q_PROPERTY(norvy::RecordListModel *history READ history CONSTANT)
    Q_PROPERTY(norvy::ExportJob *exportJob READ exportJob CONSTANT)
    Q_PROPERTY(QString csvFileName READ csvFileName NOTIFY monthChanged)

public:
    explicit OwnerCustomersModel(QObject *parent = nullptr); // the running program
    explicit OwnerCustomersModel(AppContext &context, QObject *parent = nullptr);

    QString month() const { return m_month; }
    void setMonth(const QString &month);
    RecordListModel *rows() const { return m_rows; }
    RecordListModel *history() const { return m_history; }
    QString historyPlate() const { return m_historyPlate; }
    QString emptyLine() const;
    QString placeName() const { return m_placeName.text(); }
    // The name of the place last given; the latest place wins.
    QCoro::Task<void> readPlaceName();
    ExportJob *exportJob() const { return m_export; }
    QString csvFileName() const;

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    // The history of a row's plate, at the place shown (every place for all places).
    Q_INVOKABLE void openPlate(int row);
    Q_INVOKABLE void closePlate();
    // The list as shown; `target` is a path or a file URL.
    Q_INVOKABLE void exportCsv(const QString &target);

    QCoro::Task<void> load();
    // Every wash of the car (by the key its washes store), shown under `plate`.
    QCoro::Task<void> loadHistory(const QString &plate, const QString &plateKey);
    const QList<RegularCustomer> &read() const { return m_read; }

Q_SIGNALS:
    void monthChanged();
    void rowsChanged();
    void placeNameChanged();
    void historyChanged();

private:
    QString m_month;
    std::optional<qint64> m_place;
    ReportPlaceName m_placeName;
    QList<RegularCustomer> m_read;
    RecordListModel *m_rows;
    RecordListModel *m_history;
    QString m_historyPlate;
    ExportJob *m_export;
    LatestRequest m_loads;
    LatestRequest m_historyReads;
};

} // namespace norvy
