// Two norvy-cloud servers on one PostgreSQL database, with writers pushing to the same places
// through both and readers walking each place with their since marks while the pushes go on.

#include "DevCloudProcess.h"
#include "PostgresCluster.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

using norvy::test::DevCloudProcess;
using norvy::test::PostgresCluster;
using Json = nlohmann::ordered_json;

namespace {

// Each writer sends 12 batches of 20, but batches 2, 5, 8 and 11 repeat the washes of the batch
// before. That leaves 8 × 20 = 160 distinct washes per writer, 640 in all, 320 for each place.
constexpr int kWriters = 4;
constexpr int kBatches = 12;
constexpr int kWashesPerBatch = 20;
// Smaller than the 10 washes a batch holds for one place, so readers must cross page ends inside a
// batch.
constexpr int kReaderLimit = 7;
// Written in the same fixed-width form as the stamps, so comparing the strings compares the times.
const QString kStart = QStringLiteral("1970-01-01T00:00:00.000Z");

// What is compared between a reader and the cloud. Equality covers all three fields, so holding an
// earlier version of a wash counts as a difference.
struct Seen {
    std::string receivedAt;
    std::string serverId;
    int amount = 0;
    bool operator==(const Seen &) const = default;
};

} // namespace

// Everything runs on one thread: writers and readers are chains of callbacks, each answer starting
// the next request, so many requests are in flight at once while the shared counters and maps need
// no lock. The blocking helpers serve the setup before the chains start and the final check after
// they end.
class CloudConcurrencyTest : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;

    // Sends a request and calls back with the status and the parsed body.
    void send(const QString &baseUrl, const QByteArray &method, const QString &path,
              const QByteArray &token, const Json &body,
              const std::function<void(int, const Json &)> &done) {
        QNetworkRequest request(QUrl(baseUrl + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        if (!token.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token);
        }
        // A null body is sent as no bytes at all, not as the JSON text "null".
        QNetworkReply *reply = m_network.sendCustomRequest(
            request, method,
            body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // The callback is copied into the lambda because the caller's function object may be gone
        // when the reply finishes.
        connect(reply, &QNetworkReply::finished, this, [reply, done] {
            reply->deleteLater();
            const QByteArray text = reply->readAll();
            // Without an HTTP answer the status attribute is empty and becomes 0. Text that is not
            // JSON gives a discarded value instead of an exception, so is_object() is false for
            // it.
            done(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 Json::parse(text.begin(), text.end(), nullptr, false));
        });
    }

    // Blocks on a nested event loop until the answer comes. Returns null for any status outside
    // 200–299, which callers detect with is_object().
    Json call(const QString &baseUrl, const QByteArray &method, const QString &path,
              const QByteArray &token, const Json &body = Json()) {
        QEventLoop loop;
        Json answer;
        send(baseUrl, method, path, token, body, [&](int status, const Json &got) {
            answer = status / 100 == 2 ? got : Json();
            loop.quit();
        });
        loop.exec();
        return answer;
    }

    // A place's washes as the cloud keeps them, walked page by page without since.
    std::map<std::string, Seen> cloudRows(const QString &baseUrl, const QByteArray &token,
                                          const QString &placeId) {
        std::map<std::string, Seen> rows;
        for (int page = 0;; ++page) {
            const Json got = call(baseUrl, "GET",
                                  QStringLiteral("/sync/activities?placeId=%1&page=%2&limit=50")
                                      .arg(placeId)
                                      .arg(page),
                                  token);
            if (!got.is_object()) {
                // An empty map stands for a failed walk; it cannot pass the later size check,
                // since every place has pushed washes.
                return {};
            }
            for (const Json &w : got.at("activities")) {
                const bool first = rows.emplace(w.at("clientLocalId").get<std::string>(),
                                                Seen{w.at("receivedAt").get<std::string>(),
                                                     w.at("serverId").get<std::string>(),
                                                     w.at("amount").get<int>()})
                                       .second;
                if (!first) {
                    return {}; // a wash on two pages
                }
            }
            // A short page is the last one: 320 washes give six full pages, then one of 20. An
            // exact multiple of 50 would end on an empty page.
            if (got.at("activities").size() < 50) {
                return rows;
            }
        }
    }

private slots:
    // Every push answered is kept whole, each wash once; and every reader that walks a place
    // by asking again since the last stamp it saw ends with exactly the cloud's washes of that
    // place, in their last version: no wash committed behind a reader's mark is ever missed.
    void readersMissNothingWhileServersWrite() {
        PostgresCluster cluster;
        QVERIFY2(cluster.isRunning(), qPrintable(cluster.problem()));
        const QString url = cluster.newDatabase();
        QVERIFY(!url.isEmpty());
        // Declared after the cluster, so both servers are destroyed before it.
        DevCloudProcess first({QStringLiteral("--database"), url});
        DevCloudProcess second({QStringLiteral("--database"), url});
        QVERIFY(first.isRunning() && second.isRunning());
        const QString servers[2] = {first.baseUrl(), second.baseUrl()};

        const Json registered = call(servers[0], "POST", QStringLiteral("/auth/register"), {},
                                     Json{{"phone", "+22990000001"}, {"password", "secret1"}});
        QVERIFY(registered.is_object());
        const QByteArray token = QByteArray::fromStdString(registered.at("token"));
        // Created through the second server with the token the first one issued, so the two must
        // already share their accounts.
        const Json company = call(servers[1], "POST", QStringLiteral("/owner/companies"), token,
                                  Json{{"name", "Lavage"}});
        QVERIFY(company.is_object());
        QStringList places;
        for (const char *name : {"Akwa", "Bonapriso"}) {
            const Json place =
                call(servers[places.size() % 2], "POST",
                     QStringLiteral("/owner/companies/%1/places")
                         .arg(QString::fromStdString(company.at("id").get<std::string>())),
                     token, Json{{"name", name}});
            QVERIFY(place.is_object());
            places << QString::fromStdString(place.at("id").get<std::string>());
        }

        // Writers: each batch mixes both places, and every third one pushes again (changed)
        // washes of the batch before, so readers also see washes received a second time.
        int writersLeft = kWriters;
        int failedPushes = 0;
        // A set, so a wash pushed again does not raise the expected count.
        std::map<QString, std::set<std::string>> pushed; // place → clientLocalIds
        std::vector<std::function<void(int)>> writers(kWriters);
        for (int w = 0; w < kWriters; ++w) {
            writers[w] = [&, w](int batch) {
                // Reached from the callback of the last batch, so a writer counts as finished once
                // all its pushes are answered, not merely sent.
                if (batch == kBatches) {
                    --writersLeft;
                    return;
                }
                Json washes = Json::array();
                const bool again = batch % 3 == 2;
                for (int i = 0; i < kWashesPerBatch; ++i) {
                    // Batch 2 reuses the numbers of batch 1, 20 to 39, with amount 3002 in place
                    // of 2000. The same number gives the same id and the same place, so it is a
                    // new version of the wash, not another wash.
                    const int n = (again ? batch - 1 : batch) * kWashesPerBatch + i;
                    const QString placeId = places.at(n % 2);
                    const std::string id = QStringLiteral("w%1-%2").arg(w).arg(n).toStdString();
                    pushed[placeId].insert(id);
                    washes.push_back(Json{{"clientLocalId", id},
                                          {"placeId", placeId.toStdString()},
                                          {"plate", "LT-" + id},
                                          {"serviceName", "Lavage"},
                                          {"employeeName", "Koffi"},
                                          {"performedAt", "2025-03-03T10:00:00.000Z"},
                                          {"updatedAt", "2025-03-03T10:00:00.000Z"},
                                          {"amount", again ? 3000 + batch : 2000}});
                }
                send(servers[w % 2], "POST", QStringLiteral("/sync/activities"), token,
                     Json{{"activities", washes}}, [&, w, batch](int status, const Json &body) {
                         // The status is tested first so that the results of a refused push are
                         // not looked up.
                         if (status != 200 || body.at("results").size() != kWashesPerBatch) {
                             ++failedPushes;
                         }
                         // The next batch leaves only after this answer, so a changed wash cannot
                         // overtake its first version. The chain goes on after a failure too,
                         // otherwise writersLeft would not reach 0 and the readers would not stop.
                         writers[w](batch + 1);
                     });
            };
        }

        // Readers: two per place, one on each server.
        struct Reader {
            QString placeId;
            QString server;
            QString since = kStart;
            std::map<std::string, Seen> seen;
            bool done = false;
            int backwards = 0; // rows older than the mark asked
        };
        std::vector<Reader> readers;
        for (const QString &placeId : places) {
            for (const QString &server : servers) {
                readers.push_back(Reader{placeId, server});
            }
        }
        std::function<void(Reader &)> read = [&](Reader &reader) {
            // Taken before the request leaves, not when the answer arrives: a short page asked for
            // while a push was still open may lack that push's washes, and must not end the walk.
            const bool writersDone = writersLeft == 0;
            send(reader.server, "GET",
                 QStringLiteral("/sync/activities?placeId=%1&page=0&limit=%2&since=%3")
                     .arg(reader.placeId)
                     .arg(kReaderLimit)
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(reader.since))),
                 token, Json(), [&, writersDone](int status, const Json &body) {
                     QCOMPARE_EQ(status, 200); // reported; the reader stops here
                     const Json &washes = body.at("activities");
                     for (const Json &w : washes) {
                         const std::string at = w.at("receivedAt");
                         // A stamp equal to the mark is not backwards, as the last wash seen may
                         // be sent again. The mark itself moves after the loop, so the whole page
                         // is judged against the one that was asked.
                         reader.backwards += at < reader.since.toStdString() ? 1 : 0;
                         Seen &known = reader.seen[w.at("clientLocalId").get<std::string>()];
                         // A wash not seen before has an empty stamp, which sorts before any
                         // other, so it is stored. An older version arriving late does not replace
                         // a newer one.
                         if (at >= known.receivedAt) {
                             known = Seen{at, w.at("serverId"), w.at("amount").get<int>()};
                         }
                     }
                     if (!washes.empty()) {
                         // Takes the last row as the newest, which relies on pages sorted by
                         // receivedAt. Since page 0 is asked each time, a full page moves the walk
                         // on only if its last stamp is later than the mark.
                         reader.since = QString::fromStdString(washes.back().at("receivedAt"));
                     }
                     // Done once a walk begun after the last push came to the end.
                     if (writersDone && washes.size() < size_t(kReaderLimit)) {
                         reader.done = true;
                         return;
                     }
                     read(reader);
                 });
        };
        for (int w = 0; w < kWriters; ++w) {
            writers[w](0);
        }
        // Started once the vector is complete: the callbacks keep references to its elements, and
        // growing it could move them.
        for (Reader &reader : readers) {
            read(reader);
        }
        // The wait runs the event loop that drives every chain, for four minutes at most. A check
        // failing inside a callback leaves only that callback, so the second condition ends the
        // wait early.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(readers.begin(), readers.end(), [](const Reader &r) { return r.done; }) ||
                QTest::currentTestFailed(),
            240000);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(failedPushes, 0);

        // Kept across both places, so one server id cannot serve two washes even in different
        // places.
        std::set<std::string> serverIds;
        for (const QString &placeId : places) {
            const auto rows = cloudRows(servers[0], token, placeId);
            // Equal sizes here, with each id found in the pushed set below, prove that the cloud
            // holds exactly the pushed washes.
            QCOMPARE(rows.size(), pushed[placeId].size());
            QCOMPARE(cloudRows(servers[1], token, placeId), rows);
            for (const auto &[clientLocalId, row] : rows) {
                QVERIFY(pushed[placeId].count(clientLocalId) == 1);
                QVERIFY(serverIds.insert(row.serverId).second); // each wash stored once
            }
            for (const Reader &reader : readers) {
                if (reader.placeId == placeId) {
                    QCOMPARE(reader.backwards, 0);
                    // The stamps are compared too, so a reader must hold the version received
                    // last, such as 3002 and not 2000 for a wash of batch 1.
                    QVERIFY(reader.seen == rows);
                }
            }
        }
    }
};

// Supplies the application object the network and event loops need, without a GUI.
QTEST_GUILESS_MAIN(CloudConcurrencyTest)
#include "tst_cloud_concurrency.moc"
