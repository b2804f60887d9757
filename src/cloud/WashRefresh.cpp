/*
 * Brings washes, closings and the catalogue up to date from the cloud, one pass at a time. Ticks,
 * a frame being shown, the network's return and gathered live hints all end in request, which
 * starts runRefreshes or flags another round of it. A pass follows the catalogue first when that
 * is due, then pulls the owner's places or the station's single place, as the session's mode says.
 * Each place has its own pull mark in the settings, moved only after its washes were pulled. How
 * the pass ends decides the unreachable flag behind the freshness line.
 */
#include "WashRefresh.h"

#include "ActivitySync.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "ClosingSync.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "Connectivity.h"
#include "DataLoadLog.h"
#include "EmployeePlace.h"
#include "Formatting.h"
#include "LiveChannel.h"
#include "Session.h"
#include "Settings.h"
#include "StationAccess.h"
#include "TextCatalogue.h"

namespace norvy {

using namespace std::chrono_literals;

namespace {

// The cloud's word that a place code names no place.
bool codeUnknown(const ApiError &error) {
    if (error.status() == 404) {
        return true;
    }
    const QString message = error.message();
    // Any message containing one of these words counts, whatever its case, so this test is fit
    // only for the answer to a link request, where followedPlace uses it.
    for (const char *word : {"invalide", "invalid", "not found"}) {
        if (message.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool tokenRefused(const ApiError &error) {
    return error.status() == 401 || error.status() == 403;
}

// The cloud did not serve the refresh: no answer, a server failure or an unreadable answer.
// A refusal (401, 403, 404, …) is an answer, and local failures are not the cloud's.
bool cloudFailed(const std::exception &error) {
    if (dynamic_cast<const NetworkError *>(&error) ||
        dynamic_cast<const BadResponseError *>(&error)) {
        return true;
    }
    // A null pointer here means a local failure, which returns false and leaves the unreachable
    // flag as it was. 408 and 429 count although they are 4xx codes: the cloud was there but did
    // not serve the request.
    const auto *api = dynamic_cast<const ApiError *>(&error);
    return api && (api->status() >= 500 || api->status() == 408 || api->status() == 429 ||
                   api->status() == 0);
}

} // namespace

WashRefresh::WashRefresh(LocalDb &db, Session &session, Connectivity &connectivity,
                         ActivitySync &sync, CloudApi &api, StationAccess &access,
                         BackgroundWork &work, Clock clock, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_session(session)
    , m_connectivity(connectivity)
    , m_sync(sync)
    , m_api(api)
    , m_access(access)
    , m_work(work)
    , m_clock(std::move(clock))
    , m_tickEvery(1min)
    , m_catalogueEvery(3min) {
    // Only the period is set here. frameShown starts the timer, and the tick stops itself once no
    // frame is left.
    m_tick.setInterval(m_tickEvery);
    m_gather.setSingleShot(true);
    m_gather.setInterval(kHintGathering);
    connect(&m_gather, &QTimer::timeout, this, &WashRefresh::hintsGathered);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (anyFrameShown()) {
            request();
        } else {
            m_tick.stop();
        }
    });
    connect(&m_connectivity, &Connectivity::onlineChanged, this, [this] {
        if (m_connectivity.online() && anyFrameShown()) {
            request(true); // what changed while the network was away
        }
    });
    connect(&m_connectivity, &Connectivity::syncStateChanged, this, [this] {
        // A push the cloud answered says it may be back: ask again now rather than leave the
        // badge calling it unreachable until the next tick.
        if (m_unreachable && m_connectivity.syncState() == Connectivity::Synced) {
            request();
        }
    });
    connect(&m_access, &StationAccess::refusedChanged, this, &WashRefresh::reachChanged);
    // stationRefused depends on the mode as well as on the stored refusal, so a change of either
    // has to be told.
    connect(&m_session, &Session::modeChanged, this, &WashRefresh::reachChanged);
}

bool WashRefresh::stationRefused() const {
    return stationMode() && m_access.refused();
}

void WashRefresh::setUnreachable(bool unreachable) {
    if (m_unreachable != unreachable) {
        m_unreachable = unreachable;
        Q_EMIT reachChanged();
        Q_EMIT refreshed(); // the freshness line says it too
    }
}

QString WashRefresh::freshnessLine() const {
    QString line = lastRefreshedLine();
    if (!m_unreachable) {
        return line;
    }
    if (line.isEmpty()) {
        line = catalogueText("freshNever");
    }
    return fillPlaceholders(catalogueText("freshUnreachable"), {{QStringLiteral("fresh"), line}});
}

QString WashRefresh::lastRefreshedLine() const {
    QString line;
    if (m_lastRefreshed.isValid()) {
        const QDateTime at = m_lastRefreshed.toLocalTime();
        const QString time = at.toString(QStringLiteral("HH:mm"));
        // Both days are taken in local time: a refresh at 23:50 read at 00:05 gets its day as well
        // as its time.
        if (at.date() == m_clock().toLocalTime().date()) {
            line = fillPlaceholders(catalogueText("freshAt"), {{QStringLiteral("time"), time}});
        } else {
            const QString day =
                formatVisitDay(m_lastRefreshed.toUTC().toString(Qt::ISODateWithMs), m_clock());
            line = fillPlaceholders(catalogueText("freshOnDay"),
                                    {{QStringLiteral("day"), day}, {QStringLiteral("time"), time}});
        }
    }
    return line;
}

void WashRefresh::setIntervals(std::chrono::milliseconds washes,
                               std::chrono::milliseconds catalogue) {
    m_tickEvery = washes;
    m_catalogueEvery = catalogue;
    setTickInterval();
}

void WashRefresh::setTickInterval() {
    // Worked out from the base period each time, so the factor never piles up and losing the live
    // channel restores exactly m_tickEvery.
    m_tick.setInterval(live() ? m_tickEvery * kLiveTickFactor : m_tickEvery);
}

void WashRefresh::follow(LiveChannel &channel) {
    // The old connections go first: a replaced channel can no longer hint, and following the same
    // channel twice does not double its signals.
    if (m_live) {
        m_live->disconnect(this);
    }
    m_live = &channel;
    connect(&channel, &LiveChannel::liveChanged, this, &WashRefresh::liveFlipped);
    connect(&channel, &LiveChannel::washesHinted, this,
            [this](const QString &placeId) { hinted(placeId, false); });
    connect(&channel, &LiveChannel::closingsHinted, this,
            [this](const QString &placeId) { hinted(placeId, false); });
    connect(&channel, &LiveChannel::catalogueHinted, this,
            [this](const QString &placeId) { hinted(placeId, true); });
    // The channel may be live already, and then no signal comes to slow the tick.
    setTickInterval();
}

bool WashRefresh::live() const {
    return m_live && m_live->live();
}

void WashRefresh::liveFlipped() {
    setTickInterval();
    Q_EMIT liveChanged();
    // Runs when the channel goes down as well as when it comes up.
    if (anyFrameShown()) {
        request(true); // what changed while no hint could come, catalogue included
    }
}

void WashRefresh::hinted(const QString &placeId, bool catalogue) {
    if (!anyFrameShown()) {
        return; // the next frame shown refreshes anyway
    }
    // A catalogue hint needs no place, as it leads to a full pass; the other hints keep theirs, to
    // be checked against the places known here.
    if (catalogue) {
        m_hintedCatalogue = true;
    } else {
        m_hintedPlaces.insert(placeId);
    }
    // Later hints do not restart the timer: a burst gives one check, and a steady stream cannot
    // put it off forever.
    if (!m_gather.isActive()) {
        m_gather.start();
    }
}

void WashRefresh::hintsGathered() {
    // Emptied while being read, so hints that arrive from here on gather for a check of their own.
    const QSet<QString> places = std::exchange(m_hintedPlaces, {});
    if (std::exchange(m_hintedCatalogue, false)) {
        // Of a place not known here yet too: the follow brings it. The pass asks every place.
        request(true);
        return;
    }
    m_checkingHints = true;
    BackgroundWork::Action check = [this, places] { return refreshIfKnown(places); };
    m_work.start(std::move(check), "live hints");
}

// The set is taken by value because the coroutine still needs it after its awaits. Ids are
// compared trimmed, and one known place is enough to ask for a pass, which then covers every
// place.
QCoro::Task<void> WashRefresh::refreshIfKnown(QSet<QString> placeIds) {
    bool known = false;
    try {
        if (stationMode()) {
            const std::optional<Place> place = co_await loadEmployeePlace(m_db);
            known = place && placeIds.contains(place->serverId.trimmed());
        } else {
            for (const Place &place : co_await CatalogRepository(m_db).listPlaces()) {
                known = known || placeIds.contains(place.serverId.trimmed());
            }
        }
    } catch (const std::exception &error) {
        // Places that cannot be read leave known false, so this hint asks for no pass.
        warnDataLoad("liveHint: lieux illisibles", Json{{"error", error.what()}});
    }
    m_checkingHints = false;
    if (known) {
        request();
    } else {
        logDataLoad("liveHint: lieu inconnu ici", Json{{"places", placeIds.size()}});
    }
}

bool WashRefresh::anyFrameShown() {
    // A destroyed frame turns its QPointer null and is dropped here, so frames need not sign off.
    // This pruning is why the method is not const.
    m_frames.removeIf([](const QPointer<QObject> &frame) { return frame.isNull(); });
    return !m_frames.isEmpty();
}

bool WashRefresh::stationMode() const {
    return m_session.mode() == Session::Employee;
}

bool WashRefresh::catalogueDue() const {
    // Due when asked for, when never read in this run, or when the period is over. With the
    // constructor's 1 and 3 minutes and no live channel, that is about every third tick.
    return m_catalogueNow || !m_catalogueRead.isValid() ||
           m_catalogueRead.elapsed() >= m_catalogueEvery.count();
}

void WashRefresh::frameShown(QObject *frame, bool catalogueNow) {
    if (!m_frames.contains(frame)) {
        m_frames.append(frame);
    }
    // The tick may have stopped itself when the last frame went.
    if (!m_tick.isActive()) {
        m_tick.start();
    }
    request(catalogueNow);
}

void WashRefresh::request(bool catalogueNow) {
    // Each mode has its own token: a stored owner login does not let a station refresh, nor the
    // other way round.
    const bool token = stationMode() ? m_session.hasPlaceToken() : m_session.hasAccessToken();
    if (!m_connectivity.online() || !token) {
        return;
    }
    // Joined with OR, so a plain request cannot cancel a catalogue already asked for. Requests
    // turned down above leave no trace; the network's return asks for the catalogue itself.
    m_catalogueNow = m_catalogueNow || catalogueNow;
    if (m_running) {
        m_again = true; // what was pushed since the running pass began is asked for after it
        return;
    }
    // Set before the work starts, so a second request joins this pass instead of starting one
    // beside it.
    m_running = true;
    BackgroundWork::Action refresh = [this] { return runRefreshes(); };
    m_work.start(std::move(refresh), "fresh washes");
}

QCoro::Task<void> WashRefresh::runRefreshes() {
    do {
        // Cleared before the pass rather than after it: a request made meanwhile sets it again and
        // earns one more round, however many such requests came.
        m_again = false;
        try {
            const qint64 fresh = co_await refreshOnce();
            // Cleared before washesArrived, so its listeners no longer find the cloud marked
            // unreachable.
            setUnreachable(false);
            if (fresh > 0) {
                Q_EMIT washesArrived();
            }
        } catch (const NetworkError &error) {
            // No cloud within reach is an ordinary state of a station, not a fault.
            logDataLoad("refreshFreshWashes: cloud injoignable", Json{{"error", error.what()}});
            setUnreachable(true);
        } catch (const std::exception &error) {
            // Washes merged before the failure stay; the next tick tries again.
            warnDataLoad("refreshFreshWashes: échec (hors ligne ou erreur API)",
                         Json{{"error", error.what()}});
            if (cloudFailed(error)) {
                setUnreachable(true);
            }
        }
    } while (m_again && m_connectivity.online());
    // Nothing is awaited between the loop's test and this line, so no request can slip in between
    // and be lost. A round still wanted when the network went is dropped.
    m_running = false;
    m_again = false;
    Q_EMIT idle();
}

QCoro::Task<qint64> WashRefresh::refreshOnce() {
    if (stationMode()) {
        co_return co_await refreshStation();
    }
    co_return co_await refreshOwner();
}

QCoro::Task<qint64> WashRefresh::refreshOwner() {
    // One copy serves the whole pass, even if the session's token changes during an await.
    const QString token = m_session.accessToken();
    CatalogRepository catalog(m_db);
    if (catalogueDue()) {
        const bool asked = m_catalogueNow;
        // Cleared before the await, so a demand made while the cloud answers is kept for the next
        // pass; the handler below puts back the one taken here if the read fails.
        m_catalogueNow = false;
        try {
            const BootstrapPayload payload = co_await m_api.bootstrap(token);
            const qint64 changes = co_await catalog.followOwnerCatalogue(payload);
            // Started only once the catalogue is merged, so a failed read does not count towards
            // the period.
            m_catalogueRead.start();
            if (changes > 0) {
                logDataLoad("refreshFreshWashes: catalogue suivi", Json{{"changes", changes}});
                Q_EMIT catalogueChanged();
            }
        } catch (...) {
            m_catalogueNow = m_catalogueNow || asked; // asked again by the next pass
            throw;
        }
    }
    // Listed after the catalogue was followed, so a place it just brought is pulled in this same
    // pass.
    const QList<Place> places = co_await catalog.listPlaces();
    qint64 fresh = 0;
    for (const Place &place : places) {
        const QString serverId = place.serverId.trimmed();
        // Without a server id there is nothing to ask the cloud by.
        if (serverId.isEmpty()) {
            continue;
        }
        const QString key = SettingKey::pullSinceOf(serverId);
        // No stored mark gives an empty one, which asks for the whole history.
        const QString mark = (co_await getSetting(m_db, key)).value_or(QString());
        ActivitySync::SincePull pulled;
        try {
            pulled = co_await m_sync.pullActivitiesSince(token, place.id, serverId, mark);
        } catch (const ApiError &error) {
            // A place no longer the owner's, or gone from the cloud, keeps its washes; the
            // other places are still asked.
            if (error.status() != 403 && error.status() != 404) {
                // Ends the whole pass: the places after this one wait for the next, while the
                // marks of those before it are already stored.
                throw;
            }
            warnDataLoad("refreshFreshWashes: lieu refusé ou inconnu du cloud",
                         Json{{"placeServerId", serverId.toStdString()},
                              {"placeId", place.id},
                              {"status", error.status()}});
            continue;
        }
        if (pulled.mark != mark) {
            // Stored after the pull, so a failure between the two asks for the same washes again
            // rather than skipping some.
            co_await setSetting(m_db, key, pulled.mark);
        }
        fresh += pulled.fresh;
        co_await pullClosings(token, place.id, serverId);
    }
    // Reached only when no place threw; a place skipped as refused or unknown does not hold the
    // time back.
    m_lastRefreshed = m_clock();
    Q_EMIT refreshed();
    co_return fresh;
}

QCoro::Task<qint64> WashRefresh::refreshStation() {
    const std::optional<Place> place = co_await loadEmployeePlace(m_db);
    if (!place || place->serverId.trimmed().isEmpty()) {
        // No linked place: nothing is asked, and the last refreshed time stays.
        co_return 0;
    }
    if (catalogueDue()) {
        const bool asked = m_catalogueNow;
        m_catalogueNow = false;
        StationPlace followed;
        try {
            followed = co_await followedPlace(*place);
        } catch (...) {
            m_catalogueNow = m_catalogueNow || asked;
            throw;
        }
        // Tested before the answer is used, and the pass ends without pulling. The catalogue
        // period is not started again, since nothing was followed.
        if (followed.refused) {
            warnDataLoad("refreshStation: accès de la station refusé",
                         Json{{"placeServerId", place->serverId.toStdString()}});
            co_await m_access.setRefused(true);
            co_return 0;
        }
        // There is no answer when the cloud cannot read a place by its token and no code is
        // stored; the washes are then pulled with the token at hand.
        if (followed.answer) {
            co_await applyFollowedPlace(*followed.answer);
        }
    }
    const QString serverId = place->serverId.trimmed();
    const QString key = SettingKey::pullSinceOf(serverId);
    const QString mark = (co_await getSetting(m_db, key)).value_or(QString());
    ActivitySync::SincePull pulled;
    // Carried out of the handler in a flag, because C++ does not allow co_await inside a catch
    // block.
    bool refused = false;
    try {
        // The token is read from the session only now, as applyFollowedPlace may just have
        // replaced it.
        pulled =
            co_await m_sync.pullActivitiesSince(m_session.placeToken(), place->id, serverId, mark);
    } catch (const ApiError &error) {
        if (!tokenRefused(error)) {
            throw;
        }
        warnDataLoad("refreshStation: jeton de la station refusé",
                     Json{{"placeServerId", serverId.toStdString()}, {"status", error.status()}});
        refused = true;
    }
    if (refused) {
        co_await m_access.setRefused(true);
        co_return 0;
    }
    if (pulled.mark != mark) {
        co_await setSetting(m_db, key, pulled.mark);
    }
    co_await pullClosings(m_session.placeToken(), place->id, serverId);
    m_lastRefreshed = m_clock();
    Q_EMIT refreshed();
    co_return pulled.fresh;
}

// Asks by token first and falls back to the code. The result is a refusal, an answer, or neither;
// a network failure or any other error is thrown on to the pass.
QCoro::Task<WashRefresh::StationPlace> WashRefresh::followedPlace(const Place &place) {
    StationPlace followed;
    const QString token = m_session.placeToken();
    try {
        followed.answer = co_await m_api.currentPlace(token);
    } catch (const ApiError &error) {
        if (tokenRefused(error)) {
            followed.refused = true;
            co_return followed;
        }
        if (error.status() != 404) {
            throw;
        }
        // A cloud that cannot read a place by its token: linked again with the code, sending
        // the token so that the cloud answers it back rather than a new one.
    }
    // An answer can be missing here only after a 404, as the other errors have left the method.
    if (!followed.answer && !place.code.trimmed().isEmpty()) {
        try {
            followed.answer = co_await m_api.linkPlace(place.code, token);
        } catch (const ApiError &error) {
            if (!codeUnknown(error)) {
                throw;
            }
            followed.refused = true;
            co_return followed;
        }
    }
    // The token or the code now opens another place: it is no longer this station's.
    followed.refused = followed.answer && followed.answer->place.id != place.serverId;
    // When another place answered, that answer is still filled in beside the refusal. Callers must
    // look at refused first, or the other place's catalogue would be merged into this station.
    co_return followed;
}

QCoro::Task<void> WashRefresh::applyFollowedPlace(const PlaceLinkPayload &answer) {
    CatalogRepository catalog(m_db);
    const CatalogueFollowed followed = co_await catalog.followLinkedPlace(answer);
    // The answer's token is the one the cloud now expects (the same one, from a cloud that
    // gives it back); an owner login stays.
    if (answer.token != m_session.placeToken()) {
        // setTokens takes both tokens, so the owner's is handed back unchanged.
        co_await m_session.setTokens(m_session.accessToken(), answer.token);
    }
    m_catalogueRead.start();
    // An accepted answer ends an earlier refusal; the test spares a settings write on each
    // ordinary pass.
    if (m_access.refused()) {
        co_await m_access.setRefused(false);
    }
    if (followed.changes > 0) {
        logDataLoad("refreshStation: catalogue suivi", Json{{"changes", followed.changes}});
        Q_EMIT catalogueChanged();
    }
}

QCoro::Task<void> WashRefresh::pullClosings(const QString &token, qint64 placeId,
                                            const QString &placeServerId) {
    // Never fails: the washes already merged and their mark are the pass's result.
    const ClosingSync::PlacePull pulled =
        co_await m_sync.closingSync().pullPlaceQuietly(token, placeId, placeServerId);
    // Closings have their own signal and are not added to the pass's count, which speaks of washes
    // only.
    if (pulled.fresh > 0) {
        Q_EMIT closingsArrived();
    }
}

} // namespace norvy
