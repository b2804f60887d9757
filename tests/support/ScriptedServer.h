#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace norvy::test {

// A loopback server that answers every request with one canned raw HTTP answer, and keeps
// what it received. For answers the reference cloud never gives (HTML 502, a hung server…).
class ScriptedServer : public QObject {
    Q_OBJECT

public:
    // An empty answer means: read the request and never reply.
    explicit ScriptedServer(QByteArray answer);
    // One answer per request, in order; the last one answers every request after it.
    explicit ScriptedServer(QList<QByteArray> answers);
    // A raw HTTP/1.1 answer with a JSON body, e.g. json("401 Unauthorized", "{}").
    static QByteArray json(const QByteArray &status, const QByteArray &body);
    QString baseUrl() const;
    QList<QByteArray> requests; // raw request heads and bodies, as received

private:
    QTcpServer m_server;
    QList<QByteArray> m_answers;
};

} // namespace norvy::test
