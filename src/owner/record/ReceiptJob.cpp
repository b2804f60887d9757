/*
 * Looks up printers, prints a wash's receipt or writes it as a PDF, with the slow work on a pool
 * thread and the state kept on the object's own thread. print() and savePdf() check the state,
 * call begin() at once and start a coroutine, which copies its inputs, builds the receipt through
 * receiptOf(), runs the work and hands the outcome to finish(). Both kinds of job share m_running,
 * so one excludes the other. The job may be deleted during a wait, so the lookup, print and save
 * coroutines test a QPointer after each co_await before they touch a member.
 */
#include "ReceiptJob.h"

#include "AppContext.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "Formatting.h"
#include "TextCatalogue.h"

#include <QCoroFuture>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace norvy {

namespace {

Q_LOGGING_CATEGORY(lcReceipt, "norvy.receipt")

QString receiptFilled(const char *key, const char *name, const QString &value) {
    return fillPlaceholders(catalogueText(key), {{QString::fromLatin1(name), value}});
}

struct FoundPrinters {
    QStringList names;
    QString defaultName;
};

} // namespace

ReceiptJob::ReceiptJob(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context) {}

void ReceiptJob::setWash(const Activity &wash) {
    m_wash = wash;
    Q_EMIT washChanged();
    clearOutcome(); // an outcome line speaks of the wash before
}

void ReceiptJob::clearOutcome() {
    // The test on m_running matters: finish() also clears that flag and the progress line, which
    // would let a second job start beside the first.
    if (!m_running && (!m_error.isEmpty() || !m_done.isEmpty())) {
        finish(QString(), QString());
    }
}

QString ReceiptJob::washLine() const {
    return m_wash ? receiptFilled("receiptOfWash", "plate", m_wash->plate) : QString();
}

QString ReceiptJob::fileName() const {
    return m_wash ? WashReceipt::fileNameFor(*m_wash) : QString();
}

void ReceiptJob::setPaperIndex(int index) {
    if (index < 0 || index >= papers().size() || index == int(m_paper)) {
        return;
    }
    m_paper = ReceiptPrinter::paperAt(index);
    Q_EMIT paperChanged();
}

void ReceiptJob::setPrinterIndex(int index) {
    // An index outside the list, such as the -1 of a selector with nothing selected, leaves the
    // choice as it is.
    if (index < 0 || index >= m_printers.size() || index == m_printerIndex) {
        return;
    }
    m_printerIndex = index;
    Q_EMIT printersChanged();
    // canPrint() depends on the index but is notified through this signal.
    Q_EMIT changed();
}

QString ReceiptJob::printersLine() const {
    if (m_finding) {
        return catalogueText("receiptFindingPrinters");
    }
    // An empty list means "no printer" only once a lookup has ended; before the first one there is
    // nothing to say.
    if (m_looked && m_printers.isEmpty()) {
        return catalogueText("receiptNoPrinter");
    }
    return QString();
}

bool ReceiptJob::canPrint() const {
    return m_wash.has_value() && !m_running && m_printerIndex >= 0;
}

QUrl ReceiptJob::defaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a documents folder that does not exist, hence the test before it is
    // offered.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    return QUrl::fromLocalFile(folder);
}

void ReceiptJob::begin(const QString &progress) {
    m_running = true;
    m_progress = progress;
    // The last outcome goes as the new job starts, so a progress line never stands beside an old
    // result.
    m_error.clear();
    m_done.clear();
    Q_EMIT changed();
}

// Takes an error or a success text, or two empty ones to reset. m_running is cleared nowhere else,
// so print() and savePdf() stay refused until this is called.
void ReceiptJob::finish(const QString &error, const QString &done) {
    m_running = false;
    m_progress.clear();
    m_error = error;
    m_done = done;
    Q_EMIT changed();
}

void ReceiptJob::findPrinters() {
    // Becomes null when the job is destroyed, so background work that starts later does nothing.
    QPointer<ReceiptJob> self(this);
    m_context.background().start(
        [self]() -> QCoro::Task<void> {
            if (self) {
                co_await self->findPrintersNow();
            }
        },
        "printer lookup");
}

