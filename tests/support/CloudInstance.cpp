/*
 * Runs a server process and learns its port from what it prints. start() launches it, the event
 * loop delivers its standard output, and the line that names the port sets both the port and the
 * listening flag, so a caller must let events run before listening() can turn true. The journal is
 * read from its file at each call, so it can still be read after a kill.
 */
#include "CloudInstance.h"

#include "DevCloudProcess.h"

#include <csignal>
#include <sys/prctl.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace norvy::test {

CloudInstance::CloudInstance(const QString &databaseUrl, const QString &journalPath)
    : m_databaseUrl(databaseUrl)
    , m_journalPath(journalPath) {
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Append keeps the lines of earlier runs when the server starts again; upgrades() counts over
    // all of them.
    m_process.setStandardErrorFile(journalPath, QIODevice::Append);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        // Output can arrive in pieces, so the whole text since start() is searched each time.
        m_output += m_process.readAllStandardOutput();
        static const QRegularExpression listening(
            QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        const auto match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            m_listening = true;
        }
    });
}

CloudInstance::~CloudInstance() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

void CloudInstance::start(quint16 port) {
    // Without this, the line of the previous run would match again and report a server that is not
    // up yet.
    m_output.clear();
    m_listening = false;
    m_process.start(DevCloudProcess::executable(), {QStringLiteral("--port"), QString::number(port),
                                                    QStringLiteral("--database"), m_databaseUrl});
}

void CloudInstance::kill() {
    m_process.kill();
    m_process.waitForFinished(10000);
    // m_port keeps its value, so a test can pass port() to start() and get the same address back.
    m_listening = false;
}

QString CloudInstance::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool CloudInstance::ready() const {
    return listening() && answersReady(baseUrl());
}

QByteArray CloudInstance::journal() const {
    QFile file(m_journalPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int CloudInstance::upgrades() const {
    return int(journal().count(" /sync/live 101 "));
}

bool answersReady(const QString &baseUrl) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(baseUrl + QStringLiteral("/readyz"))};
    request.setTransferTimeout(5000);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // With no HTTP answer, as on a refused connection or a timeout, the attribute is empty and
    // toInt() gives 0, which counts as not ready.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status == 200;
}

} // namespace norvy::test
