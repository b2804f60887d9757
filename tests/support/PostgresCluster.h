#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace norvy::test {

// A throwaway PostgreSQL cluster (Debian's PostgreSQL 15) in a temporary folder, listening on
// a free loopback port, for the tests that run norvy-cloud on PostgreSQL. The server runs as
// the postgres system user when the tests run as root (PostgreSQL refuses root), and dies with
// the test process.
class PostgresCluster {
public:
    // The test process's one cluster, started on first use, stopped when the application ends.
    static PostgresCluster &shared();

    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    bool isRunning() const { return m_server.state() == QProcess::Running && m_ready; }
    // Why it is not running.
    QString problem() const { return m_problem; }
    // The URL of a new, empty database in the cluster; empty when it could not be made.
    QString newDatabase();

    void stop();

private:
    bool start(quint16 port);

    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    bool m_ready = false;
    QString m_problem;
    int m_databases = 0;
};

// Whether the tests that start norvy-cloud run it on PostgreSQL: NORVY_TEST_DATABASE=postgresql.
bool testsUsePostgres();

} // namespace norvy::test
