#pragma once

#include "ClientAddress.h"
#include "CloudRouteTable.h"
#include "CloudStorage.h"
#include "HttpRequestReader.h"
#include "LiveHub.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

class QSslCertificate;
class QSslKey;
class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace norvy::server {

// The Norvy cloud contract over HTTP: the business's server (norvy-cloud), which the tests
// and scripts/run also start on loopback.
//
// The event loop (the thread that made the server) only reads requests and writes answers;
// each request is answered on a pool of worker threads, each with its own database
// connection, so that a long push holds no other request. Requests that hash a password
// (sign-in, registration) are answered on a small pool of their own, with connections of
// their own, so that many at once never take every request worker.
//
// Requests are read by our own HttpRequestReader rather than by Qt's HTTP server, which
// reads a request whole, with no limit, before anyone can look at it: here each connection's
// bytes go through limits as they arrive (head size and fields, a declared body over the cap
// refused before it is read, a chunked body cut at the cap) and time limits (to send a whole
// request, to stay idle), and the server goes on accepting after descriptors run out.
class CloudServer : public QObject {
public:
    // A push carries a station's queue: today's program sends it 2,000 washes at a time
    // (under 1 MiB), an older one all at once (10,000 washes are about 4 MiB). 16 MiB takes a
    // busy station's months offline in one push, and bounds what one request may hold
    // (its text, then the JSON read from it, several times larger).
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;
    // Deeper JSON is refused before it is read: no body of ours nests more than a few levels,
    // and reading or copying a value recurses once per level.
    static constexpr int kMaxJsonDepth = 64;
    static constexpr qsizetype kMaxHeadBytes = 32 * 1024;
    static constexpr int kMaxHeaderFields = 100;

    // databaseUrl: sqlite:PATH (or a bare PATH) or postgresql://….
    explicit CloudServer(const QString &databaseUrl);
    // Waits for the workers' requests under way.
    ~CloudServer() override;
    CloudServer(const CloudServer &) = delete;
    CloudServer &operator=(const CloudServer &) = delete;

    // How many requests are answered at once (at least two; by default the cores). Set
    // before listening.
    void setWorkerCount(int workers);
    // How long a client may take to send one whole request, and how long a connection may
    // stay without a request or without taking its answer, before it is closed. Set before
    // listening.
    void setTimeLimits(int requestMilliseconds, int idleMilliseconds);
    // Serves HTTPS with this certificate and key instead of HTTP. Set before listening.
    void sslSetup(const QSslCertificate &certificate, const QSslKey &key);

    // The port it listens on (the one chosen when port is 0), or 0 when it cannot.
    quint16 listen(const QHostAddress &address, quint16 port);

    // Off: /sync/closings answers 404, as a cloud that does not take closings yet
    // (norvy-cloud --without-closings, or NORVY_DEVCLOUD_WITHOUT_CLOSINGS=1).
    void setClosingsEnabled(bool enabled) { m_routes = CloudRouteTable(enabled); }

    // The limits at the doors without a token (by default RateLimits' own). Set before
    // listening.
    void setRateLimits(const RateLimits &limits) { m_limits = limits; }
    // The proxies whose X-Forwarded-For names the client (by default none: the peer is the
    // client). Set before listening.
    void setTrustedProxies(const QList<ClientAddress::Subnet> &proxies) {
        m_trustedProxies = proxies;
    }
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
    // Closes the live channel's connections with 1001 (going away), so that their clients
    // connect again to another server; part of a graceful stop.
    void closeLiveConnections();
    // Whether a request is still being answered by a worker, or a connection still has a
    // request partly received or an answer not yet sent.
    bool hasWorkInFlight() const;

    // The whole answer to one request: exposed so that it can be exercised without sockets.
    // Runs on any thread, with that thread's own connection. client: the client's address.
    Reply answer(const QByteArray &method, const QString &encodedPath, const QString &query,
                 const QByteArray &authorization, const QByteArray &body,
                 QByteArray *route = nullptr, const QString &client = QString());

    // Whether the JSON text nests arrays and objects deeper than depth (strings are skipped:
    // their brackets are text). A linear scan that reads no value.
    static bool nestsDeeperThan(QByteArrayView json, int depth);

private:
    struct Connection;

    // The calling thread's storage, opened on its first request.
    CloudStorage &store();
    void takeConnections();
    void adopt(QTcpSocket *socket, const HttpRequestReader::Limits &limits);
    Connection *find(quint64 id);
    void drop(quint64 id);
    void readFrom(quint64 id);
    void dispatch(quint64 id);
    // Answers a valid WebSocket upgrade of the live channel once its token is checked.
    void upgrade(quint64 id, const QByteArray &key, const LiveHub::Scope &scope);
    void send(quint64 id, const Reply &reply, const QByteArray &route);
    void refuse(quint64 id, int status, const QString &text);
    void timedOut(quint64 id);
    void writeJournalLine(const QByteArray &method, const QByteArray &route, int status,
                          qint64 milliseconds);

    const QString m_databaseUrl;
    // One storage (one connection) per thread that answers: a connection serves one thread.
    QMutex m_storesLock;
    std::map<QThread *, std::unique_ptr<CloudStorage>> m_stores;
    QThreadPool m_workers;
    QThreadPool m_hashing;
    // Requests handed to the workers and not yet answered; the event loop's only.
    int m_inFlight = 0;
    // Set before listening, only read afterwards.
    CloudRouteTable m_routes;
    int m_requestMilliseconds = 30'000;
    int m_idleMilliseconds = 60'000;
    std::optional<QSslConfiguration> m_tls;
    QTcpServer *m_listener = nullptr;
    QSocketNotifier *m_accepting = nullptr;
    // Said once each time descriptors run out, not at each try to accept again.
    bool m_saidOutOfDescriptors = false;
    // The open connections, the event loop's only; a worker's answer finds its connection by
    // number, and finds none when the client went away meanwhile.
    std::unordered_map<quint64, std::unique_ptr<Connection>> m_connections;
    quint64 m_nextConnection = 0;
    RateLimits m_limits;
    QList<ClientAddress::Subnet> m_trustedProxies;
    CloudStorage::TokenIdleLimits m_tokenLimits;
    QTimer m_sweep;
    bool m_sweeping = false; // the event loop's only
    std::unique_ptr<LiveHub> m_live;
    bool m_liveClosing = false;
};

} // namespace norvy::server
