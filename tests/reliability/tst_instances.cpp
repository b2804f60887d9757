// Two norvy-cloud instances on one PostgreSQL database behind haproxy (round robin, health
// check on /readyz). Stations push washes and till closings through the proxy and walk their
// place since their mark, the owner walks every place, and meanwhile one instance at a time is
// killed (SIGKILL) and started again on its port. Nothing acknowledged may be lost or doubled.

#include "ActivityWire.h"
#include "BalancedCloud.h"
#include "ClosingWire.h"
#include "TrialReport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace norvy;
using namespace norvy::test;

namespace {

// Each station gets its own place, so this is the number of places as well as of concurrent
// pushers.
constexpr int kStations = 20;
// Sent as the limit and also used as the end test: a page with fewer rows than this is taken as
// the last. A place with exactly 50 rows therefore costs a second, empty page.
constexpr int kPageLimit = 50;
// A push that got no answer is pushed again after this pause, as the program backs off.
constexpr int kRetryPauseMs = 50;
// Longer than the 10 s client and server timeouts given to the proxy, so a hung instance normally
// shows up as the proxy's doing before the request is aborted here.
constexpr int kTransferTimeoutMs = 15000;
// The mark a walk begins with; it lies before any wash or closing this test makes.
const QString kStart = QStringLiteral("1970-01-01T00:00:00.000Z");

using Done = std::function<void(int status, const Json &body)>;

// Does not wait: done runs later, from the event loop, once the reply finishes, and also after a
// network error or a timeout. The status is then 0 if no HTTP answer came. A body that is not JSON
// arrives as a discarded value, for which is_object() is false, so callers test that before
// reading fields. Whatever done refers to must outlive the request.
void send(QNetworkAccessManager &network, const QString &url, const QByteArray &method,
          const QByteArray &token, const Json &body, const Done &done) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(kTransferTimeoutMs);
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    // A null body sends no payload at all; an empty object or array would still be sent as JSON
    // text.
    QNetworkReply *reply = network.sendCustomRequest(
        request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
        // The reply is the sender of the signal being handled, so it may not be deleted on the
        // spot. Deferred deletion keeps it valid for the reads below.
        reply->deleteLater();
        const QByteArray text = reply->readAll();
        done(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             Json::parse(text.begin(), text.end(), nullptr, false));
    });
}

// The same, awaited: the body of a 2xx answer, else null.
Json call(QNetworkAccessManager &network, const QString &url, const QByteArray &method,
          const QByteArray &token, const Json &body = Json(), int *statusOut = nullptr) {
    // A nested loop: while this waits, timers and replies of other requests are handled too. The
    // lambda may capture locals by reference because the function does not return before the
    // lambda has ended the loop.
    QEventLoop loop;
    Json answer;
    send(network, url, method, token, body, [&](int status, const Json &got) {
        if (statusOut) {
            *statusOut = status;
        }
        // Integer division takes the whole 2xx range: 201 / 100 is 2, 302 / 100 is 3. A null
        // answer thus means a failed request, and callers check is_object() on it.
        answer = status / 100 == 2 ? got : Json();
        loop.quit();
    });
    loop.exec();
    return answer;
}

// What a walker (a station or the owner) saw of one place by asking again since its mark.
struct Walk {
    QString placeId;
    // Moved forward by walkPage only, to the receivedAt of the last wash on a page that was read.
    QString since = kStart;
    // A set, so reading the same wash again under the same id changes nothing, while a second id
    // for it stays visible to the checks at the end.
    std::map<std::string, std::set<std::string>> serverIds; // clientLocalId → serverIds seen
    std::map<std::string, std::set<std::string>> closingIds;
};

// One simulated station, driven by its pair of callbacks in the test. The unique_ptr makes it
// movable but not copyable. The callbacks hold references to it, so the vector it lives in must
// not be resized once they exist.
struct Station {
    int index = 0;
    QString placeId;
    QByteArray token;
    std::unique_ptr<QNetworkAccessManager> network;
    std::vector<Json> pendingWashes;   // pushed but not acknowledged yet
    std::vector<Json> pendingClosings; // idem
    // Counts wash pushes answered with 200; a closing push does not add to it. The kills are timed
    // by the sum of this over all stations.
    int rounds = 0;                    // acknowledged pushes
    // Never reset, so no two washes of a station share a clientLocalId.
    int next = 0;                      // the next wash's number
    bool recordMore = true;            // the last push was answered: new washes come in
    bool done = false;
    Walk walk;
};

} // namespace

