#include "DevCloudProcess.h"

#include "PostgresCluster.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QRegularExpression>

namespace norvy::test {

DevCloudProcess::DevCloudProcess(const QStringList &extraArguments, Journal journal,
                                 int openFileLimit) {
    m_process.setProcessChannelMode(journal == Journal::Kept ? QProcess::SeparateChannels
                                                             : QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its cloud running (and holding CTest's pipes).
    m_process.setChildProcessModifier([openFileLimit] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (openFileLimit > 0) {
            const rlimit limit{rlim_t(openFileLimit), rlim_t(openFileLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
    const qsizetype named = extraArguments.indexOf(QStringLiteral("--database"));
    if (named >= 0 && named + 1 < extraArguments.size()) {
        m_databaseUrl = extraArguments.at(named + 1);
    } else if (testsUsePostgres()) {
        m_databaseUrl = PostgresCluster::shared().newDatabase();
        if (m_databaseUrl.isEmpty()) {
            qWarning("no PostgreSQL database: %s", qPrintable(PostgresCluster::shared().problem()));
            return;
        }
        arguments << QStringLiteral("--database") << m_databaseUrl;
    } else {
        m_databaseUrl = QStringLiteral("sqlite:") + databasePath();
        arguments << QStringLiteral("--db") << databasePath();
    }
    arguments += extraArguments;
    // A test run registers and signs in far more often than people do from one address: the
    // limits are off unless the test sets them (an option wins over the environment).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *limit :
         {"NORVY_CLOUD_SIGN_IN_LIMIT_PHONE", "NORVY_CLOUD_SIGN_IN_LIMIT_ADDRESS",
          "NORVY_CLOUD_REGISTER_LIMIT_ADDRESS", "NORVY_CLOUD_LINK_LIMIT_ADDRESS"}) {
        if (!environment.contains(QLatin1String(limit))) {
            environment.insert(QLatin1String(limit), QStringLiteral("off"));
        }
    }
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(NORVY_CLOUD_EXECUTABLE), arguments);
    if (!m_process.waitForStarted(10000)) {
        return;
    }
    static const QRegularExpression listening(
        QStringLiteral("listening on https?://127\\.0\\.0\\.1:(\\d+)"));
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

QByteArray DevCloudProcess::journal() {
    m_journal += m_process.readAllStandardError();
    return m_journal;
}

QString DevCloudProcess::executable() {
    return QStringLiteral(NORVY_CLOUD_EXECUTABLE);
}

void DevCloudProcess::sendStop() {
    m_process.terminate();
}

int DevCloudProcess::waitForExit(int milliseconds) {
    // A process that ended while the test's event loop ran is not waited for again: Qt's
    // wait answers false for it.
    const bool ended =
        m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
    if (!ended || m_process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    m_journal += m_process.readAllStandardError();
    return m_process.exitCode();
}

} // namespace norvy::test
