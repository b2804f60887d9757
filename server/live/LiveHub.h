#pragma once

#include "LiveHint.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QTcpSocket;

namespace norvy::server {

class CloudStorage;
class LiveConnection;
class LiveNoticeListener;

// The live channel's subscribers and what each may hear: an owner's connection every place of
// its companies (places made later too), a place's connection that place only. Hints are
// published from any thread (the workers that stored a change) and delivered on the thread the
// hub lives on, the server's event loop. One timer for all connections pings them and checks
// their tokens: an idle connection costs its socket and a few bytes.
//
// Where the database shares notices (PostgreSQL), a hint is announced through it and every
// server, this one included, delivers what its listener hears: nothing is delivered twice.
// Elsewhere the hub delivers in the process.
class LiveHub : public QObject {
    Q_OBJECT

public:
    struct Scope {
        QString ownerId; // an owner's token: its user
        QString placeId; // a place's token: its place
        QString token;   // checked again while the connection lasts
    };
    // Runs findToken for each token on a worker, then `ended` with those that open nothing
    // any more, on the hub's thread.
    using TokenCheck =
        std::function<void(const QStringList &tokens, std::function<void(QStringList)> ended)>;

    static constexpr int kPingEveryMs = 30'000;
    static constexpr int kSilentLimitMs = 90'000;
    static constexpr int kTokenCheckEveryMs = 60'000;
    static constexpr int kListenWaitMs = 10'000;

    // databaseUrl: where notices are heard from, when the engine shares them.
    explicit LiveHub(const QString &databaseUrl, QObject *parent = nullptr);
    ~LiveHub() override;

    void setTokenCheck(TokenCheck check) { m_check = std::move(check); }

    // Takes an upgraded socket; on the hub's thread.
    void adopt(QTcpSocket *socket, const Scope &scope);
    // The hint to every connection allowed to hear it; from any thread, with that thread's
    // storage (the place's owner is read there). A place that is no more is heard by no one.
    void publish(CloudStorage &store, const LiveHint &hint);
    // Closes at once the connections opened with this token (withdrawn); from any thread.
    void withdraw(const QString &token);
    // The same for tokens known by their digest only (an owner withdrew another's); from any
    // thread.
    void withdrawDigests(const QStringList &digests);
    // Closes every connection with that code (1001 when the server stops); on the hub's thread.
    void closeAll(quint16 code);
    int connectionCount() const { return int(m_connections.size()); }

private:
    struct Entry {
        LiveConnection *connection;
        Scope scope;
    };
    void hear(const QByteArray &notice);
    void deliver(const QString &ownerId, const LiveHint &hint);
    void forget(quint64 id);
    void tick();
    void closeTokens(const QStringList &tokens);
    void closeDigests(const QStringList &digests);

    std::unique_ptr<LiveNoticeListener> m_listener;
    QHash<quint64, Entry> m_connections;
    QHash<QString, QSet<quint64>> m_byOwner;
    QHash<QString, QSet<quint64>> m_byPlace;
    quint64 m_nextId = 0;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_checking = false;
    TokenCheck m_check;
};

} // namespace norvy::server
