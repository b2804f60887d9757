/*
 * Lays out a wash receipt and paints it on one page, for a PDF or a printer. writePdf and print
 * prepare their device, above all its resolution, then hand it to the shared paint, which takes
 * the paper's sizes from receiptGeometry and sends a ReceiptWalk down the receipt. For a roll the
 * walk runs twice: first without a painter to find the length, then again on a page of that
 * length. Both runs share one code path, so a change of font or spacing made there reaches
 * measuring and drawing alike.
 */
#include "ReceiptPrinter.h"

#include "TextCatalogue.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace norvy {

namespace {

// Both devices are set to 72 dots per inch: one unit is one point, and a font's points are
// the same on the PDF writer and on a printer.
constexpr int kReceiptResolution = 72;
// Turns millimetres into points: 58 mm is about 164.4 points, 80 mm about 226.8.
constexpr double kPointsPerMm = 72.0 / 25.4;

// The sizes of one paper, in points unless named otherwise.
struct ReceiptGeometry {
    double paperWidthMm;
    double paperHeightMm; // 0: a roll, cut as long as the receipt
    // The blank space above the first line and, on a roll, below the last one. The space at the
    // sides comes from paint, which centres contentWidth on the paper.
    double margin;
    double contentWidth;
    // A font size that also sets the gaps, the height of the rules and the indent of the extras,
    // so changing it moves the whole layout.
    double body;
    double company;
    double amount;
};

ReceiptGeometry receiptGeometry(ReceiptPaper paper) {
    switch (paper) {
    case ReceiptPaper::Ticket58:
        // A 58 mm roll prints on about 48 mm.
        return {58, 0, 5 * kPointsPerMm, 48 * kPointsPerMm, 8, 10, 10};
    case ReceiptPaper::Ticket80:
        return {80, 0, 4 * kPointsPerMm, 72 * kPointsPerMm, 9, 12, 11};
    case ReceiptPaper::A4:
        break;
    }
    // On A4 the receipt keeps a receipt's width, at the top of the sheet.
    return {210, 297, 20 * kPointsPerMm, 110 * kPointsPerMm, 11, 16, 13};
}

// The style hint lets Qt fall back on a sans serif face where the named family is not installed.
// Widths then differ, which the layout absorbs because it measures the font it gets.
QFont receiptFont(double points, int weight = QFont::Normal) {
    QFont font(QStringLiteral("Circular Std"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// One walk down the receipt: measures it when there is no painter, draws it when there is.
class ReceiptWalk {
public:
    // The device and the painter are not owned and must outlive the walk. A walk serves for one
    // run, since m_y is set to the top margin here and not reset later.
    ReceiptWalk(const QPaintDevice &device, const ReceiptGeometry &geometry, double left,
                QPainter *painter)
        : m_device(device)
        , m_geometry(geometry)
        , m_left(left)
        , m_width(geometry.contentWidth)
        , m_painter(painter)
        , m_y(geometry.margin) {}

    // The bottom of the receipt.
    double run(const WashReceipt &receipt) {
        const double body = m_geometry.body;
        centred(receipt.company, receiptFont(m_geometry.company, QFont::Bold));
        if (!receipt.placeName.isEmpty()) {
            centred(receipt.placeName, receiptFont(body));
        }
        gap(body * 0.6);
        centred(receipt.title, receiptFont(body + 1, QFont::Bold));
        rule();
        lines(receipt.heading, receiptFont(body));
        rule();
        lines(receipt.wash, receiptFont(body));
        if (!receipt.extrasTitle.isEmpty()) {
            gap(body * 0.3);
            // With an empty value, line takes its label-only branch and the title may use the full
            // width.
            line({receipt.extrasTitle, QString()}, receiptFont(body, QFont::DemiBold));
            lines(receipt.extras, receiptFont(body), body);
        }
        rule();
        line(receipt.amount, receiptFont(m_geometry.amount, QFont::Bold));
        gap(body * 0.3);
        lines(receipt.payment, receiptFont(body));
        rule();
        centred(receipt.thanks, receiptFont(body));
        // Just under the last text; the bottom margin is not included, paint adds it.
        return m_y;
    }

private:
    void gap(double points) { m_y += points; }

    // The box is a million points tall so that the width alone decides how many lines the text
    // takes.
    double heightOf(const QString &text, const QFont &font, double width, int flags) const {
        // Bound to the device, so that the widths are those of its resolution and not of the
        // screen.
        const QFontMetricsF metrics(font, &m_device);
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
    }

    // Does nothing in the measuring run. Callers move m_y themselves, outside this test, which
    // keeps both runs at the same heights.
    void draw(const QRectF &box, int flags, const QString &text, const QFont &font) {
        if (m_painter != nullptr) {
            m_painter->setFont(font);
            m_painter->drawText(box, flags, text);
        }
    }

    void centred(const QString &text, const QFont &font) {
        // A long name breaks between words, else anywhere, rather than leave the paper.
        const int flags = Qt::AlignHCenter | Qt::TextWrapAnywhere;
        const int wordFlags = Qt::AlignHCenter | Qt::TextWordWrap;
        const QFontMetricsF metrics(font, &m_device);
        const QStringList words = text.split(QLatin1Char(' '));
        const bool longWord = std::any_of(words.cbegin(), words.cend(), [&](const QString &word) {
            return metrics.horizontalAdvance(word) > m_width;
        });
        const int chosen = longWord ? flags : wordFlags;
        const double height = heightOf(text, font, m_width, chosen);
        draw(QRectF(m_left, m_y, m_width, height), chosen, text, font);
        m_y += height + 1;
    }

    void lines(const QList<ReceiptLine> &all, const QFont &font, double indent = 0) {
        for (const ReceiptLine &one : all) {
            line(one, font, indent);
        }
    }

    // The label on the left and the value on the right on one line when both fit, else the
    // value under the label, to the right: nothing is cut on a narrow roll.
    void line(const ReceiptLine &item, const QFont &font, double indent = 0) {
        // On the 58 mm roll the width is about 136 points. With a gap of 4, a label of 60 and a
        // value of 40 make 104 and share one line. A label of 110 makes 154: the value is under
        // half the width, so the label wraps in 136 - 40 - 4 = 92 points beside it.
        const QFontMetricsF metrics(font, &m_device);
        const double left = m_left + indent;
        const double width = m_width - indent;
        const double gapWidth = metrics.horizontalAdvance(QStringLiteral("  "));
        const double labelWidth = metrics.horizontalAdvance(item.label);
        const double valueWidth = metrics.horizontalAdvance(item.value);
        const int labelFlags = Qt::AlignLeft | Qt::TextWrapAnywhere;
        const int valueFlags = Qt::AlignRight | Qt::TextWrapAnywhere;
        if (item.value.isEmpty()) {
            const double height = heightOf(item.label, font, width, labelFlags);
            draw(QRectF(left, m_y, width, height), labelFlags, item.label, font);
            m_y += height + 1;
            return;
        }
        if (labelWidth + gapWidth + valueWidth <= width) {
            const double height = metrics.height();
            draw(QRectF(left, m_y, width, height), Qt::AlignLeft, item.label, font);
            draw(QRectF(left, m_y, width, height), Qt::AlignRight, item.value, font);
            m_y += height + 1;
            return;
        }
        if (valueWidth <= width / 2) {
            // A short value (an amount) stays on the label's first line; the label wraps.
            const double labelRoom = width - valueWidth - gapWidth;
            const double height = heightOf(item.label, font, labelRoom, Qt::TextWordWrap);
            draw(QRectF(left, m_y, labelRoom, height), Qt::AlignLeft | Qt::TextWordWrap, item.label,
                 font);
            draw(QRectF(left, m_y, width, metrics.height()), Qt::AlignRight, item.value, font);
            m_y += height + 1;
            return;
        }
        const double labelHeight = heightOf(item.label, font, width, labelFlags);
        draw(QRectF(left, m_y, width, labelHeight), labelFlags, item.label, font);
        // No extra point here: label and value stay close as a pair, and the spacing comes after
        // the value.
        m_y += labelHeight;
        const double valueHeight = heightOf(item.value, font, width, valueFlags);
        draw(QRectF(left, m_y, width, valueHeight), valueFlags, item.value, font);
        m_y += valueHeight + 1;
    }

    // Takes one body size in height, half above the dashes and half below, with or without a
    // painter: 4 + 4 points on the 58 mm roll.
    void rule() {
        m_y += m_geometry.body * 0.5;
        if (m_painter != nullptr) {
            QPen pen(Qt::black, 0.6, Qt::DashLine);
            m_painter->setPen(pen);
            m_painter->drawLine(QPointF(m_left, m_y), QPointF(m_left + m_width, m_y));
            // Text is drawn with the pen too, so the plain black one is put back for the lines
            // that follow.
            m_painter->setPen(Qt::black);
        }
        m_y += m_geometry.body * 0.5;
    }

    const QPaintDevice &m_device;
    const ReceiptGeometry m_geometry;
    const double m_left;
    const double m_width;
    QPainter *m_painter;
    // The top of the next item, in points from the top edge of the paper.
    double m_y;
};

} // namespace

// The order matters to paint as well, which looks up a roll's label by int(paper).
QStringList ReceiptPrinter::paperLabels() {
    return {catalogueText("receiptPaper58"), catalogueText("receiptPaper80"),
            catalogueText("receiptPaperA4")};
}

// Index 1 and whatever is out of range, such as -1 for no selection, give the 80 mm roll.
ReceiptPaper ReceiptPrinter::paperAt(int index) {
    switch (index) {
    case 0:
        return ReceiptPaper::Ticket58;
    case 2:
        return ReceiptPaper::A4;
    default:
        return ReceiptPaper::Ticket80;
    }
}

// Expects the device at kReceiptResolution already, because the walk counts in points. The page
// size is set before the painter begins, since the first page takes the size known at that moment.
bool ReceiptPrinter::paint(QPagedPaintDevice &device, const WashReceipt &receipt,
                           ReceiptPaper paper) {
    const ReceiptGeometry geometry = receiptGeometry(paper);
    const double paperWidth = geometry.paperWidthMm * kPointsPerMm;
    const double left = (paperWidth - geometry.contentWidth) / 2;
    double heightMm = geometry.paperHeightMm;
    if (heightMm <= 0) {
        // A roll is cut where the receipt ends: measured first, then drawn on that length.
        ReceiptWalk measure(device, geometry, left, nullptr);
        const double bottom = measure.run(receipt) + geometry.margin;
        // Rounded up to a whole millimetre so that the end is not cut: 300 points are 105.8 mm and
        // give 106.
        heightMm = std::ceil(bottom / kPointsPerMm);
    }
    const QPageSize size(QSizeF(geometry.paperWidthMm, heightMm), QPageSize::Millimeter,
                         paper == ReceiptPaper::A4 ? QString() : paperLabels().value(int(paper)),
                         QPageSize::ExactMatch);
    device.setPageSize(paper == ReceiptPaper::A4 ? QPageSize(QPageSize::A4) : size);
    // The walk brings its own margins, so the page has none.
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    painter.setPen(Qt::black);
    // Must get the same device, geometry and left as the measuring walk, or the text would no
    // longer match the page length.
    ReceiptWalk walk(device, geometry, left, &painter);
    walk.run(receipt);
    return painter.end();
}

bool ReceiptPrinter::writePdf(QIODevice &device, const WashReceipt &receipt, ReceiptPaper paper) {
    QPdfWriter writer(&device);
    writer.setResolution(kReceiptResolution);
    writer.setTitle(receipt.title + QStringLiteral(" ") + receipt.number);
    writer.setCreator(QStringLiteral("Norvy"));
    return paint(writer, receipt, paper);
}

bool ReceiptPrinter::print(QPrinter &printer, const WashReceipt &receipt, ReceiptPaper paper) {
    if (!printer.isValid()) {
        return false;
    }
    printer.setResolution(kReceiptResolution);
    // Puts the origin at the corner of the paper instead of the printable area, so that the
    // positions match those on the PDF.
    printer.setFullPage(true);
    printer.setDocName(receipt.title + QStringLiteral(" ") + receipt.number);
    printer.setCreator(QStringLiteral("Norvy"));
    if (!paint(printer, receipt, paper)) {
        return false;
    }
    // Painting can succeed and the job still fail, so the printer's state is asked once the
    // painter has ended.
    return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

QStringList ReceiptPrinter::printerNames() {
    return QPrinterInfo::availablePrinterNames();
}

QString ReceiptPrinter::defaultPrinterName() {
    return QPrinterInfo::defaultPrinterName();
}

} // namespace norvy
