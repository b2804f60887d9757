/*
 * Keeps the live channel's connections and passes each hint to those whose scope covers it.
 * publish() runs on a caller's thread and hear() on the listener's; neither touches the connection
 * tables, but both queue deliver() onto the hub's thread, where the tables are read and changed
 * without a lock. adopt() files a connection by id and under its owner or its place, and forget()
 * undoes exactly that once the connection reports its end. tick() drops the silent ones and has
 * the tokens checked.
 */
#include "LiveHub.h"

#include "CloudStorage.h"
#include "LiveConnection.h"
#include "LiveNoticeListener.h"
#include "WebSocketFrames.h"

#include <QMetaObject>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

namespace norvy::server {

namespace {

// The reason text of the close; the code sent with it is WebSocketFrames::kInvalidToken, 4401.
const QByteArray kInvalidToken = QByteArrayLiteral("Invalid token");

// A notice between servers: the hint and whose business it is.
QByteArray noticeText(const QString &ownerId, const LiveHint &hint) {
    // hear() looks for these two keys by name and drops a notice that lacks either.
    nlohmann::ordered_json notice;
    notice["ownerId"] = ownerId.toStdString();
    notice["hint"] = hint.toJson();
    return QByteArray::fromStdString(notice.dump());
}

} // namespace

LiveHub::LiveHub(const QString &databaseUrl, QObject *parent)
    : QObject(parent) {
    m_listener =
        LiveNoticeListener::open(databaseUrl, [this](const QByteArray &notice) { hear(notice); });
    // The pings' period; the tokens are checked every other tick.
    static_assert(kTokenCheckEveryMs % kPingEveryMs == 0);
    m_timer.setInterval(kPingEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveHub::tick);
    m_timer.start();
}

LiveHub::~LiveHub() {
    // The listener's thread stops before the hub it posts to goes.
    m_listener.reset();
    // The connections are the hub's children, destroyed after its own members: a finished signal
    // must no longer reach forget(), whose tables would be gone.
    for (const Entry &entry : std::as_const(m_connections)) {
        entry.connection->disconnect(this);
    }
}

// Ids count up from 1 and are not reused, so a late signal cannot hit a newer connection. An
// owner's scope goes in m_byOwner, any other in m_byPlace; forget() must choose by the same test.
void LiveHub::adopt(QTcpSocket *socket, const Scope &scope) {
    const quint64 id = ++m_nextId;
    auto *connection = new LiveConnection(socket, id, this);
    connect(connection, &LiveConnection::finished, this, &LiveHub::forget);
    m_connections.insert(id, Entry{connection, scope});
    if (!scope.ownerId.isEmpty()) {
        m_byOwner[scope.ownerId].insert(id);
    } else {
        m_byPlace[scope.placeId].insert(id);
    }
}

void LiveHub::publish(CloudStorage &store, const LiveHint &hint) {
    const std::optional<QString> owner = store.ownerOfPlace(hint.placeId);
    if (!owner) {
        return;
    }
    if (store.sharesLiveNotices()) {
        store.announce(noticeText(*owner, hint));
        return;
    }
    // The lambda holds copies: the caller's hint may be gone when the event loop runs it.
    QMetaObject::invokeMethod(
        this, [this, ownerId = *owner, hint] { deliver(ownerId, hint); }, Qt::QueuedConnection);
}

void LiveHub::hear(const QByteArray &notice) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is no object
    // and is dropped below.
    const auto json = nlohmann::ordered_json::parse(notice.begin(), notice.end(), nullptr, false);
    if (!json.is_object() || !json.contains("ownerId") || !json["ownerId"].is_string() ||
        !json.contains("hint")) {
        return;
    }
    const auto hint = LiveHint::fromJson(json["hint"]);
    if (!hint) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, ownerId = QString::fromStdString(json["ownerId"].get<std::string>()), hint = *hint] {
            deliver(ownerId, hint);
        },
        Qt::QueuedConnection);
}

