#pragma once

#include "ActivityExportReader.h"
#include "Formatting.h"
#include "StationGlance.h"
#include "Statistics.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace norvy {

// What the exports write, line by line (CsvFile quotes and separates). Amounts are plain
// integers, a percentage has a decimal comma, and a wash's moment is a local date and time in
// two columns a spreadsheet reads as such.

// The log: every column the log shows, the place and the vehicle type, one line per wash.
QStringList logCsvHeader();
QStringList logCsvLine(const ExportedWash &wash, LocalOffsets *offsets = nullptr);

// The performance table as shown: the header row, then one line per row kept by the search.
QList<QStringList> performanceCsv(const QList<EmployeePerformance> &read, const QString &search);

// A report card: the period line, the place it speaks of, then each figure's label and value,
// money as plain integers (the card's records carry them under "plain").
QList<QStringList> reportCsv(const QString &periodLine, const QString &placeName,
                             const QList<QVariantMap> &figures);

// The table of every station: the period line, the header, one line per place and the total.
// Without a closing the cash columns stay empty; the difference is signed (counted − expected);
// the last wash received is a local date and time in two columns, empty when none was.
QList<QStringList> stationsCsv(const QString &periodLine, const QList<StationFigures> &table);

// "12,6": the log's commission percentage with a decimal comma and no sign.
QString percentForSpreadsheet(qint64 amount, qint64 commission);

// A default file name saying what and when: norvy-<what>-<period>.<extension>, where the
// period is a day, a month, or "<first>_<last>".
QString exportFileName(const QString &what, const QString &period, const QString &extension);

} // namespace norvy
