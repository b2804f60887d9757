/*
 * Folds the connectivity store and the background refresh into one state key, from which label,
 * icon and tooltip are worked out anew on each read. Reports from both sources end in the one
 * changed signal, so the view reads everything again together. Showing the badge, or the network's
 * return while it is shown, also starts the activity sync's work.
 */
#include "SyncBadgeModel.h"

#include "ActivitySync.h"
#include "Connectivity.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

#include <QStringList>

namespace norvy {

namespace {
const QString kOffline = QStringLiteral("offline");
const QString kRefused = QStringLiteral("refused");
const QString kUnreachable = QStringLiteral("unreachable");
} // namespace

SyncBadgeModel::SyncBadgeModel(Connectivity &connectivity, ActivitySync &sync, WashRefresh &refresh,
                               QObject *parent)
    : QObject(parent)
    , m_connectivity(connectivity)
    , m_sync(sync)
    , m_refresh(refresh) {
    connect(&m_connectivity, &Connectivity::syncStateChanged, this, &SyncBadgeModel::changed);
    connect(&m_refresh, &WashRefresh::reachChanged, this, &SyncBadgeModel::changed);
    connect(&m_refresh, &WashRefresh::refreshed, this, &SyncBadgeModel::changed);
    connect(&m_refresh, &WashRefresh::liveChanged, this, &SyncBadgeModel::changed);
    connect(&m_connectivity, &Connectivity::onlineChanged, this, [this] {
        Q_EMIT changed();
        if (m_shown && m_connectivity.online()) {
            syncNow();
        }
    });
}

// The first match wins: a refused station without network reads as offline, and a refused one
// whose cloud does not answer reads as refused.
QString SyncBadgeModel::state() const {
    if (!m_connectivity.online()) {
        return kOffline;
    }
    // Before the queue's state: nothing leaves until the station has its new code, and a
    // cloud that does not answer makes every other state stale.
    if (m_refresh.stationRefused()) {
        return kRefused;
    }
    if (m_refresh.cloudUnreachable()) {
        return kUnreachable;
    }
    return m_connectivity.syncLabelKey();
}

QString SyncBadgeModel::label() const {
    const QString current = state();
    if (current == kOffline) {
        return catalogueText("syncOffline");
    }
    // A key that no branch matches reads as synced here, while iconName gives it the warning, so a
    // new state needs a branch in both.
    return catalogueText(current == kRefused                ? "syncStationRefused"
                         : current == kUnreachable          ? "syncUnreachable"
                         : current == Connectivity::Pending ? "syncPending"
                         : current == Connectivity::Failed  ? "syncError"
                                                            : "syncSynced");
}

QString SyncBadgeModel::iconName() const {
    const QString current = state();
    return current == Connectivity::Pending  ? QStringLiteral("clock")
           : current == Connectivity::Synced ? QStringLiteral("check-circle")
                                             : QStringLiteral("warning");
}

QString SyncBadgeModel::tooltip() const {
    const QString current = state();
    // The hint stands alone: the last error and the freshness line are left out for a refused
    // station.
    if (current == kRefused) {
        // Never "sign in again": the washer needs the place's new code.
        return catalogueText("syncStationRefusedHint");
    }
    QStringList lines;
    if (current == kUnreachable) {
        lines << catalogueText("syncUnreachableHint");
    }
    const QString error = m_connectivity.lastSyncError();
    // The check keeps an error worded like the hint above from showing twice.
    if (!error.isEmpty() && !lines.contains(error)) {
        lines << error;
    }
    QString fresh = m_refresh.lastRefreshedLine();
    // Only an unreachable cloud spells out that nothing was ever refreshed; in the other states
    // the line is simply missing.
    if (fresh.isEmpty() && current == kUnreachable) {
        fresh = catalogueText("freshNever");
    }
    // Offline drops the live word whatever the channel still says.
    if (m_refresh.live() && current != kOffline) {
        const QString live = catalogueText("syncLive");
        fresh = fresh.isEmpty() ? live : fresh + QStringLiteral(" · ") + live;
    }
    if (!fresh.isEmpty()) {
        lines << fresh;
    }
    return lines.join(QLatin1Char('\n'));
}

void SyncBadgeModel::setShown(bool shown) {
    // Setting the same value again must not start another push.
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
