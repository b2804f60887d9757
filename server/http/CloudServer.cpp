#include "CloudServer.h"

#include "HttpRequestReader.h"
#include "WebSocketFrames.h"
#include "WireLimits.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvy::server {

namespace {

// A hashing thread runs at a lower priority than the request workers (a nice value of 10,
// once per thread): a wave of sign-ins slows down sign-ins, not every poll. Where the service's
// sandbox forbids it, the thread keeps the usual priority.
void yieldToOtherRequests() {
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    }
}

// The journal's name for a request that matched no route: its path could carry anything.
const QByteArray kNoRoute = QByteArrayLiteral("/…");

// What a connection's socket reads ahead of the request reader: beyond it the kernel holds
// the client back, so a client that sends while its last request is answered costs nothing.
constexpr qint64 kReadAheadBytes = 64 * 1024;
// After descriptors ran out, the wait before trying to accept again: short enough that a
// freed descriptor is soon used, long enough not to spin.
constexpr int kAcceptRetryMilliseconds = 100;
// After a refusal, how long what the client still sends is read and dropped, so that the
// answer reaches it before the connection closes (closing on unread bytes resets it).
constexpr int kLingerMilliseconds = 5'000;

// Connections taken from the listening socket at each wake-up at most: others' requests are
// read and answered between two rounds.
constexpr int kAcceptsPerRound = 64;

QByteArray reasonPhrase(int status) {
    static const QHash<int, QByteArray> phrases = {{101, "Switching Protocols"},
                                                   {200, "OK"},
                                                   {201, "Created"},
                                                   {204, "No Content"},
                                                   {400, "Bad Request"},
                                                   {401, "Unauthorized"},
                                                   {403, "Forbidden"},
                                                   {404, "Not Found"},
                                                   {408, "Request Timeout"},
                                                   {409, "Conflict"},
                                                   {413, "Content Too Large"},
                                                   {422, "Unprocessable Content"},
                                                   {426, "Upgrade Required"},
                                                   {429, "Too Many Requests"},
                                                   {431, "Request Header Fields Too Large"},
                                                   {500, "Internal Server Error"},
                                                   {501, "Not Implemented"},
                                                   {503, "Service Unavailable"},
                                                   {505, "HTTP Version Not Supported"}};
    return phrases.value(status, QByteArrayLiteral("Status"));
}

