/*
 * Draws a titled table onto A4 pages as a PDF, and builds the heading lines and the place name
 * that go with a report. Drawing works down the page through one running offset, y: title, heading
 * lines, header row, then the rows, each measured before it is drawn so that a page break can come
 * first. The heading and the place name each have a coroutine that reads the places from the local
 * database and a plain function that picks the text out of a list already read. A failed read does
 * not reach the caller as an error: the texts fall back instead.
 */
#include "PdfTable.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "Formatting.h"
#include "TextCatalogue.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace norvy {

namespace {

// Points: the writer works at 72 dots per inch, so one unit is one point.
constexpr int kResolution = 72;
constexpr double kMargin = 42;
constexpr double kCellPadding = 4;
const QColor kPrimary(0x0c, 0x6e, 0x55);
const QColor kText(0x11, 0x13, 0x11);
const QColor kMuted(0x11, 0x13, 0x11, 133);
const QColor kRule(0x0c, 0x6e, 0x55, 40);
const QColor kHeaderFill(0xf3, 0xf4, 0xf6);

QFont font(double points, int weight = QFont::Normal) {
    QFont f(QStringLiteral("Circular Std"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

bool writePdfTable(QIODevice &device, const PdfTable &table) {
    QPdfWriter writer(&device);
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The page itself has no margins, so width() and height() below span the whole sheet and
    // kMargin is the only inset. A margin set here as well would be counted twice.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(table.title);
    writer.setCreator(QStringLiteral("Norvy"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    const double pageWidth = writer.width();
    const double pageHeight = writer.height();
    const double width = pageWidth - 2 * kMargin;
    // The wider of the header and the first row decides: no header and a first row of two cells
    // give two columns. Later rows are drawn to this count, missing cells as empty text.
    const int columns = int(std::max<qsizetype>(
        table.header.size(), table.rows.isEmpty() ? 1 : table.rows.first().size()));
    QList<double> shares = table.columnShares;
    // Shares are used only when there is one per column; otherwise four columns get 0.25 each.
    // Given shares are not rescaled, so they must add up to 1 to fill the width.
    if (shares.size() != columns) {
        shares = QList<double>(columns, 1.0 / columns);
    }

    double y = kMargin;
    painter.setFont(font(18, QFont::Bold));
    painter.setPen(kPrimary);
    // The 200 points are only room to wrap in. What moves y on is the height the text really used,
    // so a title of two lines pushes the rest down.
    const QRectF titleBox(kMargin, y, width, 200);
    QRectF used = painter.boundingRect(titleBox, Qt::TextWordWrap, table.title);
    painter.drawText(titleBox, Qt::TextWordWrap, table.title);
    y += used.height() + 8;
    painter.setFont(font(10));
    painter.setPen(kMuted);
    for (const QString &line : table.heading) {
        const QRectF box(kMargin, y, width, 200);
        used = painter.boundingRect(box, Qt::TextWordWrap, line);
        painter.drawText(box, Qt::TextWordWrap, line);
        y += used.height() + 2;
    }
    y += 14;

    // One row of cells; the tallest cell sets the row's height.
    auto rowHeight = [&](const QStringList &cells, const QFont &f) {
        // boundingRect measures with the painter's current font, so it is set first. It stays set
        // afterwards, which is why drawRow sets its own again.
        painter.setFont(f);
        double tallest = 0;
        for (int c = 0; c < columns; ++c) {
            // The same width as drawRow gives the cell, padding taken off both sides; with another
            // width the text would wrap differently from what was measured.
            const QRectF box(0, 0, width * shares[c] - 2 * kCellPadding, 1000);
            tallest = std::max(
                tallest, painter.boundingRect(box, Qt::TextWordWrap, cells.value(c)).height());
        }
        return tallest + 2 * kCellPadding;
    };
    // Draws at the shared y and moves it below the row. It does not look at the page's end: the
    // caller makes room first.
    auto drawRow = [&](const QStringList &cells, const QFont &f, double height, bool header) {
        if (header) {
            // Filled before the text, which would otherwise be covered.
            painter.fillRect(QRectF(kMargin, y, width, height), kHeaderFill);
        }
        painter.setFont(f);
        painter.setPen(header ? kMuted : kText);
        double x = kMargin;
        for (int c = 0; c < columns; ++c) {
            const double w = width * shares[c];
            const int align = Qt::TextWordWrap | Qt::AlignVCenter |
                              (table.rightAligned.contains(c) ? Qt::AlignRight : Qt::AlignLeft);
            painter.drawText(QRectF(x + kCellPadding, y, w - 2 * kCellPadding, height), align,
                             cells.value(c));
            x += w;
        }
        painter.setPen(kRule);
        painter.drawLine(QPointF(kMargin, y + height), QPointF(kMargin + width, y + height));
        y += height;
    };

    const QFont headerFont = font(9, QFont::DemiBold);
    const QFont cellFont = font(10);
    // Measured once, since the header is repeated at the same height on each new page.
    const double headerHeight = table.header.isEmpty() ? 0 : rowHeight(table.header, headerFont);
    if (!table.header.isEmpty()) {
        drawRow(table.header, headerFont, headerHeight, true);
    }
    for (const QStringList &row : table.rows) {
        const double height = rowHeight(row, cellFont);
        // A row is never split: it moves whole to the next page. A4 is 842 points high, so rows
        // must end by 800; one of 32 points starting at 780 would reach 812 and goes over.
        if (y + height > pageHeight - kMargin) {
            if (!writer.newPage()) {
                painter.end();
                return false;
            }
            // Reset before the header is drawn, because drawRow places it at y.
            y = kMargin;
            if (!table.header.isEmpty()) {
                drawRow(table.header, headerFont, headerHeight, true);
            }
        }
        drawRow(row, cellFont, height, false);
    }
    return painter.end();
}

QStringList exportHeadingFrom(const QList<Place> &places, const std::optional<qint64> &place,
                              const QString &periodLine, const QDateTime &now) {
    QString company;
    QString placeName = catalogueText("allPlaces");
    for (const Place &p : places) {
        // Until the chosen place is met, the first company name that is not blank stands in; it is
        // the one kept when no place is chosen.
        if (company.isEmpty()) {
            company = p.companyName.trimmed();
        }
        if (place && p.id == *place) {
            company = p.companyName.trimmed();
            placeName = p.name;
            break;
        }
    }
    if (company.isEmpty()) {
        company = catalogueText("settingsCompanyUnknown");
    }
    const QString printed = formatSyncMoment(now.toUTC().toString(Qt::ISODateWithMs));
    return {
        company, placeName, periodLine,
        fillPlaceholders(catalogueText("exportPrintedOn"), {{QStringLiteral("date"), printed}})};
}

QString reportPlaceName(const QList<Place> &places, const std::optional<qint64> &place) {
    if (!place) {
        return catalogueText("allPlaces");
    }
    for (const Place &p : places) {
        if (p.id == *place) {
            return p.name.trimmed();
        }
    }
    return QString();
}

QCoro::Task<QString> readReportPlaceName(AppContext &context, const std::optional<qint64> &place) {
    // Copied before the first suspension: the parameter is a reference, and the caller's value may
    // be gone when the coroutine resumes.
    const std::optional<qint64> chosen = place;
    if (!chosen) {
        co_return catalogueText("allPlaces");
    }
    QList<Place> places;
    try {
        places = co_await CatalogRepository(context.localDb()).listPlaces();
    } catch (const std::exception &) {
        co_return QString(); // no name rather than a wrong one
    }
    co_return reportPlaceName(places, chosen);
}

QCoro::Task<QStringList> exportHeading(AppContext &context, const std::optional<qint64> &place,
                                       const QString &periodLine) {
    // Both references are copied before the first suspension, as in readReportPlaceName.
    const std::optional<qint64> chosen = place;
    const QString period = periodLine;
    QList<Place> places;
    try {
        CatalogRepository repository(context.localDb());
        places = co_await repository.listPlaces();
    } catch (const std::exception &) {
        // The heading then names no company: the figures are still worth printing.
    }
    co_return exportHeadingFrom(places, chosen, period, context.now());
}

} // namespace norvy
