#pragma once

#include "CloudRouteTable.h"
#include "CloudStorage.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <map>
#include <memory>

namespace norvy::server {

// The Norvy cloud contract over HTTP: the business's server (norvy-cloud), which the tests
// and scripts/run also start on loopback.
//
// The event loop (the thread that made the server) only reads requests and writes answers;
// each request is answered on a pool of worker threads, each with its own database
// connection, so that a long push or a password's hashing holds no other request.
class CloudServer : public QAbstractHttpServer {
public:
    // One push carries the whole queue (10,000 washes are about 4 MiB): capped well above that.
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

    // databaseUrl: sqlite:PATH (or a bare PATH) or postgresql://….
    explicit CloudServer(const QString &databaseUrl);
    // Waits for the workers' requests under way.
    ~CloudServer() override;
    CloudServer(const CloudServer &) = delete;
    CloudServer &operator=(const CloudServer &) = delete;

    // How many requests are answered at once (at least two; by default the cores). Set
    // before listening.
    void setWorkerCount(int workers);

    // Off: /sync/closings answers 404, as a cloud that does not take closings yet
    // (norvy-cloud --without-closings, or NORVY_DEVCLOUD_WITHOUT_CLOSINGS=1).
    void setClosingsEnabled(bool enabled) { m_routes = CloudRouteTable(enabled); }

    // How long an owner's and a station's token may go unused before it ends (0: never). Set
    // before listening.
    void setTokenIdleDays(int ownerDays, int placeDays);
    // Removes tokens idle past their limit, on the calling thread's connection, in rounds of
    // kSweepBatch and at most kSweepRounds of them (the rest waits for the next sweep); gives
    // how many. Runs by itself every kSweepEveryMs on a worker.
    qint64 sweepExpiredTokens();
    static constexpr int kSweepBatch = 500;
    static constexpr int kSweepRounds = 20;
    static constexpr int kSweepEveryMs = 10 * 60 * 1000;

    // The first of a graceful stop: no new connection is taken; those open stay served.
    void stopAccepting();
    // Whether a request is still being answered by a worker, or a connection still has a
    // request partly received or an answer not yet sent.
    bool hasWorkInFlight() const;

    // The whole answer to one request: exposed so that it can be exercised without sockets.
    // Runs on any thread, with that thread's own connection.
    Reply answer(const QByteArray &method, const QString &encodedPath, const QString &query,
                 const QByteArray &authorization, const QByteArray &body,
                 QByteArray *route = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    // The calling thread's storage, opened on its first request.
    CloudStorage &store();
    void send(const QHttpServerRequest &request, QTcpSocket *socket, const Reply &reply,
              const QByteArray &method, const QByteArray &route, const QElapsedTimer &clock);
    void writeJournalLine(const QByteArray &method, const QByteArray &route, int status,
                          qint64 milliseconds);

    const QString m_databaseUrl;
    // One storage (one connection) per thread that answers: a connection serves one thread.
    QMutex m_storesLock;
    std::map<QThread *, std::unique_ptr<CloudStorage>> m_stores;
    QThreadPool m_workers;
    // Requests handed to the workers and not yet answered; the event loop's only.
    int m_inFlight = 0;
    // Set before listening, only read afterwards.
    CloudRouteTable m_routes;
    CloudStorage::TokenIdleLimits m_tokenLimits;
    QTimer m_sweep;
    bool m_sweeping = false; // the event loop's only
};

} // namespace norvy::server