QByteArray answerBytes(const Reply &reply, bool close) {
    QByteArray body = reply.text;
    if (body.isEmpty() && !reply.body.is_null()) {
        body = QByteArray::fromStdString(reply.body.dump());
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!body.isEmpty()) {
        head += "Content-Type: application/json\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (reply.retryAfter > 0) {
        head += "Retry-After: " + QByteArray::number(reply.retryAfter) + "\r\n";
    }
    for (const auto &[name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (close) {
        head += "Connection: close\r\n";
    }
    return head + "\r\n" + body;
}

} // namespace

struct CloudServer::Connection {
    Connection(QTcpSocket *socket, const HttpRequestReader::Limits &limits)
        : socket(socket)
        , reader(limits) {}

    QTcpSocket *socket; // the listener's child until dropped
    HttpRequestReader reader;
    // One limit at a time: to send the request under way, to stay idle, or to linger.
    QTimer timer;
    QElapsedTimer clock; // since the request under way began
    QByteArray method;   // of the request being answered, for the journal
    bool keepAlive = true;
    bool toldToContinue = false;
    bool answering = false;
    bool closing = false; // answered for the last time; what comes in is dropped
    bool halfClosed = false;
    bool dropped = false;
};

CloudServer::CloudServer(const QString &databaseUrl)
    : m_databaseUrl(databaseUrl) {
    // Opened here, on the constructing thread, so that a database that cannot be opened or
    // brought up to date stops the start; the workers open their own as they first need one.
    m_stores.emplace(QThread::currentThread(), CloudStorage::open(databaseUrl));
    // A worker keeps its thread, and so its connection, for the server's life.
    m_workers.setExpiryTimeout(-1);
    m_workers.setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
    // Sign-ins and registrations wait for one of these rather than for a request worker:
    // any number of them at once leave the request workers to everyone else. Hashing is
    // all computation and 64 MiB a hash: one thread for two cores, four at most, so that the
    // cores left answer every other request.
    m_hashing.setExpiryTimeout(-1);
    m_hashing.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
    // Tokens that went idle are removed in small rounds on a worker, never on the event loop.
    m_sweep.setInterval(kSweepEveryMs);
    QObject::connect(&m_sweep, &QTimer::timeout, this, [this] {
        if (m_sweeping) {
            return;
        }
        m_sweeping = true;
        m_workers.start([this] {
            try {
                sweepExpiredTokens();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "norvy-cloud: token sweep failed: %s\n", e.what());
            }
            QMetaObject::invokeMethod(
                this, [this] { m_sweeping = false; }, Qt::QueuedConnection);
        });
    });
    m_sweep.start();
    // Tokens of live connections ended elsewhere (another server, idle expiry, a place code
    // renewed) are found by asking again, on a worker.
    m_live = std::make_unique<LiveHub>(databaseUrl);
    m_live->setTokenCheck(
        [this](const QStringList &tokens, std::function<void(QStringList)> ended) {
            m_workers.start([this, tokens, ended = std::move(ended)] {
                QStringList gone;
                try {
                    CloudStorage &storage = store();
                    for (const QString &token : tokens) {
                        if (!storage.findToken(token, m_tokenLimits)) {
                            gone << token;
                        }
                    }
                } catch (const std::exception &e) {
                    // The database out of reach: nobody is closed on a guess.
                    std::fprintf(stderr, "norvy-cloud: live tokens not checked: %s\n", e.what());
                    gone.clear();
                }
                QMetaObject::invokeMethod(
                    m_live.get(), [ended, gone] { ended(gone); }, Qt::QueuedConnection);
            });
        });
}

void CloudServer::setTokenIdleDays(int ownerDays, int placeDays) {
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    m_tokenLimits = {ownerDays * kDayMs, placeDays * kDayMs};
}

qint64 CloudServer::sweepExpiredTokens() {
    CloudStorage &storage = store();
    qint64 removed = 0;
    for (int round = 0; round < kSweepRounds; ++round) {
        const qint64 now = storage.removeExpiredTokens(m_tokenLimits, kSweepBatch);
        removed += now;
        if (now < kSweepBatch) {
            break;
        }
    }
    return removed;
}

CloudServer::~CloudServer() {
    // The connections go only once no worker can be using one.
    m_workers.waitForDone();
    m_hashing.waitForDone();
    m_live.reset();
    // The sockets go before the connections that their signals name.
    for (const auto &[id, connection] : m_connections) {
        connection->socket->disconnect(this);
    }
    delete m_accepting;
    delete m_listener;
    m_connections.clear();
    const QMutexLocker lock(&m_storesLock);
    m_stores.clear();
}

void CloudServer::setWorkerCount(int workers) {
    m_workers.setMaxThreadCount(qMax(2, workers));
}

CloudStorage &CloudServer::store() {
    QThread *const thread = QThread::currentThread();
    {
        const QMutexLocker lock(&m_storesLock);
        if (const auto it = m_stores.find(thread); it != m_stores.end()) {
            return *it->second;
        }
    }
    // Opened outside the lock: a PostgreSQL connection takes a round trip or more, and
    // another worker opening its own must not wait for it.
    std::unique_ptr<CloudStorage> opened = CloudStorage::open(m_databaseUrl, false);
    const QMutexLocker lock(&m_storesLock);
    return *m_stores.emplace(thread, std::move(opened)).first->second;
}

void CloudServer::setTimeLimits(int requestMilliseconds, int idleMilliseconds) {
    m_requestMilliseconds = requestMilliseconds;
    m_idleMilliseconds = idleMilliseconds;
}

