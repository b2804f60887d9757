#pragma once

#include "SqlConnection.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvy::devcloud {

using Json = nlohmann::ordered_json;

// The reference cloud's own SQLite storage. Every statement is parameterized.
class DevCloudStore {
public:
    explicit DevCloudStore(const QString &path);

    SqlConnection &sql() { return m_sql; }

    // Accounts and tokens. Passwords are kept as salted PBKDF2 digests, tokens as SHA-256.
    std::optional<QString> createUser(const QString &phone, const QString &password);
    std::optional<QString> checkPassword(const QString &phone, const QString &password);
    QString userName(const QString &userId);
    QString issueToken(const QString &kind, const QString &userId, const QString &placeId);
    struct TokenOwner {
        QString kind; // "owner" or "place"
        QString userId;
        QString placeId;
    };
    std::optional<TokenOwner> findToken(const QString &token);

    QString newId();
    QString newPlaceCode();

    // Who owns a row: its company's owner; none when the row does not exist.
    std::optional<QString> ownerOfCompany(const QString &companyId);
    std::optional<QString> ownerOfPlace(const QString &placeId);
    std::optional<QString> ownerOfItem(const QString &table, const QString &itemId);

    Json placeJson(const QString &placeId, bool withCompanyName);
    Json itemsOfPlaces(const QString &table, const QString &placeCondition,
                       const QVariantList &values, bool withPlaceId);

private:
    SqlConnection m_sql;
};

} // namespace norvy::devcloud
