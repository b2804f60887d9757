#pragma once

#include "SqlConnection.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <tuple>

namespace norvy::devcloud {

using Json = nlohmann::ordered_json;

// The reference cloud's own SQLite storage. Every statement is parameterized.
class DevCloudStore {
public:
    explicit DevCloudStore(const QString &path);

    SqlConnection &sql() { return m_sql; }

    // Whether the database answers a trivial query and is still the file at its path.
    bool isReady();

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

    // Stores a pushed wash, or replaces the one already known by (placeId, clientLocalId);
    // gives its server id. Each store stamps the wash with a new receivedAt.
    QString saveActivity(const QString &placeId, const QString &clientLocalId, const Json &wash);
    // Page `page` of a place's washes, rows [page × limit, (page + 1) × limit). Without since:
    // every wash, in the order they first reached the cloud. With since: the washes stored
    // (pushed or pushed again) at or after that receivedAt, in the order of their receivedAt.
    // The station's own clock (updatedAt) plays no part. Each is the JSON text of the wash as
    // pulled (with its serverId and receivedAt).
    QList<QByteArray> activityPage(const QString &placeId, const QString &since, qint64 page,
                                   int limit);
    // Stores a pushed closing (already checked, in its pulled form without serverId and
    // receivedAt) unless one is known by (placeId, clientLocalId): a closing is never edited, so
    // a repeat changes nothing. Gives its server id.
    QString saveClosing(const QString &placeId, const QString &clientLocalId, const Json &closing);
    // Page `page` of a place's closings, rows [page × limit, (page + 1) × limit): without since,
    // in the order they reached the cloud; with since, those received at or after it, in the
    // order of their receivedAt. Each is the JSON text of the closing as pulled.
    QList<QByteArray> closingPage(const QString &placeId, const QString &since, qint64 page,
                                  int limit);

    // The cloud's receive instant for the next stored wash: its own clock in UTC with
    // milliseconds, one millisecond after the last stamp when the clock has not moved past it.
    // Stamps only grow, so a client that asks since the last stamp it saw misses nothing.
    QString nextReceivedAt();

private:
    using PageKey = std::tuple<QString, QString, int>;
    qint64 pageStart(const QString &placeId, const QString &since, qint64 page, int limit);
    void rememberPageEnd(const PageKey &key, qint64 page, qint64 lastSeq);

    SqlConnection m_sql;
    QDateTime m_lastReceived;
    // The last seq of each full page served, per (place, since, limit): the next page starts
    // right after it instead of counting every earlier row again. New washes only ever come
    // after, so a full page keeps its rows until a wash of that place is updated.
    std::map<PageKey, std::map<qint64, qint64>> m_pageEnds;
};

} // namespace norvy::devcloud
