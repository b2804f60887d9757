/*
 * Starts and stops a private PostgreSQL server and makes numbered databases in it. The constructor
 * prepares the folder, runs initdb, then tries start() on a free port up to three times; a failure
 * leaves its text in m_problem instead of throwing. The process state and m_ready together decide
 * isRunning(), which newDatabase() checks before it runs createdb.
 */
#include "PostgresCluster.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QThread>

#include <QFile>

#include <csignal>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace norvy::test {

namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
const QString kUser = QStringLiteral("norvy");

std::unique_ptr<PostgresCluster> g_shared;

// The account the cluster runs as: postgres when the tests run as root, the tests' own else.
const passwd *clusterAccount() {
    // Null means that the child keeps the current user. getpwnam() returns a static record that a
    // later call may overwrite, so its fields are read at once.
    return geteuid() == 0 ? getpwnam("postgres") : nullptr;
}

// Drops to the cluster's account in the child, before exec, then asks to die with the test:
// set after the change of user, which would clear it.
void runAsClusterAccount(QProcess &process) {
    const passwd *account = clusterAccount();
    const uid_t uid = account ? account->pw_uid : geteuid();
    const gid_t gid = account ? account->pw_gid : getegid();
    const bool change = account != nullptr;
    process.setChildProcessModifier([uid, gid, change] {
        // Groups first and the user last: after setuid() the process no longer has the right to
        // change its groups. _exit() ends the child without running the exit handlers it copied
        // from the test process.
        if (change && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
            _exit(126);
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

quint16 freePort() {
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, which frees the number for the
    // server but reserves it for nobody.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

bool testsUsePostgres() {
    return qEnvironmentVariable("NORVY_TEST_DATABASE") == QStringLiteral("postgresql");
}

PostgresCluster &PostgresCluster::shared() {
    if (!g_shared) {
        g_shared = std::make_unique<PostgresCluster>();
        // Post routines run while the application object is being destroyed, so the server is
        // stopped then and not left to the destruction of statics at exit.
        qAddPostRoutine([] { g_shared.reset(); });
    }
    return *g_shared;
}

PostgresCluster::PostgresCluster() {
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    if (const passwd *account = clusterAccount()) {
        // The folder is open to its owner alone, so under another user initdb could not create the
        // data folder in it, nor the server its socket.
        if (chown(m_dir.path().toUtf8().constData(), account->pw_uid, account->pw_gid) != 0) {
            m_problem = QStringLiteral("cannot give the temporary folder to postgres");
            return;
        }
    }
    QProcess initdb;
    runAsClusterAccount(initdb);
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    // With trust, the tools and the database URL connect without a password.
    initdb.start(kBin + QStringLiteral("initdb"),
                 {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"), kUser,
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                  QStringLiteral("--no-sync")});
    if (!initdb.waitForFinished(120000) || initdb.exitCode() != 0) {
        m_problem = QStringLiteral("initdb failed: ") + QString::fromUtf8(initdb.readAll());
        return;
    }
    // A port found free may be taken before the server binds it: try another.
    for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
        m_ready = start(freePort());
    }
}

bool PostgresCluster::start(quint16 port) {
    m_port = port;
    runAsClusterAccount(m_server);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Both output streams go to this file and not to a pipe, which could fill up and block the
    // server while the test does not read it.
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")));
    // Durability is not what these tests are about: no fsync makes each commit cheap.
    m_server.start(kBin + QStringLiteral("postgres"),
                   {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                    QStringLiteral("-p"), QString::number(port), QStringLiteral("-k"), m_dir.path(),
                    QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
                    QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                    QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                    QStringLiteral("full_page_writes=off")});
    if (!m_server.waitForStarted(10000)) {
        m_problem = QStringLiteral("postgres did not start");
        return false;
    }
    // Asked until it answers or ends: how long the start takes plays no part.
    while (m_server.state() == QProcess::Running) {
        // Exit code 0 means that the server accepts connections; one still starting up gives
        // another code and is asked again after 50 ms.
        const int ready = QProcess::execute(kBin + QStringLiteral("pg_isready"),
                                            {QStringLiteral("-q"), QStringLiteral("-h"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                             QString::number(port)});
        if (ready == 0) {
            return true;
        }
        QThread::msleep(50);
    }
    m_server.waitForFinished(1000);
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    m_problem = QStringLiteral("postgres ended: ") + QString::fromUtf8(log.readAll().right(2000));
    return false;
}

PostgresCluster::~PostgresCluster() {
    stop();
}

void PostgresCluster::stop() {
    if (m_server.state() == QProcess::NotRunning) {
        return;
    }
    // SIGINT: the fast stop, which ends the sessions still open and shuts down cleanly.
    ::kill(pid_t(m_server.processId()), SIGINT);
    if (!m_server.waitForFinished(30000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    m_ready = false;
}

QString PostgresCluster::newDatabase() {
    if (!isRunning()) {
        return {};
    }
    // The number goes up even when createdb then fails, so no name is tried twice. With port 40000
    // the first URL ends in :40000/cloud_1.
    const QString name = QStringLiteral("cloud_%1").arg(++m_databases);
    const int made =
        QProcess::execute(kBin + QStringLiteral("createdb"),
                          {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                           QString::number(m_port), QStringLiteral("-U"), kUser, name});
    if (made != 0) {
        return {};
    }
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(kUser).arg(m_port).arg(name);
}

} // namespace norvy::test
