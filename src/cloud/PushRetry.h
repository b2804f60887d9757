#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace norvy {

class ActivitySync;
class Connectivity;
class Session;

// Tries a push again after one failed, or left washes waiting, while the machine is online
// and a token is stored: after 30 s, then 1, 2 and 5 minutes, then every 5 minutes, and at
// once when the network returns. A push that settles the queue ends the series. A new wash
// is still pushed right after its save; this only makes sure the last washes of the day do
// not wait for the next one. Unsent till closings keep the series going too (the push sends
// them after the washes), except those a cloud without closings left waiting.
class PushRetry : public QObject {
    Q_OBJECT

public:
    PushRetry(Connectivity &connectivity, Session &session, ActivitySync &sync,
              QObject *parent = nullptr);

    // The waits between tries; the last one repeats.
    void setDelays(const QList<std::chrono::milliseconds> &delays);
    bool scheduled() const { return m_timer.isActive(); }

private:
    void stateChanged();
    void arm(std::chrono::milliseconds delay);
    bool canPush() const;
    // Nothing left that a retry could send: the washes synced, no closing wanting a retry.
    bool settled() const;

    Connectivity &m_connectivity;
    Session &m_session;
    ActivitySync &m_sync;
    QTimer m_timer;
    QList<std::chrono::milliseconds> m_delays;
    qsizetype m_step = 0;
};

} // namespace norvy
