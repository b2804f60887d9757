#pragma once

#include "LiveHint.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QWebSocket;

namespace norvy {

class CloudApi;
class Connectivity;
class Session;

// The cloud's live channel: one WebSocket per computer (GET /sync/live, the bearer token in
// the upgrade request) over which the cloud says that something changed for a place. It
// carries hints only; the pulls by receive stamp stay the truth and the polling stays as the
// safety net, so a lost hint or a dead connection costs one polling interval, never a wash.
//
// Open while online with a token of the current mode (the place token in station mode, the
// owner's token otherwise); offline or without a token nothing is tried. A connection that
// ends or cannot be made is tried again after a wait that doubles from the first to the
// longest, with random jitter, back to the first once a connection has stayed up a while;
// after a connection that was up, the first new attempt is spread over a longer window. A
// cloud that refuses the upgrade (no such endpoint, a token it does not take) is asked again
// at the longest wait. A connection that hears nothing, not even the answer to a ping, for
// the silence limit is dropped and made again.
class LiveChannel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)

public:
    using Random = std::function<double()>; // in [0, 1]

    struct Timing {
        std::chrono::milliseconds pingEvery{10000};
        std::chrono::milliseconds silenceLimit{25000};
        std::chrono::milliseconds firstWait{1000};
        std::chrono::milliseconds longestWait{60000};
        // A connection up this long counts as steady: the next wait is the first again.
        std::chrono::milliseconds steadyAfter{60000};
        // After a connection that was up ends, the first new attempt is drawn anywhere from
        // the first wait to this: a cloud restarted meets every computer of every business
        // at once, and must not meet them all in the same second.
        std::chrono::milliseconds dropSpread{20000};
    };

    LiveChannel(Session &session, Connectivity &connectivity, CloudApi &api,
                QObject *parent = nullptr);
    ~LiveChannel() override;

    // Connected and hearing the cloud.
    bool live() const { return m_live; }
    // A connection open or being made, or a new attempt waiting.
    bool trying() const;
    // Attempts made since the channel was created; for tests and the log.
    int attempts() const { return m_attempts; }
    // The wait before the attempt now waiting; zero when none waits.
    std::chrono::milliseconds pendingWait() const;

    void setTiming(const Timing &timing);
    void setRandom(Random random) { m_random = std::move(random); }

    // The wait after `failures` attempts in a row that ended (1: the first), jitter in
    // [0, 1]: between half the ceiling and the ceiling, the ceiling doubling from the first
    // wait up to the longest.
    static std::chrono::milliseconds waitAfter(int failures, double jitter, const Timing &timing);

    // The wait after a connection that was up ended (not refused): spread over the drop
    // spread by jitter in [0, 1], and never shorter than waitAfter(failures); waitAfter alone
    // when the spread is no longer than the first wait.
    static std::chrono::milliseconds waitAfterDrop(int failures, double jitter,
                                                   const Timing &timing);

    // The ws:// or wss:// address of the channel under an http(s) api base.
    static QString channelUrl(const QString &apiBase);

Q_SIGNALS:
    void liveChanged();
    // A hint of the cloud, for the place of that cloud id.
    void washesHinted(const QString &placeId);
    void closingsHinted(const QString &placeId);
    void catalogueHinted(const QString &placeId);

private:
    // Opens, keeps or drops the connection after the network, the mode or a token changed.
    void follow();
    void open();
    void drop();
    // The connection ended (or could not be made); refused: the cloud answered the upgrade
    // with something else than a WebSocket, or ended it for its token.
    void ended(bool refused);
    void heard();
    void received(const QString &message);
    void setLive(bool live);
    QString currentToken() const;

    Session &m_session;
    Connectivity &m_connectivity;
    CloudApi &m_api;
    Timing m_timing;
    Random m_random;
    QPointer<QWebSocket> m_socket;
    QString m_token;         // the token of the connection open or awaited
    QTimer m_retry;          // the wait before the next attempt
    QTimer m_ping;           // keep-alive
    QTimer m_silence;        // nothing heard for this long: the connection is dead
    QElapsedTimer m_upSince; // since the connection was made
    int m_failures = 0;
    int m_attempts = 0;
    bool m_live = false;
};

} // namespace norvy
