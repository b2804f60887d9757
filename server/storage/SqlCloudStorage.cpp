#include "SqlCloudStorage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUuid>

#include <set>

namespace norvy::server {

namespace {

constexpr int kPbkdf2Iterations = 20000;
constexpr qint64 kTokenUseNotedEveryMs = 60'000;

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

QByteArray digest(const QString &password, const QByteArray &salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPbkdf2Iterations, 32);
}

QString tokenHash(const QString &token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QString> firstText(const QList<CloudRow> &rows, const char *column) {
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first().value(QLatin1String(column)).toString();
}

std::string utf8(const QVariant &value) {
    return value.toString().toStdString();
}

QVariant orNull(const QString &text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The places an owner owns, as a condition on an item table's place_id ($1: the owner).
const QString kOwnedPlaces =
    QStringLiteral("place_id IN (SELECT p.id FROM companies c JOIN places p ON p.company_id = "
                   "c.id WHERE c.owner_id = $1)");

} // namespace

SqlCloudStorage::SqlCloudStorage(std::unique_ptr<CloudConnection> connection)
    : m_sql(std::move(connection)) {}

template <typename F> auto SqlCloudStorage::inTransaction(F &&fn) {
    m_sql->begin();
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            m_sql->commit();
        } else {
            auto result = fn();
            m_sql->commit();
            return result;
        }
    } catch (...) {
        m_sql->rollback();
        throw;
    }
}

QString SqlCloudStorage::stampText(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

bool SqlCloudStorage::isReady() {
    return m_sql->isReady();
}

QString SqlCloudStorage::newPlaceCode() {
    auto *rng = QRandomGenerator::system();
    for (;;) {
        QString code;
        for (int i = 0; i < 3; ++i) {
            code += QChar(u'A' + rng->bounded(26));
        }
        code += QStringLiteral("-%1").arg(rng->bounded(1000), 3, 10, QLatin1Char('0'));
        if (m_sql->select(QStringLiteral("SELECT 1 FROM places WHERE code = $1"), {code})
                .isEmpty()) {
            return code;
        }
    }
}

std::optional<QString> SqlCloudStorage::createUser(const QString &phone, const QString &password) {
    if (!m_sql->select(QStringLiteral("SELECT 1 FROM users WHERE phone = $1"), {phone}).isEmpty()) {
        return std::nullopt;
    }
    const QString id = newId();
    const QByteArray salt = randomBytes(16);
    // Another server may have taken the phone since the look-up: the unique key decides.
    const qint64 added = m_sql->execute(
        QStringLiteral("INSERT INTO users (id, phone, salt, digest) VALUES ($1, $2, $3, $4) "
                       "ON CONFLICT (phone) DO NOTHING"),
        {id, phone, salt, digest(password, salt)});
    if (added == 0) {
        return std::nullopt;
    }
    return id;
}

std::optional<QString> SqlCloudStorage::checkPassword(const QString &phone,
                                                      const QString &password) {
    const auto rows = m_sql->select(
        QStringLiteral("SELECT id, salt, digest FROM users WHERE phone = $1"), {phone});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const CloudRow &row = rows.first();
    const QByteArray expected = row.value(QStringLiteral("digest")).toByteArray();
    const QByteArray actual = digest(password, row.value(QStringLiteral("salt")).toByteArray());
    // Compare every byte whatever the first difference.
    unsigned char difference = expected.size() == actual.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(expected.size(), actual.size()); ++i) {
        difference |= static_cast<unsigned char>(expected.at(i) ^ actual.at(i));
    }
    if (difference != 0) {
        return std::nullopt;
    }
    return row.value(QStringLiteral("id")).toString();
}

QString SqlCloudStorage::userName(const QString &userId) {
    return firstText(
               m_sql->select(QStringLiteral("SELECT name FROM users WHERE id = $1"), {userId}),
               "name")
        .value_or(QString());
}

QString SqlCloudStorage::issueToken(const QString &kind, const QString &userId,
                                    const QString &placeId) {
    const QString token = QString::fromLatin1(randomBytes(32).toHex()); // 256 bits
    m_sql->execute(QStringLiteral("INSERT INTO tokens (hash, kind, user_id, place_id, created_at, "
                                  "last_used_at) VALUES ($1, $2, $3, $4, $5, $5)"),
                   {tokenHash(token), kind, orNull(userId), orNull(placeId),
                    QDateTime::currentMSecsSinceEpoch()});
    return token;
}

