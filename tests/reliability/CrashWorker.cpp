/*
 * Runs the worker as a child process and turns its standard output into whole lines that a trial
 * can wait on. Bytes collect in m_partial and move to m_lines once their newline arrives; the
 * waiting calls and kill() all read through that path. Copying the database files is separate and
 * expects no worker to be writing, since the files are copied one after another.
 */
#include "CrashWorker.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace norvy::test {

namespace {
// Far above any normal run on a busy machine: only a hung worker reaches them.
constexpr int kStartTimeoutMs = 60000;
constexpr int kEndTimeoutMs = 60000;
} // namespace

CrashWorker::CrashWorker(const QStringList &arguments) {
    m_startedAt = QDateTime::currentMSecsSinceEpoch();
    m_process.start(QStringLiteral(NORVY_CRASH_WORKER), arguments);
    // If the worker cannot start, running() is false and waitUntil() gives up after testing its
    // condition once.
    m_process.waitForStarted(kStartTimeoutMs);
}

CrashWorker::~CrashWorker() {
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(kEndTimeoutMs);
    }
}

qint64 CrashWorker::elapsedMs() const {
    return QDateTime::currentMSecsSinceEpoch() - m_startedAt;
}

void CrashWorker::readAvailable() {
    m_partial += m_process.readAllStandardOutput();
    qsizetype end = 0;
    // Decoding waits for the newline, so a UTF-8 character split between two reads stays intact:
    // "ab\ncd" yields "ab" and keeps "cd".
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}

bool CrashWorker::waitUntil(const std::function<bool(const QStringList &)> &done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Reading comes before the running() test, so the last lines of a worker that has just
        // ended still count.
        readAvailable();
        if (done(m_lines)) {
            return true;
        }
        if (!running() || deadline.hasExpired()) {
            return false;
        }
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
    }
}

void CrashWorker::keepReadingFor(int milliseconds) {
    QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    while (!deadline.hasExpired() && running()) {
        // The remaining time can reach 0 after the loop test, hence the minimum of 1 ms.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        readAvailable();
    }
}

bool CrashWorker::kill() {
    readAvailable();
    const bool cut = running();
    if (cut) {
        m_process.kill();
    }
    m_process.waitForFinished(kEndTimeoutMs);
    readAvailable();
    return cut;
}

QString CrashWorker::failure() {
    readAvailable();
    for (const QString &line : std::as_const(m_lines)) {
        if (line.startsWith(QLatin1String("failed:"))) {
            return line;
        }
    }
    // Reading drains the error output, so a later call returns only what arrived since.
    return QString::fromUtf8(m_process.readAllStandardError()).trimmed().right(2000);
}

bool copyDatabaseFiles(const QString &fromFolder, const QString &toFolder) {
    if (!QDir().mkpath(toFolder)) {
        return false;
    }
    const QStringList names{QStringLiteral("norvy.db"), QStringLiteral("norvy.db-wal"),
                            QStringLiteral("norvy.db-shm")};
    for (const QString &name : names) {
        const QString source = QDir(fromFolder).filePath(name);
        const QString target = QDir(toFolder).filePath(name);
        // QFile::copy does not overwrite. Removing first also clears an old WAL when the source
        // has none, which must not sit beside the new database.
        QFile::remove(target);
        if (QFile::exists(source) && !QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

} // namespace norvy::test
