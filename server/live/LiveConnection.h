#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class QTcpSocket;

namespace norvy::server {

// One client of the live channel, its socket already upgraded (plain or TLS): the server only
// writes hints and pings to it, answers its pings, and reads its frames only for pongs and
// closes. It keeps no timer and no thread: the hub's one timer pings it and finds it silent.
class LiveConnection : public QObject {
    Q_OBJECT

public:
    // Takes the socket (reparented); `early` is what the client sent after its upgrade request.
    LiveConnection(QTcpSocket *socket, quint64 id, QObject *parent = nullptr);
    ~LiveConnection() override;

    quint64 id() const { return m_id; }
    void sendText(const QByteArray &text);
    void ping();
    // Sends a close with that code and reason, then waits for the client's close (or the hub
    // to give up on it) before the connection ends.
    void close(quint16 code, const QByteArray &reason = {});
    // Ends it at once, nothing more sent.
    void abort();
    bool isClosing() const { return m_closing; }
    // Since the client last sent anything.
    qint64 silentMs() const { return m_heard.elapsed(); }

signals:
    // The connection is over; it may be deleted later.
    void finished(quint64 id);

private:
    void readFrames();
    void finish();

    QTcpSocket *m_socket;
    const quint64 m_id;
    QByteArray m_buffer;
    QElapsedTimer m_heard;
    bool m_closing = false;
    bool m_finished = false;
};

} // namespace norvy::server
