/*
 * Builds a small balanced cloud, where each step needs what the one before it produced. start()
 * finds haproxy, makes the database, starts the servers one after the other, picks a proxy port,
 * writes a configuration from the three ports now known, and polls through the proxy until a
 * server answers. A step that fails records its reason with fail() and ends the start there. The
 * journals, the configuration and haproxy's own output share one temporary folder.
 */
#include "BalancedCloud.h"

#include "PostgresCluster.h"

#include <csignal>
#include <sys/prctl.h>

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace norvy::test {

namespace {

// PATH is searched first, then the sbin folders, which an ordinary user's PATH often leaves out.
// Empty when haproxy is in neither.
QString haproxyExecutable() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
    return !onPath.isEmpty() ? onPath
                             : QStandardPaths::findExecutable(QStringLiteral("haproxy"),
                                                              {QStringLiteral("/usr/sbin"),
                                                               QStringLiteral("/usr/local/sbin")});
}

} // namespace

BalancedCloud::BalancedCloud(const QStringList &proxyDefaults)
    : m_proxyDefaults(proxyDefaults) {
    // The kernel kills haproxy when the thread that started it ends, so a test that crashes leaves
    // no proxy behind.
    m_proxy.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_proxy.setProcessChannelMode(QProcess::MergedChannels);
}

BalancedCloud::~BalancedCloud() {
    m_proxy.kill();
    m_proxy.waitForFinished(5000);
}

// Returns false so that start() can record the reason and leave in one statement.
bool BalancedCloud::fail(const QString &problem) {
    m_problem = problem;
    return false;
}

bool BalancedCloud::start() {
    const QString haproxy = haproxyExecutable();
    if (haproxy.isEmpty()) {
        return fail(QStringLiteral(
            "haproxy is not installed: scripts/setup installs it (Debian package haproxy)"));
    }
    if (!m_dir.isValid()) {
        return fail(QStringLiteral("no temporary folder"));
    }
    PostgresCluster &cluster = PostgresCluster::shared();
    const QString databaseUrl = cluster.newDatabase();
    if (databaseUrl.isEmpty()) {
        return fail(cluster.problem());
    }

    m_a = std::make_unique<CloudInstance>(databaseUrl, m_dir.filePath(QStringLiteral("a.log")));
    m_b = std::make_unique<CloudInstance>(databaseUrl, m_dir.filePath(QStringLiteral("b.log")));
    for (CloudInstance *instance : {m_a.get(), m_b.get()}) {
        // Port 0 lets each server take a free port, so port() is known only once listening() is
        // true; the configuration written below relies on this wait.
        instance->start(0);
        if (!QTest::qWaitFor([instance] { return instance->listening(); }, 30000)) {
            return fail(QString::fromUtf8(instance->journalTail()));
        }
    }

    // A free loopback port, asked of the system, then given back for haproxy.
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            return fail(probe.errorString());
        }
        m_proxyPort = probe.serverPort();
    }
    const QString config = m_dir.filePath(QStringLiteral("haproxy.cfg"));
    {
        // The block's end closes the file. QFile buffers what it writes, and haproxy reads the
        // configuration as soon as it starts.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return fail(file.errorString());
        }
        QString text = QStringLiteral("global\n"
                                      "    maxconn 1000\n"
                                      "defaults\n"
                                      "    mode http\n"
                                      "    timeout connect 1s\n");
        // Added before the listen section opens, so that these lines still belong to the defaults
        // section.
        for (const QString &line : m_proxyDefaults) {
            text += QStringLiteral("    ") + line + QLatin1Char('\n');
        }
        // The arg() calls apply to this literal alone, so a percent sign in a test's own line
        // stays as it is.
        text += QStringLiteral("listen cloud\n"
                               "    bind 127.0.0.1:%1\n"
                               "    balance roundrobin\n"
                               "    option httpchk GET /readyz\n"
                               "    http-check expect status 200\n"
                               "    default-server inter 200ms fall 1 rise 1\n"
                               "    server a 127.0.0.1:%2 check\n"
                               "    server b 127.0.0.1:%3 check\n")
                    .arg(m_proxyPort)
                    .arg(m_a->port())
                    .arg(m_b->port());
        file.write(text.toUtf8());
    }
    m_proxy.setStandardOutputFile(m_dir.filePath(QStringLiteral("haproxy.log")));
    // With -db haproxy stays in the foreground, so m_proxy follows the real process and kill()
    // reaches it.
    m_proxy.start(haproxy, {QStringLiteral("-db"), QStringLiteral("-f"), config});
    if (!m_proxy.waitForStarted(10000)) {
        return fail(m_proxy.errorString());
    }
    const QString through = proxyUrl();
    // The wait also ends when haproxy exits, for example on a configuration it refuses, so that
    // failure shows at once and not after 20 s. The second check tells the two endings apart.
    if (!QTest::qWaitFor([&] { return answersReady(through) || !proxyRunning(); }, 20000) ||
        !proxyRunning()) {
        return fail(QString::fromUtf8(proxyLog()));
    }
    return true;
}

QString BalancedCloud::proxyUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_proxyPort);
}

QByteArray BalancedCloud::proxyLog() const {
    QFile file(m_dir.filePath(QStringLiteral("haproxy.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().right(2000) : QByteArray();
}

} // namespace norvy::test