QCoro::Task<void> ReceiptJob::findPrintersNow() {
    QPointer<ReceiptJob> self(this);
    const auto ticket = m_finds.start();
    m_finding = true;
    Q_EMIT printersChanged();
    // Asking the print system may wait on a print server: never on the interface thread.
    const QString outputFile = m_outputFile;
    // Works on a copy of the path and touches no member, because it runs on another thread while
    // the job may change or be deleted.
    auto look = [outputFile] {
        if (!outputFile.isEmpty()) {
            return FoundPrinters{{outputFile}, outputFile}; // Qt's PDF output stands in
        }
        return FoundPrinters{ReceiptPrinter::printerNames(), ReceiptPrinter::defaultPrinterName()};
    };
    const FoundPrinters found = co_await QtConcurrent::run(std::move(look));
    // A lookup overtaken by a newer one leaves m_finding set: the newer one is still running and
    // clears it when it ends.
    if (!self || !m_finds.isLatest(ticket)) {
        co_return;
    }
    // The printer chosen before stays chosen while it is there; else the system's default.
    const QString chosen = m_printers.value(m_printerIndex);
    m_printers = found.names;
    // With B chosen in A, B and A as the default, a new list A, B, C keeps B at 1, while A, C
    // gives -1 and falls back to A at 0. If the default is not listed either, the first printer is
    // taken. An empty list leaves -1, which keeps canPrint() false. On a first lookup the old
    // index is -1, so the chosen name is empty and the default is sought directly.
    m_printerIndex = int(m_printers.indexOf(chosen.isEmpty() ? found.defaultName : chosen));
    if (m_printerIndex < 0) {
        m_printerIndex = int(m_printers.indexOf(found.defaultName));
    }
    if (m_printerIndex < 0 && !m_printers.isEmpty()) {
        m_printerIndex = 0;
    }
    m_finding = false;
    m_looked = true;
    Q_EMIT printersChanged();
    Q_EMIT changed();
}

QCoro::Task<WashReceipt> ReceiptJob::receiptOf(const Activity &wash) {
    // A coroutine stores a reference parameter as a reference only, so the wash is copied before
    // the first co_await, after which the caller's object may be gone.
    const Activity given = wash;
    std::optional<Place> place;
    try {
        CatalogRepository repository(m_context.localDb());
        const QList<Place> places = co_await repository.listPlaces();
        for (const Place &p : places) {
            if (p.id == given.placeId) {
                place = p;
            }
        }
    } catch (const std::exception &error) {
        // The receipt then names no company: what was paid is still worth printing.
        qCWarning(lcReceipt) << "places not read for a receipt:" << error.what();
    }
    // The place is also empty when no local place has the wash's placeId; the receipt is then
    // built as after a failed read.
    co_return WashReceipt::from(given, place);
}

void ReceiptJob::print() {
    if (!canPrint()) {
        return;
    }
    begin(catalogueText("receiptPrinting")); // at once: a second click finds it running
    QPointer<ReceiptJob> self(this);
    m_context.background().start(
        [self]() -> QCoro::Task<void> {
            if (self) {
                co_await self->printNow();
            }
        },
        "receipt printing");
}

