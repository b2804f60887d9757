/*
 * Holds the online flag and the sync state that QML reads, and keeps the flag in step with Qt's
 * reachability report. SystemNetworkState sets the flag once when built, then at each
 * reachabilityChanged. The setters emit only when a value really changes.
 */
#include "Connectivity.h"

#include <QNetworkInformation>

namespace norvy {

namespace {

QNetworkInformation *reachability() {
    // Loaded on the first call and kept for the run: a failed load stays null and is not tried
    // again.
    static QNetworkInformation *information = [] {
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadBackendByFeatures(
                                                    QNetworkInformation::Feature::Reachability)) {
            return static_cast<QNetworkInformation *>(nullptr);
        }
        return QNetworkInformation::instance();
    }();
    return information;
}

bool isOnline(QNetworkInformation::Reachability reach) {
    // Only Disconnected is left out; a backend that answers Unknown still counts as online.
    return reach == QNetworkInformation::Reachability::Online ||
           reach == QNetworkInformation::Reachability::Site ||
           reach == QNetworkInformation::Reachability::Local ||
           reach == QNetworkInformation::Reachability::Unknown;
}
} // namespace

Connectivity::Connectivity(bool online, QObject *parent)
    : QObject(parent)
    , m_online(online) {}

QString Connectivity::syncLabelKey() const {
    return m_syncState == Pending || m_syncState == Failed ? m_syncState : Synced;
}

void Connectivity::setOnline(bool online) {
    if (m_online != online) {
        m_online = online;
        Q_EMIT onlineChanged();
    }
}

void Connectivity::setSyncState(const QString &state, const QString &error) {
    if (m_syncState != state || m_lastSyncError != error) {
        // Both values are set before the one signal, so a listener never reads a new state with an
        // old error.
        m_syncState = state;
        m_lastSyncError = error;
        Q_EMIT syncStateChanged();
    }
}

bool SystemNetworkState::currentlyOnline() {
    QNetworkInformation *information = reachability();
    return !information || isOnline(information->reachability());
}

SystemNetworkState::SystemNetworkState(Connectivity &connectivity, QObject *parent)
    : QObject(parent) {
    connectivity.setOnline(currentlyOnline());
    if (QNetworkInformation *information = reachability()) {
        // The lambda holds connectivity by reference: it must outlive this object, whose end also
        // ends the connection.
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                [&connectivity](QNetworkInformation::Reachability reach) {
                    connectivity.setOnline(isOnline(reach));
                });
    }
}

} // namespace norvy