std::optional<CloudStorage::TokenOwner> SqlCloudStorage::findToken(const QString &token,
                                                                   const TokenIdleLimits &limits) {
    const QString hash = tokenHash(token);
    const auto rows = m_sql->select(
        QStringLiteral("SELECT kind, user_id, place_id, last_used_at FROM tokens WHERE hash = $1"),
        {hash});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const CloudRow &row = rows.first();
    const QString kind = row.value(QStringLiteral("kind")).toString();
    const qint64 lastUsed = row.value(QStringLiteral("last_used_at")).toLongLong();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 limit = kind == QStringLiteral("owner") ? limits.ownerMs : limits.placeMs;
    if (limit > 0 && now - lastUsed > limit) {
        m_sql->execute(QStringLiteral("DELETE FROM tokens WHERE hash = $1"), {hash});
        return std::nullopt;
    }
    // Noted at most once a minute: a station asking every few seconds writes little. The
    // condition keeps two workers answering the same token at once from both writing.
    if (now - lastUsed >= kTokenUseNotedEveryMs) {
        m_sql->execute(QStringLiteral("UPDATE tokens SET last_used_at = $2 WHERE hash = $1 AND "
                                      "last_used_at < $3"),
                       {hash, now, now - kTokenUseNotedEveryMs});
    }
    return TokenOwner{kind, row.value(QStringLiteral("user_id")).toString(),
                      row.value(QStringLiteral("place_id")).toString()};
}

void SqlCloudStorage::withdrawToken(const QString &token) {
    m_sql->execute(QStringLiteral("DELETE FROM tokens WHERE hash = $1"), {tokenHash(token)});
}

qint64 SqlCloudStorage::removeExpiredTokens(const TokenIdleLimits &limits, int atMost) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 removed = 0;
    for (const auto &[kind, limit] : {std::pair{QStringLiteral("owner"), limits.ownerMs},
                                      std::pair{QStringLiteral("place"), limits.placeMs}}) {
        if (limit <= 0 || removed >= atMost) {
            continue;
        }
        removed += m_sql->execute(
            QStringLiteral("DELETE FROM tokens WHERE hash IN (SELECT hash FROM tokens WHERE "
                           "kind = $1 AND last_used_at < $2 LIMIT $3)"),
            {kind, now - limit, qint64(atMost) - removed});
    }
    return removed;
}

std::optional<QString> SqlCloudStorage::ownerOfCompany(const QString &companyId) {
    return firstText(
        m_sql->select(QStringLiteral("SELECT owner_id FROM companies WHERE id = $1"), {companyId}),
        "owner_id");
}

std::optional<QString> SqlCloudStorage::ownerOfPlace(const QString &placeId) {
    return firstText(m_sql->select(QStringLiteral("SELECT c.owner_id FROM places p JOIN companies "
                                                  "c ON c.id = p.company_id WHERE p.id = $1"),
                                   {placeId}),
                     "owner_id");
}

std::optional<QString> SqlCloudStorage::ownerOfItem(const QString &table, const QString &itemId) {
    return firstText(
        m_sql->select(
            QStringLiteral("SELECT c.owner_id FROM %1 i JOIN places p ON p.id = i.place_id "
                           "JOIN companies c ON c.id = p.company_id WHERE i.id = $1")
                .arg(table),
            {itemId}),
        "owner_id");
}

std::optional<QString> SqlCloudStorage::placeOfCode(const QString &code) {
    return firstText(m_sql->select(QStringLiteral("SELECT id FROM places WHERE code = $1"), {code}),
                     "id");
}

Json SqlCloudStorage::placeJson(const QString &placeId, bool withCompanyName) {
    const auto rows = m_sql->select(
        QStringLiteral("SELECT p.id, p.company_id, p.name, p.code, c.name AS company_name "
                       "FROM places p JOIN companies c ON c.id = p.company_id WHERE p.id = $1"),
        {placeId});
    if (rows.isEmpty()) {
        return Json();
    }
    const CloudRow &row = rows.first();
    Json place{{"id", utf8(row.value("id"))},
               {"companyId", utf8(row.value("company_id"))},
               {"name", utf8(row.value("name"))},
               {"code", utf8(row.value("code"))}};
    if (withCompanyName) {
        place["companyName"] = utf8(row.value("company_name"));
    }
    return place;
}

Json SqlCloudStorage::companiesOfOwner(const QString &ownerId) {
    Json companies = Json::array();
    for (const CloudRow &row : m_sql->select(
             QStringLiteral("SELECT id, name FROM companies WHERE owner_id = $1 ORDER BY seq"),
             {ownerId})) {
        companies.push_back(Json{{"id", utf8(row.value("id"))}, {"name", utf8(row.value("name"))}});
    }
    return companies;
}

