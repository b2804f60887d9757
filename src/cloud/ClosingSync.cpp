/*
 * Sends the queued till closings to the cloud in one request and brings a place's closings back
 * page by page. A push reads the queue, builds the wire forms, weighs the answer, writes the
 * outcome back through ClosingBook and derives the state from what is still queued. A pull starts
 * from the mark stored for the place, merges each page as it arrives and stores the new mark only
 * at the end. The state is what the retry logic looks at, so the paths of a push that run to their
 * end set it.
 */
#include "ClosingSync.h"

#include "CatalogRepository.h"
#include "ClosingBook.h"
#include "ClosingWire.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "Connectivity.h"
#include "DataLoadLog.h"
#include "LocalDb.h"
#include "ReceiveWalk.h"
#include "Session.h"
#include "Settings.h"
#include "TextCatalogue.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <exception>
#include <optional>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcClosings, "norvy.sync.closings")

// A cloud id longer than this is no id of ours: the answer is not trusted for that closing.
constexpr qsizetype kMaxServerIdChars = 200;

// This text is also a marker: push() hands it to noteWaiting() and stateOfQueue() compares each
// row's syncError with it. Both must take it from here, or waiting closings would look like ones
// to retry.
QString notTakenText() {
    return catalogueText("closingsNotTaken");
}

// What is left in the queue asks for: nothing, a retry, or a wait for a cloud that takes
// closings (every one left pending with that reason).
ClosingSync::State stateOfQueue(const QList<TillClosing> &queue) {
    if (queue.isEmpty()) {
        return ClosingSync::State::Settled;
    }
    const QString waiting = notTakenText();
    // One closing that waits for another reason is enough to ask for a retry: of three closings,
    // two waiting for the cloud and one refused, the result is Unsent.
    const bool allWaiting = std::all_of(queue.begin(), queue.end(), [&](const TillClosing &c) {
        return c.syncStatus == ClosingBook::Pending && c.syncError == waiting;
    });
    return allWaiting ? ClosingSync::State::NotTaken : ClosingSync::State::Unsent;
}

// An error that is not an ApiError, such as a lost connection, carries no HTTP status and so
// matches none of the list.
bool isStatus(const std::exception &error, std::initializer_list<int> statuses) {
    const auto *api = dynamic_cast<const ApiError *>(&error);
    return api && std::find(statuses.begin(), statuses.end(), api->status()) != statuses.end();
}

} // namespace

