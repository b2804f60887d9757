#pragma once

#include "TextCatalogue.h"

#include "WireLimits.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace norvy {

class BackgroundWork;
class ClosingSync;
class CloudApi;
class Connectivity;
class LocalDb;
class Session;

// Moves washes between the local journal and the cloud. Runs are not serialised: two may
// overlap, each applies the answers it gets, and the state shown is the one set last.
// The till closings travel with them (ClosingSync): each push sends the closings after the
// washes, and each full pull brings the closings of the places after their washes; neither
// side's failure becomes the other's.
class ActivitySync {
public:
    using Clock = std::function<QDateTime()>;
    // Told the number of washes fetched so far by a pull, after each page.
    using PullProgress = std::function<void(qint64 fetched)>;

    // Why a wash stays unsent (kept on its row), and the badge's line when none could be sent.
    static inline const QString kNoPlaceServerId = catalogueText("syncRowNoPlaceServerId");
    static inline const QString kRefused = catalogueText("syncRowRefused");
    static inline const QString kNothingBuilt = catalogueText("syncRowsNotBuilt");
    static constexpr int kPullPageSize = WireLimits::kPageSize;
    // Pulled washes merged in one transaction.
    static constexpr size_t kMergeGroupSize = 20000;
    // Washes per push request: a queue up to this size goes in one request.
    static constexpr size_t kPushBatchSize = 2000;

    ActivitySync(LocalDb &db, CloudApi &api, Session &session, Connectivity &connectivity,
                 BackgroundWork &work, Clock clock);
    ~ActivitySync();

    // The closings' side: its state, its signals, its pulls.
    ClosingSync &closingSync() { return *m_closings; }

    // One push of the whole queue, then one of the unsent closings. Failures of the washes
    // before the request reach the caller (after the closings' push); from the request on they
    // become the sync state. The closings' push never fails and never touches that state.
    QCoro::Task<void> flushPending();
    // The state recomputed from the queue (and the closings' state from theirs), without any
    // request; never fails.
    QCoro::Task<void> refreshSyncBadge();
    // Every local place with a server id, page by page; returns the washes handed to the merge.
    // Once every place's washes are in, each place's closings are pulled too (a failure there
    // is logged and changes nothing of the result).
    QCoro::Task<qint64> pullAllActivitiesFromCloud(const QString &token,
                                                   PullProgress progress = {});
    // The same for only the local places whose server id is listed: after a bootstrap, the
    // places the cloud holds (a place kept only for its unsent washes is not asked for).
    QCoro::Task<qint64> pullAllActivitiesFromCloud(const QString &token,
                                                   const QStringList &placeServerIds,
                                                   PullProgress progress = {});

    // What a pull of one place since a mark brought.
    struct SincePull {
        qint64 merged = 0; // washes handed to the merge
        qint64 fresh = 0;  // of them, received by the cloud after the mark asked (or undated)
        QString mark;      // the mark to ask from next time
    };
    // The washes the cloud received for one place at or after `mark` (the cloud's receivedAt
    // of the last wash seen; empty for the whole history), merged as a full pull merges
    // them. Asks again since the newest stamp of each full page, so washes stored meanwhile
    // cannot slip between two pages. A cloud that ignores since, or gives no stamps, is
    // walked page by page: the whole history, merged, and the mark stays as it was.
    QCoro::Task<SincePull> pullActivitiesSince(const QString &token, qint64 placeId,
                                               const QString &placeServerId, const QString &mark);

    // Told when the cloud refuses the place token (401, 403) on a push: the station's access
    // was withdrawn. The washes stay queued.
    // The closings' push tells it too.
    void setPlaceTokenRefused(std::function<void()> told);

    // Starts for screens that do not wait: the work belongs to the context's background
    // work; failures are logged, never thrown.
    void startFlushPending();
    void startRefreshSyncBadge();

private:
    QString nowText() const;
    QCoro::Task<void> flushWashes();
    // After a full pull: the closings of the places pulled, each since its mark.
    QCoro::Task<void> pullClosingsOfPlaces(const QString &token,
                                           const std::optional<QStringList> &only);
    // pullPlaces with the read indexes built once at the end when the journal holds no wash
    // of the places pulled (a first sign-in), whether the pull ends well or not.
    QCoro::Task<qint64> pullDeferringIndexes(const QString &token,
                                             const QStringList *onlyPlaceServerIds,
                                             const PullProgress &progress);
    // onlyPlaceServerIds: null for every place.
    QCoro::Task<qint64> pullPlaces(const QString &token, const QStringList *onlyPlaceServerIds,
                                   const PullProgress &progress);

    BackgroundWork &m_work;
    LocalDb &m_db;
    CloudApi &m_api;
    Session &m_session;
    Connectivity &m_connectivity;
    Clock m_clock;
    std::function<void()> m_placeTokenRefused;
    std::unique_ptr<ClosingSync> m_closings;
};

} // namespace norvy
