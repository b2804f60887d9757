/*
 * Keeps accounts, tokens, places with their lists, washes and closings in one SQLite database, and
 * turns rows into the JSON that clients pull. The constructor creates or upgrades the schema and
 * then recovers the newest receive stamp, so that saving can go on from it. Saving a wash or a new
 * closing draws a stamp from nextReceivedAt and puts it both in the row and in the stored JSON.
 * The page methods hand that JSON back, by seq for a full walk or by stamp for a pull since an
 * instant. Full walks over washes share a map of page ends held in memory.
 */
#include "DevCloudStore.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUuid>

namespace norvy::devcloud {

namespace {

// The count is not stored beside the digests, so after a change here the digests already in the
// database stop matching in checkPassword. The same holds for the 32-byte length in digest.
constexpr int kPbkdf2Iterations = 20000;

// count has to be a multiple of 4. The buffer starts uninitialized and is filled in 32-bit words:
// 16 bytes take 4 words and 32 take 8, but 18 would leave the last 2 bytes unfilled.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

// The same password and salt give the same 32 bytes, which lets checkPassword recompute the digest
// from the stored salt.
QByteArray digest(const QString &password, const QByteArray &salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPbkdf2Iterations, 32);
}

// findToken looks tokens up by this value, so it has to come out the same on each call; a random
// salt, as passwords have, would rule that lookup out. The text is hashed as given, so a token
// sent with uppercase hex digits does not match.
QString tokenHash(const QString &token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Tells an absent row (nullopt) from a row whose column is empty text. The owner lookups pass that
// difference on, userName drops it.
std::optional<QString> firstText(const QList<SqlRow> &rows, const char *column) {
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first().value(QLatin1String(column)).toString();
}

} // namespace

DevCloudStore::DevCloudStore(const QString &path) {
    m_sql.open(path);
    // IF NOT EXISTS leaves a table that is already there unchanged, without adding columns, so the
    // checks below add those that activities may lack. Its indexes also wait until then, since
    // received_at may not exist yet. The UNIQUE pairs (place_id, client_local_id) keep one row per
    // wash or closing of a place, which the lookups in saveActivity and saveClosing rely on.
    m_sql.executeScript(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, phone TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL DEFAULT '', salt BLOB NOT NULL, digest BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (hash TEXT PRIMARY KEY, kind TEXT NOT NULL,
    user_id TEXT, place_id TEXT);
CREATE TABLE IF NOT EXISTS companies (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL,
    name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS places (id TEXT PRIMARY KEY, company_id TEXT NOT NULL,
    name TEXT NOT NULL, code TEXT NOT NULL UNIQUE, seq INTEGER);
CREATE TABLE IF NOT EXISTS services (id TEXT PRIMARY KEY, place_id TEXT NOT NULL,
    name TEXT NOT NULL, price TEXT NOT NULL, vehicle_prices TEXT NOT NULL DEFAULT '[]',
    commission_options TEXT NOT NULL DEFAULT '[]', seq INTEGER);
CREATE TABLE IF NOT EXISTS extras (id TEXT PRIMARY KEY, place_id TEXT NOT NULL,
    name TEXT NOT NULL, price TEXT NOT NULL, seq INTEGER);
CREATE TABLE IF NOT EXISTS employees (id TEXT PRIMARY KEY, place_id TEXT NOT NULL,
    name TEXT NOT NULL, seq INTEGER);
CREATE TABLE IF NOT EXISTS vehicle_types (id TEXT PRIMARY KEY, place_id TEXT NOT NULL,
    name TEXT NOT NULL, seq INTEGER);
CREATE TABLE IF NOT EXISTS activities (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL, client_local_id TEXT NOT NULL,
    updated_at TEXT NOT NULL, data TEXT NOT NULL, with_server_id INTEGER NOT NULL DEFAULT 0,
    received_at TEXT NOT NULL DEFAULT '', UNIQUE (place_id, client_local_id));
CREATE TABLE IF NOT EXISTS closings (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL, client_local_id TEXT NOT NULL,
    data TEXT NOT NULL, received_at TEXT NOT NULL, UNIQUE (place_id, client_local_id));
CREATE INDEX IF NOT EXISTS closings_place_received ON closings (place_id, received_at, seq);
)SQL"));
    // Databases made before washes were kept in their pulled form: their rows stay as pushed
    // (with_server_id 0) and are completed when served.
    bool hasForm = false;
    // table_info gives one row per column. A table just created by the script has both columns and
    // skips both upgrades.
    for (const SqlRow &column : m_sql.select(QStringLiteral("PRAGMA table_info(activities)"))) {
        hasForm = hasForm || column.value("name").toString() == QStringLiteral("with_server_id");
    }
    if (!hasForm) {
        // SQLite adds a NOT NULL column to an existing table only with a non-null default, which
        // then also applies to the rows already there.
        m_sql.execute(QStringLiteral("ALTER TABLE activities ADD COLUMN with_server_id INTEGER "
                                     "NOT NULL DEFAULT 0"));
    }
    // Databases made before washes carried their receive instant: their washes count as
    // received before any other, and are completed with it when served.
    bool hasReceived = false;
    for (const SqlRow &column : m_sql.select(QStringLiteral("PRAGMA table_info(activities)"))) {
        hasReceived =
            hasReceived || column.value("name").toString() == QStringLiteral("received_at");
    }
    if (!hasReceived) {
        m_sql.execute(QStringLiteral("ALTER TABLE activities ADD COLUMN received_at TEXT NOT NULL "
                                     "DEFAULT '1970-01-01T00:00:00.000Z'"));
        // Rows marked 1 hold JSON without a receivedAt. Set back to 0, they get both fields from
        // their columns in activityPage, until saveActivity stores the wash again and marks it 1.
        // The statement needs with_server_id, so it has to follow the first upgrade.
        m_sql.execute(QStringLiteral("UPDATE activities SET with_server_id = 0"));
    }
    // Pages walk a place's washes in seq order; updated_at makes the walk need no table row.
    m_sql.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS activities_place_seq "
                                 "ON activities (place_id, seq, updated_at)"));
    // For pulls since a stamp: within one place the rows are read already sorted by received_at,
    // with seq breaking ties. It has to come after the upgrade that adds received_at.
    m_sql.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS activities_place_received "
                                 "ON activities (place_id, received_at, seq)"));
    // Washes and closings share one clock of receive stamps.
    const auto last = m_sql.select(
        QStringLiteral("SELECT MAX(last) AS last FROM (SELECT MAX(received_at) AS last FROM "
                       "activities UNION ALL SELECT MAX(received_at) FROM closings)"));
    if (!last.isEmpty()) {
        // With no washes and no closings MAX gives NULL, nothing parses and m_lastReceived stays
        // invalid, so the first stamp is the plain clock. Otherwise stamps go on above the newest
        // stored one, even when the clock was set back between two runs.
        m_lastReceived =
            QDateTime::fromString(last.first().value("last").toString(), Qt::ISODateWithMs);
    }
}

