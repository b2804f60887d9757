/*
 * Keeps one WebSocket to the cloud while there is a token and a network, and turns its messages
 * into signals that carry a place id. follow() reacts to changes of token, mode or connectivity;
 * open() replaces whatever is there with a new socket; a failure goes to ended(), which picks a
 * wait and starts m_retry, whose timeout calls open() again. A socket and a running m_retry never
 * stand side by side, because open() and ended() both go through drop() first. m_silence watches
 * the handshake and the connection alike, and heard() restarts it.
 */
#include "LiveChannel.h"

#include "CloudApi.h"
#include "Connectivity.h"
#include "Session.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <climits>

namespace norvy {

Q_LOGGING_CATEGORY(lcLive, "norvy.live")

namespace {

// What the cloud closes a connection with when its token ended.
constexpr int kTokenEnded = 4401;
// No hint comes near this; a bigger message ends the connection rather than fill the memory.
constexpr quint64 kMaxMessageBytes = 64 * 1024;

// Qt tells a refused upgrade (an HTTP answer other than 101) only in words.
bool upgradeRefused(QAbstractSocket::SocketError error, const QWebSocket &socket) {
    // A refused TCP connection gives the same error code without these words; it then counts as an
    // ordinary failure with the growing wait, not as a refusal.
    return error == QAbstractSocket::ConnectionRefusedError &&
           socket.errorString().contains(QLatin1String("status code"), Qt::CaseInsensitive);
}

} // namespace

LiveChannel::LiveChannel(Session &session, Connectivity &connectivity, CloudApi &api,
                         QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_connectivity(connectivity)
    , m_api(api)
    , m_random([] { return QRandomGenerator::global()->generateDouble(); }) {
    m_retry.setSingleShot(true);
    // A coarse timer of seconds fires on a whole second, whatever its jitter: every computer
    // waiting would come back in the same instant.
    m_retry.setTimerType(Qt::PreciseTimer);
    m_silence.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &LiveChannel::open);
    connect(&m_ping, &QTimer::timeout, this, [this] {
        if (m_socket) {
            m_socket->ping();
        }
    });
    connect(&m_silence, &QTimer::timeout, this, [this] {
        qCInfo(lcLive) << "nothing heard from the cloud: the connection is dropped";
        ended(false);
    });
    connect(&m_connectivity, &Connectivity::onlineChanged, this, &LiveChannel::follow);
    connect(&m_session, &Session::modeChanged, this, &LiveChannel::follow);
    connect(&m_session, &Session::accessTokenChanged, this, &LiveChannel::follow);
    connect(&m_session, &Session::placeTokenChanged, this, &LiveChannel::follow);
    // The intervals must be set before follow(), which may open at once and start m_silence.
    setTiming(m_timing);
    follow();
}

LiveChannel::~LiveChannel() {
    if (m_socket) {
        // Disconnected first, so that abort() cannot signal back into an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void LiveChannel::setTiming(const Timing &timing) {
    m_timing = timing;
    // pingEvery has to stay below silenceLimit: on a quiet connection the pongs are what keeps
    // m_silence from firing.
    m_ping.setInterval(timing.pingEvery);
    m_silence.setInterval(timing.silenceLimit);
}

bool LiveChannel::trying() const {
    return m_socket || m_retry.isActive();
}

std::chrono::milliseconds LiveChannel::pendingWait() const {
    // The whole wait that was drawn, not what is left of it.
    return m_retry.isActive() ? m_retry.intervalAsDuration() : std::chrono::milliseconds(0);
}

std::chrono::milliseconds LiveChannel::waitAfter(int failures, double jitter,
                                                 const Timing &timing) {
    const qint64 longest = timing.longestWait.count();
    qint64 ceiling = std::min<qint64>(timing.firstWait.count(), longest);
    // With a first wait of 1 s, a longest of 60 s and 3 failures the ceiling goes 1, 2, 4 s, and
    // the result lies between 2 and 4 s; a jitter of 0.5 gives 3 s. Stopping at the longest wait
    // is what lets ended() pass INT_MAX.
    for (int i = 1; i < failures && ceiling < longest; ++i) {
        ceiling = std::min<qint64>(ceiling * 2, longest);
    }
    jitter = std::clamp(jitter, 0.0, 1.0);
    return std::chrono::milliseconds(ceiling / 2 +
                                     qRound64(jitter * double(ceiling - ceiling / 2)));
}

std::chrono::milliseconds LiveChannel::waitAfterDrop(int failures, double jitter,
                                                     const Timing &timing) {
    const qint64 first = timing.firstWait.count();
    const qint64 spread = timing.dropSpread.count();
    if (spread <= first) {
        return waitAfter(failures, jitter, timing);
    }
    jitter = std::clamp(jitter, 0.0, 1.0);
    // Draws from the whole range between first and spread: with 1 s, 30 s and a jitter of 0.5 it
    // is 15.5 s. The growing wait takes over once repeated failures make it the longer one.
    const auto drawn = std::chrono::milliseconds(first + qRound64(jitter * double(spread - first)));
    return std::max(drawn, waitAfter(failures, jitter, timing));
}

QString LiveChannel::channelUrl(const QString &apiBase) {
    QUrl url(apiBase + QStringLiteral("/sync/live"));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                         : QStringLiteral("ws"));
    return url.toString();
}

// An empty result means no connection should exist: offline, or no token for the mode.
QString LiveChannel::currentToken() const {
    if (!m_connectivity.online()) {
        return QString();
    }
    return m_session.mode() == Session::Employee ? m_session.placeToken() : m_session.accessToken();
}

void LiveChannel::follow() {
    const QString token = currentToken();
    if (token.isEmpty()) {
        drop();
        m_token.clear();
        m_failures = 0;
        return;
    }
    // Several signals lead here and may leave the token as it was; without this test each would
    // cut a working connection or skip the wait in progress.
    if (token == m_token && trying()) {
        return; // the same connection, or its next attempt
    }
    // Another token (a login, a new place token) starts afresh, without the old waits.
    drop();
    m_failures = 0;
    open();
}

void LiveChannel::drop() {
    m_retry.stop();
    m_ping.stop();
    m_silence.stop();
    if (m_socket) {
        QWebSocket *socket = m_socket;
        // Cleared and disconnected before abort(), whose signals would otherwise lead back into
        // ended(). The deletion is deferred because drop() can run inside a slot called by this
        // very socket.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    setLive(false);
}

void LiveChannel::open() {
    const QString token = currentToken();
    if (token.isEmpty()) {
        return;
    }
    drop();
    m_token = token;
    ++m_attempts;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    connect(socket, &QWebSocket::connected, this, [this] {
        m_upSince.start();
        m_ping.start();
        heard();
        setLive(true);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &LiveChannel::received);
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this] { heard(); });
    connect(socket, &QWebSocket::pong, this, [this] { heard(); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError error) {
                // A socket already replaced must not end the newer connection or count a second
                // failure.
                if (socket != m_socket) {
                    return;
                }
                const bool refused = upgradeRefused(error, *socket);
                qCInfo(lcLive) << "the live channel failed:" << socket->errorString();
                ended(refused);
            });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket) {
            return;
        }
        const int code = socket->closeCode();
        if (code != QWebSocketProtocol::CloseCodeNormal) {
            qCInfo(lcLive) << "the cloud closed the live channel:" << code << socket->closeReason();
        }
        ended(code == kTokenEnded);
    });

    QNetworkRequest request{QUrl(channelUrl(m_api.apiBaseUrl()))};
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8());
    socket->open(request);
    heard(); // a handshake left unanswered is a dead connection too
}

