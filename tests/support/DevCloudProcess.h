#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace norvy::test {

// norvy-cloud on a free loopback port with a fresh database, for the life of the object.
class DevCloudProcess {
public:
    // extraArguments: norvy-cloud's options, e.g. --without-closings.
    explicit DevCloudProcess(const QStringList &extraArguments = {});
    ~DevCloudProcess();
    bool isRunning() const { return m_port != 0; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace norvy::test
