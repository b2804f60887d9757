/*
 * Builds the rows and file names of the exports from data the callers have already read. Labels
 * come from the text catalogue, while counts and amounts go through QString::number, which ignores
 * the locale and adds no digit groups. The log is made one line at a time so that it can be
 * streamed in pages, its header and its lines being separate functions that must agree on the
 * columns. The other tables are returned whole, header or period line first.
 */
#include "ExportTables.h"

#include "ActivityLogRow.h"
#include "Formatting.h"
#include "OwnerPerformanceModel.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {

// The unit stands in the column's header so that the cells below it can stay bare numbers.
QString inCurrency(const char *key) {
    return catalogueText(key) + QStringLiteral(" (") + catalogueText("currency") + QLatin1Char(')');
}

QString syncLabel(const QString &status) {
    if (status == QStringLiteral("synced")) {
        return catalogueText("syncSynced");
    }
    if (status == QStringLiteral("pending")) {
        return catalogueText("syncPending");
    }
    if (status == QStringLiteral("error")) {
        return catalogueText("syncError");
    }
    // A status without a label of its own is written as it was stored rather than left blank.
    return status;
}

} // namespace

QStringList logCsvHeader() {
    // Fourteen columns, in the order logCsvLine fills them. Nothing ties the two lists together,
    // so a column added, moved or removed here must be changed there as well.
    return {catalogueText("exportDate"),      catalogueText("exportTime"),
            catalogueText("selectPlace"),     catalogueText("plate"),
            catalogueText("vehicleType"),     inCurrency("amount"),
            inCurrency("commissions"),        catalogueText("exportCommissionPercent"),
            inCurrency("netAfterCommission"), catalogueText("serviceName"),
            catalogueText("selectEmployee"),  catalogueText("paymentMethod"),
            catalogueText("selectExtras"),    catalogueText("exportStatus")};
}

QStringList logCsvLine(const ExportedWash &wash, LocalOffsets *offsets) {
    const Activity &a = wash.activity;
    // Passed on as given: a caller with many lines hands the same offsets to each of them, and
    // null is the default for a single line.
    const SpreadsheetMoment moment = spreadsheetMoment(a.performedAt, offsets);
    return {moment.date,
            moment.time,
            wash.placeName,
            a.plate,
            a.vehicleType,
            QString::number(a.amount),
            QString::number(a.commissionAmount),
            percentForSpreadsheet(a.amount, a.commissionAmount),
            QString::number(a.amountAfterCommission),
            a.serviceName,
            a.employeeName,
            ActivityLogRow::paymentLabelFor(a.paymentMethod),
            ActivityLogRow::extrasTextFor(a.extrasJson),
            syncLabel(a.syncStatus)};
}

QList<QStringList> performanceCsv(const QList<EmployeePerformance> &read, const QString &search) {
    QStringList header;
    // The labels follow the table's own columns, but the cells below are fixed as name, count,
    // revenue, commissions and net revenue. A change of order in columns() has to be repeated
    // there.
    for (const QVariant &column : OwnerPerformanceModel::columns()) {
        header << column.toMap().value(QStringLiteral("label")).toString();
    }
    QList<QStringList> lines{header};
    // Both sides are lowered, so case does not matter, and a blank search keeps every row. For
    // example \" MA \" becomes \"ma\" and keeps \"Emma\".
    const QString wanted = search.trimmed().toLower();
    for (const EmployeePerformance &row : read) {
        if (!wanted.isEmpty() && !row.name.toLower().contains(wanted)) {
            continue; // the rule of performanceRows: the file holds what the table shows
        }
        lines << QStringList{row.name, QString::number(row.count), QString::number(row.revenue),
                             QString::number(row.commissions), QString::number(row.netRevenue)};
    }
    return lines;
}

QList<QStringList> reportCsv(const QString &periodLine, const QString &placeName,
                             const QList<QVariantMap> &figures) {
    QList<QStringList> lines{{catalogueText("exportPeriod"), periodLine},
                             {catalogueText("selectPlace"), placeName}};
    for (const QVariantMap &figure : figures) {
        // A figure without a \"plain\" entry gives a null string and falls back to its displayed
        // value. The test is isNull, not isEmpty, so a plain text that is present but empty is
        // kept as an empty cell.
        const QString plain = figure.value(QStringLiteral("plain")).toString();
        lines << QStringList{figure.value(QStringLiteral("label")).toString(),
                             plain.isNull() ? figure.value(QStringLiteral("value")).toString()
                                            : plain};
    }
    return lines;
}

QList<QStringList> stationsCsv(const QString &periodLine, const QList<StationFigures> &table) {
    // The period line has two cells; the header, each station and the total have nine and must
    // stay aligned.
    QList<QStringList> lines{{catalogueText("exportPeriod"), periodLine},
                             {catalogueText("selectPlace"), catalogueText("stationsWashes"),
                              inCurrency("revenue"), catalogueText("stationsClosings"),
                              inCurrency("stationsCashExpected"), inCurrency("stationsCashCounted"),
                              inCurrency("stationsDifference"),
                              catalogueText("stationsLastReceived"), catalogueText("exportTime")}};
    // An empty cell tells a station that has not closed from one whose closing came to 0.
    const auto cash = [](qint64 closings, qint64 amount) {
        return closings > 0 ? QString::number(amount) : QString();
    };
    StationFigures sum;
    LocalOffsets offsets;
    for (const StationFigures &f : table) {
        const SpreadsheetMoment received = spreadsheetMoment(f.lastReceivedAt, &offsets);
        // The difference keeps its sign: 500 expected and 480 counted gives -20, money missing
        // from the till.
        lines << QStringList{f.name,
                             QString::number(f.washes),
                             QString::number(f.revenue),
                             QString::number(f.closings),
                             cash(f.closings, f.expected),
                             cash(f.closings, f.counted),
                             cash(f.closings, f.counted - f.expected),
                             received.date,
                             received.time};
        sum.washes += f.washes;
        sum.revenue += f.revenue;
        sum.closings += f.closings;
        sum.expected += f.expected;
        sum.counted += f.counted;
    }
    // The total's difference comes from the summed amounts: with 500 expected and 480 counted at
    // one station, 300 and 310 at another, it is 790 - 800 = -10, the same as -20 + 10. A moment
    // has no sum, so the last two cells are blank and only keep the width.
    lines << QStringList{catalogueText("stationsTotal"),
                         QString::number(sum.washes),
                         QString::number(sum.revenue),
                         QString::number(sum.closings),
                         cash(sum.closings, sum.expected),
                         cash(sum.closings, sum.counted),
                         cash(sum.closings, sum.counted - sum.expected),
                         QString(),
                         QString()};
    return lines;
}

QString percentForSpreadsheet(qint64 amount, qint64 commission) {
    // Without the sign (the column's header names the unit) nor digit groups: a number.
    return QString::number(ActivityLogRow::commissionShare(amount, commission), 'g', 15)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

QString exportFileName(const QString &what, const QString &period, const QString &extension) {
    // One arg call with all three values replaces the markers in a single pass, so a percent sign
    // inside a value is not taken for a marker.
    return QStringLiteral("norvy-%1-%2.%3").arg(what, period, extension);
}

} // namespace norvy