QString DevCloudStore::nextReceivedAt() {
    QDateTime now = QDateTime::currentDateTimeUtc();
    // After a stamp of 12:00:00.500, a call at 12:00:00.500 or at 11:59:00.000 gives 12:00:00.501,
    // and a further call before the clock catches up gives 12:00:00.502.
    if (m_lastReceived.isValid() && now <= m_lastReceived) {
        now = m_lastReceived.addMSecs(1); // a clock set back, or many stores in one millisecond
    }
    m_lastReceived = now;
    // The fixed width matters: SQL compares stamps as text (MAX, >= and ORDER BY), and text order
    // matches time order because each field keeps its leading zeros.
    return now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString DevCloudStore::newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Gives three letters, a dash and three digits, such as QRT-007 when the number drawn is 7. There
// are 26 × 26 × 26 × 1000 = 17,576,000 codes, and a draw already taken is repeated. The code is
// not reserved here: until a places row holds it another call could draw it too, and the UNIQUE
// column would refuse the second row.
QString DevCloudStore::newPlaceCode() {
    auto *rng = QRandomGenerator::system();
    for (;;) {
        QString code;
        for (int i = 0; i < 3; ++i) {
            code += QChar(u'A' + rng->bounded(26));
        }
        code += QStringLiteral("-%1").arg(rng->bounded(1000), 3, 10, QLatin1Char('0'));
        if (m_sql.select(QStringLiteral("SELECT 1 FROM places WHERE code = $1"), {code})
                .isEmpty()) {
            return code;
        }
    }
}

// Gives the new user's id, or nullopt when the phone is already registered. The phone is matched
// as exact text.
std::optional<QString> DevCloudStore::createUser(const QString &phone, const QString &password) {
    if (!m_sql.select(QStringLiteral("SELECT 1 FROM users WHERE phone = $1"), {phone}).isEmpty()) {
        return std::nullopt;
    }
    const QString id = newId();
    // With a salt of their own, two accounts that share a password still store different digests.
    const QByteArray salt = randomBytes(16);
    m_sql.execute(
        QStringLiteral("INSERT INTO users (id, phone, salt, digest) VALUES ($1, $2, $3, $4)"),
        {id, phone, salt, digest(password, salt)});
    return id;
}

// An unknown phone and a wrong password both give nullopt, so the caller cannot tell them apart
// from the result.
std::optional<QString> DevCloudStore::checkPassword(const QString &phone, const QString &password) {
    const auto rows = m_sql.select(
        QStringLiteral("SELECT id, salt, digest FROM users WHERE phone = $1"), {phone});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const SqlRow &row = rows.first();
    const QByteArray expected = row.value(QStringLiteral("digest")).toByteArray();
    const QByteArray actual = digest(password, row.value(QStringLiteral("salt")).toByteArray());
    // Compare every byte whatever the first difference.
    unsigned char difference = expected.size() == actual.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(expected.size(), actual.size()); ++i) {
        // XOR gives 0 for equal bytes and OR keeps a bit once it is set: 0x5A against 0x5B sets
        // the lowest bit, and later equal bytes cannot clear it. Different lengths already start
        // the value at 1, so qMin is there to keep the index inside both arrays.
        difference |= static_cast<unsigned char>(expected.at(i) ^ actual.at(i));
    }
    if (difference != 0) {
        return std::nullopt;
    }
    return row.value(QStringLiteral("id")).toString();
}