Json SqlCloudStorage::placesOfOwner(const QString &ownerId) {
    Json places = Json::array();
    for (const CloudRow &row :
         m_sql->select(QStringLiteral("SELECT p.id, p.company_id, p.name, p.code FROM companies c "
                                      "JOIN places p ON p.company_id = c.id WHERE c.owner_id = $1 "
                                      "ORDER BY p.seq"),
                       {ownerId})) {
        places.push_back(Json{{"id", utf8(row.value("id"))},
                              {"companyId", utf8(row.value("company_id"))},
                              {"name", utf8(row.value("name"))},
                              {"code", utf8(row.value("code"))}});
    }
    return places;
}

Json SqlCloudStorage::itemsWhere(const QString &table, const QString &condition,
                                 const QVariantList &values, bool withPlaceId) {
    const bool priced = table == QStringLiteral("services") || table == QStringLiteral("extras");
    const bool service = table == QStringLiteral("services");
    const QString columns = service  ? QStringLiteral(", price, vehicle_prices, commission_options")
                            : priced ? QStringLiteral(", price")
                                     : QString();
    Json items = Json::array();
    for (const CloudRow &row :
         m_sql->select(QStringLiteral("SELECT id, place_id, name%1 FROM %2 WHERE %3 ORDER BY seq")
                           .arg(columns, table, condition),
                       values)) {
        Json item{{"id", utf8(row.value("id"))}};
        if (withPlaceId) {
            item["placeId"] = utf8(row.value("place_id"));
        }
        item["name"] = utf8(row.value("name"));
        if (priced) {
            item["price"] = Json::parse(utf8(row.value("price")));
        }
        if (service) {
            item["vehiclePrices"] = Json::parse(utf8(row.value("vehicle_prices")));
            item["commissionOptions"] = Json::parse(utf8(row.value("commission_options")));
        }
        items.push_back(std::move(item));
    }
    return items;
}

Json SqlCloudStorage::itemsOfPlace(const QString &table, const QString &placeId, bool withPlaceId) {
    return itemsWhere(table, QStringLiteral("place_id = $1"), {placeId}, withPlaceId);
}

Json SqlCloudStorage::itemsOfOwner(const QString &table, const QString &ownerId) {
    return itemsWhere(table, kOwnedPlaces, {ownerId}, true);
}

Json SqlCloudStorage::item(const QString &table, const QString &itemId) {
    return itemsWhere(table, QStringLiteral("id = $1"), {itemId}, true);
}

QString SqlCloudStorage::createCompany(const QString &ownerId, const QString &name) {
    const QString id = newId();
    m_sql->execute(QStringLiteral("INSERT INTO companies (id, owner_id, name) VALUES ($1, $2, $3)"),
                   {id, ownerId, name});
    return id;
}

QString SqlCloudStorage::createPlace(const QString &companyId, const QString &name) {
    const QString id = newId();
    // A code taken by another server since it was drawn: the unique key refuses it, draw again.
    while (m_sql->execute(QStringLiteral("INSERT INTO places (id, company_id, name, code) "
                                         "VALUES ($1, $2, $3, $4) ON CONFLICT (code) DO NOTHING"),
                          {id, companyId, name, newPlaceCode()}) == 0) {
    }
    return id;
}

void SqlCloudStorage::renamePlace(const QString &placeId, const QString &name) {
    m_sql->execute(QStringLiteral("UPDATE places SET name = $2 WHERE id = $1"), {placeId, name});
}

void SqlCloudStorage::renewPlaceCode(const QString &placeId) {
    inTransaction([&] {
        m_sql->execute(QStringLiteral("UPDATE places SET code = $2 WHERE id = $1"),
                       {placeId, newPlaceCode()});
        m_sql->execute(QStringLiteral("DELETE FROM tokens WHERE place_id = $1 AND kind = 'place'"),
                       {placeId});
    });
}

