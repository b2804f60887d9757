/*
 * Sends the washes queued locally to the cloud, merges the cloud's washes into the local journal,
 * and keeps the sync badge in step with the queue. A push reads the unsynced rows, builds their
 * wire form, sends them in batches and marks each row from the answer, matched by client id. A
 * full pull walks the places one by one, merging groups of pages while later pages are fetched,
 * and stores a receive mark per place once its merges are done. pullActivitiesSince starts from
 * such a mark and hands the new one back instead of storing it. Closings follow the washes in both
 * directions, through ClosingSync.
 */
#include "ActivitySync.h"

#include "ActivityJournal.h"
#include "ActivityWire.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "ClosingSync.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "Connectivity.h"
#include "DataLoadLog.h"
#include "FailureText.h"
#include "LocalDb.h"
#include "ReceiveWalk.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"
#include "WireInstant.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <exception>
#include <optional>

namespace norvy {

namespace {

// Elements of a page that are not whole washes are left out; the rest of the page merges.
void warnRefusedWashes(const QString &placeServerId, const QStringList &refused) {
    if (!refused.isEmpty()) {
        // Only the first three refusals are quoted beside the full count, so a page full of them
        // still gives one short log entry.
        warnDataLoad("pullActivities: éléments refusés",
                     Json{{"placeServerId", placeServerId.toStdString()},
                          {"count", refused.size()},
                          {"first", refused.mid(0, 3).join(QStringLiteral(" | ")).toStdString()}});
    }
}
Q_LOGGING_CATEGORY(lcSync, "norvy.sync")

bool anyFailed(const QList<Activity> &queue) {
    // The unsynced list can hold failed rows beside waiting ones; a single failed row is enough to
    // show Failed instead of Pending.
    return std::any_of(queue.begin(), queue.end(),
                       [](const Activity &a) { return a.syncStatus == ActivityJournal::Failed; });
}

const QString kEmpty = QStringLiteral("");
} // namespace

ActivitySync::ActivitySync(LocalDb &db, CloudApi &api, Session &session, Connectivity &connectivity,
                           BackgroundWork &work, Clock clock)
    : m_work(work)
    , m_db(db)
    , m_api(api)
    , m_session(session)
    , m_connectivity(connectivity)
    , m_clock(std::move(clock))
    , m_closings(std::make_unique<ClosingSync>(db, api, session, connectivity)) {}

// Defined here, where ClosingSync is a complete type: the header only forward declares it, and
// unique_ptr needs the full type to delete it.
ActivitySync::~ActivitySync() = default;

void ActivitySync::setPlaceTokenRefused(std::function<void()> told) {
    // Copied here and moved on the next line; in the other order this side would keep a moved-from
    // callback.
    m_placeTokenRefused = told;
    m_closings->setPlaceTokenRefused(std::move(told));
}

QString ActivitySync::nowText() const {
    return WireInstant::of(m_clock());
}

QCoro::Task<void> ActivitySync::flushPending() {
    // Held and rethrown after the closings' push, because C++ does not allow co_await inside a
    // catch handler.
    std::exception_ptr washesFailure;
    try {
        co_await flushWashes();
    } catch (...) {
        washesFailure = std::current_exception();
    }
    // After the washes, whatever became of them; it never fails.
    co_await m_closings->flushPending();
    if (washesFailure) {
        std::rethrow_exception(washesFailure);
    }
}

QCoro::Task<void> ActivitySync::flushWashes() {
    ActivityJournal journal(m_db);
    CatalogRepository catalog(m_db);
    // Decided once for the whole push, so that a 401 or 403 answered later is judged against the
    // kind of token that was really sent, even if the session changes meanwhile.
    const bool byPlaceToken = !m_session.hasAccessToken();
    const QString token = byPlaceToken ? m_session.placeToken() : m_session.accessToken();

    if (token.isEmpty() || !m_connectivity.online()) {
        // Three outcomes: true when washes wait, false when the queue is empty, unset when it
        // could not be read. Without a token or a connection no request is made; only the badge is
        // recomputed.
        std::optional<bool> queued;
        try {
            const QList<Activity> queue = co_await journal.listUnsyncedActivities();
            queued = !queue.isEmpty();
        } catch (const std::exception &error) {
            qCWarning(lcSync) << "queue not read:" << error.what();
        }
        if (!queued) {
            // Nothing says the washes left: an unread queue is never shown as synced.
            m_connectivity.setSyncState(Connectivity::Failed, catalogueText("syncQueueUnread"));
        } else {
            m_connectivity.setSyncState(*queued ? Connectivity::Pending : Connectivity::Synced);
        }
        co_return;
    }

    QList<Activity> queue;
    try {
        queue = co_await journal.listUnsyncedActivities();
    } catch (const std::exception &) {
        // The badge is set before the exception leaves, since flushPending only passes it on after
        // the closings' push.
        m_connectivity.setSyncState(Connectivity::Failed, catalogueText("syncQueueUnread"));
        throw;
    }
    if (queue.isEmpty()) {
        m_connectivity.setSyncState(Connectivity::Synced);
        const QString now = nowText();
        // Finding nothing to send counts as a completed sync, so the time moves forward even
        // though no request was made.
        co_await setSetting(m_db, SettingKey::LastSyncAt, now);
        co_return;
    }
    m_connectivity.setSyncState(Connectivity::Pending);

    Json wires = Json::array();
    // The answer names a wash by its client id; this map leads back to the local row to mark.
    QHash<QString, qint64> rowOfClientId;
    QHash<qint64, std::optional<QString>> placeServerIds;
    for (const Activity &row : queue) {
        // One lookup per place, not per wash: 300 washes from two places read the catalogue twice.
        // Testing contains() rather than the value means a place without a server id is remembered
        // too, and not looked up again.
        if (!placeServerIds.contains(row.placeId)) {
            const std::optional<QString> serverId = co_await catalog.getPlaceServerId(row.placeId);
            placeServerIds.insert(row.placeId, serverId);
        }
        const std::optional<QString> placeServerId = placeServerIds.value(row.placeId);
        if (!placeServerId || placeServerId->isEmpty()) {
            // The reason is kept on the row and the wash is left out of this push; the washes of
            // other places still go.
            co_await journal.markActivityError(row.id, kNoPlaceServerId);
            continue;
        }
        wires.push_back(activityWire(row, *placeServerId));
        rowOfClientId.insert(row.clientLocalId, row.id); // a later row with the same id wins
    }
    // The queue was not empty, so getting here means every row was left out above for want of a
    // place server id.
    if (wires.empty()) {
        m_connectivity.setSyncState(Connectivity::Failed, kNothingBuilt);
        co_return;
    }

    // Filled in the catch and used after it, because the steps that follow a failure need
    // co_await, which a handler cannot contain.
    QString failure;
    try {
        // A long queue (days offline) goes in batches, each answer stored before the next
        // batch leaves: one request stays well within the inactivity limit, and a failure
        // later on keeps what the earlier batches already settled.
        const size_t count = wires.size();
        // With 4,500 washes the batches cover rows 0 to 1,999, 2,000 to 3,999 and 4,000 to 4,499.
        // A throw from any batch ends the loop; the marks already applied stay, and the rest
        // remains queued.
        for (size_t first = 0; first < count; first += kPushBatchSize) {
            const size_t last = std::min(count, first + kPushBatchSize);
            Json batch = Json::array();
            // A queue that fits in one batch is moved whole instead of element by element. This
            // empties wires, which is why its size was read before the loop.
            if (first == 0 && last == count) {
                batch = std::move(wires);
            } else {
                for (size_t i = first; i < last; ++i) {
                    batch.push_back(std::move(wires[i]));
                }
            }
            const std::vector<SyncResult> results = co_await m_api.syncActivities(token, batch);
            // The whole answer is applied in one transaction: thousands of marks, one commit.
            QList<ActivityJournal::SyncMark> marks;
            for (const SyncResult &result : results) {
                const auto row = rowOfClientId.constFind(result.clientLocalId);
                // An answer for an id that was not sent in this push has no row to mark and is
                // ignored.
                if (row == rowOfClientId.constEnd()) {
                    continue;
                }
                // A server id settles the wash even if the result is also flagged as skipped. A
                // result with neither adds no mark, so its row stays as it was and is seen again
                // when the queue is re-read below.
                if (!result.serverId.isEmpty()) {
                    marks.append({row.value(), result.serverId, QString()});
                } else if (result.skipped) {
                    marks.append({row.value(), QString(), kRefused});
                }
            }
            co_await journal.applySyncMarks(marks);
        }
        // The queue is read again rather than deduced from the answers: it may still hold rows
        // without a place server id, rows refused or left unanswered, and washes recorded while
        // the requests were under way.
        const QList<Activity> remaining = co_await journal.listUnsyncedActivities();
        if (remaining.isEmpty()) {
            m_connectivity.setSyncState(Connectivity::Synced);
            const QString now = nowText();
            // If one of these two writes throws, the catch below takes it for a failed push; the
            // second look at the queue then restores Synced, provided it is still empty.
            co_await setSetting(m_db, SettingKey::LastSyncAt, now);
            co_await setSetting(m_db, SettingKey::LastSyncError, kEmpty);
        } else {
            m_connectivity.setSyncState(anyFailed(remaining) ? Connectivity::Failed
                                                             : Connectivity::Pending);
        }
        co_return;
    } catch (const std::exception &error) {
        // The badge says it in French; the transport's or the engine's own words are for
        // diagnostics only.
        qCWarning(lcSync) << "push failed:" << error.what();
        failure = failureText(error);
        const auto *refusal = dynamic_cast<const ApiError *>(&error);
        // Under a user's access token the same statuses keep the text from failureText, and the
        // callback is not called.
        if (byPlaceToken && refusal && (refusal->status() == 401 || refusal->status() == 403)) {
            // A station has no session to sign in to again: its code was changed or withdrawn.
            failure = catalogueText("syncStationRefusedHint");
            if (m_placeTokenRefused) {
                m_placeTokenRefused();
            }
        }
    }
    // Another push may have settled the whole queue while this one waited on its lost
    // answer: with nothing left to send there is no failure to show.
    bool settled = false;
    // If this read fails too, settled stays false and the push failure is shown: an unknown queue
    // does not hide it.
    try {
        const QList<Activity> left = co_await journal.listUnsyncedActivities();
        settled = left.isEmpty();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "queue not read after a failed push:" << error.what();
    }
    if (settled) {
        m_connectivity.setSyncState(Connectivity::Synced);
        co_return;
    }
    // Set before the text is stored, so that a database that refuses the write still leaves the
    // failure visible. The stored copy is what refreshSyncBadge shows later, when failed rows
    // remain.
    m_connectivity.setSyncState(Connectivity::Failed, failure);
    try {
        co_await setSetting(m_db, SettingKey::LastSyncError, failure);
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "last sync error not stored:" << error.what();
    }
}

QCoro::Task<void> ActivitySync::refreshSyncBadge() {
    ActivityJournal journal(m_db);
    // Stays unset when the read fails; the badge then keeps the Failed state set in the handler,
    // and the closings' state is still refreshed.
    std::optional<QList<Activity>> queue;
    try {
        queue = co_await journal.listUnsyncedActivities();
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "sync badge not refreshed:" << error.what();
        m_connectivity.setSyncState(Connectivity::Failed, catalogueText("syncQueueUnread"));
    }
    if (queue) {
        // A first state from the queue alone. Failed comes afterwards because its text needs
        // another read; if that read fails or finds nothing, Failed is shown with an empty text.
        m_connectivity.setSyncState(queue->isEmpty() ? Connectivity::Synced
                                                     : Connectivity::Pending);
        std::optional<QString> lastError;
        try {
            lastError = co_await getSetting(m_db, SettingKey::LastSyncError);
        } catch (const std::exception &error) {
            qCWarning(lcSync) << "last sync error not read:" << error.what();
        }
        if (anyFailed(*queue)) {
            m_connectivity.setSyncState(Connectivity::Failed, lastError.value_or(kEmpty));
        }
    }
    co_await m_closings->refreshState();
}

QCoro::Task<qint64> ActivitySync::pullAllActivitiesFromCloud(const QString &token,
                                                             PullProgress progress) {
    return pullDeferringIndexes(token, nullptr, progress);
}

QCoro::Task<qint64> ActivitySync::pullAllActivitiesFromCloud(const QString &token,
                                                             const QStringList &placeServerIds,
                                                             PullProgress progress) {
    // The pointer to the caller's list only has to hold until pullDeferringIndexes first suspends,
    // since it copies the list before that. This function is not a coroutine and keeps nothing
    // alive itself.
    return pullDeferringIndexes(token, &placeServerIds, progress);
}

QCoro::Task<qint64> ActivitySync::pullDeferringIndexes(const QString &token,
                                                       const QStringList *onlyPlaceServerIds,
                                                       const PullProgress &progressArgument) {
    // Copied before the first suspension: the caller's arguments may be temporaries.
    const QString tokenCopy = token;
    const PullProgress progress = progressArgument;
    const std::optional<QStringList> only =
        onlyPlaceServerIds ? std::optional<QStringList>(*onlyPlaceServerIds) : std::nullopt;
    ActivityJournal journal(m_db);
    // True means the read indexes were put off, and buildReadIndexes must then run on every way
    // out. That is why the pull's exception is caught and held below.
    const bool deferred = co_await journal.deferReadIndexesForPull(only);
    qint64 total = 0;
    std::exception_ptr failure;
    try {
        // The pointer leads into this coroutine's own copy, which lives until pullPlaces has
        // finished.
        total = co_await pullPlaces(tokenCopy, only ? &*only : nullptr, progress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (deferred) {
        // Before returning, failed or not: the screens read by these indexes.
        co_await journal.buildReadIndexes();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Reached only when every wash pull went through, as a failure was rethrown just above. The
    // washes' total is already fixed and closings do not add to it.
    co_await pullClosingsOfPlaces(tokenCopy, only);
    co_return total;
}

QCoro::Task<void>
ActivitySync::pullClosingsOfPlaces(const QString &tokenArgument,
                                   const std::optional<QStringList> &onlyArgument) {
    const QString token = tokenArgument;
    const std::optional<QStringList> only = onlyArgument;
    QList<Place> places;
    try {
        places = co_await CatalogRepository(m_db).listPlaces();
    } catch (const std::exception &error) {
        // The list stays empty after this, so the loop below does nothing and the washes' result
        // still reaches the caller.
        warnDataLoad("pullClosings: lieux non lus", Json{{"error", error.what()}});
    }
    for (const Place &place : std::as_const(places)) {
        const QString serverId = place.serverId.trimmed();
        if (serverId.isEmpty() || (only && !only->contains(place.serverId))) {
            continue;
        }
        const ClosingSync::PlacePull pulled =
            co_await m_closings->pullPlaceQuietly(token, place.id, serverId);
        if (!pulled.taken) {
            break; // a cloud without closings: the same answer for every place
        }
    }
}

// Places are pulled in sequence, and an error other than a 403 ends the whole pull; places
// finished before it keep their washes and their mark. The token is used by reference across
// suspensions, so the caller must keep it alive until the task ends.
QCoro::Task<qint64> ActivitySync::pullPlaces(const QString &token,
                                             const QStringList *onlyPlaceServerIds,
                                             const PullProgress &progressArgument) {
    // Copied before the first suspension: the caller's callback may be a temporary.
    const PullProgress progress = progressArgument;
    CatalogRepository catalog(m_db);
    ActivityJournal journal(m_db);
    QList<Place> places = co_await catalog.listPlaces();
    qsizetype notListed = 0;
    if (onlyPlaceServerIds) {
        notListed = places.removeIf([onlyPlaceServerIds](const Place &p) {
            return !onlyPlaceServerIds->contains(p.serverId);
        });
    }
    const auto linked = std::count_if(places.begin(), places.end(), [](const Place &p) {
        return !p.serverId.trimmed().isEmpty();
    });
    Json start{{"places", places.size()}, {"placesWithServerId", linked}};
    if (onlyPlaceServerIds) {
        start["placesNotListed"] = notListed;
    }
    logDataLoad("pullAllActivitiesFromCloud: démarrage", start);
    qint64 total = 0;
    for (const Place &place : places) {
        const QString serverId = place.serverId.trimmed();
        if (serverId.isEmpty()) {
            warnDataLoad("pullAllActivitiesFromCloud: lieu sans server_id ignoré",
                         Json{{"placeId", place.id}, {"name", place.name.toStdString()}});
            continue;
        }
        qint64 ofPlace = 0;
        qint64 fetchedOfPlace = 0;
        // Pages are fetched one after the other while the pages before them merge on the
        // database's thread: a long history costs about the slower of the two, not their sum.
        // They merge in groups, one transaction each (a group lands whole or not at all): a
        // commit every few thousand washes rather than every page keeps the write-ahead log
        // from writing the same index pages again hundreds of times.
        // A merge started is always awaited before leaving (it reads `merging`).
        std::vector<PulledActivity> group;   // fetched, not yet handed to the merge
        // Must not be touched while a merge is in flight. Fetched pages go to group instead, and
        // the two are exchanged only once the previous merge has been awaited.
        std::vector<PulledActivity> merging; // read by the merge in flight
        std::optional<QCoro::Task<void>> merge;
        // An error from a fetch waits here until the merge in flight is done; throwing at once
        // would destroy the vector that merge reads.
        std::exception_ptr failure;
        // Walked in the cloud's receive order (ReceiveWalk), as the background refresh walks:
        // the newest stamp seen is the place's refresh mark, so the owner's first refresh
        // after a sign-in asks only for what came since, not the whole history again.
        ReceiveWalk walk(QString(), kPullPageSize);
        while (!walk.done()) {
            const int page = walk.page();
            PulledActivityPage got;
            bool refused = false;
            try {
                got = co_await m_api.pullActivityPage(token, serverId, page, kPullPageSize,
                                                      walk.since());
            } catch (const ApiError &error) {
                // A 403 concerns this place only: its walk stops, what was already fetched is
                // still merged, and the next place follows. Any other error is kept for
                // rethrowing.
                refused = error.status() == 403;
                if (!refused) {
                    failure = std::current_exception();
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (refused) {
                warnDataLoad(
                    "pullAllActivitiesFromCloud: 403 sur lieu (jeton ou droits)",
                    Json{{"placeServerId", serverId.toStdString()}, {"placeId", place.id}});
            }
            std::vector<PulledActivity> &washes = got.activities;
            warnRefusedWashes(serverId, got.refused);
            // A refusal or an error also counts as the last round, so the group gathered so far is
            // handed to the merge instead of being lost.
            bool last = refused || failure;
            if (!last) {
                // Each wash once: the progress counts them.
                walk.take(washes, got.listed, ReceiveWalk::Repeats::Drop);
                last = walk.done();
                logDataLoad("pullAllActivitiesFromCloud: page",
                            Json{{"placeServerId", serverId.toStdString()},
                                 {"page", page},
                                 {"size", washes.size()}});
                if (!washes.empty()) {
                    fetchedOfPlace += qint64(washes.size());
                    if (progress) {
                        // Counts the places already done plus what is fetched of this one, merged
                        // or not: after 1,200 washes from earlier places, two pages of 500 report
                        // 1,700 and then 2,200.
                        progress(total + fetchedOfPlace);
                    }
                }
            }
            group.insert(group.end(), std::make_move_iterator(washes.begin()),
                         std::make_move_iterator(washes.end()));
            // Forty full pages of 500 without repeats reach the 20,000 of a group; the last round
            // sends whatever is left, however small.
            if (!group.empty() && (last || group.size() >= kMergeGroupSize)) {
                // At most one merge runs at a time. Waiting here frees merging for reuse and holds
                // the fetching back when the database is the slower side, so no more than two
                // groups are kept in memory.
                if (merge) {
                    co_await std::move(*merge);
                    merge.reset();
                }
                merging = std::move(group);
                // A moved-from vector has no guaranteed content; clearing it makes sure the next
                // group starts empty.
                group.clear();
                ofPlace += qint64(merging.size());
                // A QCoro task starts running when it is created, so the merge proceeds while the
                // loop fetches the next page.
                merge.emplace(journal.upsertActivitiesFromCloud(place.id, merging));
            }
            if (last) {
                break;
            }
        }
        if (merge) {
            co_await std::move(*merge);
        }
        // Checked only after the last merge has been awaited. Groups already merged stay in the
        // journal, but this place's mark is not stored.
        if (failure) {
            std::rethrow_exception(failure);
        }
        // Written after every merge of the place: a mark stored earlier could make the next
        // refresh skip washes that never reached the journal. An empty mark leaves the former
        // setting alone.
        if (!walk.mark().isEmpty()) {
            co_await setSetting(m_db, SettingKey::pullSinceOf(serverId), walk.mark());
        }
        total += ofPlace;
        logDataLoad("pullAllActivitiesFromCloud: fin lieu",
                    Json{{"placeServerId", serverId.toStdString()}, {"washes", ofPlace}});
    }
    logDataLoad("pullAllActivitiesFromCloud: total lavages fusionnés", Json{{"count", total}});
    co_return total;
}

// Each page is merged before the next is asked for, with no overlap as in pullPlaces. An exception
// passes straight to the caller: pages already merged stay, no new mark is returned, and asking
// again from the old mark is possible because the merge is an upsert. The arguments are references
// used across suspensions and must outlive the task.
QCoro::Task<ActivitySync::SincePull> ActivitySync::pullActivitiesSince(const QString &token,
                                                                       qint64 placeId,
                                                                       const QString &placeServerId,
                                                                       const QString &mark) {
    ActivityJournal journal(m_db);
    ReceiveWalk walk(mark, kPullPageSize);
    SincePull result;
    while (!walk.done()) {
        PulledActivityPage got = co_await m_api.pullActivityPage(token, placeServerId, walk.page(),
                                                                 kPullPageSize, walk.since());
        warnRefusedWashes(placeServerId, got.refused);
        std::vector<PulledActivity> &washes = got.activities;
        // Repeats are not dropped here as in the full pull, so merged counts washes handed over,
        // not distinct ones.
        walk.take(washes, got.listed, ReceiveWalk::Repeats::Keep);
        if (!washes.empty()) {
            co_await journal.upsertActivitiesFromCloud(placeId, washes);
            result.merged += qint64(washes.size());
        }
    }
    result.fresh = walk.fresh();
    result.mark = walk.mark();
    logDataLoad("pullActivitiesSince: lieu", Json{{"placeServerId", placeServerId.toStdString()},
                                                  {"since", mark.toStdString()},
                                                  {"merged", result.merged},
                                                  {"fresh", result.fresh},
                                                  {"sinceIgnored", !walk.stamped()}});
    co_return result;
}

void ActivitySync::startFlushPending() {
    // The action captures this, so the object must outlive the background work that runs it.
    BackgroundWork::Action push = [this] { return flushPending(); };
    m_work.start(std::move(push), "push");
}

void ActivitySync::startRefreshSyncBadge() {
    BackgroundWork::Action refresh = [this] { return refreshSyncBadge(); };
    m_work.start(std::move(refresh), "sync badge refresh");
}

} // namespace norvy
