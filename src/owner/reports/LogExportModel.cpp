/*
 * Holds the range of days and the place chosen on a screen and streams the matching washes to a
 * CSV file through its ExportJob. The two day fields keep whatever text was set; range() turns
 * them into ordered day keys, and both the proposed name and the export use it. The job pulls
 * pages from a function that reads the journal and returns a closure to format them on a worker.
 */
#include "LogExportModel.h"

#include "ActivityExportReader.h"
#include "AppContext.h"
#include "DayKeys.h"
#include "ExportTables.h"

#include <QUrl>

#include <memory>

namespace norvy {

QString exportPath(const QString &target) {
    const QUrl url(target);
    // A plain path has no file scheme, so it comes back unchanged.
    return url.isLocalFile() ? url.toLocalFile() : target;
}

LogExportModel::LogExportModel(QObject *parent)
    : LogExportModel(*AppContext::program(), parent) {}

LogExportModel::LogExportModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_job(new ExportJob(context, this)) {
    const QDateTime now = context.now();
    m_from = currentMonthKey(now) + QStringLiteral("-01");
    m_to = todayDayKey(now);
}

void LogExportModel::setFromDay(const QString &day) {
    if (day != m_from) {
        m_from = day;
        Q_EMIT rangeChanged();
    }
}

void LogExportModel::setToDay(const QString &day) {
    if (day != m_to) {
        m_to = day;
        Q_EMIT rangeChanged();
    }
}

std::pair<QString, QString> LogExportModel::range() const {
    const QDateTime now = context().now();
    const QString from = m_from.trimmed();
    const QString to = m_to.trimmed();
    QString first = hasDayKeyForm(from) ? from : currentMonthKey(now) + QStringLiteral("-01");
    QString last = hasDayKeyForm(to) ? to : todayDayKey(now);
    // Day keys put the year first and have fixed widths, so comparing them as text compares the
    // days. Fields filled in the wrong order are swapped, not refused.
    if (first > last) {
        std::swap(first, last);
    }
    return {first, last};
}

QString LogExportModel::fileName() const {
    const auto [first, last] = range();
    return exportFileName(QStringLiteral("journal"), first + QLatin1Char('_') + last,
                          QStringLiteral("csv"));
}

void LogExportModel::setPlace(const QVariant &placeId) {
    m_place = placeIdFrom(placeId);
}

void LogExportModel::exportCsv(const QString &target) {
    // Fixed when the export starts; editing the fields afterwards does not alter the file being
    // written.
    const auto [first, last] = range();
    // The reader lives as long as the export: the job's pages come from it.
    auto reader = std::make_shared<ActivityExportReader>(context().localDb(), m_place, first, last);
    auto header = std::make_shared<bool>(true);
    ExportJob::NextPage next = [reader, header]() -> QCoro::Task<std::optional<ExportJob::Format>> {
        // The job awaits each page before it asks for another, so two reads never overlap on this
        // reader.
        const QList<ExportedWash> page = co_await reader->next(kPageSize);
        const bool withHeader = *header;
        *header = false;
        // The first page goes out even without washes, so an empty range still gives a file with
        // its header line.
        if (page.isEmpty() && !withHeader) {
            co_return std::nullopt;
        }
        ExportJob::Format format = [page, withHeader] {
            QList<QStringList> lines;
            lines.reserve(page.size() + 1);
            if (withHeader) {
                lines << logCsvHeader();
            }
            LocalOffsets offsets; // the zone as it is when the page is written
            for (const ExportedWash &wash : page) {
                lines << logCsvLine(wash, &offsets);
            }
            return lines;
        };
        co_return format;
    };
    m_job->startCsv(exportPath(target), std::move(next));
}

} // namespace norvy