ClosingSync::ClosingSync(LocalDb &db, CloudApi &api, Session &session, Connectivity &connectivity,
                         QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_api(api)
    , m_session(session)
    , m_connectivity(connectivity) {}

// The new value is stored before the signal goes out, so a slot that calls state() reads the new
// one. Setting the same state again stays silent.
void ClosingSync::setState(State state) {
    if (m_state != state) {
        m_state = state;
        Q_EMIT stateChanged();
    }
}

QCoro::Task<void> ClosingSync::refreshState() {
    try {
        // If the queue cannot be read, the state keeps its former value, since nothing new is
        // known about it.
        const QList<TillClosing> queue = co_await ClosingBook(m_db).listUnsyncedClosings();
        setState(stateOfQueue(queue));
    } catch (const std::exception &error) {
        qCWarning(lcClosings) << "closings queue not read:" << error.what();
    }
}

QCoro::Task<void> ClosingSync::flushPending() {
    try {
        co_await push();
    } catch (const std::exception &error) {
        // Only local reads and writes get here: the closings stay as they were, queued.
        qCWarning(lcClosings) << "closings push not done:" << error.what();
        setState(State::Unsent);
    }
}

QCoro::Task<void> ClosingSync::push() {
    ClosingBook book(m_db);
    // The owner's token wins over the place's. Which one was used is remembered, because only a
    // refusal of the place token is passed on further down.
    const bool byPlaceToken = !m_session.hasAccessToken();
    const QString token = byPlaceToken ? m_session.placeToken() : m_session.accessToken();
    const QList<TillClosing> queue = co_await book.listUnsyncedClosings();
    if (queue.isEmpty()) {
        setState(State::Settled);
        co_return;
    }
    // Nothing can be sent now, but the state still comes from the queue: closings that wait for a
    // cloud that takes them stay NotTaken and do not start retries just because the station is
    // offline.
    if (token.isEmpty() || !m_connectivity.online()) {
        setState(stateOfQueue(queue));
        co_return;
    }

    CatalogRepository catalog(m_db);
    QList<ClosingBook::SyncMark> marks;
    Json wires = Json::array();
    QHash<QString, qint64> rowOfClientId;
    QList<qint64> sent;
    // Each place is looked up once per push. A place without a cloud id is remembered too, as an
    // empty optional, so its other closings do not repeat the query.
    QHash<qint64, std::optional<QString>> placeServerIds;
    for (const TillClosing &row : queue) {
        if (!placeServerIds.contains(row.placeId)) {
            const std::optional<QString> serverId = co_await catalog.getPlaceServerId(row.placeId);
            placeServerIds.insert(row.placeId, serverId);
        }
        const std::optional<QString> placeServerId = placeServerIds.value(row.placeId);
        if (!placeServerId || placeServerId->trimmed().isEmpty()) {
            // An empty server id with a reason records why the closing was not sent. These marks
            // are applied below even when no request is made at all.
            marks.append({row.id, QString(), catalogueText("closingNoPlaceServerId")});
            continue;
        }
        // A second row with the same client id is neither sent nor marked, so this push leaves its
        // sync fields alone.
        if (rowOfClientId.contains(row.clientLocalId)) {
            continue; // the answer names closings by client id: one of each per request
        }
        wires.push_back(closingWire(row, placeServerId->trimmed()));
        rowOfClientId.insert(row.clientLocalId, row.id);
        sent.append(row.id);
    }

    std::vector<SyncResult> results;
    bool answered = false;
    bool notTaken = false;
    if (!wires.empty()) {
        try {
            results = co_await m_api.pushClosings(token, wires);
            answered = true;
        } catch (const std::exception &error) {
            // A 404 means the cloud has no closings endpoint, which is a waiting state and not a
            // failure. Every other error counts as a failed push.
            notTaken = isStatus(error, {404});
            if (notTaken) {
                qCInfo(lcClosings) << "the cloud takes no closings yet; they stay here";
            } else {
                qCWarning(lcClosings) << "closings push failed:" << error.what();
            }
            // The callback is optional and concerns the place token only: a 401 or 403 met with
            // the owner's token is just logged here.
            if (byPlaceToken && isStatus(error, {401, 403}) && m_placeTokenRefused) {
                m_placeTokenRefused();
            }
        }
    }

    if (answered) {
        // Only an answer that names one of the closings sent, once, with an id no other
        // closing got, marks it: a hostile or confused answer leaves the rest queued.
        QHash<QString, QString> serverIdOf;
        // Refused holds client ids answered as skipped without a server id. Doubtful holds ids
        // whose answer contradicts itself or another one; it overrides both outcomes, so such
        // closings get no mark.
        QSet<QString> refused;
        QSet<QString> doubtful;
        for (const SyncResult &result : results) {
            if (!rowOfClientId.contains(result.clientLocalId)) {
                continue;
            }
            const QString &id = result.clientLocalId;
            if (!result.serverId.isEmpty()) {
                const auto known = serverIdOf.constFind(id);
                // The same server id given twice for one closing is harmless; two different ids,
                // or one of more than 200 characters, make the closing doubtful.
                if (result.serverId.size() > kMaxServerIdChars ||
                    (known != serverIdOf.constEnd() && known.value() != result.serverId)) {
                    doubtful.insert(id);
                }
                // The id is recorded even for a doubtful closing, so the count of holders below
                // still sees it and another closing given the same id is caught as well.
                serverIdOf.insert(id, result.serverId);
            } else if (result.skipped) {
                refused.insert(id);
            }
        }
        // This needs the complete map, so it runs after all results are read. If closings A and B
        // were both given "77", holders["77"] is 2 and neither is marked as sent.
        QHash<QString, int> holders;
        for (auto it = serverIdOf.constBegin(); it != serverIdOf.constEnd(); ++it) {
            ++holders[it.value()];
            if (refused.contains(it.key())) {
                doubtful.insert(it.key()); // both stored and refused
            }
        }
        for (auto it = serverIdOf.constBegin(); it != serverIdOf.constEnd(); ++it) {
            if (holders.value(it.value()) > 1) {
                doubtful.insert(it.key()); // one cloud id for two closings
            }
        }
        for (auto it = serverIdOf.constBegin(); it != serverIdOf.constEnd(); ++it) {
            if (!doubtful.contains(it.key())) {
                // A server id with an empty reason is the mark of a closing the cloud has stored;
                // the refused ones below get the reverse, no id and a reason.
                marks.append({rowOfClientId.value(it.key()), it.value(), QString()});
            }
        }
        for (const QString &id : std::as_const(refused)) {
            if (!doubtful.contains(id)) {
                marks.append({rowOfClientId.value(id), QString(), catalogueText("closingRefused")});
            }
        }
        if (!doubtful.isEmpty()) {
            warnDataLoad("closings push: answer not trusted for some closings",
                         Json{{"count", doubtful.size()}});
        }
    }
    // Marks can exist without an answer, from closings whose place has no cloud id, so this does
    // not depend on the request having succeeded.
    if (!marks.isEmpty()) {
        co_await book.applySyncMarks(marks);
    }
    if (notTaken) {
        // Only the closings that were in the request get this reason; those held back for their
        // place keep the reason marked just above.
        co_await book.noteWaiting(sent, notTakenText());
    }
    if (!marks.isEmpty() || notTaken) {
        Q_EMIT closingsChanged();
    }
    // After a failure other than a 404 the state is Unsent without another read of the queue. In
    // the other cases the queue is read again, so closings left unmarked by a doubtful answer lead
    // to a retry.
    if (!answered && !notTaken && !wires.empty()) {
        setState(State::Unsent);
        co_return;
    }
    const QList<TillClosing> left = co_await book.listUnsyncedClosings();
    setState(stateOfQueue(left));
}

QCoro::Task<ClosingSync::PlacePull> ClosingSync::pullPlace(const QString &tokenArgument,
                                                           qint64 placeId,
                                                           const QString &placeServerIdArgument) {
    // Copied before the first suspension: the caller's arguments may be temporaries.
    const QString token = tokenArgument;
    const QString placeServerId = placeServerIdArgument;
    ClosingBook book(m_db);
    const QString key = SettingKey::closingsSinceOf(placeServerId);
    // A place never pulled has no stored mark; the empty string then makes CloudApi::pullClosings
    // leave the "since" parameter out.
    const QString mark = (co_await getSetting(m_db, key)).value_or(QString());
    PlacePull result;
    ReceiveWalk walk(mark, kPullPageSize);
    QStringList refusals;
    while (!walk.done()) {
        PulledClosingPage got;
        try {
            got = co_await m_api.pullClosings(token, placeServerId, walk.since(), walk.page(),
                                              kPullPageSize);
        } catch (const ApiError &error) {
            // Only a 404 is absorbed. Any other ApiError, and any error of another type, leaves
            // the coroutine before the mark is written.
            if (error.status() != 404) {
                throw;
            }
            result.taken = false;
        }
        if (!result.taken) {
            logDataLoad("pullClosings: le cloud ne reçoit pas encore les clôtures",
                        Json{{"placeServerId", placeServerId.toStdString()}});
            co_return result;
        }
        result.refused += got.refused.size();
        // The count covers every refused element, while at most three reasons per page are kept
        // for the log: five refusals on a page add 5 to the count and three texts.
        refusals.append(got.refused.mid(0, 3));
        // The walk gets the number of elements the cloud listed beside those that were read,
        // because refused elements take up room on the page too.
        walk.take(got.closings, got.listed, ReceiveWalk::Repeats::Keep);
        if (!got.closings.empty()) {
            // Each page is merged at once, so a failure on page 3 keeps pages 1 and 2. The next
            // pull starts from the old mark and hands those closings to the merge again.
            co_await book.upsertClosingsFromCloud(placeId, got.closings);
            result.merged += qint64(got.closings.size());
        }
    }
    result.fresh = walk.fresh();
    // Written only after the last page: moving the mark earlier could make the next pull skip
    // closings of pages that were not fetched.
    if (walk.mark() != mark) {
        co_await setSetting(m_db, key, walk.mark());
    }
    if (result.refused > 0) {
        warnDataLoad("pullClosings: éléments refusés",
                     Json{{"placeServerId", placeServerId.toStdString()},
                          {"count", result.refused},
                          {"first", refusals.join(QStringLiteral(" | ")).toStdString()}});
    }
    if (result.merged > 0) {
        Q_EMIT closingsChanged();
    }
    logDataLoad("pullClosings: lieu", Json{{"placeServerId", placeServerId.toStdString()},
                                           {"since", mark.toStdString()},
                                           {"merged", result.merged},
                                           {"fresh", result.fresh},
                                           {"sinceIgnored", !walk.stamped()}});
    co_return result;
}

QCoro::Task<ClosingSync::PlacePull>
ClosingSync::pullPlaceQuietly(const QString &tokenArgument, qint64 placeId,
                              const QString &placeServerIdArgument) {
    // These copies live in this coroutine's frame, so the references handed to pullPlace() stay
    // valid while it is suspended.
    const QString token = tokenArgument;
    const QString placeServerId = placeServerIdArgument;
    try {
        co_return co_await pullPlace(token, placeId, placeServerId);
    } catch (const std::exception &error) {
        warnDataLoad("pullClosings: échec (les lavages n’en sont pas touchés)",
                     Json{{"placeServerId", placeServerId.toStdString()}, {"error", error.what()}});
    }
    // A failure returns the default values: zero counts and taken still true, so callers cannot
    // mistake it for a cloud without closings.
    PlacePull none;
    co_return none;
}

} // namespace norvy
