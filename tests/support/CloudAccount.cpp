/*
 * Fills a test account through the API, awaiting each call before the next because later ones need
 * the token, the company or the place's id.
 */
#include "CloudAccount.h"

#include "CloudApi.h"
#include "TestSupport.h"

#include <optional>

namespace norvy::test {

CloudAccount CloudAccount::create(CloudApi &api, const QString &phone) {
    CloudAccount a;
    a.token = await(api.registerOwner(phone, QStringLiteral("secret1"))).token;
    const QString company = await(api.createCompany(a.token, QStringLiteral("Lavo")));
    a.akwa = await(api.createPlace(a.token, company, QStringLiteral("Akwa")));
    // Stands for both optional arguments of the service, left unset.
    const std::optional<Json> none;
    a.complet =
        await(api.createService(a.token, a.akwa.id, QStringLiteral("Complet"), 2000, none, none));
    a.koffi = await(api.createEmployee(a.token, a.akwa.id, QStringLiteral("Koffi")));
    return a;
}

} // namespace norvy::test
