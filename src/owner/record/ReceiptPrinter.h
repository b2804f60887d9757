#pragma once

#include "WashReceipt.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPrinter;

namespace norvy {

// The papers a receipt is laid out for: the rolls of ticket printers and an A4 sheet.
enum class ReceiptPaper { Ticket58 = 0, Ticket80 = 1, A4 = 2 };

// Draws a receipt on one page: a ticket as long as the receipt on a roll, the top of the
// sheet on A4. The same drawing goes to a PDF file and to a printer. Every call is safe on a
// worker thread; none waits for the interface.
class ReceiptPrinter {
public:
    // "Ticket 58 mm", "Ticket 80 mm", "A4", in the order of ReceiptPaper.
    static QStringList paperLabels();
    static ReceiptPaper paperAt(int index);

    // False when the device cannot take the document.
    static bool writePdf(QIODevice &device, const WashReceipt &receipt, ReceiptPaper paper);
    // Prints through a printer the caller chose (a system queue, or Qt's PDF output); false
    // when the printer refused the job.
    static bool print(QPrinter &printer, const WashReceipt &receipt, ReceiptPaper paper);

    // The system's printer queues, and the default one (empty when none is set).
    static QStringList printerNames();
    static QString defaultPrinterName();

private:
    static bool paint(QPagedPaintDevice &device, const WashReceipt &receipt, ReceiptPaper paper);
};

} // namespace norvy
