#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

namespace norvy::test {

// One answer read off a plain socket, as the bytes came: for the tests that speak HTTP to the
// cloud themselves, to see exactly what it sends.
struct RawAnswer {
    int status = 0; // 0: the connection ended, or nothing came in time, before a whole answer
    QByteArray head;
    QByteArray body;

    nlohmann::ordered_json json() const {
        return nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
    }
    QByteArray header(const QByteArray &name) const {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                return line.mid(colon + 1).trimmed();
            }
        }
        return {};
    }
    bool closesConnection() const { return head.toLower().contains("\r\nconnection: close\r\n"); }
};

// Reads one whole answer (its head, then as many body bytes as its Content-Length says),
// waiting at most `waitMilliseconds` for each part.
inline RawAnswer readRawAnswer(QTcpSocket &socket, int waitMilliseconds) {
    static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
    QByteArray data;
    for (;;) {
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            const auto match = length.match(QString::fromLatin1(data.left(end + 2)));
            const qsizetype size = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            if (data.size() >= end + 4 + size) {
                return {data.mid(9, 3).toInt(), data.left(end + 4), data.mid(end + 4, size)};
            }
        }
        // Ended with the answer incomplete: nothing more will come.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            return {};
        }
        if (!socket.waitForReadyRead(waitMilliseconds) &&
            socket.state() == QAbstractSocket::ConnectedState) {
            return {};
        }
    }
}

// The bytes on a new loopback connection, and its one answer.
inline RawAnswer rawExchange(quint16 port, const QByteArray &bytes, int waitMilliseconds) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(waitMilliseconds)) {
        return {};
    }
    socket.write(bytes);
    return readRawAnswer(socket, waitMilliseconds);
}

} // namespace norvy::test
