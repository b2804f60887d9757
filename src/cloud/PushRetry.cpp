/*
 * Drives a series of queue flushes with one single-shot timer. State reports from the connectivity
 * store and the closing sync both land in stateChanged, which ends the series once all is settled
 * or else arms the next wait; the network's return starts the series over with a zero wait.
 */
#include "PushRetry.h"

#include "ActivitySync.h"
#include "ClosingSync.h"
#include "Connectivity.h"
#include "Session.h"

namespace norvy {

using namespace std::chrono_literals;

PushRetry::PushRetry(Connectivity &connectivity, Session &session, ActivitySync &sync,
                     QObject *parent)
    : QObject(parent)
    , m_connectivity(connectivity)
    , m_session(session)
    , m_sync(sync)
    , m_delays{30s, 1min, 2min, 5min} {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (canPush()) {
            // Stepped before the flush, since the pending report of the starting push arms the
            // next wait from this step. After the network's return the zero wait moves the step
            // from 0 to 1, so the following wait is 1 minute.
            m_step = std::min(m_step + 1, m_delays.size() - 1);
            m_sync.startFlushPending();
        }
    });
    connect(&m_connectivity, &Connectivity::syncStateChanged, this, &PushRetry::stateChanged);
    connect(&m_sync.closingSync(), &ClosingSync::stateChanged, this, &PushRetry::stateChanged);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, [this] {
        if (!m_connectivity.online()) {
            m_timer.stop(); // the network's return starts the series again
            return;
        }
        m_step = 0;
        if (!settled()) {
            arm(0ms);
        }
    });
}

void PushRetry::setDelays(const QList<std::chrono::milliseconds> &delays) {
    if (!delays.isEmpty()) {
        m_delays = delays;
        // Keeps the step a valid index for at(): step 3 with a new list of two waits becomes 1.
        m_step = std::min(m_step, m_delays.size() - 1);
    }
}

bool PushRetry::canPush() const {
    return m_connectivity.online() && (m_session.hasAccessToken() || m_session.hasPlaceToken());
}

void PushRetry::arm(std::chrono::milliseconds delay) {
    m_timer.start(delay);
}

bool PushRetry::settled() const {
    return m_connectivity.syncState() == Connectivity::Synced &&
           !m_sync.closingSync().retryWanted();
}

void PushRetry::stateChanged() {
    if (settled()) {
        m_timer.stop();
        m_step = 0;
        return;
    }
    // A push starting says "pending" too: the try stays armed through it, and is armed again
    // when one ends without settling the queue.
    if (!m_timer.isActive() && canPush()) {
        arm(m_delays.at(m_step));
    }
}

} // namespace norvy
