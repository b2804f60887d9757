#pragma once

#include "ClosingBook.h"
#include "ExportJob.h"
#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The records of the closings list, one per closing in order of moment: when, where (named
// only when `placeNames` is given: every place is shown), who counted, the cash expected as the
// journal knows it now and, when it differs, as it was seen at the counter, the amount
// counted, the difference named and toned, the note, and the sync status.
QList<QVariantMap> closingRows(const QList<TillClosing> &closings,
                               const QHash<qint64, QString> &placeNames);
// The same as spreadsheet lines: the header, then one line per closing (amounts plain, the
// difference signed: counted − expected as the journal knows it now).
QList<QStringList> closingsCsv(const QList<TillClosing> &closings,
                               const QHash<qint64, QString> &placeNames);
// "Jours sans clôture : 12/12, 14/12", one line per place that has such days, named by place
// when every place is shown (`placeNames` given).
QList<QVariantMap> openDayRows(const QList<ClosingBook::OpenDay> &days,
                               const QHash<qint64, QString> &placeNames, bool everyPlace);

// The owner's till closings of the place chosen in the frame (or of every place) over a range
// of days (the month so far when the screen opens): each closing against the journal's cash,
// the period's total difference, and the days of washes no closing followed. Read again when
// the background refresh brings washes or closings; the latest read wins.
class OwnerClosingsModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // Day keys (YYYY-MM-DD) or empty (an empty field reads the month so far's end of it).
    Q_PROPERTY(QString fromDay READ fromDay WRITE setFromDay NOTIFY rangeChanged)
    Q_PROPERTY(QString toDay READ toDay WRITE setToDay NOTIFY rangeChanged)
    Q_PROPERTY(norvy::RecordListModel *rows READ rows CONSTANT)
    Q_PROPERTY(norvy::RecordListModel *openDays READ openDays CONSTANT)
    // "Écart total de la période : Manque : 7 000 F CFA"; empty without a closing.
    Q_PROPERTY(QString totalLine READ totalLine NOTIFY rowsChanged)
    Q_PROPERTY(QString totalTone READ totalTone NOTIFY rowsChanged)
    // Under the list: no closing in the period, or nothing.
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY rowsChanged)
    // Every day of washes has its closing (said only once read, with no open day).
    Q_PROPERTY(QString noOpenDayLine READ noOpenDayLine NOTIFY rowsChanged)
    Q_PROPERTY(norvy::ExportJob *exportJob READ exportJob CONSTANT)
    Q_PROPERTY(QString csvFileName READ csvFileName NOTIFY rangeChanged)

public:
    explicit OwnerClosingsModel(QObject *parent = nullptr); // the running program
    explicit OwnerClosingsModel(AppContext &context, QObject *parent = nullptr);

    QString fromDay() const { return m_from; }
    void setFromDay(const QString &day);
    QString toDay() const { return m_to; }
    void setToDay(const QString &day);
    // The days read: each field when it is a day key, else the month so far; in order.
    std::pair<QString, QString> range() const;
    // The days of that range that can be without a closing: those before today; none when
    // the range holds only today or later.
    std::optional<std::pair<QString, QString>> openDayRange() const;

    RecordListModel *rows() const { return m_rows; }
    RecordListModel *openDays() const { return m_openDays; }
    QString totalLine() const;
    QString totalTone() const;
    QString emptyLine() const;
    QString noOpenDayLine() const;
    ExportJob *exportJob() const { return m_export; }
    QString csvFileName() const;
    // The period's total difference: counted − expected as the journal knows it now.
    qint64 totalDifference() const;
    const QList<TillClosing> &read() const { return m_read; }

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    // The list as read; `target` is a path or a file URL.
    Q_INVOKABLE void exportCsv(const QString &target);

    QCoro::Task<void> load();

Q_SIGNALS:
    void rangeChanged();
    void rowsChanged();

private:
    QString m_from;
    QString m_to;
    std::optional<qint64> m_place;
    bool m_placeGiven = false;
    bool m_loaded = false;
    QList<TillClosing> m_read;
    QHash<qint64, QString> m_placeNames; // filled when every place is shown
    RecordListModel *m_rows;
    RecordListModel *m_openDays;
    ExportJob *m_export;
    LatestRequest m_loads;
};

} // namespace norvy
