#include "SyncBadgeModel.h"

#include "ActivitySync.h"
#include "Connectivity.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {
ActivitySync *g_programSync = nullptr;
}

void SyncBadgeModel::setProgramSync(ActivitySync *sync) {
    g_programSync = sync;
}

SyncBadgeModel::SyncBadgeModel(QObject *parent)
    : SyncBadgeModel(*Connectivity::programInstance(), g_programSync, parent) {}

SyncBadgeModel::SyncBadgeModel(Connectivity &connectivity, ActivitySync *sync, QObject *parent)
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

QString SyncBadgeModel::label() const {
    if (!m_connectivity.online()) {
        return QStringLiteral("Hors ligne");
    }
    const QString key = m_connectivity.syncLabelKey();
    return TextCatalogue::lookup(key == Connectivity::Pending  ? QStringLiteral("syncPending")
                                 : key == Connectivity::Failed ? QStringLiteral("syncError")
                                                               : QStringLiteral("syncSynced"));
}

QString SyncBadgeModel::iconName() const {
    if (!m_connectivity.online()) {
        return QStringLiteral("warning");
    }
    const QString key = m_connectivity.syncLabelKey();
    return key == Connectivity::Pending  ? QStringLiteral("clock")
           : key == Connectivity::Failed ? QStringLiteral("warning")
                                         : QStringLiteral("check-circle");
}

QColor SyncBadgeModel::background() const {
    if (!m_connectivity.online()) {
        return QColor(0xF4, 0xF4, 0xF5);
    }
    const QString key = m_connectivity.syncLabelKey();
    return key == Connectivity::Pending  ? QColor(0xFE, 0xF3, 0xC7)
           : key == Connectivity::Failed ? QColor(0xFE, 0xE2, 0xE2)
                                         : QColor(0xD1, 0xFA, 0xE5);
}

QColor SyncBadgeModel::foreground() const {
    if (!m_connectivity.online()) {
        return QColor(0x52, 0x52, 0x5B);
    }
    const QString key = m_connectivity.syncLabelKey();
    return key == Connectivity::Pending  ? QColor(0x78, 0x35, 0x0F)
           : key == Connectivity::Failed ? QColor(0x7F, 0x1D, 0x1D)
                                         : QColor(0x0C, 0x6E, 0x55);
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
    if (!m_sync) {
        return;
    }
    // Side by side: neither waits for the other.
    m_sync->startFlushPending();
    m_sync->startRefreshSyncBadge();
}

} // namespace norvy
