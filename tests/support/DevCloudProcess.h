#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace norvy::test {

// norvy-cloud on a free loopback port with a fresh database, for the life of the object: a
// SQLite file, or with NORVY_TEST_DATABASE=postgresql a new database in the test process's
// PostgreSQL cluster. A --database among the arguments names the database instead (two servers
// on one database). The rate limits are off unless the test's options set them.
class DevCloudProcess {
public:
    // Where the server's request journal (its stderr) goes: on to the test's own stderr, or
    // kept for the test to read with journal().
    enum class Journal { Forwarded, Kept };

    // extraArguments: norvy-cloud's options, e.g. --without-closings. openFileLimit: when
    // above 0, the most descriptors the server may hold open (its RLIMIT_NOFILE).
    explicit DevCloudProcess(const QStringList &extraArguments = {},
                             Journal journal = Journal::Forwarded, int openFileLimit = 0);
    ~DevCloudProcess();
    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The SQLite file of a server started without --database on SQLite.
    QString databasePath() const { return m_dir.filePath(QStringLiteral("cloud.db")); }
    // The database the server opened, as a --database URL; empty when none could be made.
    QString databaseUrl() const { return m_databaseUrl; }

    // What the server wrote on stderr so far (Journal::Kept only).
    QByteArray journal();
    // Sends SIGTERM, and returns at once.
    void sendStop();
    // Waits for the end: the exit status, or -1 when it crashed or did not end in time.
    int waitForExit(int milliseconds = 40000);

    // The server's executable, for a test that runs it with other arguments.
    static QString executable();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_journal;
    QString m_databaseUrl;
};

} // namespace norvy::test
