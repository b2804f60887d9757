#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace norvy::server {

// SIGTERM and SIGINT turned into a Qt signal on the event loop: the handler itself only writes
// one byte to a pipe, the one thing that is safe inside a signal handler.
class StopSignal : public QObject {
    Q_OBJECT
public:
    StopSignal();
    ~StopSignal() override;

signals:
    void stopRequested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace norvy::server
