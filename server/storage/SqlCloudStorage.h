#pragma once

#include "CloudConnection.h"
#include "CloudStorage.h"

#include <memory>

namespace norvy::server {

// The cloud's storage in SQL that both engines speak, over one connection: the engine gives
// the connection and its schema steps, this class every statement. Every statement is
// parameterized; table names come from the server's own route table, never from a request.
class SqlCloudStorage : public CloudStorage {
public:
    explicit SqlCloudStorage(std::unique_ptr<CloudConnection> connection);

    bool isReady() override;

    std::optional<QString> createUser(const QString &phone, const QString &password) override;
    std::optional<QString> checkPassword(const QString &phone, const QString &password) override;
    QString userName(const QString &userId) override;
    QString issueToken(const QString &kind, const QString &userId, const QString &placeId) override;
    std::optional<TokenOwner> findToken(const QString &token,
                                        const TokenIdleLimits &limits) override;
    void withdrawToken(const QString &token) override;
    qint64 removeExpiredTokens(const TokenIdleLimits &limits, int atMost) override;

    std::optional<QString> ownerOfCompany(const QString &companyId) override;
    std::optional<QString> ownerOfPlace(const QString &placeId) override;
    std::optional<QString> ownerOfItem(const QString &table, const QString &itemId) override;

    std::optional<QString> placeOfCode(const QString &code) override;
    Json placeJson(const QString &placeId, bool withCompanyName) override;
    Json companiesOfOwner(const QString &ownerId) override;
    Json placesOfOwner(const QString &ownerId) override;
    Json itemsOfPlace(const QString &table, const QString &placeId, bool withPlaceId) override;
    Json itemsOfOwner(const QString &table, const QString &ownerId) override;
    Json item(const QString &table, const QString &itemId) override;

    QString createCompany(const QString &ownerId, const QString &name) override;
    QString createPlace(const QString &companyId, const QString &name) override;
    void renamePlace(const QString &placeId, const QString &name) override;
    void renewPlaceCode(const QString &placeId) override;
    QString createItem(const QString &table, const QString &placeId,
                       const ItemFields &fields) override;
    void updateItem(const QString &table, const QString &itemId, const ItemFields &fields) override;
    void deleteItem(const QString &table, const QString &itemId) override;

    QStringList saveActivities(const QList<Pushed> &washes) override;
    QList<QByteArray> activityPage(const QString &placeId, const QString &since, qint64 page,
                                   int limit) override;
    QStringList saveClosings(const QList<Pushed> &closings) override;
    QList<QByteArray> closingPage(const QString &placeId, const QString &since, qint64 page,
                                  int limit) override;

    // A receive stamp as the contract writes it: UTC with milliseconds.
    static QString stampText(qint64 milliseconds);

private:
    template <typename F> auto inTransaction(F &&fn);
    QString newPlaceCode();
    // Locks the places in a fixed order (two pushes never wait on each other in a circle).
    void lockPlaces(const QList<Pushed> &pushed);
    // The place's next receive stamp: the database's last one for the place plus at least a
    // millisecond, taken under the place's row lock, so that per place stamps follow commits.
    QString nextStamp(const QString &placeId);
    // The place's next position in the order its washes (or closings) first reached the cloud.
    qint64 nextPosition(const QString &placeId, const char *counter);
    Json itemsWhere(const QString &table, const QString &condition, const QVariantList &values,
                    bool withPlaceId);

    std::unique_ptr<CloudConnection> m_sql;
};

} // namespace norvy::server
