#pragma once

#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace norvy {

class AppContext;

// One export of a screen at a time: a file written off the interface thread under a
// temporary name and renamed when complete, with a progress line, a cancel, and one line
// for the outcome (the file written, the cancel, or why nothing was written).
class ExportJob : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a screen's model")
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(QString doneLine READ doneLine NOTIFY changed)
    // Where the save dialog opens: the user's documents folder, else the home folder.
    Q_PROPERTY(QUrl defaultFolder READ defaultFolder CONSTANT)

public:
    // Formats one page of CSV lines; runs on a worker thread, so it holds its data by value.
    using Format = std::function<QList<QStringList>()>;
    // The next page to write, none once everything is written. Runs on the interface thread
    // (it reads the journal); a failure it throws ends the export with nothing written.
    using NextPage = std::function<QCoro::Task<std::optional<Format>>()>;
    // Writes a whole file to the device; runs on a worker thread; false on failure.
    using Draw = std::function<bool(QIODevice &)>;

    ExportJob(AppContext &context, QObject *parent);

    bool running() const { return m_running; }
    QString progressLine() const { return m_progress; }
    QString errorLine() const { return m_error; }
    QString doneLine() const { return m_done; }
    static QUrl defaultFolder();

    // Starts a CSV export to path, page after page; ignored while one runs.
    void startCsv(const QString &path, NextPage next);
    // The same for lines already at hand (a report card, a table as shown).
    void startCsvLines(const QString &path, const QList<QStringList> &lines);
    // Starts the writing of a whole file (a PDF) to path; ignored while one runs.
    void startFile(const QString &path, Draw draw);
    // Stops the export at the next page: no file is left.
    Q_INVOKABLE void cancel();
    // Forgets the last export's outcome line (a new export is being asked for); an export
    // still running keeps its progress line.
    Q_INVOKABLE void clearOutcome();

    // The coroutines behind the starts, awaitable by tests.
    QCoro::Task<void> writeCsv(const QString &path, const NextPage &next);
    QCoro::Task<void> writeFile(const QString &path, const Draw &draw);

Q_SIGNALS:
    void changed();

private:
    void begin();
    void finish(const QString &error, const QString &done);

    AppContext &m_context;
    bool m_running = false;
    QString m_progress;
    QString m_error;
    QString m_done;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace norvy
