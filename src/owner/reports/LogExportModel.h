#pragma once

#include "ExportJob.h"
#include "ScreenModel.h"

#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The log's CSV export: every wash of the place chosen in the header (or of every place) over
// a range of UTC days, not only the washes the log lists, streamed page by page.
class LogExportModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // Day keys (YYYY-MM-DD) or empty; the month so far when the screen opens.
    Q_PROPERTY(QString fromDay READ fromDay WRITE setFromDay NOTIFY rangeChanged)
    Q_PROPERTY(QString toDay READ toDay WRITE setToDay NOTIFY rangeChanged)
    // The name the save dialog proposes: norvy-journal-<first>_<last>.csv.
    Q_PROPERTY(QString fileName READ fileName NOTIFY rangeChanged)
    Q_PROPERTY(norvy::ExportJob *job READ job CONSTANT)

public:
    explicit LogExportModel(QObject *parent = nullptr); // the running program
    explicit LogExportModel(AppContext &context, QObject *parent = nullptr);

    QString fromDay() const { return m_from; }
    void setFromDay(const QString &day);
    QString toDay() const { return m_to; }
    void setToDay(const QString &day);
    QString fileName() const;
    ExportJob *job() const { return m_job; }

    // The days written: each field when it is a day key, else today's month so far; in order.
    std::pair<QString, QString> range() const;

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    // Starts the export to a path or a file URL (the save dialog's answer).
    Q_INVOKABLE void exportCsv(const QString &target);

    // Rows per page: what one read of the journal returns and one worker task writes.
    static constexpr int kPageSize = 2000;

Q_SIGNALS:
    void rangeChanged();

private:
    QString m_from;
    QString m_to;
    std::optional<qint64> m_place;
    ExportJob *m_job;
};

// A local path from what a save dialog gives: a file URL, or a path as typed.
QString exportPath(const QString &target);

} // namespace norvy
