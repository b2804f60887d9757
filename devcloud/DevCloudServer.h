#pragma once

#include "CloudStorage.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <map>
#include <memory>

namespace norvy::devcloud {

// The Norvy cloud contract over HTTP: the business's server (norvy-cloud), which the tests
// and scripts/run also start on loopback.
//
// The event loop (the thread that made the server) only reads requests and writes answers;
// each request is answered on a pool of worker threads, each with its own database
// connection, so that a long push or a password's hashing holds no other request.
class DevCloudServer : public QAbstractHttpServer {
public:
    // One push carries the whole queue (10,000 washes are about 4 MiB): capped well above that.
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

    // databaseUrl: sqlite:PATH (or a bare PATH) or postgresql://….
    explicit DevCloudServer(const QString &databaseUrl);
    // Waits for the workers' requests under way.
    ~DevCloudServer() override;
    DevCloudServer(const DevCloudServer &) = delete;
    DevCloudServer &operator=(const DevCloudServer &) = delete;

    // How many requests are answered at once (at least two; by default the cores). Set
    // before listening.
    void setWorkerCount(int workers);

    // Off: /sync/closings answers 404, as a cloud that does not take closings yet
    // (norvy-cloud --without-closings, or NORVY_DEVCLOUD_WITHOUT_CLOSINGS=1).
    void setClosingsEnabled(bool enabled) { m_closingsEnabled = enabled; }

    // The first of a graceful stop: no new connection is taken; those open stay served.
    void stopAccepting();
    // Whether a request is still being answered by a worker, or a connection still has a
    // request partly received or an answer not yet sent.
    bool hasWorkInFlight() const;

    struct Reply {
        int status = 200;
        Json body;       // null: no body
        QByteArray text; // a body already written as JSON text, sent as it is (body stays null)
    };

    // The whole answer to one request: exposed so that it can be exercised without sockets.
    // Runs on any thread, with that thread's own connection.
    Reply answer(const QByteArray &method, const QString &encodedPath, const QString &query,
                 const QByteArray &authorization, const QByteArray &body);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    // The calling thread's storage, opened on its first request.
    CloudStorage &store();
    void send(const QHttpServerRequest &request, QTcpSocket *socket, const Reply &reply,
              const QByteArray &method, const QString &path, const QElapsedTimer &clock);
    void writeJournalLine(const QByteArray &method, const QString &encodedPath, int status,
                          qint64 milliseconds);

    struct Caller {
        QString kind; // "", "owner" or "place"
        QString userId;
        QString placeId;
    };

    Reply route(const QByteArray &method, const QStringList &path, const QString &query,
                const Caller &caller, const Json &body);
    Reply registerUser(const Json &body);
    Reply login(const Json &body);
    Reply linkPlace(const Json &body);
    Reply bootstrap(const Caller &caller);
    Reply createCompany(const Caller &caller, const Json &body);
    Reply createPlace(const Caller &caller, const QString &companyId, const Json &body);
    Reply updatePlace(const Caller &caller, const QString &placeId, const Json &body);
    Reply renewPlaceCode(const Caller &caller, const QString &placeId);
    Reply createItem(const Caller &caller, const QString &placeId, const QString &table,
                     const Json &body);
    Reply changeItem(const Caller &caller, const QByteArray &method, const QString &table,
                     const QString &itemId, const Json &body);
    Reply pushActivities(const Caller &caller, const Json &body);
    Reply pullActivities(const Caller &caller, const QString &query);
    Reply pushClosings(const Caller &caller, const Json &body);
    Reply pullClosings(const Caller &caller, const QString &query);
    // Whether the caller may read or write that place's washes and closings: an owner token
    // its owner's places, a place token its own place; the refusal otherwise (404 unknown
    // place, 403 another's).
    std::optional<Reply> checkSyncAccess(const Caller &caller, const QString &placeId);
    bool mayWrite(const Caller &caller, const QString &placeId);
    std::optional<Reply> checkPlaceAccess(const Caller &caller, const QString &placeId);

    const QString m_databaseUrl;
    // One storage (one connection) per thread that answers: a connection serves one thread.
    QMutex m_storesLock;
    std::map<QThread *, std::unique_ptr<CloudStorage>> m_stores;
    QThreadPool m_workers;
    // Requests handed to the workers and not yet answered; the event loop's only.
    int m_inFlight = 0;
    // Set before listening, only read afterwards.
    bool m_closingsEnabled = true;
};

} // namespace norvy::devcloud