QString DevCloudStore::userName(const QString &userId) {
    return firstText(m_sql.select(QStringLiteral("SELECT name FROM users WHERE id = $1"), {userId}),
                     "name")
        .value_or(QString());
}

// The token leaves through the return value and the table gets its hash, so it cannot be read back
// from the database later. An empty userId or placeId is stored as NULL.
QString DevCloudStore::issueToken(const QString &kind, const QString &userId,
                                  const QString &placeId) {
    const QString token = QString::fromLatin1(randomBytes(32).toHex()); // 256 bits
    m_sql.execute(QStringLiteral(
                      "INSERT INTO tokens (hash, kind, user_id, place_id) VALUES ($1, $2, $3, $4)"),
                  {tokenHash(token), kind, userId.isEmpty() ? QVariant() : QVariant(userId),
                   placeId.isEmpty() ? QVariant() : QVariant(placeId)});
    return token;
}

bool DevCloudStore::isReady() {
    try {
        // sqlite_master is present in every SQLite database, so this asks about the file and the
        // connection, whatever our own tables hold.
        m_sql.select(QStringLiteral("SELECT count(*) AS c FROM sqlite_master"));
        return m_sql.fileStillInPlace();
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<DevCloudStore::TokenOwner> DevCloudStore::findToken(const QString &token) {
    const auto rows =
        m_sql.select(QStringLiteral("SELECT kind, user_id, place_id FROM tokens WHERE hash = $1"),
                     {tokenHash(token)});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const SqlRow &row = rows.first();
    return TokenOwner{row.value(QStringLiteral("kind")).toString(),
                      row.value(QStringLiteral("user_id")).toString(),
                      row.value(QStringLiteral("place_id")).toString()};
}

std::optional<QString> DevCloudStore::ownerOfCompany(const QString &companyId) {
    return firstText(
        m_sql.select(QStringLiteral("SELECT owner_id FROM companies WHERE id = $1"), {companyId}),
        "owner_id");
}

// The inner join needs both rows: a place whose company row is gone gives nullopt, like a place
// that does not exist.
std::optional<QString> DevCloudStore::ownerOfPlace(const QString &placeId) {
    return firstText(m_sql.select(QStringLiteral("SELECT c.owner_id FROM places p JOIN companies c "
                                                 "ON c.id = p.company_id WHERE p.id = $1"),
                                  {placeId}),
                     "owner_id");
}

// A table name cannot be bound as a value, so it is put into the text while itemId stays bound.
// The table needs the columns id and place_id, which rules out companies and places.
std::optional<QString> DevCloudStore::ownerOfItem(const QString &table, const QString &itemId) {
    // table comes from the server's own route table, never from the request.
    return firstText(
        m_sql.select(
            QStringLiteral("SELECT c.owner_id FROM %1 i JOIN places p ON p.id = i.place_id "
                           "JOIN companies c ON c.id = p.company_id WHERE i.id = $1")
                .arg(table),
            {itemId}),
        "owner_id");
}

// Gives a null Json when the place or its company has no row, so a caller has to check for null
// before reading fields.
Json DevCloudStore::placeJson(const QString &placeId, bool withCompanyName) {
    const auto rows = m_sql.select(
        QStringLiteral("SELECT p.id, p.company_id, p.name, p.code, c.name AS company_name "
                       "FROM places p JOIN companies c ON c.id = p.company_id WHERE p.id = $1"),
        {placeId});
    if (rows.isEmpty()) {
        return Json();
    }
    const SqlRow &row = rows.first();
    Json place{{"id", row.value("id").toString().toStdString()},
               {"companyId", row.value("company_id").toString().toStdString()},
               {"name", row.value("name").toString().toStdString()},
               {"code", row.value("code").toString().toStdString()}};
    if (withCompanyName) {
        place["companyName"] = row.value("company_name").toString().toStdString();
    }
    return place;
}

// placeCondition is SQL text whose placeholders are filled from values, for example place_id = $1
// with one id. Like table, it becomes part of the statement, so it has to be the program's own
// text, with request data going through values. Rows with a NULL seq come first, as SQLite sorts
// NULL lowest.
Json DevCloudStore::itemsOfPlaces(const QString &table, const QString &placeCondition,
                                  const QVariantList &values, bool withPlaceId) {
    const bool priced = table == QStringLiteral("services") || table == QStringLiteral("extras");
    const bool service = table == QStringLiteral("services");
    // The list has to fit the table: employees and vehicle_types have no price column, and naming
    // it would make the query fail.
    const QString columns = service  ? QStringLiteral(", price, vehicle_prices, commission_options")
                            : priced ? QStringLiteral(", price")
                                     : QString();
    Json items = Json::array();
    for (const SqlRow &row :
         m_sql.select(QStringLiteral("SELECT id, place_id, name%1 FROM %2 WHERE %3 ORDER BY seq")
                          .arg(columns, table, placeCondition),
                      values)) {
        Json item{{"id", row.value("id").toString().toStdString()}};
        // Json keeps its keys in the order they are added, so this step puts placeId between id
        // and name.
        if (withPlaceId) {
            item["placeId"] = row.value("place_id").toString().toStdString();
        }
        item["name"] = row.value("name").toString().toStdString();
        if (priced) {
            // The column holds JSON text, and parsing brings back the stored type: 12.5 becomes a
            // number, "12.5" with its quotes a string. Text that is not JSON throws, which ends
            // the whole list.
            item["price"] = Json::parse(row.value("price").toString().toStdString());
        }
        if (service) {
            item["vehiclePrices"] =
                Json::parse(row.value("vehicle_prices").toString().toStdString());
            item["commissionOptions"] =
                Json::parse(row.value("commission_options").toString().toStdString());
        }
        items.push_back(std::move(item));
    }
    return items;
}

// A wash pushed again keeps its server id and its seq, so it stays where it was in a full walk,
// while its new stamp moves it to the end of the order used with since.
QString DevCloudStore::saveActivity(const QString &placeId, const QString &clientLocalId,
                                    const Json &wash) {
    const auto existing = m_sql.select(
        QStringLiteral("SELECT id FROM activities WHERE place_id = $1 AND client_local_id = $2"),
        {placeId, clientLocalId});
    const QString serverId = existing.isEmpty() ? newId() : existing.first().value("id").toString();
    // Kept as it will be pulled, so that a page is served without parsing a row again.
    const QString receivedAt = nextReceivedAt();
    Json pulled = wash;
    pulled["serverId"] = serverId.toStdString();
    pulled["receivedAt"] = receivedAt.toStdString();
    const QString data = QString::fromStdString(pulled.dump());
    // Throws when updatedAt is missing or is not a string, before any row is written.
    const QString updatedAt = QString::fromStdString(wash.at("updatedAt").get<std::string>());
    if (existing.isEmpty()) {
        m_sql.execute(QStringLiteral("INSERT INTO activities (id, place_id, client_local_id, "
                                     "updated_at, data, with_server_id, received_at) "
                                     "VALUES ($1, $2, $3, $4, $5, 1, $6)"),
                      {serverId, placeId, clientLocalId, updatedAt, data, receivedAt});
        return serverId;
    }
    // A wash stored again is received again: pulls since an earlier stamp bring it back.
    m_sql.execute(QStringLiteral("UPDATE activities SET updated_at = $2, data = $3, "
                                 "with_server_id = 1, received_at = $4 WHERE id = $1"),
                  {serverId, updatedAt, data, receivedAt});
    return serverId;
}

QString DevCloudStore::saveClosing(const QString &placeId, const QString &clientLocalId,
                                   const Json &closing) {
    const auto existing = m_sql.select(
        QStringLiteral("SELECT id FROM closings WHERE place_id = $1 AND client_local_id = $2"),
        {placeId, clientLocalId});
    // A repeat ends here, before a stamp is drawn. The closing keeps its first data and
    // receivedAt, so it does not turn up again in pulls since a later stamp.
    if (!existing.isEmpty()) {
        return existing.first().value("id").toString();
    }
    const QString serverId = newId();
    const QString receivedAt = nextReceivedAt();
    Json pulled = closing;
    pulled["serverId"] = serverId.toStdString();
    pulled["receivedAt"] = receivedAt.toStdString();
    m_sql.execute(
        QStringLiteral("INSERT INTO closings (id, place_id, client_local_id, data, "
                       "received_at) VALUES ($1, $2, $3, $4, $5)"),
        {serverId, placeId, clientLocalId, QString::fromStdString(pulled.dump()), receivedAt});
    return serverId;
}

// Page 2 with a limit of 50 skips 100 rows and gives rows 100 to 149, counted from 0. The bound on
// since is inclusive, so a client that sends the last stamp it got receives that closing once
// more.
QList<QByteArray> DevCloudStore::closingPage(const QString &placeId, const QString &since,
                                             qint64 page, int limit) {
    const QList<SqlRow> rows =
        since.isEmpty()
            ? m_sql.select(QStringLiteral("SELECT data FROM closings WHERE place_id = $1 "
                                          "ORDER BY seq LIMIT $2 OFFSET $3"),
                           {placeId, limit, page * limit})
            : m_sql.select(QStringLiteral("SELECT data FROM closings WHERE place_id = $1 AND "
                                          "received_at >= $2 ORDER BY received_at, seq "
                                          "LIMIT $3 OFFSET $4"),
                           {placeId, since, limit, page * limit});
    QList<QByteArray> closings;
    for (const SqlRow &row : rows) {
        closings.append(row.value("data").toString().toUtf8());
    }
    return closings;
}

// Gives the seq after which the page starts, or -1 when the place has too few washes to reach it.
// All places draw from one seq, so a page's end cannot be worked out from page × limit and has to
// be looked up.
qint64 DevCloudStore::pageStart(const QString &placeId, const QString &since, qint64 page,
                                int limit) {
    if (page == 0) {
        return 0; // seq starts at 1
    }
    const PageKey key{placeId, since, limit};
    if (const auto known = m_pageEnds.find(key); known != m_pageEnds.end()) {
        if (const auto end = known->second.find(page - 1); end != known->second.end()) {
            return end->second;
        }
    }
    // A page asked out of order (or first asked after a restart): count the rows before it.
    const auto rows = m_sql.select(QStringLiteral("SELECT seq FROM activities WHERE place_id = $1 "
                                                  "ORDER BY seq LIMIT 1 OFFSET $2"),
                                   {placeId, page * limit - 1});
    // For page 2 with a limit of 50 the offset is 99, which reads the 100th wash, the last one of
    // page 1. A place with 80 washes has no such row, and activityPage then gives an empty page.
    if (rows.isEmpty()) {
        return -1;
    }
    const qint64 end = rows.first().value("seq").toLongLong();
    rememberPageEnd(key, page - 1, end);
    return end;
}

void DevCloudStore::rememberPageEnd(const PageKey &key, qint64 page, qint64 lastSeq) {
    // Bounded: a client asking with ever new since values cannot grow it without end.
    constexpr std::size_t kMaxWalks = 1024;
    if (m_pageEnds.size() >= kMaxWalks && m_pageEnds.find(key) == m_pageEnds.end()) {
        // Forgetting the walks loses no data: pageStart finds a missing end again by counting
        // rows. A key already in the map does not get here, so a known walk can add pages at the
        // limit.
        m_pageEnds.clear();
    }
    m_pageEnds[key][page] = lastSeq;
}

QList<QByteArray> DevCloudStore::activityPage(const QString &placeId, const QString &since,
                                              qint64 page, int limit) {
    QList<SqlRow> rows;
    if (since.isEmpty()) {
        const qint64 after = pageStart(placeId, since, page, limit);
        if (after < 0) {
            return {};
        }
        rows = m_sql.select(QStringLiteral("SELECT seq, id, data, with_server_id, received_at "
                                           "FROM activities WHERE place_id = $1 AND seq > $2 "
                                           "ORDER BY seq LIMIT $3"),
                            {placeId, after, limit});
        // A short page is not remembered because later washes still join it. With a limit of 50
        // and 30 washes, keeping the 30th as the end would make page 1 start at the 31st wash
        // instead of the 51st.
        if (rows.size() == limit) {
            rememberPageEnd({placeId, since, limit}, page, rows.last().value("seq").toLongLong());
        }
    } else {
        // Clients walk these by asking again since the last stamp they got (page 0), so an
        // offset is rarely more than a page.
        rows = m_sql.select(QStringLiteral("SELECT seq, id, data, with_server_id, received_at "
                                           "FROM activities WHERE place_id = $1 AND "
                                           "received_at >= $2 ORDER BY received_at, seq "
                                           "LIMIT $3 OFFSET $4"),
                            {placeId, since, limit, page * limit});
    }
    QList<QByteArray> washes;
    for (const SqlRow &row : rows) {
        // Rows marked 1 already carry serverId and receivedAt in their text and go out as stored.
        if (row.value("with_server_id").toLongLong() == 1) {
            washes.append(row.value("data").toString().toUtf8());
            continue;
        }
        // The false turns parse exceptions off: broken text gives a discarded value, which is not
        // an object, so that row is left out and the others are still served. The page end above
        // was taken from the rows, so this does not shift the next page.
        Json wash = Json::parse(row.value("data").toString().toStdString(), nullptr, false);
        if (!wash.is_object()) {
            continue;
        }
        wash["serverId"] = row.value("id").toString().toStdString();
        wash["receivedAt"] = row.value("received_at").toString().toStdString();
        washes.append(QByteArray::fromStdString(wash.dump()));
    }
    return washes;
}

} // namespace norvy::devcloud
