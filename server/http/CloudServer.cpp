#include "CloudServer.h"

#include "WireLimits.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace norvy::server {

namespace {

// The journal's name for a request that matched no route: its path could carry anything.
const QByteArray kNoRoute = QByteArrayLiteral("/…");

} // namespace

CloudServer::CloudServer(const QString &databaseUrl)
    : m_databaseUrl(databaseUrl) {
    // Opened here, on the constructing thread, so that a database that cannot be opened or
    // brought up to date stops the start; the workers open their own as they first need one.
    m_stores.emplace(QThread::currentThread(), CloudStorage::open(databaseUrl));
    // A worker keeps its thread, and so its connection, for the server's life.
    m_workers.setExpiryTimeout(-1);
    m_workers.setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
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

bool CloudServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    static const QHash<QHttpServerRequest::Method, QByteArray> methods = {
        {QHttpServerRequest::Method::Get, "GET"},
        {QHttpServerRequest::Method::Post, "POST"},
        {QHttpServerRequest::Method::Patch, "PATCH"},
        {QHttpServerRequest::Method::Delete, "DELETE"},
        {QHttpServerRequest::Method::Put, "PUT"}};
    QElapsedTimer clock;
    clock.start();
    // Everything the worker needs is copied here: the request object belongs to the
    // connection and is read again for the connection's next request.
    const QByteArray method = methods.value(request.method(), QByteArrayLiteral("OTHER"));
    const QString path = request.url().path(QUrl::FullyEncoded);
    const QString query = request.url().query(QUrl::FullyEncoded);
    const QByteArray authorization = request.value("Authorization");
    const QByteArray body = request.body();

    // Liveness is the event loop's own: answered here, even while every worker is busy.
    if (method == "GET" && path == QStringLiteral("/healthz")) {
        send(request, socket, Reply{200, Json{{"status", "ok"}}}, method, "/healthz", clock);
        return true;
    }

    ++m_inFlight;
    const QPointer<QTcpSocket> connection(socket);
    const QHttpServerRequest *const asked = &request;
    m_workers.start([=, this] {
        Reply reply;
        QByteArray route = kNoRoute;
        try {
            reply = answer(method, path, query, authorization, body, &route);
        } catch (const std::exception &e) {
            // The engine's message names no value: statements are parameterized.
            std::fprintf(stderr, "norvy-cloud: internal error: %s\n", e.what());
            reply = Reply::internalError();
        }
        // Sockets are the event loop's: the answer is written there.
        QMetaObject::invokeMethod(
            this,
            [=, this, reply = std::move(reply)] {
                --m_inFlight;
                // A client gone meanwhile took its connection, and the request with it.
                if (connection) {
                    send(*asked, connection, reply, method, route, clock);
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

void CloudServer::send(const QHttpServerRequest &request, QTcpSocket *socket, const Reply &reply,
                       const QByteArray &method, const QByteArray &route,
                       const QElapsedTimer &clock) {
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    if (!reply.text.isEmpty()) {
        responder.write(reply.text, QByteArrayLiteral("application/json"), status);
    } else if (reply.body.is_null()) {
        responder.write(status);
    } else {
        responder.write(QByteArray::fromStdString(reply.body.dump()),
                        QByteArrayLiteral("application/json"), status);
    }
    writeJournalLine(method, route, reply.status, clock.elapsed());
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
    for (QTcpServer *server : servers()) {
        server->close();
    }
}

bool CloudServer::hasWorkInFlight() const {
    if (m_inFlight > 0) {
        return true;
    }
    // Accepted connections are children of the server that took them. The request parser
    // reads each request in a socket transaction, committed once the request is whole.
    for (const QTcpServer *server : servers()) {
        for (const QTcpSocket *socket : server->findChildren<QTcpSocket *>()) {
            if (socket->state() == QAbstractSocket::ConnectedState &&
                (socket->isTransactionStarted() || socket->bytesAvailable() > 0 ||
                 socket->bytesToWrite() > 0)) {
                return true;
            }
        }
    }
    return false;
}

void CloudServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    makeResponder(request, socket)
        .write(QByteArray::fromStdString(Reply::notFound().body.dump()),
               QByteArrayLiteral("application/json"), QHttpServerResponder::StatusCode::NotFound);
}

Reply CloudServer::answer(const QByteArray &method, const QString &encodedPath,
                          const QString &query, const QByteArray &authorization,
                          const QByteArray &body, QByteArray *route) {
    if (body.size() > kMaxBodyBytes) {
        return Reply::error(413, QStringLiteral("Requête trop volumineuse"));
    }
    // Split first, decode each segment after: an encoded "/" never makes a new segment.
    QStringList path;
    for (const QString &part : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path << QUrl::fromPercentEncoding(part.toUtf8());
    }
    const auto match = m_routes.match(method, path);
    if (!match) {
        return Reply::notFound();
    }
    if (route) {
        *route = match->route->pattern.toUtf8();
    }
    Json json = Json::object();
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
    return CloudRouteTable::call(*match, RouteCall{caller, match->args, query, json, storage});
}

} // namespace norvy::server
