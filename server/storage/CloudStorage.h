#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace norvy::server {

using Json = nlohmann::ordered_json;

// Everything norvy-cloud keeps, whatever engine keeps it: no SQL above this line. One
// instance holds one connection and is used by one thread at a time; several instances (in
// one process or several) may share one database, so nothing an instance remembers is taken
// as the truth: stamps, identifiers and page positions come from the database.
class CloudStorage {
public:
    virtual ~CloudStorage() = default;

    // The storage of a --database URL: sqlite:PATH or postgresql://…. Throws when the
    // database cannot be opened or its schema brought up to date. A SQLite file is created
    // when missing only with mayCreate: another connection to a database already in use must
    // not make a new empty one in place of a file removed meanwhile.
    static std::unique_ptr<CloudStorage> open(const QString &databaseUrl, bool mayCreate = true);

    // Whether the database answers a trivial query (and, for a file, is still at its path).
    virtual bool isReady() = 0;

    // Accounts and tokens. Passwords are kept as Argon2id hashes (an earlier server's PBKDF2
    // digest is replaced at the account's next good sign-in), tokens as SHA-256. A phone
    // without an account costs checkPassword the same work as one with.
    virtual std::optional<QString> createUser(const QString &phone, const QString &password) = 0;
    virtual std::optional<QString> checkPassword(const QString &phone, const QString &password) = 0;
    virtual QString userName(const QString &userId) = 0;
    // tillName: what a station's computer is called at its place (empty for an owner's).
    virtual QString issueToken(const QString &kind, const QString &userId, const QString &placeId,
                               const QString &tillName) = 0;
    struct TokenOwner {
        QString kind; // "owner" or "place"
        QString userId;
        QString placeId;
    };
    // How long a token of each kind may go unused before it ends, in milliseconds; 0: never.
    struct TokenIdleLimits {
        qint64 ownerMs = 0;
        qint64 placeMs = 0;
    };
    // The token's holder, its last use noted (at most once a minute: not a write per
    // request). A token idle past its kind's limit is removed and found as none.
    virtual std::optional<TokenOwner> findToken(const QString &token,
                                                const TokenIdleLimits &limits) = 0;
    // Withdraws the token: it opens nothing any more.
    virtual void withdrawToken(const QString &token) = 0;
    // Removes at most `atMost` tokens idle past their kind's limit; gives how many.
    virtual qint64 removeExpiredTokens(const TokenIdleLimits &limits, int atMost) = 0;
    // The digest a token is kept under: what names it once its text is gone.
    static QString tokenDigest(const QString &token);

    // A place's linked computers: each place token, the till name its computer gave, when it
    // was linked and when it was last used (noted at most once a minute), in milliseconds
    // since the epoch, oldest link first.
    struct Computer {
        QString id;
        QString tillName;
        qint64 linkedAtMs = 0;
        qint64 lastSeenMs = 0;
    };
    virtual QList<Computer> computersOfPlace(const QString &placeId) = 0;
    // Withdraws one computer of the place: gives its token's digest, none when the place has
    // no such computer.
    virtual std::optional<QString> withdrawComputer(const QString &placeId,
                                                    const QString &computerId) = 0;
    // A computer that links again with its own token may give itself a new till name.
    virtual void renameTill(const QString &token, const QString &tillName) = 0;

    // Who owns a row: its company's owner; none when the row does not exist. `table` is one
    // of services, extras, employees, vehicle_types.
    virtual std::optional<QString> ownerOfCompany(const QString &companyId) = 0;
    virtual std::optional<QString> ownerOfPlace(const QString &placeId) = 0;
    virtual std::optional<QString> ownerOfItem(const QString &table, const QString &itemId) = 0;

    // The place a link code opens, whatever its letter case, blanks and dashes; none when no
    // place has it.
    virtual std::optional<QString> placeOfCode(const QString &code) = 0;
    // A place as the contract shows it; null when it does not exist.
    virtual Json placeJson(const QString &placeId, bool withCompanyName) = 0;
    // An owner's companies and places, in the order they were made.
    virtual Json companiesOfOwner(const QString &ownerId) = 0;
    virtual Json placesOfOwner(const QString &ownerId) = 0;
    // The items of a table, in the order they were made: of one place, of every place of an
    // owner, or the one with that id (an empty array when there is none).
    virtual Json itemsOfPlace(const QString &table, const QString &placeId, bool withPlaceId) = 0;
    virtual Json itemsOfOwner(const QString &table, const QString &ownerId) = 0;
    virtual Json item(const QString &table, const QString &itemId) = 0;

