#include "ScriptedServer.h"

#include <QTcpSocket>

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
                if (received->size() < headEnd + 4 + length) {
                    return;
                }
                requests.append(*received);
                received->clear();
                const QByteArray &answer =
                    m_answers.at(std::min(requests.size(), m_answers.size()) - 1);
                if (!answer.isEmpty()) {
                    socket->write(answer);
                    socket->flush();
                }
            });
        }
    });
}

QString ScriptedServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

} // namespace norvy::test
