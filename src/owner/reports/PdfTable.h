#pragma once

#include "rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvy {

class AppContext;

// A page of figures to print: a title, the lines that say whose and when (company, place,
// period, date of printing), then a table. Drawn on A4 with Qt's own PDF writer; a table
// longer than a page goes on, with its header, on the next.
struct PdfTable {
    QString title;
    QStringList heading;
    QStringList header; // may be empty (a report card: label and value)
    QList<QStringList> rows;
    QList<double> columnShares; // of the width; equal shares when empty
    QList<int> rightAligned;    // the columns of figures
};

// False when the device cannot take the document. Safe on a worker thread.
bool writePdfTable(QIODevice &device, const PdfTable &table);

// The heading of an export: the company, the place or "Tous les lieux", the period line and
// "Imprimé le …" (now, local time).
QCoro::Task<QStringList> exportHeading(AppContext &context, const std::optional<qint64> &place,
                                       const QString &periodLine);
QStringList exportHeadingFrom(const QList<Place> &places, const std::optional<qint64> &place,
                              const QString &periodLine, const QDateTime &now);

// The place a report speaks of, by its whole name: the place's own, "Tous les lieux" for none,
// empty for a place no longer known.
QString reportPlaceName(const QList<Place> &places, const std::optional<qint64> &place);
// The same read from the local places; empty when they cannot be read.
QCoro::Task<QString> readReportPlaceName(AppContext &context, const std::optional<qint64> &place);

} // namespace norvy
