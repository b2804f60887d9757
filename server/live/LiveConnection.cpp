#include "LiveConnection.h"

#include "WebSocketFrames.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

#include <sys/socket.h>

namespace norvy::server {

namespace {

// What a silent client may leave unread before the server stops writing to it: hints are
// small, and a client that reads nothing is dropped rather than buffered without end.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;

} // namespace

LiveConnection::LiveConnection(QTcpSocket *socket, quint64 id, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(WebSocketFrames::kMaxFrameBytes + 16);
    m_heard.start();
    connect(m_socket, &QTcpSocket::readyRead, this, &LiveConnection::readFrames);
    connect(m_socket, &QTcpSocket::disconnected, this, &LiveConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            finish();
        }
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_closing && m_socket->bytesToWrite() == 0) {
            // Our close has left: the client answers it and closes its end.
            if (qobject_cast<QSslSocket *>(m_socket)) {
                m_socket->disconnectFromHost();
            } else {
                ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
            }
        }
    });
    if (m_socket->bytesAvailable() > 0) {
        // Sent right behind the upgrade request, before this connection listened.
        QMetaObject::invokeMethod(this, &LiveConnection::readFrames, Qt::QueuedConnection);
    }
}

LiveConnection::~LiveConnection() {
    m_socket->disconnect(this);
}

void LiveConnection::sendText(const QByteArray &text) {
    if (m_closing || m_finished) {
        return;
    }
    if (m_socket->bytesToWrite() > kMaxUnsentBytes) {
        abort();
        return;
    }
    m_socket->write(WebSocketFrames::frame(WebSocketFrames::Text, text));
}

void LiveConnection::ping() {
    if (!m_closing && !m_finished) {
        m_socket->write(WebSocketFrames::frame(WebSocketFrames::Ping, {}));
    }
}

void LiveConnection::close(quint16 code, const QByteArray &reason) {
    if (m_closing || m_finished) {
        return;
    }
    m_closing = true;
    m_socket->write(WebSocketFrames::closeFrame(code, reason));
}

void LiveConnection::abort() {
    if (!m_finished) {
        m_socket->abort();
        finish();
    }
}

void LiveConnection::readFrames() {
    if (m_finished) {
        return;
    }
    m_heard.start();
    m_buffer += m_socket->readAll();
    WebSocketFrames::Frame frame;
    quint16 failure = 0;
    for (;;) {
        switch (WebSocketFrames::take(m_buffer, &frame, &failure)) {
        case WebSocketFrames::Read::NeedMore:
            return;
        case WebSocketFrames::Read::Fail:
            // Nothing more is read from a client that broke the protocol.
            m_buffer.clear();
            if (m_closing) {
                abort();
            } else {
                close(failure);
                disconnect(m_socket, &QTcpSocket::readyRead, this, nullptr);
                connect(m_socket, &QTcpSocket::readyRead, this,
                        [this] { m_socket->skip(m_socket->bytesAvailable()); });
            }
            return;
        case WebSocketFrames::Read::Frame:
            break;
        }
        if (frame.opcode == WebSocketFrames::Ping && !m_closing) {
            m_socket->write(WebSocketFrames::frame(WebSocketFrames::Pong, frame.payload));
        } else if (frame.opcode == WebSocketFrames::Close) {
            if (!m_closing) {
                // Answered with its own code, as the protocol asks; then the connection ends.
                m_closing = true;
                const QByteArray code =
                    frame.payload.size() >= 2 ? frame.payload.left(2) : QByteArray();
                m_socket->write(WebSocketFrames::frame(WebSocketFrames::Close, code));
            }
            m_socket->disconnectFromHost();
            return;
        }
        // Pongs only say the client is there (noted above); text and binary are dropped.
    }
}

void LiveConnection::finish() {
    if (m_finished) {
        return;
    }
    m_finished = true;
    emit finished(m_id);
}

} // namespace norvy::server