QString SqlCloudStorage::createItem(const QString &table, const QString &placeId,
                                    const ItemFields &fields) {
    const QString id = newId();
    if (table == QStringLiteral("services")) {
        m_sql->execute(QStringLiteral("INSERT INTO services (id, place_id, name, price, "
                                      "vehicle_prices, commission_options) "
                                      "VALUES ($1, $2, $3, $4, $5, $6)"),
                       {id, placeId, fields.name, fields.price, fields.vehiclePrices,
                        fields.commissionOptions});
    } else if (table == QStringLiteral("extras")) {
        m_sql->execute(QStringLiteral("INSERT INTO extras (id, place_id, name, price) "
                                      "VALUES ($1, $2, $3, $4)"),
                       {id, placeId, fields.name, fields.price});
    } else {
        m_sql->execute(
            QStringLiteral("INSERT INTO %1 (id, place_id, name) VALUES ($1, $2, $3)").arg(table),
            {id, placeId, fields.name});
    }
    return id;
}

void SqlCloudStorage::updateItem(const QString &table, const QString &itemId,
                                 const ItemFields &fields) {
    if (table == QStringLiteral("services")) {
        m_sql->execute(
            QStringLiteral("UPDATE services SET name = $2, price = $3, "
                           "vehicle_prices = $4, commission_options = $5 WHERE id = $1"),
            {itemId, fields.name, fields.price, fields.vehiclePrices, fields.commissionOptions});
    } else if (table == QStringLiteral("extras")) {
        m_sql->execute(QStringLiteral("UPDATE extras SET name = $2, price = $3 WHERE id = $1"),
                       {itemId, fields.name, fields.price});
    } else {
        m_sql->execute(QStringLiteral("UPDATE %1 SET name = $2 WHERE id = $1").arg(table),
                       {itemId, fields.name});
    }
}

void SqlCloudStorage::deleteItem(const QString &table, const QString &itemId) {
    m_sql->execute(QStringLiteral("DELETE FROM %1 WHERE id = $1").arg(table), {itemId});
}

void SqlCloudStorage::lockPlaces(const QList<Pushed> &pushed) {
    std::set<QString> places;
    for (const Pushed &one : pushed) {
        places.insert(one.placeId);
    }
    for (const QString &placeId : places) {
        m_sql->execute(QStringLiteral("UPDATE places SET last_stamp_ms = last_stamp_ms "
                                      "WHERE id = $1"),
                       {placeId});
    }
}

QString SqlCloudStorage::nextStamp(const QString &placeId) {
    // The clock set back, or many stores in one millisecond: one millisecond after the last.
    const auto rows = m_sql->select(
        QStringLiteral("UPDATE places SET last_stamp_ms = CASE WHEN last_stamp_ms + 1 > $2 "
                       "THEN last_stamp_ms + 1 ELSE $2 END WHERE id = $1 RETURNING last_stamp_ms"),
        {placeId, QDateTime::currentMSecsSinceEpoch()});
    if (rows.isEmpty()) {
        throw std::runtime_error("push to a place that does not exist");
    }
    return stampText(rows.first().value(QStringLiteral("last_stamp_ms")).toLongLong());
}

qint64 SqlCloudStorage::nextPosition(const QString &placeId, const char *counter) {
    const auto rows =
        m_sql->select(QStringLiteral("UPDATE places SET %1 = %1 + 1 WHERE id = $1 RETURNING %1")
                          .arg(QLatin1String(counter)),
                      {placeId});
    if (rows.isEmpty()) {
        throw std::runtime_error("push to a place that does not exist");
    }
    return rows.first().value(QLatin1String(counter)).toLongLong();
}

QStringList SqlCloudStorage::saveActivities(const QList<Pushed> &washes) {
    if (washes.isEmpty()) {
        return {};
    }
    return inTransaction([&] {
        lockPlaces(washes);
        QStringList serverIds;
        for (const Pushed &wash : washes) {
            const auto existing = m_sql->select(
                QStringLiteral(
                    "SELECT id FROM activities WHERE place_id = $1 AND client_local_id = $2"),
                {wash.placeId, wash.clientLocalId});
            const QString serverId =
                existing.isEmpty() ? newId() : existing.first().value("id").toString();
            // Kept as it will be pulled, so that a page is served without parsing a row again.
            const QString receivedAt = nextStamp(wash.placeId);
            Json pulled = wash.body;
            pulled["serverId"] = serverId.toStdString();
            pulled["receivedAt"] = receivedAt.toStdString();
            const QString data = QString::fromStdString(pulled.dump());
            const QString updatedAt =
                QString::fromStdString(wash.body.at("updatedAt").get<std::string>());
            if (existing.isEmpty()) {
                m_sql->execute(
                    QStringLiteral("INSERT INTO activities (id, place_id, client_local_id, "
                                   "updated_at, data, with_server_id, received_at, place_pos) "
                                   "VALUES ($1, $2, $3, $4, $5, 1, $6, $7)"),
                    {serverId, wash.placeId, wash.clientLocalId, updatedAt, data, receivedAt,
                     nextPosition(wash.placeId, "activity_count")});
            } else {
                // A wash stored again is received again: pulls since an earlier stamp bring it
                // back.
                m_sql->execute(QStringLiteral("UPDATE activities SET updated_at = $2, data = $3, "
                                              "with_server_id = 1, received_at = $4 "
                                              "WHERE id = $1"),
                               {serverId, updatedAt, data, receivedAt});
            }
            serverIds << serverId;
        }
        return serverIds;
    });
}