// The members are the test's own ledger, filled by the callbacks during the pushing and compared
// with the cloud's rows at the end. Callbacks run in the event loop of the one test thread, so the
// ledger needs no locking.
class TestInstances : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;

    // Every wash and closing the cloud acknowledged: (place, clientLocalId) → serverId.
    std::map<std::pair<QString, std::string>, std::string> m_ackedWashes;
    // Each wash as it was sent, whether or not it was acknowledged, under the same key as the
    // ledger above. It serves both to compare contents and to recognise rows that nobody sent.
    std::map<std::pair<QString, std::string>, Json> m_washBodies;
    std::map<std::pair<QString, std::string>, std::string> m_ackedClosings;
    // Wash and closing pushes are counted together.
    int m_unanswered = 0;                  // pushes without a 200 (the station pushes them again)
    std::map<int, int> m_unansweredStatus; // their statuses (0: no HTTP answer at all)
    int m_answerChanged = 0;               // a wash acknowledged twice under two serverIds

    // Records the acknowledgements of one answered push; the rest stays pending.
    void settle(const QString &placeId, std::vector<Json> &pending, const Json &body,
                std::map<std::pair<QString, std::string>, std::string> &acked) {
        // An item is settled only if its result carries a string serverId. A result without one,
        // or a body of another shape, leaves the item pending, so it goes out again with the next
        // push.
        std::set<std::string> answered;
        if (body.is_object() && body.contains("results") && body["results"].is_array()) {
            for (const Json &result : body["results"]) {
                if (!result.is_object() || !result.contains("serverId") ||
                    !result["serverId"].is_string()) {
                    continue;
                }
                const std::string id = result.value("clientLocalId", std::string());
                const std::string serverId = result["serverId"];
                // emplace keeps the serverId of the first acknowledgement; a later one with
                // another id does not overwrite it but is counted, and that count goes into the
                // duplicates of the tally.
                const auto [it, first] = acked.emplace(std::pair{placeId, id}, serverId);
                if (!first && it->second != serverId) {
                    ++m_answerChanged;
                }
                answered.insert(id);
            }
        }
        // Matching is by clientLocalId, not by position, so the answer may list its results in any
        // order or leave some out.
        std::erase_if(pending, [&](const Json &item) {
            return answered.count(item.at("clientLocalId").get<std::string>()) == 1;
        });
    }

    // One page of a place since the walker's mark: washes, then closings.
    void walkPage(QNetworkAccessManager &network, const QString &baseUrl, const QByteArray &token,
                  Walk &walk, const std::function<void(bool ok, bool end)> &done) {
        // The page number stays 0 and the mark moves instead, so each request asks for the first
        // rows since the last one seen. The walk is held by reference and must outlive the
        // request.
        send(network,
             baseUrl + QStringLiteral("/sync/activities?placeId=%1&page=0&limit=%2&since=%3")
                           .arg(walk.placeId)
                           .arg(kPageLimit)
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(walk.since))),
             "GET", token, Json(), [&walk, done](int status, const Json &body) {
                 // A failed page leaves the mark where it was, so asking again repeats the same
                 // page and skips nothing.
                 if (status != 200 || !body.is_object() || !body.contains("activities")) {
                     done(false, false);
                     return;
                 }
                 const Json &washes = body["activities"];
                 for (const Json &w : washes) {
                     walk.serverIds[w.at("clientLocalId").get<std::string>()].insert(
                         w.at("serverId").get<std::string>());
                 }
                 // An empty page has no last row to read and must leave the mark alone. Otherwise
                 // the mark becomes the last row's receivedAt, which relies on the cloud listing
                 // washes in that order.
                 if (!washes.empty()) {
                     walk.since = QString::fromStdString(washes.back().at("receivedAt"));
                 }
                 // With a limit of 50, a page of 49 ends the walk and a page of 50 asks for one
                 // more.
                 done(true, washes.size() < size_t(kPageLimit));
             });
    }

    // A walk to its end, awaited: pages since the mark until one is not full.
    bool walkToEnd(QNetworkAccessManager &network, const QString &baseUrl, const QByteArray &token,
                   Walk &walk) {
        // The bound keeps a mark that never moves from looping for good: 10000 pages of 50 allow
        // for 500000 rows, and running out of pages counts as failure. A failed page ends the walk
        // at once without a retry.
        for (int pages = 0; pages < 10000; ++pages) {
            QEventLoop loop;
            bool ok = false;
            bool end = false;
            walkPage(network, baseUrl, token, walk, [&](bool pageOk, bool pageEnd) {
                ok = pageOk;
                end = pageEnd;
                loop.quit();
            });
            loop.exec();
            if (!ok) {
                return false;
            }
            if (end) {
                return true;
            }
        }
        return false;
    }

    // A place's closings as the cloud keeps them (closings are never received again, so a
    // walk since the start sees each once).
    std::map<std::string, std::vector<std::string>>
    cloudClosings(const QString &baseUrl, const QByteArray &token, const QString &placeId) {
        // Every row is kept under its clientLocalId, so a closing stored twice shows as a vector
        // of two. Here the mark stays fixed and the page number moves, unlike in walkPage.
        std::map<std::string, std::vector<std::string>> rows;
        QString since = kStart;
        for (int page = 0;; ++page) {
            const Json got =
                call(m_network,
                     baseUrl + QStringLiteral("/sync/closings?placeId=%1&page=%2&limit=%3&since=%4")
                                   .arg(placeId)
                                   .arg(page)
                                   .arg(kPageLimit)
                                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(since))),
                     "GET", token);
            if (!got.is_object()) {
                // A failed page drops what was gathered so far; each acknowledged closing of the
                // place then counts as lost, so a failed read cannot pass unnoticed where closings
                // were acknowledged.
                return {};
            }
            for (const Json &c : got.at("closings")) {
                rows[c.at("clientLocalId").get<std::string>()].push_back(c.at("serverId"));
            }
            if (got.at("closings").size() < size_t(kPageLimit)) {
                return rows;
            }
        }
    }

    // A place's washes as the cloud keeps them, page by page in the order they were stored.
    std::map<std::string, std::vector<Json>>
    cloudWashes(const QString &baseUrl, const QByteArray &token, const QString &placeId, bool *ok) {
        // Whole rows are kept, since the final check compares amount and plate too. The ok flag
        // tells a failed read from a place with no washes, as both give an empty map.
        std::map<std::string, std::vector<Json>> rows;
        *ok = false;
        for (int page = 0;; ++page) {
            const Json got = call(m_network,
                                  baseUrl + QStringLiteral("/sync/activities?placeId=%1&page=%2&"
                                                           "limit=%3")
                                                .arg(placeId)
                                                .arg(page)
                                                .arg(kPageLimit),
                                  "GET", token);
            if (!got.is_object()) {
                return {};
            }
            for (const Json &w : got.at("activities")) {
                rows[w.at("clientLocalId").get<std::string>()].push_back(w);
            }
            if (got.at("activities").size() < size_t(kPageLimit)) {
                *ok = true;
                return rows;
            }
        }
    }

    // The number is worked into id, plate and amount, so washes that got mixed up can be told
    // apart. Station 3's wash 7 is s3-w7, plate LT 3 7, amount 2007. The result depends on nothing
    // else that changes.
    static Json washOf(const Station &station, int number) {
        Activity row;
        row.clientLocalId = QStringLiteral("s%1-w%2").arg(station.index).arg(number);
        row.plate = QStringLiteral("LT %1 %2").arg(station.index).arg(number);
        row.serviceName = QStringLiteral("Lavage complet");
        row.servicePrice = 2000 + number;
        row.amount = 2000 + number;
        row.employeeName = QStringLiteral("Koffi");
        row.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
        row.clientUpdatedAt = row.performedAt;
        return activityWire(row, station.placeId);
    }

    // The number is the station's round count when the till is closed, so station 3's closing at
    // round 6 is s3-c6 with 10006 counted and expected.
    static Json closingOf(const Station &station, int number) {
        TillClosing row;
        row.clientLocalId = QStringLiteral("s%1-c%2").arg(station.index).arg(number);
        row.closedAt = QStringLiteral("2025-03-03T19:00:00.000Z");
        row.countedAmount = 10000 + number;
        row.expectedAmount = 10000 + number;
        row.expectedWashes = number;
        row.employeeName = QStringLiteral("Koffi");
        row.clientUpdatedAt = row.closedAt;
        return closingWire(row, station.placeId);
    }

