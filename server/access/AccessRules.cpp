/*
 * Decides access by comparing the owner the store reports for a row with the caller. The owner
 * checks share one comparison; the sync checks first settle a station by its own place id, without
 * asking the store.
 */
#include "AccessRules.h"

#include "CloudStorage.h"

namespace norvy::server {

AccessRules::Verdict AccessRules::ownedBy(const std::optional<QString> &owner,
                                          const Caller &caller) {
    if (!owner) {
        return Verdict::Unknown;
    }
    // The kind is tested as well, since the server fills userId from the token whatever its kind.
    return caller.isOwner() && *owner == caller.userId ? Verdict::Allowed : Verdict::Forbidden;
}

AccessRules::Verdict AccessRules::company(const Caller &caller, const QString &companyId) {
    return ownedBy(m_store.ownerOfCompany(companyId), caller);
}

AccessRules::Verdict AccessRules::place(const Caller &caller, const QString &placeId) {
    return ownedBy(m_store.ownerOfPlace(placeId), caller);
}

AccessRules::Verdict AccessRules::item(const Caller &caller, const QString &table,
                                       const QString &itemId) {
    return ownedBy(m_store.ownerOfItem(table, itemId), caller);
}

AccessRules::Verdict AccessRules::syncRead(const Caller &caller, const QString &placeId) {
    if (caller.isPlace()) {
        return caller.placeId == placeId ? Verdict::Allowed : Verdict::Forbidden;
    }
    return place(caller, placeId);
}

bool AccessRules::syncWrite(const Caller &caller, const QString &placeId) {
    if (caller.isPlace()) {
        return caller.placeId == placeId;
    }
    // A missing place gives an empty optional, unequal to a filled one, so it is refused too.
    return caller.isOwner() && m_store.ownerOfPlace(placeId) == std::optional(caller.userId);
}

} // namespace norvy::server
