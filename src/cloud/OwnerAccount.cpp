/*
 * Replaces, refreshes or empties the local copy of an owner's account, through coroutines that
 * share one database and one session. A hydration writes the catalogue first, then the selected
 * place and the company, and pulls the washes last, so a failed pull leaves the new catalogue in
 * place. The reload wraps that hydration: it notes the selected place by cloud id beforehand and
 * puts the selection back afterwards. Logout and reset both end by setting the sync state to
 * Synced, but only the reset wipes the local rows.
 */
#include "OwnerAccount.h"

#include "ActivitySync.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DataLoadLog.h"
#include "LocalDb.h"
#include "OnboardingDraft.h"
#include "Session.h"
#include "Settings.h"

#include <algorithm>

namespace norvy {

namespace {
// A sample for the log only: the place ids of at most the first five records, duplicates kept, so
// a list of 200 services still logs five ids.
Json firstPlaceIds(const std::vector<ServiceRecord> &services) {
    Json ids = Json::array();
    for (size_t i = 0; i < services.size() && i < 5; ++i) {
        ids.push_back(services[i].placeId.toStdString());
    }
    return ids;
}

Json firstPlaceIds(const std::vector<NamedRecord> &items) {
    Json ids = Json::array();
    for (size_t i = 0; i < items.size() && i < 5; ++i) {
        ids.push_back(items[i].placeId.toStdString());
    }
    return ids;
}
} // namespace

OwnerAccount::OwnerAccount(LocalDb &db, Session &session, Connectivity &connectivity,
                           ActivitySync &sync, OnboardingDraft &draft, CloudApi &api)
    : m_db(db)
    , m_session(session)
    , m_connectivity(connectivity)
    , m_sync(sync)
    , m_draft(draft)
    , m_api(api) {}

// payload and token stay references and are read after suspensions, so the caller must keep both
// alive until the task has finished. Only exceptions of the pull are caught; one from the
// catalogue write or the settings ends the task.
QCoro::Task<void>
OwnerAccount::applyOwnerBootstrapToLocal(const BootstrapPayload &payload, const QString &token,
                                         const ActivitySync::PullProgress &progressArgument) {
    // Copied before the first suspension: the caller's callback may be a temporary.
    const ActivitySync::PullProgress progress = progressArgument;
    Json placeIds = Json::array();
    QStringList payloadPlaceIds;
    for (const PlaceRecord &place : payload.places) {
        placeIds.push_back(place.id.toStdString());
        payloadPlaceIds << place.id;
    }
    logDataLoad("applyOwnerBootstrapToLocal: bootstrap GET /owner/bootstrap",
                Json{{"companies", payload.companies.size()},
                     {"places", payload.places.size()},
                     {"services", payload.services.size()},
                     {"extras", payload.extras.size()},
                     {"employees", payload.employees.size()},
                     {"vehicleTypes", payload.vehicleTypes.size()},
                     {"firstServicePlaceIds", firstPlaceIds(payload.services)},
                     {"firstEmployeePlaceIds", firstPlaceIds(payload.employees)},
                     {"placeIds", placeIds}});

    CatalogRepository catalog(m_db);
    co_await catalog.upsertCatalogFromBootstrap(payload);

    // The first place of the payload, which has the lowest local id of the payload's places.
    // A place kept only for its unsent washes keeps its older, lower id: it is never chosen.
    const QList<Place> places = co_await catalog.listPlaces();
    // Stays empty when the payload has no place or its first one is not found locally, and is
    // passed on even then. With a kept place A listed before the cloud's B and C, B is selected:
    // the search goes by cloud id, not by position.
    std::optional<qint64> selected;
    if (!payload.places.empty()) {
        const QString first = payload.places.front().id;
        const auto found = std::find_if(places.begin(), places.end(),
                                        [&first](const Place &p) { return p.serverId == first; });
        if (found != places.end()) {
            selected = found->id;
        }
    }
    co_await setSelectedPlaceId(m_db, selected);
    Json local = Json::array();
    for (const Place &place : places) {
        local.push_back(Json{{"id", place.id},
                             {"serverId", place.serverId.toStdString()},
                             {"name", place.name.toStdString()}});
    }
    logDataLoad(
        "applyOwnerBootstrapToLocal: lieux locaux + lieu sélectionné",
        Json{{"places", local}, {"selectedPlaceId", selected ? Json(*selected) : Json("")}});

    // Points into the payload, so it is valid only as long as the payload is. The session's
    // company wins when the payload still lists it, else the first is taken: with 7 in the
    // session, a payload of 3 and 7 gives 7, a payload of 3 and 5 gives 3.
    const CompanyRecord *company = nullptr;
    if (m_session.hasCompanyId()) {
        for (const CompanyRecord &candidate : payload.companies) {
            if (candidate.id == m_session.companyId()) {
                company = &candidate;
                break;
            }
        }
    }
    if (!company && !payload.companies.empty()) {
        company = &payload.companies.front();
    }
    if (company) {
        if (!company->id.isEmpty()) {
            co_await m_session.setCompanyId(company->id);
        }
        const QString name = company->name.trimmed();
        if (!name.isEmpty()) {
            co_await setSetting(m_db, SettingKey::CompanyNameCache, name);
        }
    }

    bool pulled = true;
    QString pullFailure;
    try {
        // Only the cloud's places: a kept place may be unknown there, and its answer (404)
        // would end the pull before the account's own places got their history.
        const qint64 count =
            co_await m_sync.pullAllActivitiesFromCloud(token, payloadPlaceIds, progress);
        const RowCounts rows = co_await catalog.countLocalRows();
        logDataLoad("applyOwnerBootstrapToLocal: pull activités terminé",
                    Json{{"count", count},
                         {"rows", Json{{"places", rows.places},
                                       {"services", rows.services},
                                       {"extras", rows.extras},
                                       {"employees", rows.employees},
                                       {"vehicleTypes", rows.vehicleTypes},
                                       {"activities", rows.activities}}}});
    } catch (const std::exception &error) {
        // The catalogue, selection and company written above stay as they are. The task still
        // completes normally, so the caller cannot learn of the failure from it.
        pulled = false;
        pullFailure = QString::fromUtf8(error.what());
    }
    if (!pulled) {
        warnDataLoad("applyOwnerBootstrapToLocal: échec pull activités (hors ligne ou erreur API)",
                     Json{{"error", pullFailure.toStdString()}});
    }
}

QCoro::Task<void>
OwnerAccount::reloadFromBootstrap(const BootstrapPayload &payload, const QString &token,
                                  const ActivitySync::PullProgress &progressArgument) {
    const ActivitySync::PullProgress progress = progressArgument;
    CatalogRepository catalog(m_db);
    // Local ids may change with the catalogue: the selection is followed by its cloud id.
    const std::optional<qint64> selectedBefore = co_await getSelectedPlaceId(m_db);
    QString selectedServerId;
    if (selectedBefore) {
        const QList<Place> before = co_await catalog.listPlaces();
        for (const Place &place : before) {
            if (place.id == *selectedBefore) {
                selectedServerId = place.serverId;
            }
        }
    }
    // This selects the payload's first place, so the early returns below leave that choice
    // standing. The old selection has to be read before this call, while its local id still
    // matches a row.
    co_await applyOwnerBootstrapToLocal(payload, token, progress);
    // Stays empty when nothing was selected before, so that "all places" is written back over the
    // first place chosen by the hydration. Otherwise it takes the new local id: a place of cloud
    // id 12 that went from local id 4 to 9 gives 9.
    std::optional<qint64> kept;
    if (selectedBefore) {
        if (selectedServerId.isEmpty()) {
            co_return; // a place the cloud never knew: the first place, as after a sign-in
        }
        const QList<Place> after = co_await catalog.listPlaces();
        const auto found =
            std::find_if(after.begin(), after.end(), [&selectedServerId](const Place &p) {
                return p.serverId == selectedServerId;
            });
        if (found == after.end()) {
            co_return; // gone from the cloud: the first place stays selected
        }
        kept = found->id;
    }
    co_await setSelectedPlaceId(m_db, kept);
}

QCoro::Task<void> OwnerAccount::logoutOwner() {
    // Taken before the session forgets it, since the cloud call needs it. With a blank token the
    // cloud is not asked at all.
    const QString token = m_session.accessToken().trimmed();
    if (!token.isEmpty()) {
        try {
            co_await m_api.logout(token);
        } catch (const std::exception &error) {
            // Already withdrawn, a cloud without logout, or none within reach: the token is
            // forgotten here all the same, and ends on the cloud once left idle.
            logDataLoad("logoutOwner: jeton non retiré du cloud", Json{{"error", error.what()}});
        }
    }
    co_await m_session.logoutOwner();
    m_connectivity.setSyncState(Connectivity::Synced);
}

QCoro::Task<void> OwnerAccount::performAppReset() {
    CatalogRepository catalog(m_db);
    // The wipe is awaited first, so the draft reset and hydrate() run only once it is done. If it
    // throws, the draft, the session and the sync state are left untouched.
    co_await catalog.wipeAllLocalData();
    m_draft.reset();
    co_await m_session.hydrate();
    m_connectivity.setSyncState(Connectivity::Synced);
}

} // namespace norvy
