#pragma once

#include "Payloads.h"
#include "rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace norvy {

class ActivitySync;
class BackgroundWork;
class CloudApi;
class Connectivity;
class LiveChannel;
class LocalDb;
class Session;
class StationAccess;

// Keeps the open screens of every computer of the business current, without blocking any
// of them. While a page frame is shown online, a refresh runs when it is shown, when the
// network comes back, and about once a minute:
// - on an owner computer (owner token), the catalogue follows the cloud's bootstrap at most
//   every few minutes, by cloud id, without rewriting a wash; then every local place with a
//   server id is asked for the washes the cloud received since the cloud's own mark of the
//   last wash pulled (kept in local_settings, never a station's clock);
// - on a station (employee mode, place token), the place's catalogue is asked again with the
//   place token at most every few minutes (with the stored place code on a cloud that cannot
//   read it by token), and the place's washes since its mark, so
//   the washes of the station's other computers count too. A code or token the cloud
//   refuses puts the station in the refused state; its washes stay queued.
// After each place's washes come its till closings since their own mark; a failure there is
// logged and ends nothing (a cloud without closings is skipped quietly).
// One refresh at a time: asked again while one runs, it runs once more when that one ends.
// Followed live channel: a hint of the cloud for a known place runs a refresh at once (the
// hints of a short while gathered into one), a catalogue hint the catalogue's follow; while
// the channel is up the tick only backs it up, every few minutes, and a refresh runs when it
// comes up or goes down (what changed meanwhile, from the marks).
class WashRefresh : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    WashRefresh(LocalDb &db, Session &session, Connectivity &connectivity, ActivitySync &sync,
                CloudApi &api, StationAccess &access, BackgroundWork &work, Clock clock,
                QObject *parent = nullptr);

    // A page frame is shown: a refresh now, another when the network returns while the frame
    // lives, and one a minute meanwhile. With catalogueNow the catalogue is asked whatever
    // its age (the employee home).
    void frameShown(QObject *frame, bool catalogueNow = false);
    // Starts a refresh when online with a token of the current mode; joins the one running.
    void request(bool catalogueNow = false);
    bool running() const { return m_running; }

    // The waits of the timer and of the catalogue; for tests.
    void setIntervals(std::chrono::milliseconds washes, std::chrono::milliseconds catalogue);

    // Refreshes on the channel's hints from now on.
    void follow(LiveChannel &channel);
    // Updates come over the live channel as they happen.
    bool live() const;
    // Hints wait to be gathered, or their places to be checked.
    bool hintsPending() const { return m_gather.isActive() || m_checkingHints; }
    // The hints arriving within this wait make one refresh.
    static constexpr std::chrono::milliseconds kHintGathering{250};
    // While the channel is up the tick waits this many times longer (5 minutes for 1).
    static constexpr int kLiveTickFactor = 5;

    // When the last refresh that asked every place ended well; invalid before the first.
    QDateTime lastRefreshed() const { return m_lastRefreshed; }
    // "À jour à 14:32" in local time ("À jour hier à 14:32" on another day), or empty before
    // the first; while the cloud cannot be reached it says so, and says it even before the
    // first.
    QString freshnessLine() const;
    // Only when: "À jour à 14:32", "À jour hier à 14:32", or empty before the first.
    QString lastRefreshedLine() const;
    // The last refresh failed for the cloud's part: no answer, or an answer that is no
    // answer (a server failure, a broken body). Ends with the next refresh that ends well.
    bool cloudUnreachable() const { return m_unreachable; }
    // A station whose code or place token the cloud refused (StationAccess), in station mode.
    bool stationRefused() const;

    // One pass; gives how many pulled washes the cloud received after the mark they were
    // asked since. On an owner computer a place refused (403) or unknown (404) is skipped;
    // any other failure ends the pass and reaches the caller, with the marks of the places
    // done kept. On a station a refusal ends the pass in the refused state.
    QCoro::Task<qint64> refreshOnce();

Q_SIGNALS:
    // A refresh merged washes that were new or changed on the cloud.
    void washesArrived();
    // A refresh merged till closings the cloud received after the place's mark (another
    // computer's, or this one's own coming back with the cloud's id).
    void closingsArrived();
    // A refresh changed the local catalogue (services, prices, extras, employees, vehicle
    // types or places).
    void catalogueChanged();
    // lastRefreshed changed.
    void refreshed();
    // cloudUnreachable or stationRefused changed.
    void reachChanged();
    // No refresh runs any more.
    void idle();
    // live changed.
    void liveChanged();

private:
    // A station's place as the cloud now gives it: refused, or its answer (none when there is
    // nothing to ask it with).
    struct StationPlace {
        std::optional<PlaceLinkPayload> answer;
        bool refused = false;
    };
    QCoro::Task<void> runRefreshes();
    QCoro::Task<qint64> refreshOwner();
    QCoro::Task<qint64> refreshStation();
    // Read with the place token; linked again with the code on a cloud that cannot.
    QCoro::Task<StationPlace> followedPlace(const Place &place);
    QCoro::Task<void> applyFollowedPlace(const PlaceLinkPayload &answer);
    QCoro::Task<void> pullClosings(const QString &token, qint64 placeId,
                                   const QString &placeServerId);
    bool anyFrameShown();
    void liveFlipped();
    void hinted(const QString &placeId, bool catalogue);
    void hintsGathered();
    QCoro::Task<void> refreshIfKnown(QSet<QString> placeIds);
    void setTickInterval();
    bool stationMode() const;
    bool catalogueDue() const;
    void setUnreachable(bool unreachable);

    LocalDb &m_db;
    Session &m_session;
    Connectivity &m_connectivity;
    ActivitySync &m_sync;
    CloudApi &m_api;
    StationAccess &m_access;
    BackgroundWork &m_work;
    Clock m_clock;
    QList<QPointer<QObject>> m_frames;
    QTimer m_tick;
    std::chrono::milliseconds m_tickEvery;
    QPointer<LiveChannel> m_live;
    QTimer m_gather; // the hints of a short while, one refresh
    QSet<QString> m_hintedPlaces;
    bool m_hintedCatalogue = false;
    bool m_checkingHints = false;
    std::chrono::milliseconds m_catalogueEvery;
    QElapsedTimer m_catalogueRead; // since the catalogue was last followed
    QDateTime m_lastRefreshed;
    bool m_unreachable = false;
    bool m_catalogueNow = false;
    bool m_running = false;
    bool m_again = false;
};

} // namespace norvy
