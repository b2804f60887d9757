#include "SyncBadgeModel.h"

#include "ActivitySync.h"
#include "Connectivity.h"
#include "TextCatalogue.h"

namespace norvy {

SyncBadgeModel::SyncBadgeModel(Connectivity &connectivity, ActivitySync &sync, QObject *parent)
    : QObject(parent)
    , m_connectivity(connectivity)
    , m_sync(sync) {
    connect(&m_connectivity, &Connectivity::syncStateChanged, this, &SyncBadgeModel::changed);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, [this] {
        Q_EMIT changed();
        if (m_shown && m_connectivity.online()) {
            syncNow();
        }
    });
}

QString SyncBadgeModel::state() const {
    if (!m_connectivity.online()) {
        return QStringLiteral("offline");
    }
    return m_connectivity.syncLabelKey();
}

QString SyncBadgeModel::label() const {
    const QString current = state();
    if (current == QStringLiteral("offline")) {
        return TextCatalogue::lookup(QStringLiteral("syncOffline"));
    }
    return TextCatalogue::lookup(current == Connectivity::Pending  ? QStringLiteral("syncPending")
                                 : current == Connectivity::Failed ? QStringLiteral("syncError")
                                                                   : QStringLiteral("syncSynced"));
}

QString SyncBadgeModel::iconName() const {
    const QString current = state();
    return current == Connectivity::Pending  ? QStringLiteral("clock")
           : current == Connectivity::Synced ? QStringLiteral("check-circle")
                                             : QStringLiteral("warning");
}

QString SyncBadgeModel::tooltip() const {
    return m_connectivity.lastSyncError();
}

void SyncBadgeModel::setShown(bool shown) {
    if (m_shown == shown) {
        return;
    }
    m_shown = shown;
    Q_EMIT shownChanged();
    if (m_shown) {
        syncNow();
    }
}

void SyncBadgeModel::syncNow() {
    // Side by side: neither waits for the other.
    m_sync.startFlushPending();
    m_sync.startRefreshSyncBadge();
}

} // namespace norvy
