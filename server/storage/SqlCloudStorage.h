#pragma once

#include "CloudConnection.h"
#include "CloudStorage.h"
#include "PasswordHasher.h"

#include <QHash>

#include <memory>
#include <utility>

namespace norvy::server {

// The cloud's storage in SQL that both engines speak, over one connection: the engine gives
// the connection and its schema steps, this class every statement. Every statement is
// parameterized; table names come from the server's own route table, never from a request.
class SqlCloudStorage : public CloudStorage {
public:
    // hasher: shared by the storages of one server; a new one when none is given.
    explicit SqlCloudStorage(std::unique_ptr<CloudConnection> connection,
                             std::shared_ptr<const PasswordHasher> hasher = nullptr);

    bool isReady() override;

    std::optional<QString> createUser(const QString &phone, const QString &password) override;
    std::optional<QString> checkPassword(const QString &phone, const QString &password) override;
    QString userName(const QString &userId) override;
    QString issueToken(const QString &kind, const QString &userId, const QString &placeId,
                       const QString &tillName) override;
    std::optional<TokenOwner> findToken(const QString &token,
                                        const TokenIdleLimits &limits) override;
    void withdrawToken(const QString &token) override;
    qint64 removeExpiredTokens(const TokenIdleLimits &limits, int atMost) override;
    QList<Computer> computersOfPlace(const QString &placeId) override;
    std::optional<QString> withdrawComputer(const QString &placeId,
                                            const QString &computerId) override;
    void renameTill(const QString &token, const QString &tillName) override;
    // Gives every token without one its computer id (a schema step of both engines).
    static void identifyTokens(CloudConnection &sql);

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
    QStringList renewPlaceCode(const QString &placeId) override;
    QString createItem(const QString &table, const QString &placeId,
                       const ItemFields &fields) override;
    void updateItem(const QString &table, const QString &itemId, const ItemFields &fields) override;
    void deleteItem(const QString &table, const QString &itemId) override;

    QStringList saveActivities(const QList<Pushed> &washes,
                               QHash<QString, QString> *newest = nullptr) override;
    QList<QByteArray> activityPage(const QString &placeId, const QString &since, qint64 page,
                                   int limit) override;
    QStringList saveClosings(const QList<Pushed> &closings,
                             QHash<QString, QString> *newest = nullptr) override;
    bool sharesLiveNotices() const override;
    void announce(const QByteArray &notice) override;
    QList<QByteArray> closingPage(const QString &placeId, const QString &since, qint64 page,
                                  int limit) override;

    Admission admitAttempt(const QList<AttemptRule> &rules, qint64 nowMs) override;
    void forgetAttempts(const QList<qint64> &attempts) override;
    void forgetSubject(const QString &subject) override;

    // A receive stamp as the contract writes it: UTC with milliseconds.
    static QString stampText(qint64 milliseconds);
    // Gives every place without one its code's look-up key (a schema step of both engines).
    static void keyPlaceCodes(CloudConnection &sql);

private:
    template <typename F> auto inTransaction(F &&fn);
    QString newPlaceCode();
    // Stores a new Argon2id hash of the password in place of what the account had.
    void setPasswordHash(const QString &userId, const QString &password);

    // A pushed row's key, and what the database already keeps under it.
    using Key = std::pair<QString, QString>; // placeId, clientLocalId
    struct Known {
        QString id;
        QVariant position;
    };
    // Stores the elements in one transaction, or in chunks of the engine's size, each its
    // own transaction: store(chunk, index of its first element).
    template <typename Store>
    void storeInChunks(const QList<const Pushed *> &elements, Store store);
    // Locks the places in a fixed order (two pushes never wait on each other in a circle).
    void lockPlaces(const QList<const Pushed *> &pushed);
    // The rows of `table` the database keeps under the elements' keys.
    QHash<Key, Known> knownRows(const QString &table, const QList<const Pushed *> &pushed);
    // Takes `stamps` receive stamps and `positions` positions in the order the place's washes
    // (or closings) first reached the cloud, under the place's row lock, so that per place
    // stamps follow commits; gives the first of each. A stamp is the last one plus at least a
    // millisecond.
    std::pair<qint64, qint64> reserve(const QString &placeId, qint64 stamps, qint64 positions,
                                      const char *counter);
    // The sizes of the statements that write `rows` rows.
    QList<qsizetype> statementSizes(qsizetype rows) const;
    // Runs `statement` (its %1 the VALUES rows, RETURNING id, place_id, client_local_id) over
    // `rows`, `width` values a row, in as few statements as the engine allows; throws unless
    // every row came back with the id expected under its key.
    void insertRows(const QString &statement, int width, const QVariantList &rows,
                    const QHash<Key, QString> &expected);
    Json itemsWhere(const QString &table, const QString &condition, const QVariantList &values,
                    bool withPlaceId);

    std::unique_ptr<CloudConnection> m_sql;
    std::shared_ptr<const PasswordHasher> m_hasher;
};

} // namespace norvy::server