    virtual QString createCompany(const QString &ownerId, const QString &name) = 0;
    // A new place with a code no other place has.
    virtual QString createPlace(const QString &companyId, const QString &name) = 0;
    virtual void renamePlace(const QString &placeId, const QString &name) = 0;
    // A new code, and the access of every station linked with the old one withdrawn: gives
    // the digests of the tokens it ended.
    virtual QStringList renewPlaceCode(const QString &placeId) = 0;

    // An item's fields; price, vehiclePrices and commissionOptions as JSON text, used by the
    // tables that have them.
    struct ItemFields {
        QString name;
        QString price;
        QString vehiclePrices = QStringLiteral("[]");
        QString commissionOptions = QStringLiteral("[]");
    };
    virtual QString createItem(const QString &table, const QString &placeId,
                               const ItemFields &fields) = 0;
    virtual void updateItem(const QString &table, const QString &itemId,
                            const ItemFields &fields) = 0;
    virtual void deleteItem(const QString &table, const QString &itemId) = 0;

    // One pushed wash or closing, already checked and allowed.
    struct Pushed {
        QString placeId;
        QString clientLocalId;
        Json body;
    };
    // Stores the washes: each new one, or in place of the one already known by (placeId,
    // clientLocalId), with a new receivedAt (a key sent twice in one push is stored once, as
    // last sent). Gives their server ids, in order. Per place, receivedAt only grows and
    // follows the order of commits, so a reader that asks since the last stamp it saw misses
    // nothing committed after. On an engine with one writer at a time a long push is stored
    // in chunks, each its own transaction: a push cut midway leaves some of its washes
    // stored, and the client's retry of the same washes replaces them by key, so that none
    // is lost and none kept twice. Elsewhere a push is one transaction.
    // newest, when given, gets for each place the push touched the newest receivedAt it gave.
    virtual QStringList saveActivities(const QList<Pushed> &washes,
                                       QHash<QString, QString> *newest = nullptr) = 0;
    // Page `page` of a place's washes, rows [page × limit, (page + 1) × limit). Without since:
    // every wash, in the order they first reached the cloud. With since: the washes stored
    // (pushed or pushed again) at or after that receivedAt, in the order of their receivedAt.
    // Each is the JSON text of the wash as pulled (with its serverId and receivedAt).
    virtual QList<QByteArray> activityPage(const QString &placeId, const QString &since,
                                           qint64 page, int limit) = 0;
    // Stores the closings (in their pulled form without serverId and receivedAt), except
    // those already known by (placeId, clientLocalId): a closing is never edited, so a repeat
    // changes nothing. Gives their server ids, in order. In one transaction or in chunks, as
    // saveActivities: a retry of a push cut midway stores the rest.
    // newest as for saveActivities: only places that got a new closing are named.
    virtual QStringList saveClosings(const QList<Pushed> &closings,
                                     QHash<QString, QString> *newest = nullptr) = 0;
    // Page `page` of a place's closings, as activityPage does for washes.
    virtual QList<QByteArray> closingPage(const QString &placeId, const QString &since, qint64 page,
                                          int limit) = 0;

    // Live notices: whether every server on this database hears what one announces (then
    // each hears its own too, through its LiveNoticeListener), and the announce itself, sent
    // to them all once committed. Where notices are not shared, announce does nothing.
    virtual bool sharesLiveNotices() const = 0;
    virtual void announce(const QByteArray &notice) = 0;

    // Rate limits: recent attempts by subject (a door and who knocks at it), each counted
    // until its window ends. Kept in the database, so that servers sharing it share the count.
    struct AttemptRule {
        QString subject;
        int limit;       // attempts within the window
        qint64 windowMs; // how long an attempt counts
    };
    struct Admission {
        qint64 waitMs = 0;      // more than 0: refused, the time until there is room again
        QList<qint64> attempts; // the attempts recorded (one per rule) when admitted
    };
    // Records one attempt under each rule's subject at nowMs, unless a subject already counts
    // `limit` other attempts within its window: then none is kept, and the wait is the longest
    // of the full subjects'. The attempt is recorded before the others are counted, so that
    // two servers admitting at once never both take a subject's last place. Attempts whose
    // window has ended are deleted on the way.
    virtual Admission admitAttempt(const QList<AttemptRule> &rules, qint64 nowMs) = 0;
    // Forgets attempts recorded by admitAttempt (one that succeeded, when only failures count).
    virtual void forgetAttempts(const QList<qint64> &attempts) = 0;
    // Forgets every attempt under a subject.
    virtual void forgetSubject(const QString &subject) = 0;
};

} // namespace norvy::server
