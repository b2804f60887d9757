#pragma once

#include "ActivitySync.h"
#include "Payloads.h"

#include <QCoroTask>

namespace norvy {

class CloudApi;
class Connectivity;
class LocalDb;
class OnboardingDraft;
class Session;

// Rebuilds or empties the local copy of the owner's data as a whole.
class OwnerAccount {
public:
    OwnerAccount(LocalDb &db, Session &session, Connectivity &connectivity, ActivitySync &sync,
                 OnboardingDraft &draft, CloudApi &api);

    // The account's data from the cloud into the local database: catalogue replaced (washes
    // carried over), the payload's first place selected, company chosen, then the washes of
    // the payload's places pulled (progress told after each page). A failed pull is logged
    // and never fails the operation.
    QCoro::Task<void> applyOwnerBootstrapToLocal(const BootstrapPayload &payload,
                                                 const QString &token,
                                                 const ActivitySync::PullProgress &progress = {});
    // The same hydration asked again from the settings ("Recharger le catalogue"), except that
    // the place selected in the page frame stays selected when the payload still holds it
    // (all places stay all places); else the payload's first place, as after a sign-in.
    QCoro::Task<void> reloadFromBootstrap(const BootstrapPayload &payload, const QString &token,
                                          const ActivitySync::PullProgress &progress = {});
    // Withdraws the owner's token on the cloud (best effort: a refusal, a cloud without the
    // operation, no answer within a few seconds all log out the same), then forgets the
    // owner's credentials on this machine; all local data stays. The caller then replaces
    // the screen with /mode.
    QCoro::Task<void> logoutOwner();
    // Empties the local database and the draft: back to the first-run state.
    QCoro::Task<void> performAppReset();

private:
    LocalDb &m_db;
    Session &m_session;
    Connectivity &m_connectivity;
    ActivitySync &m_sync;
    OnboardingDraft &m_draft;
    CloudApi &m_api;
};

} // namespace norvy
