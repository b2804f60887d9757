#pragma once

#include "Caller.h"

#include <optional>

namespace norvy::server {

class CloudStorage;

// Who may touch what: an owner the rows of its own companies, a station its own place's washes
// and closings. Unknown rows and another's rows are told apart, as the contract answers them
// (404 and 403).
class AccessRules {
public:
    enum class Verdict { Allowed, Unknown, Forbidden };

    explicit AccessRules(CloudStorage &store)
        : m_store(store) {}

    // The owner's access to a company, a place, or an item of `table`.
    Verdict company(const Caller &caller, const QString &companyId);
    Verdict place(const Caller &caller, const QString &placeId);
    Verdict item(const Caller &caller, const QString &table, const QString &itemId);
    // Reading a place's washes and closings: its owner, or the station linked to it.
    Verdict syncRead(const Caller &caller, const QString &placeId);
    // Writing a wash or closing of that place (a refusal skips that one element).
    bool syncWrite(const Caller &caller, const QString &placeId);

private:
    static Verdict ownedBy(const std::optional<QString> &owner, const Caller &caller);

    CloudStorage &m_store;
};

} // namespace norvy::server