private Q_SLOTS:
    // Runs in four stages: set up the owner and stations, push and walk while instances are
    // killed, write and read across the two instances directly, then compare the ledger with the
    // cloud. The later stages need both instances up and the callbacks at rest.
    void nothingLostWhileInstancesDie() {
        const int rounds = trialCount(12, 60); // acknowledged pushes per station
        const int washesPerRound = trialCount(3, 5);
        const int kills = trialCount(1, 5);

        BalancedCloud cloud({QStringLiteral("timeout client 10s"),
                             QStringLiteral("timeout server 10s"),
                             // No retry in the proxy: a push cut by a kill reaches the
                             // station unanswered, as it would through any other path
                             // that fails.
                             QStringLiteral("retries 0")});
        QVERIFY2(cloud.start(), qPrintable(cloud.problem()));
        CloudInstance &a = cloud.a();
        CloudInstance &b = cloud.b();
        // Indexed with i % 2 so that both the setup calls and the kills alternate between the two.
        CloudInstance *instances[2] = {&a, &b};
        const QString proxyUrl = cloud.proxyUrl();

        // The owner, its places and one linked station per place, set up on the instances.
        const Json registered =
            call(m_network, a.baseUrl() + QStringLiteral("/auth/register"), "POST", {},
                 Json{{"phone", "+22990000045"}, {"password", "secret1"}});
        QVERIFY(registered.is_object());
        const QByteArray ownerToken = QByteArray::fromStdString(registered.at("token"));
        // The token was issued by the other instance, so this succeeds only if both accept each
        // other's tokens.
        const Json company = call(m_network, b.baseUrl() + QStringLiteral("/owner/companies"),
                                  "POST", ownerToken, Json{{"name", "Lavage du Port"}});
        QVERIFY(company.is_object());
        // Sized once, here. References to the elements are captured below and would dangle if the
        // vector grew.
        std::vector<Station> stations(kStations);
        for (int i = 0; i < kStations; ++i) {
            Station &station = stations[size_t(i)];
            station.index = i;
            const Json place =
                call(m_network,
                     instances[i % 2]->baseUrl() +
                         QStringLiteral("/owner/companies/%1/places")
                             .arg(QString::fromStdString(company.at("id").get<std::string>())),
                     "POST", ownerToken,
                     Json{{"name", QStringLiteral("Station %1").arg(i).toStdString()}});
            QVERIFY(place.is_object());
            station.placeId = QString::fromStdString(place.at("id").get<std::string>());
            const Json linked = call(m_network, proxyUrl + QStringLiteral("/places/link"), "POST",
                                     {}, Json{{"code", place.at("code")}});
            QVERIFY(linked.is_object());
            station.token = QByteArray::fromStdString(linked.at("token"));
            // A manager per station gives each its own connections, as separate machines would
            // have.
            station.network = std::make_unique<QNetworkAccessManager>();
            station.walk.placeId = station.placeId;
        }

        // Each station: new washes (and every third round a closing) added to what is still
        // unacknowledged, pushed through the proxy, then one page of its place since its mark.
        int stationsLeft = kStations;
        // The two callbacks of a station call each other in turn: push, then pull, then push
        // again. Both vectors have their full size before any callback is stored, and each call
        // looks its partner up by index, so the order of filling does not matter.
        std::vector<std::function<void()>> roundOf(kStations);
        std::vector<std::function<void()>> pullOf(kStations);
        for (int i = 0; i < kStations; ++i) {
            Station &station = stations[size_t(i)];
            pullOf[size_t(i)] = [&, i] {
                // The outcome of the page is ignored on purpose of the loop: after a failure the
                // mark has not moved, and the next round's pull asks for the same page again.
                walkPage(*station.network, proxyUrl, station.token, station.walk,
                         [&, i](bool, bool) { roundOf[size_t(i)](); });
            };
            roundOf[size_t(i)] = [&, i] {
                if (station.rounds == rounds && station.pendingWashes.empty() &&
                    station.pendingClosings.empty()) {
                    station.done = true;
                    --stationsLeft;
                    return;
                }
                // New washes are made only after an answered push. A retry therefore sends the
                // same batch under the same ids instead of growing it, and the number of washes
                // per station stays rounds times washesPerRound.
                if (station.rounds < rounds && station.recordMore) {
                    station.recordMore = false;
                    for (int w = 0; w < washesPerRound; ++w) {
                        station.pendingWashes.push_back(washOf(station, station.next++));
                    }
                    // With 12 rounds this holds at 0, 3, 6 and 9, which gives four closings per
                    // station.
                    if (station.rounds % 3 == 0) {
                        station.pendingClosings.push_back(closingOf(station, station.rounds));
                    }
                }
                // Noted before sending: the cloud may store a wash and be killed before it
                // answers, and such a row must still be recognised as pushed. A retry writes the
                // same values again.
                for (const Json &wash : station.pendingWashes) {
                    m_washBodies[{station.placeId, wash.at("clientLocalId").get<std::string>()}] =
                        wash;
                }
                // Built from an array_t so that it stays a JSON array even with no wash pending.
                const Json washes =
                    Json::array_t(station.pendingWashes.begin(), station.pendingWashes.end());
                send(*station.network, proxyUrl + QStringLiteral("/sync/activities"), "POST",
                     station.token, Json{{"activities", washes}},
                     [&, i](int status, const Json &body) {
                         // Anything but 200 says nothing about whether the washes were stored. The
                         // whole batch is sent again under the same clientLocalIds, which is what
                         // puts the cloud's handling of repeated pushes to the test.
                         if (status != 200) {
                             ++m_unanswered;
                             ++m_unansweredStatus[status];
                             QTimer::singleShot(kRetryPauseMs, roundOf[size_t(i)]);
                             return;
                         }
                         settle(station.placeId, station.pendingWashes, body, m_ackedWashes);
                         ++station.rounds;
                         station.recordMore = true;
                         if (station.pendingClosings.empty()) {
                             pullOf[size_t(i)]();
                             return;
                         }
                         // Closings go out only after the wash push of the same round was
                         // answered, so the two pushes of one station never overlap.
                         const Json closings = Json::array_t(station.pendingClosings.begin(),
                                                             station.pendingClosings.end());
                         send(*station.network, proxyUrl + QStringLiteral("/sync/closings"), "POST",
                              station.token, Json{{"closings", closings}},
                              [&, i](int closingStatus, const Json &closingBody) {
                                  if (closingStatus != 200) {
                                      ++m_unanswered;
                                      ++m_unansweredStatus[closingStatus];
                                  } else {
                                      settle(station.placeId, station.pendingClosings, closingBody,
                                             m_ackedClosings);
                                  }
                                  // The pull follows either way. A closing that failed has no
                                  // timer of its own; it stays pending and is sent after the next
                                  // answered wash push.
                                  pullOf[size_t(i)]();
                              });
                     });
            };
        }

        // The owner walks every place in turn through the proxy while the stations push.
        std::vector<Walk> ownerWalks(kStations);
        for (int i = 0; i < kStations; ++i) {
            ownerWalks[size_t(i)].placeId = stations[size_t(i)].placeId;
        }
        int ownerPlace = 0;
        bool ownerStopped = false;
        // Reads one page per place and turn. The index moves on only after a good page, wrapping
        // from 19 to 0, so a failed one is asked again for the same place. Each step is started
        // from the previous reply, so at most one owner request of this loop is under way.
        std::function<void()> ownerStep = [&] {
            if (stationsLeft == 0) {
                ownerStopped = true;
                return;
            }
            walkPage(m_network, proxyUrl, ownerToken, ownerWalks[size_t(ownerPlace)],
                     [&](bool ok, bool) {
                         if (ok) {
                             ownerPlace = (ownerPlace + 1) % kStations;
                         }
                         ownerStep();
                     });
        };

        // This only issues the first pushes. Their replies are handled once the event loop runs,
        // which the QTRY waits below take care of.
        for (auto &round : roundOf) {
            round();
        }
        ownerStep();

        // The kills, spread over the pushing: each once a share of all rounds is acknowledged.
        const auto ackedRounds = [&] {
            int total = 0;
            for (const Station &station : stations) {
                total += station.rounds;
            }
            return total;
        };
        int killed = 0;
        for (int k = 0; k < kills; ++k) {
            // Multiplied before dividing, to keep the integer result exact enough. With 20
            // stations, 12 rounds and one kill the share is 1 * 240 / 2 = 120 rounds; with 60
            // rounds and five kills it is 200, 400 and so on to 1000 of 1200, so the last kill
            // still falls within the pushing.
            const int share = (k + 1) * kStations * rounds / (kills + 1);
            QTRY_VERIFY_WITH_TIMEOUT(ackedRounds() >= share, 120000);
            CloudInstance &victim = *instances[k % 2];
            // Read before the kill, because the instance must come back where the proxy and the
            // base URLs used later expect it.
            const quint16 port = victim.port();
            victim.kill();
            ++killed;
            victim.start(port);
            // Waiting for the victim to listen and then to be ready keeps the next kill from
            // taking the second instance while the first is still down. On a timeout the end of
            // its journal is the failure message.
            QTRY_VERIFY2_WITH_TIMEOUT(victim.listening(), victim.journalTail().constData(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(victim.ready(), 20000);
            QCOMPARE(victim.port(), port);
        }
        QTRY_VERIFY_WITH_TIMEOUT(stationsLeft == 0, 240000);
        // The owner's loop looks at stationsLeft only between pages, so this wait makes sure no
        // request of it is still using ownerWalks when the direct walks begin.
        QTRY_VERIFY_WITH_TIMEOUT(ownerStopped, 30000);

        // Across instances: each station writes one wash on b, the owner one on a for the same
        // place; then the owner walks on a and each station on b, each since its own mark.
        for (Station &station : stations) {
            // These calls bypass the proxy and are not retried, as no instance is being killed any
            // more; a single failure ends the test.
            const Json wash = washOf(station, station.next++);
            const Json answer =
                call(*station.network, b.baseUrl() + QStringLiteral("/sync/activities"), "POST",
                     station.token, Json{{"activities", Json::array({wash})}});
            QVERIFY(answer.is_object());
            // settle empties this list only if the wash was answered with a serverId, so the check
            // after it proves the acknowledgement and not just a 2xx status.
            std::vector<Json> pending{wash};
            settle(station.placeId, pending, answer, m_ackedWashes);
            QVERIFY(pending.empty());
            m_washBodies[{station.placeId, wash.at("clientLocalId").get<std::string>()}] = wash;

            // Takes a number of its own and a prefixed id, so it cannot collide with a station's
            // wash. After 12 rounds of 3 washes station 5 writes s5-w36 and the owner writes
            // owner-s5-w37.
            Json ownerWash = washOf(station, station.next++);
            ownerWash["clientLocalId"] =
                "owner-" + ownerWash.at("clientLocalId").get<std::string>();
            const Json ownerAnswer =
                call(m_network, a.baseUrl() + QStringLiteral("/sync/activities"), "POST",
                     ownerToken, Json{{"activities", Json::array({ownerWash})}});
            QVERIFY(ownerAnswer.is_object());
            pending = {ownerWash};
            settle(station.placeId, pending, ownerAnswer, m_ackedWashes);
            QVERIFY(pending.empty());
            m_washBodies[{station.placeId, ownerWash.at("clientLocalId").get<std::string>()}] =
                ownerWash;
        }
        for (int i = 0; i < kStations; ++i) {
            Station &station = stations[size_t(i)];
            // Both walks continue from the marks reached during the kills. Each must find the wash
            // written through the other instance.
            QVERIFY(walkToEnd(*station.network, b.baseUrl(), station.token, station.walk));
            QVERIFY(walkToEnd(m_network, a.baseUrl(), ownerToken, ownerWalks[size_t(i)]));
        }

        TrialTally tally;
        tally.scenario = QStringLiteral("instances derrière haproxy, une tuée");
        tally.trials = kStations * rounds;
        tally.faults = killed;
        // Starts from the ids that changed between acknowledgements; the row and walk checks below
        // add to it.
        tally.duplicates = m_answerChanged;
        int washesInCloud = 0;
        int closingsInCloud = 0;
        for (const Station &station : stations) {
            bool ok = false;
            const auto rows = cloudWashes(a.baseUrl(), ownerToken, station.placeId, &ok);
            QVERIFY(ok);
            // The same place read through the other instance, with the station's token instead of
            // the owner's, must show as many distinct washes. A failed read gives an empty map and
            // so a mismatch whenever there are rows.
            QCOMPARE(cloudWashes(b.baseUrl(), station.token, station.placeId, &ok).size(),
                     rows.size());
            washesInCloud += int(rows.size());
            const auto closings = cloudClosings(b.baseUrl(), ownerToken, station.placeId);
            closingsInCloud += int(closings.size());
            const Walk &ownerWalk = ownerWalks[size_t(station.index)];
            for (const auto &[key, serverId] : m_ackedWashes) {
                if (key.first != station.placeId) {
                    continue;
                }
                const auto row = rows.find(key.second);
                if (row == rows.end()) {
                    ++tally.losses;
                    qWarning("lost: %s", key.second.c_str());
                    continue;
                }
                // One row per id is right and adds 0; three rows add 2.
                tally.duplicates += int(row->second.size()) - 1;
                const Json &kept = row->second.front();
                Json sent = m_washBodies.at(key);
                // The row must carry the very serverId the push was answered with, and the amount
                // and plate as sent.
                if (kept.at("serverId") != serverId || kept.at("amount") != sent.at("amount") ||
                    kept.at("plate") != sent.at("plate")) {
                    ++tally.corruptions;
                    qWarning("changed: %s", key.second.c_str());
                }
                // Each walker holds it once, under the serverId the push was answered with.
                for (const Walk *walk : {&station.walk, &ownerWalk}) {
                    // A wash can be in the cloud and still be missing here, if a mark moved past
                    // it before the walker got to see it. That counts as a loss, since a walker
                    // going by its mark would not come back for it.
                    const auto seen = walk->serverIds.find(key.second);
                    if (seen == walk->serverIds.end()) {
                        ++tally.losses;
                        qWarning("not pulled: %s", key.second.c_str());
                    } else if (seen->second != std::set<std::string>{serverId}) {
                        ++tally.duplicates;
                        qWarning("pulled under %zu ids: %s", seen->second.size(),
                                 key.second.c_str());
                    }
                }
            }
            for (const auto &[key, serverId] : m_ackedClosings) {
                if (key.first != station.placeId) {
                    continue;
                }
                const auto row = closings.find(key.second);
                if (row == closings.end()) {
                    ++tally.losses;
                    qWarning("closing lost: %s", key.second.c_str());
                    continue;
                }
                tally.duplicates += int(row->second.size()) - 1;
                // Closings are checked by serverId only; their amounts are not compared.
                tally.corruptions += row->second.front() == serverId ? 0 : 1;
            }
            // Nothing in the cloud that no station pushed.
            for (const auto &[clientLocalId, kept] : rows) {
                // Looks among everything sent, not only what was acknowledged, and includes the
                // owner's washes.
                if (!m_washBodies.contains({station.placeId, clientLocalId})) {
                    ++tally.corruptions;
                }
            }
        }
        QStringList statuses;
        // Gives status and count in ascending order of status, for example 0×3 503×12 for three
        // pushes without an HTTP answer and twelve answered with 503.
        for (const auto &[status, count] : m_unansweredStatus) {
            statuses << QStringLiteral("%1×%2").arg(status).arg(count);
        }
        tally.figures = QStringLiteral("%1 washes and %2 closings acknowledged, %3 and %4 in the "
                                       "cloud; %5 pushes unanswered and pushed again (%6)")
                            .arg(m_ackedWashes.size())
                            .arg(m_ackedClosings.size())
                            .arg(washesInCloud)
                            .arg(closingsInCloud)
                            .arg(m_unanswered)
                            .arg(statuses.join(QStringLiteral(" ")));
        // Printed ahead of the last checks, because a failing one returns from the test at once
        // and the figures would be missing.
        printTally(tally);
        QCOMPARE(tally.faults, kills);
        // Guards against a run that looks good only because little was acknowledged. With 12
        // rounds of 3 washes this is 20 * (36 + 2) = 760, the 2 being the station's and the
        // owner's direct washes.
        QCOMPARE(int(m_ackedWashes.size()),
                 kStations * (rounds * washesPerRound + 2)); // every wash acknowledged at last
        QVERIFY(tally.clean());
    }
};

// Runs on a QCoreApplication: the network code and timers need an event loop but no display.
QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