void LiveHub::deliver(const QString &ownerId, const LiveHint &hint) {
    const QByteArray text = hint.toText();
    for (const QHash<QString, QSet<quint64>> *index : {&m_byOwner, &m_byPlace}) {
        // A hint for place P of owner O goes to m_byOwner[O], then to m_byPlace[P]. A connection
        // sits in one index only, so it gets the hint once.
        const auto ids = index->constFind(index == &m_byOwner ? ownerId : hint.placeId);
        if (ids == index->cend()) {
            continue;
        }
        // A copy: a connection that cannot take more is dropped while sending, out of the set.
        const QSet<quint64> listeners = *ids;
        for (const quint64 id : listeners) {
            // The copy may still hold an id that forget() has since removed, hence the lookup for
            // each.
            if (const auto found = m_connections.constFind(id); found != m_connections.cend()) {
                found->connection->sendText(text);
            }
        }
    }
}

void LiveHub::withdraw(const QString &token) {
    QMetaObject::invokeMethod(
        this, [this, token] { closeTokens({token}); }, Qt::QueuedConnection);
}

void LiveHub::closeTokens(const QStringList &tokens) {
    const QSet<QString> ended(tokens.cbegin(), tokens.cend());
    for (const Entry &entry : std::as_const(m_connections)) {
        if (ended.contains(entry.scope.token)) {
            entry.connection->close(WebSocketFrames::kInvalidToken, kInvalidToken);
        }
    }
}

void LiveHub::withdrawDigests(const QStringList &digests) {
    if (digests.isEmpty()) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, digests] { closeDigests(digests); }, Qt::QueuedConnection);
}

void LiveHub::closeDigests(const QStringList &digests) {
    const QSet<QString> ended(digests.cbegin(), digests.cend());
    for (const Entry &entry : std::as_const(m_connections)) {
        // A digest cannot be turned back into its token, so each connection's token is digested
        // and compared instead.
        if (ended.contains(CloudStorage::tokenDigest(entry.scope.token))) {
            entry.connection->close(WebSocketFrames::kInvalidToken, kInvalidToken);
        }
    }
}

void LiveHub::closeAll(quint16 code) {
    for (const Entry &entry : std::as_const(m_connections)) {
        entry.connection->close(code);
    }
}

void LiveHub::forget(quint64 id) {
    const auto found = m_connections.find(id);
    if (found == m_connections.end()) {
        return;
    }
    // The scope and the key below refer into the entry itself, so the entry is erased last.
    const Scope &scope = found->scope;
    QHash<QString, QSet<quint64>> &index = scope.ownerId.isEmpty() ? m_byPlace : m_byOwner;
    const QString &key = scope.ownerId.isEmpty() ? scope.placeId : scope.ownerId;
    auto ids = index.find(key);
    if (ids != index.end()) {
        ids->remove(id);
        // An emptied set goes too, or the index would keep a key for each owner or place that ever
        // connected.
        if (ids->isEmpty()) {
            index.erase(ids);
        }
    }
    // Later: this runs inside one of its socket's signals.
    found->connection->deleteLater();
    m_connections.erase(found);
}

// Silence is measured only here, so the cut falls on the first tick at or past the limit: a client
// last heard 10 s before a tick is seen at 10, 40 and 70 s, pinged each time, and aborted at 100
// s.
void LiveHub::tick() {
    ++m_ticks;
    QList<LiveConnection *> silent;
    for (const Entry &entry : std::as_const(m_connections)) {
        // A client that answered nothing for the limit is gone; one that did not answer our
        // close within a tick is let go.
        if (entry.connection->silentMs() >= kSilentLimitMs || entry.connection->isClosing()) {
            silent << entry.connection;
        } else {
            entry.connection->ping();
        }
    }
    // Aborted after the walk, since the end of a connection leads to forget(), which erases from
    // the table being walked. The pointers hold: forget() only schedules the deletion.
    for (LiveConnection *connection : silent) {
        connection->abort();
    }
    // 60 000 / 30 000 = 2, so even ticks check, unless the previous check has yet to answer.
    if (m_ticks % (kTokenCheckEveryMs / kPingEveryMs) != 0 || !m_check || m_checking ||
        m_connections.isEmpty()) {
        return;
    }
    QSet<QString> tokens;
    for (const Entry &entry : std::as_const(m_connections)) {
        tokens.insert(entry.scope.token);
    }
    // Set before the call, so that an answer given before m_check returns still leaves it cleared.
    m_checking = true;
    m_check(QStringList(tokens.cbegin(), tokens.cend()), [this](const QStringList &ended) {
        m_checking = false;
        closeTokens(ended);
    });
}

} // namespace norvy::server