void LiveChannel::ended(bool refused) {
    // Both values are read before drop(), which sets m_live to false.
    const bool wasLive = m_live;
    const bool steady =
        m_live && m_upSince.isValid() && m_upSince.elapsed() >= m_timing.steadyAfter.count();
    drop();
    // Without a token no retry is planned; follow() opens again when one comes back.
    if (currentToken().isEmpty()) {
        return;
    }
    // A connection that stood for steadyAfter wipes the earlier failures, so its end counts as the
    // first; one that drops sooner adds to the count and the waits keep growing.
    m_failures = steady ? 1 : m_failures + 1;
    // A refusal goes straight to the longest ceiling, so the wait is between half of longestWait
    // and all of it. A changed token does not sit it out: follow() drops the timer and opens at
    // once.
    const std::chrono::milliseconds wait = refused ? waitAfter(INT_MAX, m_random(), m_timing)
                                           : wasLive
                                               ? waitAfterDrop(m_failures, m_random(), m_timing)
                                               : waitAfter(m_failures, m_random(), m_timing);
    m_retry.start(wait);
}

void LiveChannel::heard() {
    m_silence.start();
}

void LiveChannel::received(const QString &message) {
    // Comes before parsing: even a message that is no hint shows the connection is alive.
    heard();
    WireRefusal refusal;
    const std::optional<LiveHint> hint = LiveHint::fromText(message.toUtf8(), &refusal);
    if (!hint) {
        qCWarning(lcLive) << "a message of the live channel that is no hint was ignored:"
                          << refusal.text() << message.left(200);
        return;
    }
    switch (hint->type) {
    case LiveHint::Type::Washes:
        Q_EMIT washesHinted(hint->placeId);
        break;
    case LiveHint::Type::Closings:
        Q_EMIT closingsHinted(hint->placeId);
        break;
    case LiveHint::Type::Catalogue:
        Q_EMIT catalogueHinted(hint->placeId);
        break;
    }
}

void LiveChannel::setLive(bool live) {
    if (m_live != live) {
        m_live = live;
        Q_EMIT liveChanged();
    }
}

} // namespace norvy