void CloudServer::sslSetup(const QSslCertificate &certificate, const QSslKey &key) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls = tls;
}

quint16 CloudServer::listen(const QHostAddress &address, quint16 port) {
    // QTcpServer opens and binds the socket; the connections are accepted here rather than by
    // it: out of descriptors, Qt 6.4 tries again at once, for ever, at full speed.
    auto *listener = new QTcpServer(this);
    // Qt's backlog of 50 overflows under a burst of connections (an idle flood): the kernel
    // then drops new ones, a health check's too, which wait a second to try again. The
    // kernel caps it at its own limit.
    listener->setListenBacklogSize(SOMAXCONN);
    if (!listener->listen(address, port)) {
        delete listener;
        return 0;
    }
    listener->pauseAccepting();
    m_listener = listener;
    m_accepting = new QSocketNotifier(listener->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &CloudServer::takeConnections);
    return listener->serverPort();
}

void CloudServer::takeConnections() {
    const HttpRequestReader::Limits limits{kMaxHeadBytes, kMaxHeaderFields, kMaxBodyBytes};
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        const int descriptor = ::accept4(int(m_listener->socketDescriptor()), nullptr, nullptr,
                                         SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            // Out of descriptors (or of memory): stop for a moment and try again, since the
            // connections that close meanwhile free descriptors.
            if (!m_saidOutOfDescriptors) {
                std::fprintf(stderr, "norvy-cloud: cannot accept connections (%s): trying again\n",
                             std::strerror(errno));
                std::fflush(stderr);
                m_saidOutOfDescriptors = true;
            }
            m_accepting->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMilliseconds, this, [this] {
                if (m_accepting) {
                    m_accepting->setEnabled(true);
                }
            });
            return;
        }
        if (m_saidOutOfDescriptors) {
            std::fprintf(stderr, "norvy-cloud: accepting connections again\n");
            std::fflush(stderr);
            m_saidOutOfDescriptors = false;
        }
        QTcpSocket *socket = m_tls ? new QSslSocket(m_listener) : new QTcpSocket(m_listener);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
            // Handed over at once, its handshake under way: the time limits cover a client
            // that never finishes it.
            tls->setSslConfiguration(*m_tls);
            tls->startServerEncryption();
        }
        adopt(socket, limits);
    }
}

