#include "WashRefresh.h"

#include "ActivitySync.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "CloudErrors.h"
#include "Connectivity.h"
#include "DataLoadLog.h"
#include "Session.h"
#include "Settings.h"

namespace norvy {

WashRefresh::WashRefresh(LocalDb &db, Session &session, Connectivity &connectivity,
                         ActivitySync &sync, BackgroundWork &work, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_session(session)
    , m_connectivity(connectivity)
    , m_sync(sync)
    , m_work(work) {
    connect(&m_connectivity, &Connectivity::onlineChanged, this, [this] {
        if (m_connectivity.online() && anyFrameShown()) {
            request();
        }
    });
}

bool WashRefresh::anyFrameShown() {
    m_frames.removeIf([](const QPointer<QObject> &frame) { return frame.isNull(); });
    return !m_frames.isEmpty();
}

void WashRefresh::frameShown(QObject *frame) {
    if (!m_frames.contains(frame)) {
        m_frames.append(frame);
    }
    request();
}

void WashRefresh::request() {
    if (!m_connectivity.online() || !m_session.hasAccessToken()) {
        return;
    }
    if (m_running) {
        m_again = true; // what was pushed since the running pass began is asked for after it
        return;
    }
    m_running = true;
    BackgroundWork::Action refresh = [this] { return runRefreshes(); };
    m_work.start(std::move(refresh), "fresh washes");
}

QCoro::Task<void> WashRefresh::runRefreshes() {
    do {
        m_again = false;
        try {
            const qint64 fresh = co_await refreshOnce();
            if (fresh > 0) {
                Q_EMIT washesArrived();
            }
        } catch (const std::exception &error) {
            // Washes merged before the failure stay; the next frame shown tries again.
            warnDataLoad("refreshFreshWashes: échec (hors ligne ou erreur API)",
                         Json{{"error", error.what()}});
        }
    } while (m_again && m_connectivity.online() && m_session.hasAccessToken());
    m_running = false;
    m_again = false;
    Q_EMIT idle();
}

QCoro::Task<qint64> WashRefresh::refreshOnce() {
    const QString token = m_session.accessToken();
    CatalogRepository catalog(m_db);
    const QList<Place> places = co_await catalog.listPlaces();
    qint64 fresh = 0;
    for (const Place &place : places) {
        const QString serverId = place.serverId.trimmed();
        if (serverId.isEmpty()) {
            continue;
        }
        const QString key = SettingKey::pullSinceOf(serverId);
        const QString mark = (co_await getSetting(m_db, key)).value_or(QString());
        ActivitySync::SincePull pulled;
        try {
            pulled = co_await m_sync.pullActivitiesSince(token, place.id, serverId, mark);
        } catch (const ApiError &error) {
            if (error.status() != 403) {
                throw;
            }
            warnDataLoad("refreshFreshWashes: 403 sur lieu (jeton ou droits)",
                         Json{{"placeServerId", serverId.toStdString()}, {"placeId", place.id}});
            continue;
        }
        if (pulled.mark != mark) {
            co_await setSetting(m_db, key, pulled.mark);
        }
        fresh += pulled.fresh;
    }
    co_return fresh;
}

} // namespace norvy
