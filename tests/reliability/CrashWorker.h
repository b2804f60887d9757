#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>

namespace norvy::test {

// One run of crash_worker, its output read line by line, ended by SIGKILL when the trial
// decides. Waits are on the worker's output, with bounds far above any normal run.
class CrashWorker {
public:
    explicit CrashWorker(const QStringList &arguments);
    ~CrashWorker();
    CrashWorker(const CrashWorker &) = delete;
    CrashWorker &operator=(const CrashWorker &) = delete;

    // Reads output until `done` holds for the lines read so far, or the worker ends, or
    // timeoutMs pass; returns whether `done` holds.
    bool waitUntil(const std::function<bool(const QStringList &)> &done, int timeoutMs = 120000);
    // Keeps reading output for this long, or until the worker ends: the moment of the kill.
    void keepReadingFor(int milliseconds);
    // SIGKILL, then everything it printed before dying is read. True when it was still
    // running (the kill cut it), false when it had already ended.
    bool kill();

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Complete lines only: a line cut by the kill is not one.
    const QStringList &lines() const { return m_lines; }
    // What the worker says went wrong (a "failed:" line or its error output), for messages.
    QString failure();
    qint64 elapsedMs() const;

private:
    void readAvailable();

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    qint64 m_startedAt = 0;
};

// Copies norvy.db and the WAL and shared-memory files beside it, as they are: a check opens
// the copy, and the next worker meets the original untouched.
bool copyDatabaseFiles(const QString &fromFolder, const QString &toFolder);

} // namespace norvy::test
