#pragma once

#include "CloudInstance.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace norvy::test {

// Two norvy-cloud instances on one new database of the test process's PostgreSQL cluster,
// behind Debian's haproxy on a free loopback port: round robin, a health check on /readyz
// every 200 ms that takes a server out at its first failure and back at its first success.
class BalancedCloud {
public:
    // proxyDefaults: the lines of haproxy's defaults section that a test decides (client,
    // server and tunnel timeouts, retries, redispatch), beside HTTP mode and a 1 s connect.
    explicit BalancedCloud(const QStringList &proxyDefaults);
    ~BalancedCloud();
    BalancedCloud(const BalancedCloud &) = delete;
    BalancedCloud &operator=(const BalancedCloud &) = delete;

    // Starts the instances (the second once the first has laid out the schema) and haproxy,
    // and waits until a request through haproxy is answered; false with problem() otherwise.
    bool start();
    QString problem() const { return m_problem; }

    CloudInstance &instance(int index) { return index == 0 ? *m_a : *m_b; }
    CloudInstance &a() { return *m_a; }
    CloudInstance &b() { return *m_b; }
    QString proxyUrl() const;
    quint16 proxyPort() const { return m_proxyPort; }
    bool proxyRunning() const { return m_proxy.state() == QProcess::Running; }
    QByteArray proxyLog() const;

private:
    bool fail(const QString &problem);

    QStringList m_proxyDefaults;
    QTemporaryDir m_dir;
    std::unique_ptr<CloudInstance> m_a;
    std::unique_ptr<CloudInstance> m_b;
    QProcess m_proxy;
    quint16 m_proxyPort = 0;
    QString m_problem;
};

} // namespace norvy::test
