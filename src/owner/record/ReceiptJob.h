#pragma once

#include "LatestRequest.h"
#include "ReceiptPrinter.h"
#include "rows.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

class AppContext;

// The receipt of one wash, printed or saved as a PDF, one job at a time, off the interface
// thread: the form and the log stay usable while a printer answers. Finds the system's
// printers, keeps the paper chosen, and says in one line what became of the job.
class ReceiptJob : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a screen's model")
    Q_PROPERTY(bool hasWash READ hasWash NOTIFY washChanged)
    Q_PROPERTY(QString plate READ plate NOTIFY washChanged)
    // "Reçu du lavage AB-123-CD"
    Q_PROPERTY(QString washLine READ washLine NOTIFY washChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY washChanged)
    Q_PROPERTY(QStringList papers READ papers CONSTANT)
    Q_PROPERTY(int paperIndex READ paperIndex WRITE setPaperIndex NOTIFY paperChanged)
    Q_PROPERTY(QStringList printers READ printers NOTIFY printersChanged)
    Q_PROPERTY(int printerIndex READ printerIndex WRITE setPrinterIndex NOTIFY printersChanged)
    Q_PROPERTY(bool findingPrinters READ findingPrinters NOTIFY printersChanged)
    // While the printers are looked for, or when there is none: what the dialog says instead.
    Q_PROPERTY(QString printersLine READ printersLine NOTIFY printersChanged)
    Q_PROPERTY(bool canPrint READ canPrint NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(QString doneLine READ doneLine NOTIFY changed)
    Q_PROPERTY(QUrl defaultFolder READ defaultFolder CONSTANT)

public:
    ReceiptJob(AppContext &context, QObject *parent);

    // The wash whose receipt the buttons print; the last outcome line is cleared.
    void setWash(const Activity &wash);
    const std::optional<Activity> &wash() const { return m_wash; }
    bool hasWash() const { return m_wash.has_value(); }
    QString plate() const { return m_wash ? m_wash->plate : QString(); }
    QString washLine() const;
    QString fileName() const;

    QStringList papers() const { return ReceiptPrinter::paperLabels(); }
    int paperIndex() const { return int(m_paper); }
    void setPaperIndex(int index);
    QStringList printers() const { return m_printers; }
    int printerIndex() const { return m_printerIndex; }
    void setPrinterIndex(int index);
    bool findingPrinters() const { return m_finding; }
    QString printersLine() const;

    bool canPrint() const;
    bool running() const { return m_running; }
    QString progressLine() const { return m_progress; }
    QString errorLine() const { return m_error; }
    QString doneLine() const { return m_done; }
    static QUrl defaultFolder();

    // Prints go to this PDF file through Qt's PDF output instead of a printer queue, listed
    // as the one printer: the same drawing and outcome lines with no printer daemon (tests).
    void setOutputFile(const QString &path) { m_outputFile = path; }

    // Forgets the last job's outcome line (a dialog opened anew speaks of nothing before);
    // a job still running keeps its progress line.
    Q_INVOKABLE void clearOutcome();
    // Reads the system's printer queues again (when the print dialog opens).
    Q_INVOKABLE void findPrinters();
    // Prints the wash's receipt on the chosen printer and paper; ignored while a job runs.
    Q_INVOKABLE void print();
    // Saves the receipt on the chosen paper as a PDF file; ignored while a job runs.
    Q_INVOKABLE void savePdf(const QUrl &target);

    // The coroutines behind the invokables, awaitable by tests.
    QCoro::Task<void> findPrintersNow();
    QCoro::Task<void> printNow();
    QCoro::Task<void> savePdfNow(const QString &path);

Q_SIGNALS:
    void washChanged();
    void paperChanged();
    void printersChanged();
    void changed();

private:
    void begin(const QString &progress);
    void finish(const QString &error, const QString &done);
    // The receipt of the wash as it is now, with its place read from the catalogue.
    QCoro::Task<WashReceipt> receiptOf(const Activity &wash);

    AppContext &m_context;
    std::optional<Activity> m_wash;
    ReceiptPaper m_paper = ReceiptPaper::Ticket80;
    QStringList m_printers;
    int m_printerIndex = -1;
    bool m_finding = false;
    bool m_looked = false;
    LatestRequest m_finds;
    bool m_running = false;
    QString m_progress;
    QString m_error;
    QString m_done;
    QString m_outputFile;
};

} // namespace norvy
