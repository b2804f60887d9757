/*
 * Relays connections to a local server and spoils its HTTP answers on the way back. accept() gives
 * each client its own upstream socket and passes the requests on unchanged; what comes back is
 * collected until an answer is whole, then forwardAnswers() applies the current fault to it. Held
 * answers from all connections wait in one list until release(), deliverHeld() or loseHeld() takes
 * them out. Once an answer upgrades the connection, its bytes bypass the faults.
 */
#include "FaultProxy.h"

#include <QTcpSocket>

#include <memory>
#include <utility>

namespace norvy::test {

namespace {

// The length of the first whole answer in buffer (head and body), or 0 while incomplete.
qsizetype wholeAnswerLength(const QByteArray &buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return 0;
    }
    // An answer without a Content-Length header is taken to have no body.
    qsizetype length = 0;
    for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    // The 4 is the blank line's own bytes. With 60 bytes before it and a Content-Length of 20, the
    // total is 84: 83 bytes in the buffer give 0, and 90 give 84, the other 6 belonging to what
    // follows.
    const qsizetype total = headEnd + 4 + length;
    return buffer.size() >= total ? total : 0;
}

} // namespace

FaultProxy::FaultProxy(quint16 upstreamPort)
    : m_upstreamPort(upstreamPort) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
}

FaultProxy::~FaultProxy() = default;

QString FaultProxy::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FaultProxy::accept() {
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(client);       // dies with the client's side
        auto pending = std::make_shared<QByteArray>(); // request bytes before upstream connects
        auto answers = std::make_shared<QByteArray>();
        auto tunnel = std::make_shared<bool>(false); // upgraded: bytes pass untouched
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, pending] {
            // Sends what the client wrote while the connection was being made, ahead of any later
            // bytes, so the request keeps its order.
            upstream->write(*pending);
            pending->clear();
        });
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream, pending] {
            const QByteArray bytes = client->readAll();
            if (upstream->state() == QAbstractSocket::ConnectedState) {
                upstream->write(bytes);
            } else {
                *pending += bytes;
            }
        });
        connect(upstream, &QTcpSocket::readyRead, client,
                [this, client, upstream, answers, tunnel] {
                    if (*tunnel) {
                        client->write(upstream->readAll());
                        return;
                    }
                    *answers += upstream->readAll();
                    forwardAnswers(client, upstream, *answers, *tunnel);
                });
        // deleteLater() because this runs inside the client's own signal; the upstream socket, its
        // child, goes with it.
        connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->abort();
            client->deleteLater();
        });
        connect(upstream, &QTcpSocket::disconnected, client,
                [client] { client->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
}

void FaultProxy::forwardAnswers(QTcpSocket *client, QTcpSocket *upstream, QByteArray &buffer,
                                bool &tunnel) {
    // One read can bring several answers, and each gets the fault in force at its turn. An
    // incomplete rest stays in the buffer for the next read.
    while (const qsizetype length = wholeAnswerLength(buffer)) {
        const QByteArray answer = buffer.left(length);
        buffer.remove(0, length);
        if (answer.startsWith("HTTP/1.1 101")) {
            // The live channel's upgrade: the faults are for answers, not for its frames,
            // and it is not counted among the answers.
            client->write(answer + buffer);
            // The bytes after the upgrade's head are already frames and went out with it; left
            // here, they would be lost to the client or sent twice.
            buffer.clear();
            tunnel = true;
            return;
        }
        ++m_answers;
        const qsizetype headLength = answer.indexOf("\r\n\r\n") + 4;
        switch (m_fault) {
        case Fault::None:
            client->write(answer);
            break;
        case Fault::Hold:
            m_held.append({client, answer});
            break;
        case Fault::Status: {
            ++m_spoiled;
            const QByteArray body = QByteArrayLiteral("{\"error\":\"Refused by the proxy\"}");
            client->write(QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(m_status) +
                          QByteArrayLiteral(" Error\r\nContent-Type: application/json\r\n"
                                            "Content-Length: ") +
                          QByteArray::number(body.size()) + QByteArrayLiteral("\r\n\r\n") + body);
            // With m_statusLeft at 2, the first answer leaves 1 and the second leaves 0, which
            // ends the fault; the third passes unchanged.
            if (--m_statusLeft <= 0) {
                m_fault = Fault::None;
            }
            break;
        }
        case Fault::DropSilent:
        case Fault::DropPartial:
        case Fault::DropBody: {
            ++m_spoiled;
            // DropPartial cuts inside the head, 60 bytes of a 120-byte one. DropBody sends the
            // whole head, whose Content-Length then announces a body that never comes. DropSilent
            // sends nothing.
            if (m_fault == Fault::DropPartial) {
                client->write(answer.left(headLength / 2));
            } else if (m_fault == Fault::DropBody) {
                client->write(answer.left(headLength));
            }
            // Comes before the abort, since the upstream's disconnected signal closes the client
            // too.
            client->flush();
            upstream->abort();
            client->disconnectFromHost();
            // Further answers already read are dropped, as their connection is over.
            buffer.clear();
            Q_EMIT answerSeen();
            return;
        }
        }
        Q_EMIT answerSeen();
    }
}

void FaultProxy::release() {
    // Cleared first, so answers that arrive from now on pass straight through. The list is emptied
    // before the writes, which go out in the order the answers were held.
    m_fault = Fault::None;
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &one : held) {
        if (one.client) {
            one.client->write(one.answer);
        }
    }
}

void FaultProxy::deliverHeld(int index) {
    // index must be within the list. Taking an entry out moves the later ones down: after index 0
    // is delivered, the former 1 is the new 0.
    const Held one = m_held.takeAt(index);
    if (one.client) {
        one.client->write(one.answer);
    }
}

void FaultProxy::loseHeld(int index) {
    const Held one = m_held.takeAt(index);
    ++m_spoiled;
    if (one.client) {
        // Ends a held answer as DropBody does: the head arrives, the body does not, and the
        // connection closes.
        one.client->write(one.answer.left(one.answer.indexOf("\r\n\r\n") + 4));
        one.client->flush();
        one.client->disconnectFromHost();
    }
}

} // namespace norvy::test
