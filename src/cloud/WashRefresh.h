#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

namespace norvy {

class ActivitySync;
class BackgroundWork;
class Connectivity;
class LocalDb;
class Session;

// Brings in, without blocking any screen, the washes that other devices pushed to the cloud
// since this machine last looked, for every local place with a server id: when an owner page
// frame is shown online with the owner token, and when the network comes back while one is
// shown. Each place is asked since the cloud's own receive mark of the last wash pulled
// (kept in local_settings), never since a station's clock. One refresh at a time: asked again
// while one runs, it runs once more when that one ends.
class WashRefresh : public QObject {
    Q_OBJECT

public:
    WashRefresh(LocalDb &db, Session &session, Connectivity &connectivity, ActivitySync &sync,
                BackgroundWork &work, QObject *parent = nullptr);

    // An owner frame is shown: a refresh now, and another when the network returns while the
    // frame lives.
    void frameShown(QObject *frame);
    // Starts a refresh when online with an owner token; joins the one running.
    void request();
    bool running() const { return m_running; }

    // One pass over the places; gives how many pulled washes the cloud received after the
    // mark they were asked since. A place refused (403) is skipped; any other failure ends
    // the pass and reaches the caller, with the marks of the places done kept.
    QCoro::Task<qint64> refreshOnce();

Q_SIGNALS:
    // A refresh merged washes that were new or changed on the cloud.
    void washesArrived();
    // No refresh runs any more.
    void idle();

private:
    QCoro::Task<void> runRefreshes();
    bool anyFrameShown();

    LocalDb &m_db;
    Session &m_session;
    Connectivity &m_connectivity;
    ActivitySync &m_sync;
    BackgroundWork &m_work;
    QList<QPointer<QObject>> m_frames;
    bool m_running = false;
    bool m_again = false;
};

} // namespace norvy