QCoro::Task<void> ReceiptJob::printNow() {
    if (!m_wash || m_printerIndex < 0) {
        co_return;
    }
    // print() has already begun the job; a direct call has not.
    if (!m_running) {
        begin(catalogueText("receiptPrinting"));
    }
    QPointer<ReceiptJob> self(this);
    // Printer, paper and wash are copied before the waits, since another may be chosen meanwhile.
    // The outcome line must name the printer that was really used.
    const QString printerName = m_printers.at(m_printerIndex);
    const QString outputFile = m_outputFile;
    const ReceiptPaper paper = m_paper;
    const Activity wash = *m_wash;
    const WashReceipt receipt = co_await receiptOf(wash);
    if (!self) {
        co_return;
    }
    enum class Outcome { Printed, Missing, Failed };
    // The QPrinter is created, used and destroyed within this function, so it stays on one pool
    // thread. Only the outcome comes back; the texts are made on the job's own thread.
    auto work = [printerName, outputFile, paper, receipt] {
        QPrinter printer(QPrinter::HighResolution);
        if (!outputFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(outputFile);
        } else {
            // A queue removed since the dialog listed it: Qt would print elsewhere.
            if (!QPrinterInfo::availablePrinterNames().contains(printerName)) {
                return Outcome::Missing;
            }
            printer.setPrinterName(printerName);
        }
        return ReceiptPrinter::print(printer, receipt, paper) ? Outcome::Printed : Outcome::Failed;
    };
    const Outcome outcome = co_await QtConcurrent::run(std::move(work));
    if (!self) {
        co_return;
    }
    switch (outcome) {
    case Outcome::Printed:
        finish(QString(), receiptFilled("receiptPrinted", "printer", printerName));
        break;
    case Outcome::Missing:
        finish(receiptFilled("receiptPrinterMissing", "printer", printerName), QString());
        break;
    case Outcome::Failed:
        qCWarning(lcReceipt) << "printer" << printerName << "refused a receipt";
        finish(receiptFilled("receiptPrintFailed", "printer", printerName), QString());
        break;
    }
}

void ReceiptJob::savePdf(const QUrl &target) {
    if (m_running || !m_wash) {
        return;
    }
    const QString path = target.isLocalFile() ? target.toLocalFile() : target.toString();
    begin(catalogueText("receiptSaving"));
    QPointer<ReceiptJob> self(this);
    m_context.background().start(
        [self, path]() -> QCoro::Task<void> {
            if (self) {
                co_await self->savePdfNow(path);
            }
        },
        "receipt pdf");
}

QCoro::Task<void> ReceiptJob::savePdfNow(const QString &path) {
    if (!m_wash) {
        co_return;
    }
    if (!m_running) {
        begin(catalogueText("receiptSaving"));
    }
    QPointer<ReceiptJob> self(this);
    // The path is copied because the parameter is a reference and is needed again after the waits,
    // for the outcome line.
    const QString target = path;
    const ReceiptPaper paper = m_paper;
    const Activity wash = *m_wash;
    const WashReceipt receipt = co_await receiptOf(wash);
    if (!self) {
        co_return;
    }
    enum class Outcome { Written, CannotOpen, Failed };
    // Written under a temporary name and renamed when complete: a failure leaves no file
    // and never spoils one the user already had under that name.
    auto work = [target, paper, receipt] {
        QSaveFile file(target);
        // With the fallback on, a folder that refuses a temporary file would have the target
        // itself written in place. With it off, open() fails instead and an existing file stays
        // intact.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly)) {
            return Outcome::CannotOpen;
        }
        if (!ReceiptPrinter::writePdf(file, receipt, paper)) {
            // After cancelWriting(), commit() renames nothing: it discards the temporary file and
            // returns false, so its result is not read.
            file.cancelWriting();
            file.commit();
            return Outcome::Failed;
        }
        // Some write errors, such as a full disk, may show only here, as does a failed rename. The
        // file exists under its final name only once commit() has returned true.
        return file.commit() ? Outcome::Written : Outcome::Failed;
    };
    const Outcome outcome = co_await QtConcurrent::run(std::move(work));
    if (!self) {
        co_return;
    }
    switch (outcome) {
    case Outcome::Written:
        finish(QString(), receiptFilled("exportDone", "file", QDir::toNativeSeparators(target)));
        break;
    case Outcome::CannotOpen:
        finish(catalogueText("exportFolderNotWritable"), QString());
        break;
    // A failed drawing and a failed commit share this text; in both cases the target was not
    // replaced.
    case Outcome::Failed:
        finish(catalogueText("receiptSaveFailed"), QString());
        break;
    }
}

} // namespace norvy
