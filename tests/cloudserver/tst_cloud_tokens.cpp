// Tokens that end: an owner's or a station's token left idle past its limit, the owner's
// logout, a station reading its place with its own token, a link that gives a live token back,
// and the sweep of idle tokens.

#include "CloudAnswer.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "CloudServer.h"
#include "CloudStorage.h"
#include "DevCloudProcess.h"
#include "Payloads.h"
#include "PostgresCloudConnection.h"
#include "SqliteCloudConnection.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

using namespace norvy;
using norvy::server::CloudConnection;
using norvy::server::CloudServer;
using norvy::server::CloudStorage;
using norvy::test::await;
using norvy::test::DevCloudProcess;

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kOwnerIdleDays = 2;
constexpr int kPlaceIdleDays = 5;

std::unique_ptr<CloudConnection> openDatabase(const QString &url) {
    if (url.startsWith(QStringLiteral("sqlite:"))) {
        return std::make_unique<server::SqliteCloudConnection>(url.mid(7));
    }
    return std::make_unique<server::PostgresCloudConnection>(url);
}

QString hashOf(const QString &token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

class TestCloudTokens : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    QNetworkAccessManager m_network;
    std::unique_ptr<CloudApi> m_api;
    std::unique_ptr<CloudConnection> m_db;
    int m_phones = 0;

    struct Owner {
        QString token;
        QString phone;
        QString placeId;
        QString code;
    };
    Owner owner() {
        Owner o;
        o.phone = QStringLiteral("+2299800%1").arg(++m_phones, 4, 10, QLatin1Char('0'));
        o.token = await(m_api->registerOwner(o.phone, QStringLiteral("secret1"))).token;
        const QString company = await(m_api->createCompany(o.token, QStringLiteral("Lavo")));
        const PlaceRecord place =
            await(m_api->createPlace(o.token, company, QStringLiteral("Akwa")));
        o.placeId = place.id;
        o.code = place.code;
        await(m_api->createService(o.token, o.placeId, QStringLiteral("Complet"), 2000,
                                   std::nullopt, std::nullopt));
        await(m_api->createEmployee(o.token, o.placeId, QStringLiteral("Koffi")));
        return o;
    }

    std::pair<int, Json> ask(const QString &path, const QByteArray &method, const QString &token,
                             const std::optional<Json> &body = std::nullopt) {
        return test::cloudAnswer(*m_api, path, method, token, body);
    }
    std::pair<int, Json> link(const QString &code, const QString &token = QString()) {
        return ask(QStringLiteral("/places/link"), "POST", token,
                   Json{{"code", code.toStdString()}});
    }
    QString linkedToken(const QString &code, const QString &token = QString()) {
        const auto [status, body] = link(code, token);
        return status == 200 ? QString::fromStdString(body.at("token").get<std::string>())
                             : QString();
    }

    qint64 tokenCount() {
        return m_db->select(QStringLiteral("SELECT COUNT(*) AS n FROM tokens"))
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }
    std::optional<qint64> lastUsed(const QString &token) {
        const auto rows = m_db->select(
            QStringLiteral("SELECT last_used_at FROM tokens WHERE hash = $1"), {hashOf(token)});
        if (rows.isEmpty()) {
            return std::nullopt;
        }
        return rows.first().value(QStringLiteral("last_used_at")).toLongLong();
    }
    void setLastUsed(const QString &token, qint64 at) {
        QCOMPARE(
            m_db->execute(QStringLiteral("UPDATE tokens SET last_used_at = $2 WHERE hash = $1"),
                          {hashOf(token), at}),
            1);
    }

private Q_SLOTS:
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>(QStringList{
            QStringLiteral("--owner-token-idle-days"), QString::number(kOwnerIdleDays),
            QStringLiteral("--place-token-idle-days"), QString::number(kPlaceIdleDays)});
        QVERIFY(m_cloud->isRunning());
        m_api = std::make_unique<CloudApi>(m_network, m_cloud->baseUrl(), QString());
        m_db = openDatabase(m_cloud->databaseUrl());
    }

    void idleTokensEnd_data() {
        QTest::addColumn<bool>("station");
        QTest::addColumn<qint64>("idleMs");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("owner used a day ago") << false << kDayMs << true;
        QTest::addRow("owner idle past the owner limit") << false << 3 * kDayMs << false;
        QTest::addRow("station idle past the owner limit") << true << 4 * kDayMs << true;
        QTest::addRow("station idle past the station limit") << true << 6 * kDayMs << false;
        QTest::addRow("owner used half a minute ago") << false << qint64(30'000) << true;
    }
    void idleTokensEnd() {
        QFETCH(bool, station);
        QFETCH(qint64, idleMs);
        QFETCH(bool, accepted);
        const Owner o = owner();
        const QString token = station ? linkedToken(o.code) : o.token;
        QVERIFY(!token.isEmpty());
        const qint64 usedAt = now() - idleMs;
        setLastUsed(token, usedAt);
        const qint64 before = now();
        const auto [status, body] = station ? ask(QStringLiteral("/places/current"), "GET", token)
                                            : ask(QStringLiteral("/owner/bootstrap"), "GET", token);
        if (!accepted) {
            QCOMPARE(status, 401);
            QCOMPARE(body.value("error", std::string()), std::string("Invalid token"));
            QVERIFY(!lastUsed(token).has_value()); // removed as it was refused
            return;
        }
        QCOMPARE(status, 200);
        if (idleMs >= 60'000) {
            QVERIFY(*lastUsed(token) >= before);
        } else {
            QCOMPARE(*lastUsed(token), usedAt); // not a write per request
        }
    }

    void logoutWithdrawsTheCallersToken() {
        const Owner o = owner();
        const QString other = await(m_api->login(o.phone, QStringLiteral("secret1"))).token;
        const qint64 before = tokenCount();
        QCOMPARE(ask(QStringLiteral("/auth/logout"), "POST", o.token).first, 200);
        QCOMPARE(tokenCount(), before - 1);
        QCOMPARE(ask(QStringLiteral("/owner/bootstrap"), "GET", o.token).first, 401);
        QCOMPARE(ask(QStringLiteral("/auth/logout"), "POST", o.token).first, 401);
        QCOMPARE(ask(QStringLiteral("/auth/logout"), "POST", QString()).first, 401);
        // The same owner's other sign-in stays.
        QCOMPARE(ask(QStringLiteral("/owner/bootstrap"), "GET", other).first, 200);
        // A station may withdraw its own token too.
        const QString station = linkedToken(o.code);
        QCOMPARE(ask(QStringLiteral("/auth/logout"), "POST", station).first, 200);
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", station).first, 401);
    }

    void stationReadsItsPlaceWithItsToken() {
        const Owner o = owner();
        const auto [linked, answer] = link(o.code);
        QCOMPARE(linked, 200);
        const QString token = QString::fromStdString(answer.at("token").get<std::string>());
        const qint64 before = tokenCount();
        for (int i = 0; i < 3; ++i) {
            const auto [status, current] = ask(QStringLiteral("/places/current"), "GET", token);
            QCOMPARE(status, 200);
            QCOMPARE(current.dump(), answer.dump()); // the link's answer, the same token
        }
        QCOMPARE(tokenCount(), before);
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", o.token).first, 403);
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", QString()).first, 401);
        // A new code still withdraws every station of the place.
        const QString second = linkedToken(o.code);
        await(m_api->renewPlaceCode(o.token, o.placeId));
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", token).first, 401);
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", second).first, 401);
    }

    void linkWithALiveTokenGivesItBack_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("same");
        QTest::addRow("a live token of that place") << "live" << true;
        QTest::addRow("a token of another place") << "other" << false;
        QTest::addRow("a withdrawn token") << "withdrawn" << false;
        QTest::addRow("the owner's token") << "owner" << false;
        QTest::addRow("no token") << "none" << false;
    }
    void linkWithALiveTokenGivesItBack() {
        QFETCH(QString, held);
        QFETCH(bool, same);
        const Owner o = owner();
        QString token;
        if (held == QStringLiteral("live")) {
            token = linkedToken(o.code);
        } else if (held == QStringLiteral("other")) {
            token = linkedToken(owner().code);
        } else if (held == QStringLiteral("withdrawn")) {
            token = linkedToken(o.code);
            QCOMPARE(ask(QStringLiteral("/auth/logout"), "POST", token).first, 200);
        } else if (held == QStringLiteral("owner")) {
            token = o.token;
        }
        const qint64 before = tokenCount();
        const QString answered = linkedToken(o.code, token);
        QVERIFY(!answered.isEmpty());
        QCOMPARE(answered == token, same);
        QCOMPARE(tokenCount(), same ? before : before + 1);
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", answered).first, 200);
    }

    // A place's computers in its owner's hands: the till name given at the link, when it was
    // linked and last seen; one withdrawn opens nothing from its next request on.
    void ownerListsAndWithdrawsComputers() {
        const Owner o = owner();
        const auto [status, answer] =
            ask(QStringLiteral("/places/link"), "POST", QString(),
                Json{{"code", o.code.toStdString()}, {"tillName", "  Caisse 1  "}});
        QCOMPARE(status, 200);
        const QString first = QString::fromStdString(answer.at("token").get<std::string>());
        const QString second = linkedToken(o.code); // a program that names no till
        setLastUsed(second, now() - 2 * 60'000);
        const qint64 before = now();
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", second).first, 200);

        std::vector<LinkedComputer> computers = await(m_api->linkedComputers(o.token, o.placeId));
        QCOMPARE(computers.size(), size_t(2));
        QCOMPARE(computers.at(0).tillName, QStringLiteral("Caisse 1"));
        QCOMPARE(computers.at(1).tillName, QString());
        QVERIFY(computers.at(0).id != computers.at(1).id);
        for (const LinkedComputer &computer : computers) {
            QVERIFY(QDateTime::fromString(computer.linkedAt, Qt::ISODateWithMs).isValid());
        }
        // Seen again on its request, noted at most once a minute.
        QVERIFY(QDateTime::fromString(computers.at(1).lastSeenAt, Qt::ISODateWithMs)
                    .toMSecsSinceEpoch() >= before);
        // No digest of a token is ever shown as an id.
        QVERIFY(computers.at(0).id != hashOf(first));

        // Linking again with its own token may rename it, without a new computer.
        QCOMPARE(ask(QStringLiteral("/places/link"), "POST", second,
                     Json{{"code", o.code.toStdString()}, {"tillName", "Caisse 2"}})
                     .first,
                 200);
        computers = await(m_api->linkedComputers(o.token, o.placeId));
        QCOMPARE(computers.size(), size_t(2));
        QCOMPARE(computers.at(1).tillName, QStringLiteral("Caisse 2"));

        await(m_api->withdrawComputer(o.token, o.placeId, computers.at(0).id));
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", first).first, 401);
        const Json wash{{"activities", Json::array()}};
        QCOMPARE(ask(QStringLiteral("/sync/activities"), "POST", first, wash).first, 401);
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", second).first, 200);
        computers = await(m_api->linkedComputers(o.token, o.placeId));
        QCOMPARE(computers.size(), size_t(1));
        QCOMPARE(computers.at(0).tillName, QStringLiteral("Caisse 2"));

        // A new code ends every computer of the place.
        await(m_api->renewPlaceCode(o.token, o.placeId));
        QVERIFY(await(m_api->linkedComputers(o.token, o.placeId)).empty());
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", second).first, 401);
    }

    void computersOfAnotherPlaceAreRefused_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("withdrawn");
        // As every owner route answers: another's place refused, an unknown one not found.
        QTest::addRow("another owner's place") << "other owner"
                                               << "place" << 403 << 403;
        QTest::addRow("a station of the place") << "station"
                                                << "place" << 403 << 403;
        QTest::addRow("no token") << "none"
                                  << "place" << 401 << 401;
        QTest::addRow("an unknown place") << "owner"
                                          << "unknown place" << 404 << 404;
        QTest::addRow("a computer of another place") << "owner"
                                                     << "other computer" << 200 << 404;
    }
    void computersOfAnotherPlaceAreRefused() {
        QFETCH(QString, caller);
        QFETCH(QString, target);
        QFETCH(int, listed);
        QFETCH(int, withdrawn);
        const Owner o = owner();
        const Owner other = owner();
        linkedToken(o.code);
        const QString otherStation = linkedToken(other.code);
        const QString station = linkedToken(o.code);
        const QString computer =
            await(m_api->linkedComputers(
                      target == QStringLiteral("other computer") ? other.token : o.token,
                      target == QStringLiteral("other computer") ? other.placeId : o.placeId))
                .at(0)
                .id;
        const QString token = caller == QStringLiteral("other owner") ? other.token
                              : caller == QStringLiteral("station")   ? station
                              : caller == QStringLiteral("owner")     ? o.token
                                                                      : QString();
        const QString place =
            target == QStringLiteral("unknown place") ? QStringLiteral("nowhere") : o.placeId;
        const QString path = QStringLiteral("/owner/places/%1/computers").arg(place);
        QCOMPARE(ask(path, "GET", token).first, listed);
        QCOMPARE(ask(path + QLatin1Char('/') + computer, "DELETE", token).first, withdrawn);
        // Nothing was withdrawn: every computer still opens its place.
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", station).first, 200);
        QCOMPARE(ask(QStringLiteral("/places/current"), "GET", otherStation).first, 200);
        QCOMPARE(await(m_api->linkedComputers(o.token, o.placeId)).size(), size_t(2));
    }

    void sweepRemovesIdleTokens() {
        const Owner o = owner();
        const QString idleOwner = await(m_api->login(o.phone, QStringLiteral("secret1"))).token;
        const QString idleStation = linkedToken(o.code);
        const QString liveStation = linkedToken(o.code);
        setLastUsed(idleOwner, now() - 3 * kDayMs);
        setLastUsed(idleStation, now() - 6 * kDayMs);
        setLastUsed(liveStation, now() - 4 * kDayMs);
        const auto expired = [this] {
            return m_db
                ->select(QStringLiteral("SELECT COUNT(*) AS n FROM tokens WHERE (kind = 'owner' "
                                        "AND last_used_at < $1) OR (kind = 'place' AND "
                                        "last_used_at < $2)"),
                         {now() - kOwnerIdleDays * kDayMs, now() - kPlaceIdleDays * kDayMs})
                .first()
                .value(QStringLiteral("n"))
                .toLongLong();
        };
        const qint64 idle = expired();
        QVERIFY(idle >= 2);

        // At most what was asked, in one round.
        const std::unique_ptr<CloudStorage> storage = CloudStorage::open(m_cloud->databaseUrl());
        const CloudStorage::TokenIdleLimits limits{kOwnerIdleDays * kDayMs,
                                                   kPlaceIdleDays * kDayMs};
        QCOMPARE(storage->removeExpiredTokens(limits, 1), 1);
        QCOMPARE(expired(), idle - 1);

        CloudServer server(m_cloud->databaseUrl());
        server.setTokenIdleDays(kOwnerIdleDays, kPlaceIdleDays);
        QCOMPARE(server.sweepExpiredTokens(), idle - 1);
        QCOMPARE(expired(), 0);
        QVERIFY(!lastUsed(idleOwner).has_value());
        QVERIFY(!lastUsed(idleStation).has_value());
        QVERIFY(lastUsed(liveStation).has_value());
        QVERIFY(lastUsed(o.token).has_value());
    }
};

QTEST_GUILESS_MAIN(TestCloudTokens)
#include "tst_cloud_tokens.moc"
