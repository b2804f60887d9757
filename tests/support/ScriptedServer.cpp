#include "ScriptedServer.h"

#include <QTcpSocket>

namespace norvy::test {

ScriptedServer::ScriptedServer(QByteArray answer)
    : m_answer(std::move(answer)) {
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
                if (!m_answer.isEmpty()) {
                    socket->write(m_answer);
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
