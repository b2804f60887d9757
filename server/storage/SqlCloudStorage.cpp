/*
 * Carries out the storage contract as SQL with bound values over one CloudConnection, asking the
 * connection where the engines differ. A push goes through distinct, which drops repeated keys,
 * then pulledHeads, then storeInChunks, which opens a transaction, locks the places and calls
 * back; the callback reads knownRows, takes stamps and positions with reserve and writes with
 * insertRows. That order matters: what was read and reserved holds only while the places are
 * locked. The page methods later serve the stored text by position or by stamp. Accounts, tokens,
 * catalogue items and rate limits take shorter paths of a few statements.
 */
#include "SqlCloudStorage.h"

#include "PlaceCode.h"
#include "ServerId.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <bit>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvy::server {

namespace {

// A token in steady use can show a last use up to about a minute old. An idle limit shorter than
// this would therefore end tokens that are still being used.
constexpr qint64 kTokenUseNotedEveryMs = 60'000;

// Fills whole 32-bit words, so count must be a multiple of 4: 32 bytes are 8 words, while a
// remainder would stay uninitialised. The system's generator is used because the bytes become a
// secret.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

QString tokenHash(const QString &token) {
    return CloudStorage::tokenDigest(token);
}

// None means that no row was found; a row whose column is NULL gives an empty string instead, so
// callers can tell a missing row from an empty value.
std::optional<QString> firstText(const QList<CloudRow> &rows, const char *column) {
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first().value(QLatin1String(column)).toString();
}

std::string utf8(const QVariant &value) {
    return value.toString().toStdString();
}

// An owner's token has no place and a till's may have no user: the absent id is stored as NULL,
// and findToken reads it back as an empty string.
QVariant orNull(const QString &text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The rows of one statement of a push at most: 8 values a row stay far below either engine's
// limit on the values of one statement.
constexpr qsizetype kRowsPerStatement = 512;

// The places an owner owns, as a condition on an item table's place_id ($1: the owner).
const QString kOwnedPlaces =
    QStringLiteral("place_id IN (SELECT p.id FROM companies c JOIN places p ON p.company_id = "
                   "c.id WHERE c.owner_id = $1)");

} // namespace

// Takes over the connection for the life of the storage. Without a hasher it makes its own; a
// shared one may serve several instances, since the hasher keeps no state.
SqlCloudStorage::SqlCloudStorage(std::unique_ptr<CloudConnection> connection,
                                 std::shared_ptr<const PasswordHasher> hasher)
    : m_sql(std::move(connection))
    , m_hasher(hasher ? std::move(hasher) : std::make_shared<const PasswordHasher>()) {}

// Lets a transaction's work give a result, although the connection's transaction takes a function
// that returns nothing. Work without a result is passed on directly.
template <typename F> auto SqlCloudStorage::inTransaction(F &&fn) {
    if constexpr (std::is_void_v<decltype(fn())>) {
        m_sql->transaction(fn);
    } else {
        // An optional needs no default value of the result type. If the work throws, the exception
        // passes through here and the empty optional is never read.
        std::optional<decltype(fn())> result;
        m_sql->transaction([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

// Writes a UTC time at a fixed width with leading zeros, so that for four-digit years the order of
// the texts is the order of the times. The page queries depend on it when they compare and sort
// received_at.
QString SqlCloudStorage::stampText(qint64 milliseconds) {
    // Written out by hand: a push writes one per wash on the writer's turn, which every other
    // write waits for, and QDateTime's formatter reads its pattern again each time.
    constexpr qint64 kDayMs = 86400000;
    // Rounds down for times before 1970 as well, where plain division would round towards zero: -1
    // ms gives day -1, which leaves 86,399,999 ms in the day and the text
    // 1969-12-31T23:59:59.999Z.
    const qint64 day =
        milliseconds >= 0 ? milliseconds / kDayMs : -((-milliseconds + kDayMs - 1) / kDayMs);
    const qint64 inDay = milliseconds - day * kDayMs;
    const QDate date = QDate(1970, 1, 1).addDays(day);
    char text[40];
    // Example: 90,061,001 ms is day 1 with 3,661,001 ms left, which gives 1 hour, 1 minute, 1
    // second and 1 millisecond: 1970-01-02T01:01:01.001Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(),
                  date.month(), date.day(), int(inDay / 3600000), int(inDay / 60000 % 60),
                  int(inDay / 1000 % 60), int(inDay % 1000));
    return QString::fromLatin1(text);
}

// Fills in the look-up key of places that have none, in C++ because PlaceCode::key holds the rule
// that placeOfCode applies to typed codes. Rows with a key are not read, so running it again
// changes nothing.
void SqlCloudStorage::keyPlaceCodes(CloudConnection &sql) {
    for (const CloudRow &row :
         sql.select(QStringLiteral("SELECT id, code FROM places WHERE code_key IS NULL"))) {
        sql.execute(QStringLiteral("UPDATE places SET code_key = $2 WHERE id = $1"),
                    {row.value(QStringLiteral("id")),
                     PlaceCode::key(row.value(QStringLiteral("code")).toString())});
    }
}

bool SqlCloudStorage::isReady() {
    return m_sql->isReady();
}

bool SqlCloudStorage::sharesLiveNotices() const {
    return m_sql->carriesNotices();
}

// Uses the function pg_notify because the NOTIFY statement takes no bound values. The channel name
// must stay the one LiveNoticeListener listens on, and the notice must be UTF-8 text below
// PostgreSQL's payload limit of 8000 bytes.
void SqlCloudStorage::announce(const QByteArray &notice) {
    if (m_sql->carriesNotices()) {
        // Outside a transaction it is delivered at once; inside one, at its commit.
        m_sql->select(QStringLiteral("SELECT pg_notify('norvy_live', $1)"),
                      {QString::fromUtf8(notice)});
    }
}

QString SqlCloudStorage::newPlaceCode() {
    // At 60 bits a code already taken is all but impossible; the unique key on code_key
    // still decides between servers drawing at once.
    for (;;) {
        const QString code = PlaceCode::generate();
        if (m_sql
                ->select(QStringLiteral("SELECT 1 FROM places WHERE code_key = $1"),
                         {PlaceCode::key(code)})
                .isEmpty()) {
            return code;
        }
    }
}

std::optional<QString> SqlCloudStorage::createUser(const QString &phone, const QString &password) {
    // Looked up first so that a phone already taken does not cost a password hash; this look-up
    // alone does not settle who gets the phone.
    if (!m_sql->select(QStringLiteral("SELECT 1 FROM users WHERE phone = $1"), {phone}).isEmpty()) {
        return std::nullopt;
    }
    const QString id = newServerId();
    // salt and digest held earlier servers' PBKDF2 digests; empty for an Argon2id hash.
    // Another server may have taken the phone since the look-up: the unique key decides.
    const qint64 added =
        m_sql->execute(QStringLiteral("INSERT INTO users (id, phone, salt, digest, password_hash) "
                                      "VALUES ($1, $2, '', '', $3) ON CONFLICT (phone) DO NOTHING"),
                       {id, phone, QString::fromLatin1(m_hasher->hash(password))});
    // No row added means that the conflict clause skipped the insert: the phone was taken in
    // between, and the id made above names nobody.
    if (added == 0) {
        return std::nullopt;
    }
    return id;
}

std::optional<QString> SqlCloudStorage::checkPassword(const QString &phone,
                                                      const QString &password) {
    const auto rows = m_sql->select(
        QStringLiteral("SELECT id, salt, digest, password_hash FROM users WHERE phone = $1"),
        {phone});
    if (rows.isEmpty()) {
        // The same work as for an account, so that the time of the answer does not say
        // whether the phone has one.
        m_hasher->verify(PasswordHasher::kNoAccount, password);
        return std::nullopt;
    }
    const CloudRow &row = rows.first();
    const QString id = row.value(QStringLiteral("id")).toString();
    const QByteArray stored = row.value(QStringLiteral("password_hash")).toString().toLatin1();
    // The stored text decides the path: when password_hash is empty or NULL, the account still has
    // the older salt and digest, which are checked below.
    if (!stored.isEmpty()) {
        if (!m_hasher->verify(stored, password)) {
            return std::nullopt;
        }
        // Done only after the password proved right, the one moment when its plain text is at hand
        // to make a hash with today's limits.
        if (m_hasher->needsRehash(stored)) {
            setPasswordHash(id, password);
        }
        return id;
    }
    // An earlier server's PBKDF2 digest: replaced by an Argon2id hash once the password is
    // known to be right. A wrong one still costs an Argon2id verification, as an unknown
    // phone does.
    if (!PasswordHasher::verifyPbkdf2(row.value(QStringLiteral("salt")).toByteArray(),
                                      row.value(QStringLiteral("digest")).toByteArray(),
                                      password)) {
        m_hasher->verify(PasswordHasher::kNoAccount, password);
        return std::nullopt;
    }
    setPasswordHash(id, password);
    return id;
}

// Stores the new hash and empties salt and digest in one statement, so that an account is never
// left with both forms. From then on checkPassword takes its first path.
void SqlCloudStorage::setPasswordHash(const QString &userId, const QString &password) {
    m_sql->execute(QStringLiteral("UPDATE users SET password_hash = $2, salt = '', digest = '' "
                                  "WHERE id = $1"),
                   {userId, QString::fromLatin1(m_hasher->hash(password))});
}

// Gives an empty string both for an unknown user and for one without a name; callers cannot tell
// the two apart.
QString SqlCloudStorage::userName(const QString &userId) {
    return firstText(
               m_sql->select(QStringLiteral("SELECT name FROM users WHERE id = $1"), {userId}),
               "name")
        .value_or(QString());
}

// Gives the token's text, 64 hexadecimal characters, this one time: the table keeps only its
// digest, so a lost token cannot be read back and a new one must be issued.
QString SqlCloudStorage::issueToken(const QString &kind, const QString &userId,
                                    const QString &placeId, const QString &tillName) {
    const QString token = QString::fromLatin1(randomBytes(32).toHex()); // 256 bits
    // The id names the computer to its owner; the digest stays the key nobody is shown.
    m_sql->execute(QStringLiteral("INSERT INTO tokens (hash, kind, user_id, place_id, created_at, "
                                  "last_used_at, id, till_name) VALUES ($1, $2, $3, $4, $5, $5, "
                                  "$6, $7)"),
                   {tokenHash(token), kind, orNull(userId), orNull(placeId),
                    QDateTime::currentMSecsSinceEpoch(), newServerId(), tillName});
    return token;
}

// Gives an id to tokens stored without one, so that withdrawComputer can name them. The rows are
// found by their digest, and those that have an id are left alone, which makes a second run
// harmless.
void SqlCloudStorage::identifyTokens(CloudConnection &sql) {
    for (const CloudRow &row :
         sql.select(QStringLiteral("SELECT hash FROM tokens WHERE id IS NULL"))) {
        sql.execute(QStringLiteral("UPDATE tokens SET id = $2 WHERE hash = $1"),
                    {row.value(QStringLiteral("hash")), newServerId()});
    }
}

// Only tokens of kind place are listed, never an owner's sign-in. The id settles the order of
// tokens issued in the same millisecond, so the list does not change between calls.
QList<CloudStorage::Computer> SqlCloudStorage::computersOfPlace(const QString &placeId) {
    QList<Computer> computers;
    for (const CloudRow &row : m_sql->select(
             QStringLiteral("SELECT id, till_name, created_at, last_used_at FROM tokens WHERE "
                            "kind = 'place' AND place_id = $1 ORDER BY created_at, id"),
             {placeId})) {
        computers.append({row.value(QStringLiteral("id")).toString(),
                          row.value(QStringLiteral("till_name")).toString(),
                          row.value(QStringLiteral("created_at")).toLongLong(),
                          row.value(QStringLiteral("last_used_at")).toLongLong()});
    }
    return computers;
}

std::optional<QString> SqlCloudStorage::withdrawComputer(const QString &placeId,
                                                         const QString &computerId) {
    // Read and removed in one statement (a write: on the writer's turn), so that two
    // withdrawals at once end it once.
    return inTransaction([&] {
        return firstText(m_sql->select(QStringLiteral("DELETE FROM tokens WHERE kind = 'place' "
                                                      "AND place_id = $1 AND id = $2 RETURNING "
                                                      "hash"),
                                       {placeId, computerId}),
                         "hash");
    });
}

// Finds the row by the token's digest; a token withdrawn meanwhile matches no row and nothing
// changes.
void SqlCloudStorage::renameTill(const QString &token, const QString &tillName) {
    m_sql->execute(QStringLiteral("UPDATE tokens SET till_name = $2 WHERE hash = $1"),
                   {tokenHash(token), tillName});
}

// Looks the token up by its digest, ends it when it has been idle too long, and otherwise notes
// the use. The idle check comes before the note: the other way round, an expired token would be
// refreshed by the very request that should find it ended.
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
    // Any kind other than owner is held to the place limit.
    const qint64 limit = kind == QStringLiteral("owner") ? limits.ownerMs : limits.placeMs;
    // Strictly more than the limit, as in removeExpiredTokens: a token idle for exactly the limit
    // still works. A limit of 0 skips the check.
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

// Clears tokens that nobody presents any more, which findToken would never meet. The work is
// bounded by atMost, so a caller with many expired tokens to remove calls again until it gives 0.
qint64 SqlCloudStorage::removeExpiredTokens(const TokenIdleLimits &limits, int atMost) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 removed = 0;
    for (const auto &[kind, limit] : {std::pair{QStringLiteral("owner"), limits.ownerMs},
                                      std::pair{QStringLiteral("place"), limits.placeMs}}) {
        // A limit of 0 must skip the kind: otherwise the condition would become last_used_at
        // before now and remove nearly all its tokens.
        if (limit <= 0 || removed >= atMost) {
            continue;
        }
        // PostgreSQL's DELETE has no LIMIT, so the inner query chooses the rows. With atMost 100
        // and 30 owner tokens removed, at most 70 place tokens follow.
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

// A table name cannot be a bound value, so it is put into the statement's text: callers must pass
// one of the known table names, never text from a request. The item's id is bound.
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
    const QString key = PlaceCode::key(code);
    // Nothing to look up, or far longer than any code ever given.
    if (key.isEmpty() || key.size() > 4 * PlaceCode::kSymbols) {
        return std::nullopt;
    }
    return firstText(
        m_sql->select(QStringLiteral("SELECT id FROM places WHERE code_key = $1"), {key}), "id");
}

// The join with companies also serves when the company's name is not asked for. Json here keeps
// the order of insertion, so the fields come out in the order written below.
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

// Builds the answer of the three item queries. The condition is put into the statement's text and
// its $ numbers must match values; like the table name, it has to come from this code and not from
// a client.
Json SqlCloudStorage::itemsWhere(const QString &table, const QString &condition,
                                 const QVariantList &values, bool withPlaceId) {
    const bool priced = table == QStringLiteral("services") || table == QStringLiteral("extras");
    const bool service = table == QStringLiteral("services");
    // Only the columns that the table has may be named: services have all three, extras just the
    // price, the other tables none, and a missing column would fail the whole query.
    const QString columns = service  ? QStringLiteral(", price, vehicle_prices, commission_options")
                            : priced ? QStringLiteral(", price")
                                     : QString();
    Json items = Json::array();
    // The three texts are replaced in one call to arg, so a percent sign and digit inside one of
    // them would not be taken for another place marker.
    for (const CloudRow &row :
         m_sql->select(QStringLiteral("SELECT id, place_id, name%1 FROM %2 WHERE %3 ORDER BY seq")
                           .arg(columns, table, condition),
                       values)) {
        Json item{{"id", utf8(row.value("id"))}};
        if (withPlaceId) {
            item["placeId"] = utf8(row.value("place_id"));
        }
        item["name"] = utf8(row.value("name"));
        // Prices were stored as JSON text and become JSON values again here. Text that does not
        // parse throws and fails the whole list, so createItem and updateItem must be given valid
        // JSON.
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

// Gives an array of one item or of none, not the bare item, because it shares itemsWhere with the
// lists.
Json SqlCloudStorage::item(const QString &table, const QString &itemId) {
    return itemsWhere(table, QStringLiteral("id = $1"), {itemId}, true);
}

QString SqlCloudStorage::createCompany(const QString &ownerId, const QString &name) {
    const QString id = newServerId();
    m_sql->execute(QStringLiteral("INSERT INTO companies (id, owner_id, name) VALUES ($1, $2, $3)"),
                   {id, ownerId, name});
    return id;
}

// Draws a code and inserts the place in one loop. The id is made once and kept for each try, since
// a refused insert stored nothing under it.
QString SqlCloudStorage::createPlace(const QString &companyId, const QString &name) {
    const QString id = newServerId();
    // A code taken by another server since it was drawn: the unique key refuses it, draw again.
    for (;;) {
        const QString code = newPlaceCode();
        // The conflict clause names only code_key, so a code already taken adds 0 rows and leads
        // to another draw, while other errors are not hidden by it.
        if (m_sql->execute(QStringLiteral("INSERT INTO places (id, company_id, name, code, "
                                          "code_key) VALUES ($1, $2, $3, $4, $5) "
                                          "ON CONFLICT (code_key) DO NOTHING"),
                           {id, companyId, name, code, PlaceCode::key(code)}) > 0) {
            return id;
        }
    }
}

void SqlCloudStorage::renamePlace(const QString &placeId, const QString &name) {
    m_sql->execute(QStringLiteral("UPDATE places SET name = $2 WHERE id = $1"), {placeId, name});
}

// Replaces the code and deletes the tokens in one transaction, so that the place is never seen
// with the new code while stations linked by the old one still have access.
QStringList SqlCloudStorage::renewPlaceCode(const QString &placeId) {
    return inTransaction([&] {
        const QString code = newPlaceCode();
        m_sql->execute(QStringLiteral("UPDATE places SET code = $2, code_key = $3 WHERE id = $1"),
                       {placeId, code, PlaceCode::key(code)});
        QStringList ended;
        // RETURNING gives exactly the digests of the rows this statement deleted; a select before
        // it could name others when a token comes or goes in between. Owners' tokens are kept by
        // the kind condition.
        for (const CloudRow &row : m_sql->select(QStringLiteral("DELETE FROM tokens WHERE "
                                                                "place_id = $1 AND kind = "
                                                                "'place' RETURNING hash"),
                                                 {placeId})) {
            ended << row.value(QStringLiteral("hash")).toString();
        }
        return ended;
    });
}

// Fields that the table has no column for are ignored: an extra keeps its price but no vehicle
// prices, and tables other than services and extras keep only the name.
QString SqlCloudStorage::createItem(const QString &table, const QString &placeId,
                                    const ItemFields &fields) {
    const QString id = newServerId();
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

// Writes every column the table has, not just those that changed, so the caller must fill all the
// fields: one left at its default replaces the stored value.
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

// Takes the row lock of each place in the push by setting a column to its own value. It must run
// before knownRows: at READ COMMITTED, the select after the lock sees what the lock's last holder
// committed. An unknown place matches no row here and is caught later in reserve.
void SqlCloudStorage::lockPlaces(const QList<const Pushed *> &pushed) {
    // A set, for its order more than for uniqueness: two pushes that share places lock them in the
    // same ascending order, so neither can hold one place while waiting for the other's.
    std::set<QString> places;
    for (const Pushed *one : pushed) {
        places.insert(one->placeId);
    }
    for (const QString &placeId : places) {
        m_sql->execute(QStringLiteral("UPDATE places SET last_stamp_ms = last_stamp_ms "
                                      "WHERE id = $1"),
                       {placeId});
    }
}

// Splits a number of rows into the sizes of successive statements, largest first; they add up to
// rows, and 0 rows give no statement at all.
QList<qsizetype> SqlCloudStorage::statementSizes(qsizetype rows) const {
    QList<qsizetype> sizes;
    while (rows > 0) {
        qsizetype size = qMin(rows, kRowsPerStatement);
        // Example: 700 rows go as 512, 128, 32, 16, 8 and 4, so at most ten sizes ever occur, 1 to
        // 512, and prepared texts are used again. Without prepared statements the same rows go as
        // 512 and 188.
        if (m_sql->keepsPreparedStatements()) {
            // Powers of two: a handful of texts whatever the sizes of the pushes.
            size = qsizetype(std::bit_floor(quint64(size)));
        }
        sizes << size;
        rows -= size;
    }
    return sizes;
}

QHash<SqlCloudStorage::Key, SqlCloudStorage::Known>
SqlCloudStorage::knownRows(const QString &table, const QList<const Pushed *> &pushed) {
    // Grouped by place because each query below names one place and a list of its local ids.
    QHash<QString, QStringList> idsOfPlace;
    for (const Pushed *one : pushed) {
        idsOfPlace[one->placeId] << one->clientLocalId;
    }
    // A key missing from the result means that the row is new. This stays true only as long as the
    // caller holds the locks of lockPlaces.
    QHash<Key, Known> known;
    for (auto place = idsOfPlace.cbegin(); place != idsOfPlace.cend(); ++place) {
        qsizetype from = 0;
        for (const qsizetype size : statementSizes(place->size())) {
            QStringList marks;
            // The place is $1, so the local ids start at $2: three ids give the marks $2, $3 and
            // $4, with the values in the same order.
            QVariantList values{place.key()};
            for (qsizetype i = 0; i < size; ++i) {
                marks << QStringLiteral("$%1").arg(i + 2);
                values << place->at(from + i);
            }
            from += size;
            for (const CloudRow &row :
                 m_sql->select(QStringLiteral("SELECT id, client_local_id, place_pos FROM %1 WHERE "
                                              "place_id = $1 AND client_local_id IN (%2)")
                                   .arg(table, marks.join(QStringLiteral(", "))),
                               values)) {
                known.insert(Key{place.key(), row.value("client_local_id").toString()},
                             Known{row.value("id").toString(), row.value("place_pos")});
            }
        }
    }
    return known;
}

// Takes a run of consecutive stamps and positions from the place's row in one statement, and gives
// the first of each. The counter's column name goes into the text, so it must be a fixed name from
// this code. The caller hands out the run itself by counting up.
std::pair<qint64, qint64> SqlCloudStorage::reserve(const QString &placeId, qint64 stamps,
                                                   qint64 positions, const char *counter) {
    // The clock set back, or many stores in one millisecond: one millisecond after the last.
    const auto rows = m_sql->select(
        QStringLiteral("UPDATE places SET last_stamp_ms = CASE WHEN last_stamp_ms + $2 > "
                       "CAST($3 AS BIGINT) + $2 - 1 THEN last_stamp_ms + $2 ELSE "
                       "CAST($3 AS BIGINT) + $2 - 1 END, %1 = %1 + $4 WHERE id = $1 "
                       "RETURNING last_stamp_ms, %1")
            .arg(QLatin1String(counter)),
        {placeId, stamps, QDateTime::currentMSecsSinceEpoch(), positions});
    // No row came back, so there is no such place. Throwing inside the transaction keeps the push
    // from being answered as stored.
    if (rows.isEmpty()) {
        throw std::runtime_error("push to a place that does not exist");
    }
    const CloudRow &row = rows.first();
    // The row holds the last of each run, so the first is counted back. With 3 stamps at clock
    // 5000 and a last stamp of 1000, the row becomes 5002 and the first is 5000; with a last stamp
    // of 6000 it becomes 6003 and the first is 6001. A counter going from 10 to 12 gives position
    // 11.
    return {row.value(QStringLiteral("last_stamp_ms")).toLongLong() - stamps + 1,
            row.value(QLatin1String(counter)).toLongLong() - positions + 1};
}

// Runs store on the elements, whole or in parts, each inside a transaction with its places locked.
// Store also gets the offset of its part, since the arrays prepared beforehand cover the whole
// push.
template <typename Store>
void SqlCloudStorage::storeInChunks(const QList<const Pushed *> &elements, Store store) {
    const qsizetype chunk = m_sql->rowsPerWriteTransaction();
    // A value of 0 or less from the connection means that it sets no limit, and the push is then
    // one transaction whatever its size.
    if (chunk <= 0 || elements.size() <= chunk) {
        inTransaction([&] {
            lockPlaces(elements);
            store(elements, 0);
        });
        return;
    }
    // Each chunk is its own transaction, with its own stamps: per place they still only grow
    // and follow commits. A push cut midway (the server stopped, the machine down) leaves its
    // first chunks stored and is not answered; the station pushes the same washes again,
    // which replace those stored by (placeId, clientLocalId): nothing lost, nothing twice.
    for (qsizetype from = 0; from < elements.size(); from += chunk) {
        // With a chunk of 50, a push of 120 goes as offsets 0, 50 and 100; mid cuts the last part
        // to the 20 that remain.
        const QList<const Pushed *> part = elements.mid(from, chunk);
        inTransaction([&] {
            lockPlaces(part);
            store(part, from);
        });
    }
}

namespace {

// A push's elements, each (placeId, clientLocalId) once, where it first appears: the answer
// for every element names the one stored.
struct Distinct {
    // Points into the pushed list, which must stay alive and unchanged for as long as this is
    // used.
    QList<const CloudStorage::Pushed *> elements;
    QList<qsizetype> of; // for each pushed element, its index in `elements`
};

// With lastWins, the body stored under a key is the last one sent with it, as storing them
// one after the other would leave it; else the first.
Distinct distinct(const QList<CloudStorage::Pushed> &pushed, bool lastWins) {
    Distinct result;
    QHash<std::pair<QString, QString>, qsizetype> seen;
    for (const CloudStorage::Pushed &one : pushed) {
        const auto key = std::make_pair(one.placeId, one.clientLocalId);
        const auto found = seen.constFind(key);
        if (found == seen.cend()) {
            // The size is read before the element is appended, so it is the index the element is
            // about to get.
            seen.insert(key, result.elements.size());
            result.of << result.elements.size();
            result.elements << &one;
            continue;
        }
        result.of << *found;
        // Example: keys A, B, A give two elements and the indexes 0, 1, 0. With lastWins the first
        // element then points to the third one sent, but keeps its place in the order.
        if (lastWins) {
            result.elements[*found] = &one;
        }
    }
    return result;
}

// "($1, $2, …), ($n+1, …)": `rows` rows of `width` values.
QString valueRows(qsizetype rows, int width) {
    // Two rows of three values give ($1, $2, $3), ($4, $5, $6): mark runs on across the rows, as
    // the values lie one after another in one flat list.
    QString text;
    int mark = 1;
    for (qsizetype r = 0; r < rows; ++r) {
        text += r == 0 ? QStringLiteral("(") : QStringLiteral(", (");
        for (int c = 0; c < width; ++c) {
            text +=
                (c == 0 ? QStringLiteral("$") : QStringLiteral(", $")) + QString::number(mark++);
        }
        text += QLatin1Char(')');
    }
    return text;
}

// A pushed body as pulls serve it, but for the server id and the receive stamp, which only the
// writer's turn gives: written before that turn, so the writer, whom every push waits for,
// only appends them.
std::string pulledHead(const Json &body) {
    if (!body.is_object()) {
        throw std::runtime_error("a pushed element is not an object");
    }
    // The two fields are removed from a copy because pulledText appends its own: a client that
    // sends back a wash it pulled would otherwise leave each name in the text twice.
    Json copy = body;
    copy.erase("serverId");
    copy.erase("receivedAt");
    std::string text = copy.dump();
    text.pop_back(); // the closing brace
    return text;
}

QString pulledText(const std::string &head, const QString &serverId, const QString &receivedAt) {
    std::string text = head;
    // An empty body leaves a head of just the opening brace, and a comma straight after it would
    // not be JSON.
    if (text.size() > 1) {
        text += ',';
    }
    // A head of {"a":1 gets a comma, the two fields and the closing brace that pulledHead took
    // off. Dumping each value as JSON adds its quotes and escapes.
    text += "\"serverId\":" + Json(serverId.toStdString()).dump() +
            ",\"receivedAt\":" + Json(receivedAt.toStdString()).dump() + '}';
    return QString::fromStdString(text);
}

std::vector<std::string> pulledHeads(const QList<const CloudStorage::Pushed *> &elements) {
    std::vector<std::string> heads;
    heads.reserve(size_t(elements.size()));
    for (const CloudStorage::Pushed *one : elements) {
        heads.push_back(pulledHead(one->body));
    }
    return heads;
}

// The stamps and positions a chunk takes, per place, in the order the places first appear.
struct PlaceShare {
    // Stamps to take: one per row stored, new or replaced. The field after it counts only rows
    // that get a new position, so it is never larger.
    qint64 rows = 0;
    qint64 added = 0;
    qint64 nextStamp = 0;
    qint64 nextPosition = 0;
};

} // namespace

// Prepares all it can before the first lock, then stores chunk by chunk and answers from the array
// of ids. Each wash takes a new stamp, while a known one keeps its id and position. An exception
// before storeInChunks leaves the database untouched.
QStringList SqlCloudStorage::saveActivities(const QList<Pushed> &washes,
                                            QHash<QString, QString> *newest) {
    if (washes.isEmpty()) {
        return {};
    }
    // Each key may occur once only in an insert: PostgreSQL refuses an ON CONFLICT DO UPDATE that
    // would change the same row twice in one statement.
    const Distinct pushed = distinct(washes, true);
    const std::vector<std::string> heads = pulledHeads(pushed.elements);
    QStringList updatedAt;
    for (const Pushed *wash : pushed.elements) {
        // Throws when updatedAt is missing or is not a string, still before anything is stored.
        updatedAt << QString::fromStdString(wash->body.at("updatedAt").get<std::string>());
    }
    // Full length from the start, because the chunks fill it by index.
    QStringList stored(pushed.elements.size());
    storeInChunks(pushed.elements, [&](const QList<const Pushed *> &chunk, qsizetype offset) {
        // Under the places' locks: no other push adds these washes meanwhile.
        const QHash<Key, Known> known = knownRows(QStringLiteral("activities"), chunk);
        std::map<QString, PlaceShare> shares;
        for (const Pushed *wash : chunk) {
            // The first use of a place creates its share with zeros; later washes of that place
            // add to it.
            PlaceShare &share = shares[wash->placeId];
            ++share.rows;
            share.added += known.contains(Key{wash->placeId, wash->clientLocalId}) ? 0 : 1;
        }
        // One reservation per place and chunk, after the counting: the runs must be as long as the
        // number of rows that will draw from them.
        for (auto &[placeId, share] : shares) {
            std::tie(share.nextStamp, share.nextPosition) =
                reserve(placeId, share.rows, share.added, "activity_count");
        }
        QVariantList rows;
        rows.reserve(chunk.size() * 8);
        // Matched by key and not by row order, since RETURNING does not promise its rows in the
        // order of the values.
        QHash<Key, QString> expected;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const Pushed *wash = chunk.at(i);
            PlaceShare &share = shares[wash->placeId];
            const Key key{wash->placeId, wash->clientLocalId};
            const auto found = known.constFind(key);
            // A known wash keeps its id, so clients that already pulled it meet the same wash
            // again and not a second one.
            const QString serverId = found == known.cend() ? newServerId() : found->id;
            // Only new washes move the position on. When the place counted 10, two new washes
            // among five get 11 and 12, and the three known ones pass their stored position
            // through.
            const QVariant position =
                found == known.cend() ? QVariant(share.nextPosition++) : found->position;
            const QString receivedAt = stampText(share.nextStamp++);
            // Kept as it will be pulled, so that a page is served without parsing a row again.
            rows << serverId << wash->placeId << wash->clientLocalId << updatedAt.at(offset + i)
                 << pulledText(heads.at(size_t(offset + i)), serverId, receivedAt) << qint64(1)
                 << receivedAt << position;
            // Stamps only grow, chunk after chunk: the last one given is the newest.
            if (newest) {
                newest->insert(wash->placeId, receivedAt);
            }
            expected.insert(key, serverId);
            stored[offset + i] = serverId;
        }
        // A wash stored again is received again: pulls since an earlier stamp bring it back.
        // Its id and position stay.
        insertRows(QStringLiteral("INSERT INTO activities (id, place_id, client_local_id, "
                                  "updated_at, data, with_server_id, received_at, place_pos) "
                                  "VALUES %1 ON CONFLICT (place_id, client_local_id) DO UPDATE "
                                  "SET updated_at = excluded.updated_at, data = excluded.data, "
                                  "with_server_id = 1, received_at = excluded.received_at "
                                  "RETURNING id, place_id, client_local_id"),
                   8, rows, expected);
    });
    // Goes through the washes as they were sent, repeats included: keys A, B, A answer with A's
    // id, B's id and A's id again.
    QStringList serverIds;
    for (const qsizetype index : pushed.of) {
        serverIds << stored.at(index);
    }
    return serverIds;
}

// Writes the flat list of values in statements of limited size and checks each row that comes
// back. The statement must have %1 where the value rows go, and must return id, place_id and
// client_local_id. An empty list runs nothing and passes the last check, as when all closings of a
// chunk are known.
void SqlCloudStorage::insertRows(const QString &statement, int width, const QVariantList &rows,
                                 const QHash<Key, QString> &expected) {
    qsizetype from = 0;
    qsizetype returned = 0;
    for (const qsizetype size : statementSizes(rows.size() / width)) {
        // Rows are counted in from and size, values in their products with width: after a first
        // statement of 512 rows of 8 values, the next starts at value 4096.
        for (const CloudRow &row : m_sql->select(statement.arg(valueRows(size, width)),
                                                 rows.mid(from * width, size * width))) {
            // Under the places' locks the rows known were read a moment ago: a row that is
            // not the one expected means another writer got past them, and the push must not
            // be answered with ids the cloud does not keep.
            const Key key{row.value("place_id").toString(),
                          row.value("client_local_id").toString()};
            // A key that was never expected gives an empty string here, which does not match the
            // returned id either.
            if (expected.value(key) != row.value("id").toString()) {
                throw std::runtime_error("a pushed row changed under the place's lock");
            }
            ++returned;
        }
        from += size;
    }
    // Needed beside the check of ids: a row that DO NOTHING skipped is not returned at all, so
    // only the count shows that it is missing.
    if (returned != rows.size() / width) {
        throw std::runtime_error("a pushed row was not stored");
    }
}

// Follows saveActivities except that known closings are neither written nor stamped: their stored
// ids are only put into the answer. A push of nothing but repeats takes no stamps, moves no
// counter and leaves newest as it was.
QStringList SqlCloudStorage::saveClosings(const QList<Pushed> &closings,
                                          QHash<QString, QString> *newest) {
    if (closings.isEmpty()) {
        return {};
    }
    // The first closing sent under a key is kept, as would happen if they were stored one by one,
    // the later ones meeting a row already there.
    const Distinct pushed = distinct(closings, false);
    const std::vector<std::string> heads = pulledHeads(pushed.elements);
    QStringList stored(pushed.elements.size());
    storeInChunks(pushed.elements, [&](const QList<const Pushed *> &chunk, qsizetype offset) {
        const QHash<Key, Known> known = knownRows(QStringLiteral("closings"), chunk);
        std::map<QString, PlaceShare> shares;
        for (const Pushed *closing : chunk) {
            if (!known.contains(Key{closing->placeId, closing->clientLocalId})) {
                // Created for places with a new closing only, so that the loop below reserves
                // nothing for the others. Every new row takes both a stamp and a position, hence
                // the two equal counts.
                PlaceShare &share = shares[closing->placeId];
                ++share.rows;
                ++share.added;
            }
        }
        for (auto &[placeId, share] : shares) {
            std::tie(share.nextStamp, share.nextPosition) =
                reserve(placeId, share.rows, share.added, "closing_count");
        }
        QVariantList rows;
        QHash<Key, QString> expected;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const Pushed *closing = chunk.at(i);
            const Key key{closing->placeId, closing->clientLocalId};
            // A closing is never edited: a repeat keeps the one stored.
            if (const auto found = known.constFind(key); found != known.cend()) {
                stored[offset + i] = found->id;
                continue;
            }
            PlaceShare &share = shares[closing->placeId];
            const QString serverId = newServerId();
            const QString receivedAt = stampText(share.nextStamp++);
            rows << serverId << closing->placeId << closing->clientLocalId
                 << pulledText(heads.at(size_t(offset + i)), serverId, receivedAt) << receivedAt
                 << share.nextPosition++;
            if (newest) {
                newest->insert(closing->placeId, receivedAt);
            }
            expected.insert(key, serverId);
            stored[offset + i] = serverId;
        }
        // The known closings were left out above, so a conflict here is unexpected: the row would
        // be skipped, not returned, and insertRows would throw.
        insertRows(QStringLiteral("INSERT INTO closings (id, place_id, client_local_id, data, "
                                  "received_at, place_pos) VALUES %1 ON CONFLICT (place_id, "
                                  "client_local_id) DO NOTHING RETURNING id, place_id, "
                                  "client_local_id"),
                   6, rows, expected);
    });
    QStringList serverIds;
    for (const qsizetype index : pushed.of) {
        serverIds << stored.at(index);
    }
    return serverIds;
}

// Page 2 with a limit of 50 takes positions 101 to 150. With since, the comparison includes the
// stamp itself, so the closing that carried it comes again and the client must recognise it.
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

// Pages as closingPage does. A wash pushed again keeps its position in the full list but moves to
// the end of the list by stamp, which is how a client asking with since gets the edited version.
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
        // Here the stored text already has its id and stamp and goes out unchanged.
        if (row.value("with_server_id").toLongLong() == 1) {
            washes.append(row.value("data").toString().toUtf8());
            continue;
        }
        // Kept before washes were stored in their pulled form: completed as served.
        Json wash = Json::parse(row.value("data").toString().toStdString(), nullptr, false);
        // The parse above was told not to throw, so unreadable text arrives here as a value that
        // is no object. Skipping it keeps the rest of the page, which can then hold fewer washes
        // than rows read.
        if (!wash.is_object()) {
            continue;
        }
        // Assigning replaces a field of that name if the old text had one, so the values of the
        // row's own columns are the ones served.
        wash["serverId"] = utf8(row.value("id"));
        wash["receivedAt"] = utf8(row.value("received_at"));
        washes.append(QByteArray::fromStdString(wash.dump()));
    }
    return washes;
}

// Records first and counts afterwards, then takes its own records back when a subject is full. Two
// servers after the last place each see the other's record, so it may happen that both are
// refused, but not that both get in.
CloudStorage::Admission SqlCloudStorage::admitAttempt(const QList<AttemptRule> &rules,
                                                      qint64 nowMs) {
    Admission admission;
    // Committed before the others are counted: two attempts at once, on two instances, each
    // count the other.
    inTransaction([&] {
        // Clears ended attempts of all subjects, not just those in the rules. An attempt ending
        // exactly at nowMs is removed here and is also left out by the count below.
        m_sql->execute(QStringLiteral("DELETE FROM rate_attempts WHERE until_ms <= $1"), {nowMs});
        for (const AttemptRule &rule : rules) {
            // The ids are kept in the order of the rules: the loop below excludes each rule's own
            // attempt by the same index.
            admission.attempts << m_sql
                                      ->select(QStringLiteral("INSERT INTO rate_attempts "
                                                              "(subject, until_ms) VALUES ($1, "
                                                              "$2) RETURNING id"),
                                               {rule.subject, nowMs + rule.windowMs})
                                      .at(0)
                                      .value(QStringLiteral("id"))
                                      .toLongLong();
        }
    });
    // With a limit of 3 the offset is 2. If the other attempts end at 9000, 8000, 7000 and 6000,
    // the query finds 7000: once that one ends, only two are left and there is room. At nowMs 4000
    // the wait is 3000.
    for (qsizetype i = 0; i < rules.size(); ++i) {
        // The limit-th newest of the others: while it counts, the subject is full.
        const auto full = m_sql->select(
            QStringLiteral("SELECT until_ms FROM rate_attempts WHERE subject = $1 AND "
                           "until_ms > $2 AND id <> $3 ORDER BY until_ms DESC LIMIT 1 OFFSET $4"),
            {rules.at(i).subject, nowMs, admission.attempts.at(i), qMax(0, rules.at(i).limit - 1)});
        if (!full.isEmpty()) {
            admission.waitMs =
                qMax(admission.waitMs,
                     full.first().value(QStringLiteral("until_ms")).toLongLong() - nowMs);
        }
    }
    // One full subject refuses the attempt under all the rules, so the records under the other
    // subjects are withdrawn too and do not use up their limits.
    if (admission.waitMs > 0) {
        forgetAttempts(admission.attempts);
        admission.attempts.clear();
    }
    return admission;
}

// Deletes by id, so other attempts under the same subjects keep counting. Ids already cleared
// because their window ended match nothing.
void SqlCloudStorage::forgetAttempts(const QList<qint64> &attempts) {
    for (const qint64 id : attempts) {
        m_sql->execute(QStringLiteral("DELETE FROM rate_attempts WHERE id = $1"), {id});
    }
}

// Unlike forgetAttempts, this also drops attempts recorded through other servers on the same
// database, and the subject starts again with its full limit.
void SqlCloudStorage::forgetSubject(const QString &subject) {
    m_sql->execute(QStringLiteral("DELETE FROM rate_attempts WHERE subject = $1"), {subject});
}

} // namespace norvy::server
