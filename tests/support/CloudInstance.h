#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace norvy::test {

// One norvy-cloud process on a given database that a test kills (SIGKILL) and starts again on
// the same port. Its request journal (stderr) goes to a file: a test reads it back, and a busy
// trial does not flood the test's output.
class CloudInstance {
public:
    CloudInstance(const QString &databaseUrl, const QString &journalPath);
    ~CloudInstance();
    CloudInstance(const CloudInstance &) = delete;
    CloudInstance &operator=(const CloudInstance &) = delete;

    // Starts the server on `port` (0: any free port); listening() tells when it is up.
    void start(quint16 port);
    void kill();
    bool listening() const { return m_listening && m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    QString baseUrl() const;
    // Answers 200 on /readyz.
    bool ready() const;
    // The whole journal, across its restarts, and its end for a failure's message.
    QByteArray journal() const;
    QByteArray journalTail() const { return journal().right(2000); }
    // Live channels this process (in all its lives) took over: its journal's 101 lines.
    int upgrades() const;

private:
    QString m_databaseUrl;
    QString m_journalPath;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    bool m_listening = false;
};

// Whether the server at baseUrl (an instance, or a proxy in front of some) answers 200 on
// /readyz; awaited on a nested event loop, within a few seconds.
bool answersReady(const QString &baseUrl);

} // namespace norvy::test
