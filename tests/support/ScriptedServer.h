#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

namespace norvy::test {

// A loopback server that answers every request with one canned raw HTTP answer, and keeps
// what it received. For answers the reference cloud never gives (HTML 502, a hung server…).
// It is a cloud from before the live channel: the channel's upgrade requests are answered 404
// outside the script and counted apart, so that they never take a scripted answer.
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
    int liveUpgrades = 0;       // requests of the live channel, refused

    // After the last answer (the one that answers every later request), `bytes` more bytes
    // made of `unit` repeated, written as fast as the connection takes them and never held
    // whole; the connection is then closed (the end of a body sent without Content-Length).
    // For answers too large to build in memory.
    void setRepeatedTail(const QByteArray &unit, qint64 bytes);
    // Writes the first `atOnce` bytes of each answer (and its tail) at once, then `perTick`
    // bytes every `intervalMs`: a server that trickles, or one slow but steady.
    void setDrip(int intervalMs, qsizetype atOnce = 0, qsizetype perTick = 1);

private:
    void answer(QTcpSocket *socket, const QByteArray &answer, bool last);

    QTcpServer m_server;
    QList<QByteArray> m_answers;
    QByteArray m_tailUnit;
    qint64 m_tailBytes = 0;
    int m_dripIntervalMs = 0;
    qsizetype m_dripAtOnce = 0;
    qsizetype m_dripPerTick = 1;
};

} // namespace norvy::test
