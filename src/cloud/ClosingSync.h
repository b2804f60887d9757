#pragma once

#include "WireLimits.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace norvy {

class CloudApi;
class Connectivity;
class LocalDb;
class Session;

// Moves till closings between the local ClosingBook and the cloud, beside the washes and never
// in their way: no failure here reaches the washes' sync state, their badge or their caller.
// ActivitySync owns it and runs its push after the washes' (so every push of the washes, the
// push after a save, the retries, also sends the closings), and its pulls after the washes'.
//
// Push: every pending or refused closing in one request, with the owner token when an owner
// is signed in, else the place token. A cloud without closings (404) leaves them pending with
// the catalogue's reason "closingsNotTaken", and asks for no retry until the next push; the
// place token refused (401, 403) tells the station's access, as the washes do.
// Pull: a place's closings the cloud received since the place's own mark (kept in
// local_settings, SettingKey::closingsSinceOf), merged by the ClosingBook; a cloud without
// closings is skipped quietly.
class ClosingSync : public QObject {
    Q_OBJECT

public:
    static constexpr int kPullPageSize = WireLimits::kPageSize;

    enum class State {
        Settled,  // nothing left to send
        Unsent,   // closings wait: a retry is wanted
        NotTaken, // the cloud takes no closings yet: they wait here, no retry asked
    };

    ClosingSync(LocalDb &db, CloudApi &api, Session &session, Connectivity &connectivity,
                QObject *parent = nullptr);

    State state() const { return m_state; }
    // Whether closings still wait for a push that may succeed (PushRetry goes on for them).
    bool retryWanted() const { return m_state == State::Unsent; }

    // One push of every unsent closing. Never fails: what went wrong is logged and the
    // closings stay queued.
    QCoro::Task<void> flushPending();
    // The state recomputed from the queue, without any request; never fails.
    QCoro::Task<void> refreshState();

    struct PlacePull {
        qint64 merged = 0;  // closings handed to the merge
        qint64 fresh = 0;   // of them, received by the cloud after the mark asked (or undated)
        qint64 refused = 0; // elements of the answers left out as not closings
        bool taken = true;  // false: the cloud has no closings (404), nothing was asked
    };
    // The closings the cloud received for one place since the place's mark, merged; the mark
    // moves to the newest stamp seen. A 404 is no failure (taken false); any other failure
    // reaches the caller, with the pages merged before it kept and the mark unmoved.
    QCoro::Task<PlacePull> pullPlace(const QString &token, qint64 placeId,
                                     const QString &placeServerId);
    // The same for the refreshes and full pulls: never fails, logs what went wrong.
    QCoro::Task<PlacePull> pullPlaceQuietly(const QString &token, qint64 placeId,
                                            const QString &placeServerId);

    // Told when the cloud refuses the place token (401, 403) on a push.
    void setPlaceTokenRefused(std::function<void()> told) { m_placeTokenRefused = std::move(told); }

Q_SIGNALS:
    // state() changed.
    void stateChanged();
    // Local closings changed through the cloud: a push's answer marked some, or a pull merged
    // some. For screens that list closings and their sync status.
    void closingsChanged();

private:
    QCoro::Task<void> push();
    void setState(State state);

    LocalDb &m_db;
    CloudApi &m_api;
    Session &m_session;
    Connectivity &m_connectivity;
    std::function<void()> m_placeTokenRefused;
    State m_state = State::Settled;
};

} // namespace norvy
