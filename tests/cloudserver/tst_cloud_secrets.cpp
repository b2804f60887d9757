// The cloud's two secrets that open doors without a token: place codes (60 random bits, read
// without regard to case, blanks or dashes, codes of the earlier form still accepted) and
// owners' passwords (Argon2id, earlier PBKDF2 digests replaced at the next good sign-in). On
// SQLite and, with NORVY_TEST_DATABASE=postgresql, on PostgreSQL.

#include "PasswordHasher.h"
#include "PlaceCode.h"
#include "PostgresCloudConnection.h"
#include "PostgresCluster.h"
#include "SqlCloudStorage.h"
#include "SqliteCloudConnection.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace norvy::server;
using norvy::test::PostgresCluster;
using norvy::test::testsUsePostgres;

namespace {

const QRegularExpression
    kNewCode(QStringLiteral("^[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}$"));
const QString kPhone = QStringLiteral("+22990001234");
const QString kPassword = QStringLiteral("secret1");
// "secret1" hashed with lower limits than today's (8 MiB, one pass).
const QByteArray kWeakHash =
    QByteArrayLiteral("$argon2id$v=19$m=8192,t=1,p=1$uvO+qZut8sF/OPejNTo4qA$"
                      "LXrgNi3gwZas8wJ9y/CwVRfGX2PMNie6zkugaeONTow");
const QByteArray kTodaysLimits = QByteArrayLiteral("$argon2id$v=19$m=65536,t=2,p=1$");

// The real hasher, keeping what each verification was asked to check against.
class WatchedHasher : public PasswordHasher {
public:
    bool verify(const QByteArray &stored, const QString &password) const override {
        verified.append(stored);
        return PasswordHasher::verify(stored, password);
    }
    mutable QList<QByteArray> verified;
};

// One fresh database on the test's engine, opened as often as a test needs.
class Database {
public:
    Database() {
        if (testsUsePostgres()) {
            PostgresCluster &cluster = PostgresCluster::shared();
            if (cluster.isRunning()) {
                m_url = cluster.newDatabase();
            }
        } else {
            m_url = m_dir.filePath(QStringLiteral("cloud.db"));
        }
    }
    bool isReady() const { return !m_url.isEmpty(); }
    bool postgres() const { return testsUsePostgres(); }

    // A connection brought up to date, for the test's own statements.
    std::unique_ptr<CloudConnection> connection() const {
        if (postgres()) {
            return std::make_unique<PostgresCloudConnection>(m_url);
        }
        return std::make_unique<SqliteCloudConnection>(m_url, true);
    }
    std::unique_ptr<SqlCloudStorage> storage(std::shared_ptr<const PasswordHasher> hasher = {}) {
        return std::make_unique<SqlCloudStorage>(connection(), std::move(hasher));
    }
    CloudRow user(const QString &phone) const {
        const auto rows = connection()->select(
            QStringLiteral("SELECT salt, digest, password_hash FROM users WHERE phone = $1"),
            {phone});
        return rows.isEmpty() ? CloudRow() : rows.first();
    }

    // Takes the database back to the schema of the server before this one: no code keys,
    // no Argon2id column, and the step that adds them not yet applied. The next connection
    // opened applies it again: sql is the one to go on with until then.
    void undoCodeKeysAndPasswordHashes(CloudConnection &sql) const {
        if (!postgres()) {
            sql.execute(QStringLiteral("DROP INDEX places_code_key_unique"));
        }
        sql.execute(QStringLiteral("ALTER TABLE places DROP COLUMN code_key"));
        sql.execute(QStringLiteral("ALTER TABLE users DROP COLUMN password_hash"));
        sql.execute(QStringLiteral("DELETE FROM schema_migrations WHERE version = $1"),
                    {postgres() ? 2 : 3});
    }

private:
    QTemporaryDir m_dir;
    QString m_url;
};

QString codeOf(CloudStorage &store, const QString &place) {
    return QString::fromStdString(store.placeJson(place, false).at("code").get<std::string>());
}

QString hashOf(const CloudRow &user) {
    return user.value(QStringLiteral("password_hash")).toString();
}

} // namespace

class TestCloudSecrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every symbol of the alphabet is drawn, and nothing else: 12 of 32 symbols, 60 bits.
    void codeForm() {
        QSet<QChar> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString code = PlaceCode::generate();
            QVERIFY2(kNewCode.match(code).hasMatch(), qPrintable(code));
            for (const QChar c : code) {
                seen.insert(c);
            }
        }
        seen.remove(QLatin1Char('-'));
        QCOMPARE(seen.size(), 32);
    }

    void codeKey_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        const QString key = QStringLiteral("KX7PM3QD9TWA");
        QTest::addRow("as shown") << "KX7P-M3QD-9TWA" << key;
        QTest::addRow("small letters") << "kx7p-m3qd-9twa" << key;
        QTest::addRow("mixed, no dashes") << "kX7pM3qD9tWa" << key;
        QTest::addRow("spaces for dashes") << "KX7P M3QD 9TWA" << key;
        QTest::addRow("blanks around") << "  \tKX7P-M3QD-9TWA \n" << key;
        QTest::addRow("spaces and dashes") << "KX7P - M3QD - 9TWA" << key;
        QTest::addRow("dashes of a message")
            << QStringLiteral("KX7P\u2013M3QD\u20119TWA") << key; // en dash, no-break hyphen
        QTest::addRow("no-break spaces") << QStringLiteral("KX7P\u00a0M3QD\u00a09TWA") << key;
        QTest::addRow("earlier form") << "abc-042"
                                      << "ABC042";
        QTest::addRow("earlier form, spaced") << " ABC 042 "
                                              << "ABC042";
        QTest::addRow("underscore is not a dash") << "kx7p_m3qd"
                                                  << "KX7P_M3QD";
        QTest::addRow("nothing but blanks and dashes") << " - - "
                                                       << "";
    }
    void codeKey() {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(PlaceCode::key(typed), key);
    }

    // New places and renewed codes take the new form; the code opens its place however it is
    // typed, and nothing near it does.
    void codesOpenTheirPlace() {
        Database db;
        QVERIFY(db.isReady());
        const auto store = db.storage();
        const QString owner = *store->createUser(kPhone, kPassword);
        const QString company = store->createCompany(owner, QStringLiteral("Lavo"));
        QSet<QString> codes;
        QString place;
        for (int i = 0; i < 20; ++i) {
            place = store->createPlace(company, QStringLiteral("Akwa %1").arg(i));
            const QString code = codeOf(*store, place);
            QVERIFY2(kNewCode.match(code).hasMatch(), qPrintable(code));
            codes.insert(code);
        }
        QCOMPARE(codes.size(), 20);

        const QString code = codeOf(*store, place);
        QString spaced = code;
        spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
        for (const QString &typed :
             {code, code.toLower(), QString(code).remove(QLatin1Char('-')), spaced,
              QStringLiteral("  ") + code.toLower() + QStringLiteral(" ")}) {
            QCOMPARE(store->placeOfCode(typed), std::optional<QString>(place));
        }
        QString changed = code;
        changed[0] = changed[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        for (const QString &typed :
             {changed, code.left(9), code + QStringLiteral("2"), QString(), QStringLiteral("-")}) {
            QCOMPARE(store->placeOfCode(typed), std::nullopt);
        }

        store->renewPlaceCode(place);
        const QString renewed = codeOf(*store, place);
        QVERIFY2(kNewCode.match(renewed).hasMatch(), qPrintable(renewed));
        QVERIFY(renewed != code);
        QCOMPARE(store->placeOfCode(code), std::nullopt);
        QCOMPARE(store->placeOfCode(renewed.toLower()), std::optional<QString>(place));
    }

    // A new account keeps an Argon2id hash and nothing of PBKDF2; a wrong password, another
    // account's and an unknown phone are refused, the last after the same verification.
    void passwords() {
        Database db;
        QVERIFY(db.isReady());
        const auto hasher = std::make_shared<WatchedHasher>();
        const auto store = db.storage(hasher);
        const QString owner = *store->createUser(kPhone, kPassword);
        QVERIFY(store->createUser(QStringLiteral("+22990009999"), QStringLiteral("other-one")));
        QCOMPARE(store->createUser(kPhone, QStringLiteral("another1")), std::nullopt);

        const CloudRow stored = db.user(kPhone);
        QVERIFY2(hashOf(stored).startsWith(QLatin1String(kTodaysLimits)),
                 qPrintable(hashOf(stored)));
        QVERIFY(stored.value(QStringLiteral("digest")).toByteArray().isEmpty());
        QVERIFY(stored.value(QStringLiteral("salt")).toByteArray().isEmpty());

        QCOMPARE(store->checkPassword(kPhone, kPassword), std::optional<QString>(owner));
        QCOMPARE(store->checkPassword(kPhone, QStringLiteral("secret2")), std::nullopt);
        QCOMPARE(store->checkPassword(kPhone, QStringLiteral("other-one")), std::nullopt);
        QCOMPARE(hashOf(db.user(kPhone)), hashOf(stored)); // a good hash is left as it is

        hasher->verified.clear();
        QCOMPARE(store->checkPassword(QStringLiteral("+22990000000"), kPassword), std::nullopt);
        QCOMPARE(hasher->verified, QList<QByteArray>{PasswordHasher::kNoAccount});
        // What an unknown phone is verified against costs what today's hashes cost.
        QVERIFY(!hasher->needsRehash(PasswordHasher::kNoAccount));
        QVERIFY(PasswordHasher::kNoAccount.startsWith(kTodaysLimits));

        // A hash made with lower limits verifies, and is made again with today's.
        db.connection()->execute(
            QStringLiteral("UPDATE users SET password_hash = $2 WHERE phone = $1"),
            {kPhone, QString::fromLatin1(kWeakHash)});
        QCOMPARE(store->checkPassword(kPhone, QStringLiteral("secret2")), std::nullopt);
        QCOMPARE(hashOf(db.user(kPhone)).toLatin1(), kWeakHash);
        QCOMPARE(store->checkPassword(kPhone, kPassword), std::optional<QString>(owner));
        QVERIFY(hashOf(db.user(kPhone)).startsWith(QLatin1String(kTodaysLimits)));
        QCOMPARE(store->checkPassword(kPhone, kPassword), std::optional<QString>(owner));
    }

    // A database of the server before: its place code still opens the place until renewed,
    // and its PBKDF2 digest still signs in, replaced by an Argon2id hash at the first good
    // sign-in only.
    void earlierDatabase() {
        Database db;
        QVERIFY(db.isReady());
        QString owner;
        QString place;
        {
            const auto store = db.storage();
            owner = *store->createUser(kPhone, kPassword);
            place = store->createPlace(store->createCompany(owner, QStringLiteral("Lavo")),
                                       QStringLiteral("Akwa"));
        }
        const QByteArray salt = QByteArrayLiteral("0123456789abcdef");
        const QByteArray digest = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, kPassword.toUtf8(), salt, 20000, 32);
        {
            const auto sql = db.connection();
            db.undoCodeKeysAndPasswordHashes(*sql);
            sql->execute(QStringLiteral("UPDATE users SET salt = $2, digest = $3 WHERE id = $1"),
                         {owner, salt, digest});
            sql->execute(QStringLiteral("UPDATE places SET code = 'ABC-042' WHERE id = $1"),
                         {place});
        }

        const auto hasher = std::make_shared<WatchedHasher>();
        const auto store = db.storage(hasher); // brings the schema up to date
        QCOMPARE(store->placeOfCode(QStringLiteral("abc 042")), std::optional<QString>(place));
        QCOMPARE(store->placeOfCode(QStringLiteral("ABC-042")), std::optional<QString>(place));
        QCOMPARE(codeOf(*store, place), QStringLiteral("ABC-042"));

        QCOMPARE(store->checkPassword(kPhone, QStringLiteral("secret2")), std::nullopt);
        // A wrong password is verified at Argon2id's cost too, and changes nothing.
        QCOMPARE(hasher->verified, QList<QByteArray>{PasswordHasher::kNoAccount});
        QVERIFY(hashOf(db.user(kPhone)).isEmpty());
        QCOMPARE(db.user(kPhone).value(QStringLiteral("digest")).toByteArray(), digest);

        QCOMPARE(store->checkPassword(kPhone, kPassword), std::optional<QString>(owner));
        const CloudRow rehashed = db.user(kPhone);
        QVERIFY2(hashOf(rehashed).startsWith(QLatin1String(kTodaysLimits)),
                 qPrintable(hashOf(rehashed)));
        QVERIFY(rehashed.value(QStringLiteral("digest")).toByteArray().isEmpty());
        QVERIFY(rehashed.value(QStringLiteral("salt")).toByteArray().isEmpty());
        QCOMPARE(store->checkPassword(kPhone, kPassword), std::optional<QString>(owner));
        QCOMPARE(store->checkPassword(kPhone, QStringLiteral("secret2")), std::nullopt);

        store->renewPlaceCode(place);
        QCOMPARE(store->placeOfCode(QStringLiteral("ABC-042")), std::nullopt);
        const QString renewed = codeOf(*store, place);
        QVERIFY2(kNewCode.match(renewed).hasMatch(), qPrintable(renewed));
    }
};

QTEST_GUILESS_MAIN(TestCloudSecrets)
#include "tst_cloud_secrets.moc"
