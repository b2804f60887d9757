/*
 * Brings a temporary context to the state of a signed-in owner and opens the owner's page models
 * on it. The constructor awaits each step before the next: the bootstrap is fetched from the cloud
 * first, then applied to the local data that washes() counts.
 */
#include "OwnerComputer.h"

#include "ActivityJournal.h"
#include "AppContext.h"
#include "CloudApi.h"
#include "OwnerAccount.h"
#include "OwnerClosingsModel.h"
#include "OwnerHomeModel.h"
#include "OwnerLogModel.h"
#include "OwnerPageChromeModel.h"
#include "Session.h"

namespace norvy::test {

OwnerComputer::OwnerComputer(const QString &baseUrl, const QString &token,
                             const std::function<void(AppContext &)> &prepare) {
    context().setConfiguredApiBaseUrl(baseUrl);
    if (prepare) {
        prepare(context());
    }
    Session &session = context().session();
    await(session.setMode(Session::Owner));
    await(session.setTokens(token, QString()));
    const BootstrapPayload payload = await(context().cloudApi().bootstrap(token));
    await(context().ownerAccount().applyOwnerBootstrapToLocal(payload, token));
    await(session.setOnboardingComplete(true));
}

// Defined here, where the models are complete types: the header only forward declares them, and
// unique_ptr needs the full type to delete.
OwnerComputer::~OwnerComputer() = default;

void OwnerComputer::showScreens() {
    frame = std::make_unique<OwnerPageChromeModel>(context());
    home = std::make_unique<OwnerHomeModel>(context());
    log = std::make_unique<OwnerLogModel>(context());
    closings = std::make_unique<OwnerClosingsModel>(context());
    QObject::connect(frame.get(), &OwnerPageChromeModel::placeChange, home.get(),
                     &OwnerHomeModel::setPlace);
    QObject::connect(frame.get(), &OwnerPageChromeModel::placeChange, log.get(),
                     &OwnerLogModel::setPlace);
    QObject::connect(frame.get(), &OwnerPageChromeModel::placeChange, closings.get(),
                     &OwnerClosingsModel::setPlace);
    // Shown last, so that a place announced while showing finds the three pages already connected.
    frame->show();
}

qint64 OwnerComputer::washes() {
    return await(ActivityJournal(t.db()).countActivities());
}

} // namespace norvy::test
