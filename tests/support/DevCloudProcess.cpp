#include "DevCloudProcess.h"

#include <csignal>
#include <sys/prctl.h>

#include <QRegularExpression>

namespace norvy::test {

DevCloudProcess::DevCloudProcess(const QStringList &extraArguments) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its cloud running (and holding CTest's pipes).
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QStringList arguments =
        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                    m_dir.filePath(QStringLiteral("cloud.db"))} +
        extraArguments;
    m_process.start(QStringLiteral(NORVY_CLOUD_EXECUTABLE), arguments);
    if (!m_process.waitForStarted(10000)) {
        return;
    }
    static const QRegularExpression listening(
        QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    while (m_process.waitForReadyRead(10000)) {
        output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
}

DevCloudProcess::~DevCloudProcess() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace norvy::test
