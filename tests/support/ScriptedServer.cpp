/*
 * Collects each request until it is whole, records it and sends the scripted answer for its place
 * in the count. That count runs over all connections together, so the script follows the order in
 * which requests are completed. answer() then writes in one of three ways: at once, in timed
 * pieces when a drip is set, or, for a tail without a drip, as fast as the connection drains. The
 * tail and the drip are read when an answer starts, so they are set before the request comes.
 */
#include "ScriptedServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace norvy::test {

ScriptedServer::ScriptedServer(QByteArray answer)
    : ScriptedServer(QList<QByteArray>{std::move(answer)}) {}

QByteArray ScriptedServer::json(const QByteArray &status, const QByteArray &body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

ScriptedServer::ScriptedServer(QList<QByteArray> answers)
    : m_answers(std::move(answers)) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A request may arrive in several pieces, so each connection has its own buffer, which
            // lives as long as the handler that holds it.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                *received += socket->readAll();
                const qsizetype headEnd = received->indexOf("\r\n\r\n");
                if (headEnd < 0) {
                    return;
                }
                const QByteArray head = received->left(headEnd);
                qsizetype length = 0;
                for (const QByteArray &line : head.split('\n')) {
                    if (line.toLower().startsWith("content-length:")) {
                        length = line.mid(15).trimmed().toLongLong();
                    }
                }
                // The 4 is the blank line that ends the head. With a head of 100 bytes and a
                // Content-Length of 20, the request is whole at 124 bytes.
                if (received->size() < headEnd + 4 + length) {
                    return;
                }
                if (head.startsWith("GET ") &&
                    head.left(head.indexOf('\n')).contains("/sync/live")) {
                    received->clear();
                    ++liveUpgrades;
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
                // Bytes past the body are kept and cleared with this request, so a client has to
                // wait for its answer before it sends the next one.
                requests.append(*received);
                received->clear();
                // With three answers, requests 1, 2 and 3 take indexes 0, 1 and 2, and request 4
                // takes min(4, 3) - 1 = 2 again. The list needs at least one answer, or the index
                // would be -1. As requests is public and its size is the position in the script,
                // clearing it starts the script again.
                const qsizetype index = std::min(requests.size(), m_answers.size()) - 1;
                const QByteArray &answer = m_answers.at(index);
                if (!answer.isEmpty()) {
                    this->answer(socket, answer, index == m_answers.size() - 1);
                }
            });
        }
    });
}

void ScriptedServer::setRepeatedTail(const QByteArray &unit, qint64 bytes) {
    // Whole repeats up to a block of some size, so that each write copies blocks, not units.
    m_tailUnit = unit;
    // A unit of 10 bytes grows to 65540, the first multiple of 10 to reach 65536, so the pattern
    // runs on unbroken from one block to the next.
    while (!unit.isEmpty() && m_tailUnit.size() < 64 * 1024) {
        m_tailUnit += unit;
    }
    // An empty unit turns the tail off, which also keeps take() from dividing by a size of zero.
    m_tailBytes = unit.isEmpty() ? 0 : bytes;
}

void ScriptedServer::setDrip(int intervalMs, qsizetype atOnce, qsizetype perTick) {
    m_dripIntervalMs = intervalMs;
    m_dripAtOnce = atOnce;
    m_dripPerTick = perTick;
}

namespace {

// What is left to send of one answer: its text, then the repeated tail.
struct Outgoing {
    QByteArray text;
    qsizetype sent = 0;
    QByteArray unit;
    qint64 tailLeft = 0;
    qint64 tailSent = 0;

    bool done() const { return sent >= text.size() && tailLeft == 0; }
    QByteArray take(qint64 most) {
        QByteArray piece = text.mid(sent, most);
        sent += piece.size();
        while (piece.size() < most && tailLeft > 0) {
            // Goes on from where the last piece stopped inside the block. With a block of 65540
            // bytes, 65530 sent and 100 wanted, the first turn adds the 10 bytes left in the block
            // and the next one 90 from its start.
            const qsizetype offset = qsizetype(tailSent % unit.size());
            const qint64 n =
                std::min({most - qint64(piece.size()), tailLeft, qint64(unit.size() - offset)});
            piece += unit.mid(offset, qsizetype(n));
            tailLeft -= n;
            tailSent += n;
        }
        return piece;
    }
};

} // namespace

void ScriptedServer::answer(QTcpSocket *socket, const QByteArray &answer, bool last) {
    const qint64 tail = last ? m_tailBytes : 0;
    if (tail == 0 && m_dripIntervalMs == 0) {
        socket->write(answer);
        socket->flush();
        return;
    }
    auto out = std::make_shared<Outgoing>(Outgoing{answer, 0, m_tailUnit, tail, 0});
    // Without a tail the connection stays open, ready for its next request.
    const bool closeAtEnd = tail > 0;
    QPointer<QTcpSocket> guarded(socket);
    auto finishIfDone = [out, guarded, closeAtEnd] {
        if (guarded && out->done() && closeAtEnd && guarded->bytesToWrite() == 0) {
            guarded->disconnectFromHost();
        }
    };
    if (m_dripIntervalMs > 0) {
        // With the default of 0 nothing goes out here, and the first byte waits for the first
        // tick.
        socket->write(out->take(m_dripAtOnce));
        auto *timer = new QTimer(socket);
        const qsizetype perTick = m_dripPerTick;
        connect(timer, &QTimer::timeout, socket, [out, guarded, timer, finishIfDone, perTick] {
            if (!guarded || guarded->state() != QAbstractSocket::ConnectedState || out->done()) {
                timer->stop();
                finishIfDone();
                return;
            }
            guarded->write(out->take(perTick));
        });
        connect(socket, &QAbstractSocket::disconnected, timer, &QTimer::stop);
        timer->start(m_dripIntervalMs);
        return;
    }
    // Kept a little ahead of the connection: the whole tail is never in memory.
    constexpr qint64 kAhead = 256 * 1024;
    auto pump = [out, guarded, finishIfDone] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // Each turn adds at most 256 KiB, and only while less than that is pending, so under 512
        // KiB wait in the socket at a time.
        while (!out->done() && guarded->bytesToWrite() < kAhead) {
            guarded->write(out->take(kAhead));
        }
        finishIfDone();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    // The first call is made by hand: bytesWritten comes only after something has been written.
    pump();
}

QString ScriptedServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

} // namespace norvy::test