QStringList SqlCloudStorage::saveClosings(const QList<Pushed> &closings) {
    if (closings.isEmpty()) {
        return {};
    }
    return inTransaction([&] {
        lockPlaces(closings);
        QStringList serverIds;
        for (const Pushed &closing : closings) {
            const auto existing = m_sql->select(
                QStringLiteral(
                    "SELECT id FROM closings WHERE place_id = $1 AND client_local_id = $2"),
                {closing.placeId, closing.clientLocalId});
            if (!existing.isEmpty()) {
                serverIds << existing.first().value("id").toString();
                continue;
            }
            const QString serverId = newId();
            const QString receivedAt = nextStamp(closing.placeId);
            Json pulled = closing.body;
            pulled["serverId"] = serverId.toStdString();
            pulled["receivedAt"] = receivedAt.toStdString();
            m_sql->execute(QStringLiteral("INSERT INTO closings (id, place_id, client_local_id, "
                                          "data, received_at, place_pos) "
                                          "VALUES ($1, $2, $3, $4, $5, $6)"),
                           {serverId, closing.placeId, closing.clientLocalId,
                            QString::fromStdString(pulled.dump()), receivedAt,
                            nextPosition(closing.placeId, "closing_count")});
            serverIds << serverId;
        }
        return serverIds;
    });
}

QList<QByteArray> SqlCloudStorage::closingPage(const QString &placeId, const QString &since,
                                               qint64 page, int limit) {
    // Without since, a page is a range of the place's own positions: any page costs what the
    // first does.
    const QList<CloudRow> rows =
        since.isEmpty()
            ? m_sql->select(QStringLiteral("SELECT data FROM closings WHERE place_id = $1 AND "
                                           "place_pos > $2 AND place_pos <= $3 ORDER BY place_pos"),
                            {placeId, page * limit, (page + 1) * limit})
            : m_sql->select(QStringLiteral("SELECT data FROM closings WHERE place_id = $1 AND "
                                           "received_at >= $2 ORDER BY received_at, seq "
                                           "LIMIT $3 OFFSET $4"),
                            {placeId, since, limit, page * limit});
    QList<QByteArray> result;
    for (const CloudRow &row : rows) {
        result.append(row.value("data").toString().toUtf8());
    }
    return result;
}

QList<QByteArray> SqlCloudStorage::activityPage(const QString &placeId, const QString &since,
                                                qint64 page, int limit) {
    // Clients walk with since by asking again since the last stamp they got (page 0), so
    // an offset there is rarely more than a page.
    const QList<CloudRow> rows =
        since.isEmpty()
            ? m_sql->select(QStringLiteral("SELECT id, data, with_server_id, received_at "
                                           "FROM activities WHERE place_id = $1 AND "
                                           "place_pos > $2 AND place_pos <= $3 ORDER BY place_pos"),
                            {placeId, page * limit, (page + 1) * limit})
            : m_sql->select(QStringLiteral("SELECT id, data, with_server_id, received_at "
                                           "FROM activities WHERE place_id = $1 AND "
                                           "received_at >= $2 ORDER BY received_at, seq "
                                           "LIMIT $3 OFFSET $4"),
                            {placeId, since, limit, page * limit});
    QList<QByteArray> washes;
    for (const CloudRow &row : rows) {
        if (row.value("with_server_id").toLongLong() == 1) {
            washes.append(row.value("data").toString().toUtf8());
            continue;
        }
        // Kept before washes were stored in their pulled form: completed as served.
        Json wash = Json::parse(row.value("data").toString().toStdString(), nullptr, false);
        if (!wash.is_object()) {
            continue;
        }
        wash["serverId"] = utf8(row.value("id"));
        wash["receivedAt"] = utf8(row.value("received_at"));
        washes.append(QByteArray::fromStdString(wash.dump()));
    }
    return washes;
}

} // namespace norvy::server