void CloudServer::adopt(QTcpSocket *socket, const HttpRequestReader::Limits &limits) {
    const quint64 id = ++m_nextConnection;
    auto connection = std::make_unique<Connection>(socket, limits);
    socket->setReadBufferSize(kReadAheadBytes);
    connection->timer.setSingleShot(true);
    connect(&connection->timer, &QTimer::timeout, this, [this, id] { timedOut(id); });
    connect(socket, &QTcpSocket::readyRead, this, [this, id] { readFrom(id); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id] {
        Connection *const c = find(id);
        if (!c || c->socket->bytesToWrite() > 0) {
            return;
        }
        if (c->closing && !c->halfClosed) {
            // The last answer has left: say so, and read on until the client closes.
            c->halfClosed = true;
            if (qobject_cast<QSslSocket *>(c->socket)) {
                c->socket->disconnectFromHost();
            } else {
                ::shutdown(int(c->socket->socketDescriptor()), SHUT_WR);
            }
        } else if (!c->closing && !c->answering && !c->reader.started()) {
            c->timer.start(m_idleMilliseconds);
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
    connection->timer.start(m_idleMilliseconds);
    m_connections.emplace(id, std::move(connection));
}

CloudServer::Connection *CloudServer::find(quint64 id) {
    const auto it = m_connections.find(id);
    return it == m_connections.end() || it->second->dropped ? nullptr : it->second.get();
}

void CloudServer::drop(quint64 id) {
    Connection *const c = find(id);
    if (!c) {
        return;
    }
    // Forgotten later: this may run inside a signal of the socket or of the timer.
    c->dropped = true;
    c->timer.stop();
    c->socket->disconnect(this);
    c->socket->deleteLater();
    QMetaObject::invokeMethod(
        this, [this, id] { m_connections.erase(id); }, Qt::QueuedConnection);
}

void CloudServer::readFrom(quint64 id) {
    Connection *const c = find(id);
    if (!c || c->answering) {
        // The next request is read once this one is answered.
        return;
    }
    QTcpSocket *const socket = c->socket;
    if (c->closing) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    while (socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->peek(qMin(socket->bytesAvailable(), kReadAheadBytes));
        const bool wasStarted = c->reader.started();
        socket->skip(c->reader.feed(chunk));
        if (!wasStarted && c->reader.started()) {
            // The whole request must come within the limit, however slowly it trickles.
            c->clock.start();
            c->timer.start(m_requestMilliseconds);
        }
        switch (c->reader.state()) {
        case HttpRequestReader::State::Refused:
            refuse(id, c->reader.refusalStatus(), c->reader.refusalText());
            return;
        case HttpRequestReader::State::Complete:
            dispatch(id);
            return;
        default:
            if (c->reader.expectsContinue() && !c->toldToContinue) {
                c->toldToContinue = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            break;
        }
    }
}

void CloudServer::dispatch(quint64 id) {
    static const QSet<QByteArray> methods = {"GET", "POST", "PATCH", "DELETE", "PUT"};
    Connection *const c = find(id);
    c->timer.stop();
    c->answering = true;
    c->toldToContinue = false;
    const HttpRequestReader::Request request = c->reader.take();
    c->keepAlive = request.keepAlive;
    c->method = methods.contains(request.method) ? request.method : QByteArrayLiteral("OTHER");
    const QUrl url = QUrl::fromEncoded(request.target);
    const QByteArray method = c->method;
    const QString path = url.path(QUrl::FullyEncoded);
    const QString query = url.query(QUrl::FullyEncoded);
    const QByteArray authorization = request.header("Authorization");
    const QByteArray body = request.body;
    QByteArray forwardedFor;
    for (const auto &[name, value] : request.headers) {
        if (name.compare("X-Forwarded-For", Qt::CaseInsensitive) == 0) {
            forwardedFor += (forwardedFor.isEmpty() ? "" : ",") + value;
        }
    }
    const QString client =
        ClientAddress::of(c->socket->peerAddress(), forwardedFor, m_trustedProxies);

    // Liveness is the event loop's own: answered here, even while every worker is busy.
    if (method == "GET" && path == QStringLiteral("/healthz")) {
        send(id, Reply{200, Json{{"status", "ok"}}}, "/healthz");
        return;
    }

    // The live channel: a valid upgrade is answered once its token is checked, on a worker as
    // every token; anything else goes to its route, which refuses it (401, or 426).
    if (method == "GET" && path == QStringLiteral("/sync/live")) {
        const QByteArray key = request.header("Sec-WebSocket-Key");
        const bool upgrading = request.header("Upgrade").toLower().contains("websocket") &&
                               request.header("Connection").toLower().contains("upgrade") &&
                               request.header("Sec-WebSocket-Version").trimmed() == "13" &&
                               WebSocketFrames::isValidKey(key);
        if (upgrading) {
            ++m_inFlight;
            m_workers.start([=, this] {
                std::optional<LiveHub::Scope> scope;
                Reply refusal = Reply::invalidToken();
                try {
                    if (authorization.startsWith("Bearer ")) {
                        const QString token = QString::fromUtf8(authorization.mid(7)).trimmed();
                        if (const auto owner = store().findToken(token, m_tokenLimits)) {
                            const bool isOwner = owner->kind == QStringLiteral("owner");
                            scope = LiveHub::Scope{isOwner ? owner->userId : QString(),
                                                   isOwner ? QString() : owner->placeId, token};
                        }
                    }
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "norvy-cloud: database unavailable: %s\n", e.what());
                    refusal =
                        Reply::error(503, QStringLiteral("Service momentanément indisponible"));
                }
                QMetaObject::invokeMethod(
                    this,
                    [=, this] {
                        --m_inFlight;
                        if (scope) {
                            upgrade(id, key, *scope);
                        } else {
                            send(id, refusal, "/sync/live");
                        }
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
    }

    ++m_inFlight;
    const auto matched = m_routes.match(method, CloudRouteTable::segments(path));
    QThreadPool &pool = matched && matched->route->hashesPassword ? m_hashing : m_workers;
    const bool hashing = &pool == &m_hashing;
    pool.start([=, this] {
        if (hashing) {
            yieldToOtherRequests();
        }
        Reply reply;
        QByteArray route = kNoRoute;
        try {
            reply = answer(method, path, query, authorization, body, &route, client);
        } catch (const std::exception &e) {
            // The engine's message names no value: statements are parameterized.
            std::fprintf(stderr, "norvy-cloud: internal error: %s\n", e.what());
            reply = Reply::internalError();
        }
        // Sockets are the event loop's: the answer is written there. A client gone meanwhile
        // took its connection, and the request with it.
        QMetaObject::invokeMethod(
            this,
            [=, this, reply = std::move(reply)] {
                --m_inFlight;
                send(id, reply, route);
            },
            Qt::QueuedConnection);
    });
}

void CloudServer::send(quint64 id, const Reply &reply, const QByteArray &route) {
    Connection *const c = find(id);
    if (!c) {
        return;
    }
    c->answering = false;
    c->socket->write(answerBytes(reply, !c->keepAlive));
    writeJournalLine(c->method, route, reply.status, c->clock.elapsed());
    if (!c->keepAlive) {
        c->closing = true;
        c->timer.start(kLingerMilliseconds);
        return;
    }
    // Idle from now: the answer must be taken, and the next request begun, within the limit.
    c->timer.start(m_idleMilliseconds);
    if (c->socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(
            this, [this, id] { readFrom(id); }, Qt::QueuedConnection);
    }
}

void CloudServer::upgrade(quint64 id, const QByteArray &key, const LiveHub::Scope &scope) {
    Connection *const c = find(id);
    if (!c) {
        return;
    }
    if (m_liveClosing) {
        // Stopping: the client is told to go elsewhere.
        send(id, Reply::error(503, QStringLiteral("Service momentanément indisponible")),
             "/sync/live");
        return;
    }
    QTcpSocket *const socket = c->socket;
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                  WebSocketFrames::acceptKey(key) + "\r\n\r\n");
    writeJournalLine(c->method, "/sync/live", 101, c->clock.elapsed());
    // The socket leaves HTTP: no more request or idle limits, the hub keeps it from now.
    c->dropped = true;
    c->timer.stop();
    socket->disconnect(this);
    QMetaObject::invokeMethod(
        this, [this, id] { m_connections.erase(id); }, Qt::QueuedConnection);
    m_live->adopt(socket, scope);
}

void CloudServer::refuse(quint64 id, int status, const QString &text) {
    Connection *const c = find(id);
    const QByteArray method =
        c->reader.method().isEmpty() ? QByteArrayLiteral("-") : c->reader.method().left(16);
    c->socket->write(answerBytes(Reply::error(status, text), true));
    writeJournalLine(method, kNoRoute, status, c->clock.isValid() ? c->clock.elapsed() : 0);
    c->closing = true;
    c->socket->skip(c->socket->bytesAvailable());
    c->timer.start(kLingerMilliseconds);
}

void CloudServer::timedOut(quint64 id) {
    Connection *const c = find(id);
    if (!c) {
        return;
    }
    if (c->reader.started() && !c->closing) {
        refuse(id, 408, QStringLiteral("Délai d’envoi de la requête dépassé"));
    } else if (c->closing || c->socket->bytesToWrite() > 0) {
        // Lingered long enough, or an answer the client does not take.
        c->socket->abort();
    } else {
        c->socket->disconnectFromHost();
    }
}

void CloudServer::writeJournalLine(const QByteArray &method, const QByteArray &route, int status,
                                   qint64 milliseconds) {
    // Short and random: enough to find one request's lines, nothing to guess a caller by.
    const QByteArray id =
        QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    std::fprintf(stderr, "req=%s %s %s %d %lldms\n", id.constData(), method.constData(),
                 route.constData(), status, static_cast<long long>(milliseconds));
    std::fflush(stderr);
}

void CloudServer::stopAccepting() {
    delete m_accepting;
    m_accepting = nullptr;
    if (m_listener) {
        m_listener->close();
    }
}

void CloudServer::closeLiveConnections() {
    m_liveClosing = true;
    m_live->closeAll(WebSocketFrames::kGoingAway);
}

bool CloudServer::hasWorkInFlight() const {
    if (m_inFlight > 0 || (m_liveClosing && m_live->connectionCount() > 0)) {
        return true;
    }
    for (const auto &[id, c] : m_connections) {
        // A last answer not yet sent counts too: the stop must not cut it.
        if (!c->dropped && ((!c->closing && c->reader.started()) || c->answering ||
                            c->socket->bytesToWrite() > 0)) {
            return true;
        }
    }
    return false;
}

bool CloudServer::nestsDeeperThan(QByteArrayView json, int depth) {
    int level = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++level > depth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            // Unbalanced closings are left to the parse, which refuses them.
            --level;
        }
    }
    return false;
}

Reply CloudServer::answer(const QByteArray &method, const QString &encodedPath,
                          const QString &query, const QByteArray &authorization,
                          const QByteArray &body, QByteArray *route, const QString &client) {
    if (body.size() > kMaxBodyBytes) {
        return Reply::error(413, QStringLiteral("Requête trop volumineuse"));
    }
    const auto match = m_routes.match(method, CloudRouteTable::segments(encodedPath));
    if (!match) {
        return Reply::notFound();
    }
    if (route) {
        *route = match->route->pattern.toUtf8();
    }
    Json json = Json::object();
    if (nestsDeeperThan(body, kMaxJsonDepth)) {
        // Before any parse: reading, copying and freeing a value each recurse once per level.
        return Reply::error(400, QStringLiteral("Requête illisible : JSON trop imbriqué"));
    }
    // No JSON text holds a raw NUL byte, and the parser takes one for the end of its input:
    // what follows it would be dropped unread rather than refused.
    if (body.contains('\0')) {
        return Reply::error(400, QStringLiteral("Requête illisible : un objet JSON est attendu"));
    }
    if (!body.trimmed().isEmpty()) {
        json = Json::parse(body.begin(), body.end(), nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            return Reply::error(400,
                                QStringLiteral("Requête illisible : un objet JSON est attendu"));
        }
    }
    CloudStorage *opened = nullptr;
    try {
        opened = &store();
    } catch (const std::exception &e) {
        // This worker's connection cannot be opened: the database is out of reach, which is
        // what readiness reports, and a state no request can be answered in.
        std::fprintf(stderr, "norvy-cloud: database unavailable: %s\n", e.what());
        if (match->route->pattern == QStringLiteral("/readyz")) {
            return {503, Json{{"status", "unavailable"}}};
        }
        return Reply::error(503, QStringLiteral("Service momentanément indisponible"));
    }
    CloudStorage &storage = *opened;
    Caller caller;
    if (authorization.startsWith("Bearer ")) {
        const QString token = QString::fromUtf8(authorization.mid(7)).trimmed();
        if (const auto owner = storage.findToken(token, m_tokenLimits)) {
            caller.kind =
                owner->kind == QStringLiteral("owner") ? Caller::Kind::Owner : Caller::Kind::Place;
            caller.userId = owner->userId;
            caller.placeId = owner->placeId;
            caller.token = token;
        }
    }
    return CloudRouteTable::call(*match, RouteCall{caller, match->args, query, json, storage,
                                                   client, m_limits, m_live.get()});
}

} // namespace norvy::server
