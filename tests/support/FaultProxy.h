#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace norvy::test {

// A loopback TCP proxy in front of a real server (the reference cloud), that can spoil the
// answers on their way back: the request always reaches the server whole, so the server has
// done its work when the client loses the answer. Answers are read whole (Content-Length)
// before the armed fault is applied to them. A connection upgraded to the live channel passes
// through untouched and uncounted.
class FaultProxy : public QObject {
    Q_OBJECT

public:
    enum class Fault {
        None,        // answers pass
        DropSilent,  // the connection is closed before any byte of the answer
        DropPartial, // a part of the head is sent, then the connection is closed
        DropBody,    // the whole head is sent, then the connection is closed before the body
        Hold,        // answers are kept back until release()
        Status,      // answers are replaced by an error of the status given to armStatus()
    };

    explicit FaultProxy(quint16 upstreamPort);
    ~FaultProxy() override;
    QString baseUrl() const;

    // The fault applied to every answer completed from now on.
    void arm(Fault fault) { m_fault = fault; }
    // The next `count` answers are replaced by a JSON error of that status (the server did
    // the work); the ones after pass.
    void armStatus(int status, int count) {
        m_fault = Fault::Status;
        m_status = status;
        m_statusLeft = count;
    }
    // Sends the answers held back so far, in order, and lets later ones pass.
    void release();
    // One held answer, by its place among those held: sent whole, or lost after its head
    // (a client that got part of an answer never sends the request again).
    void deliverHeld(int index);
    void loseHeld(int index);
    int heldAnswers() const { return int(m_held.size()); }
    // New connections wait in the listening queue, unanswered, until accepting resumes; the
    // open ones go on: a path to the cloud that stalls on every new connection.
    void pauseAccepting() { m_server.pauseAccepting(); }
    void resumeAccepting() { m_server.resumeAccepting(); }
    int answersSeen() const { return m_answers; }
    int answersSpoiled() const { return m_spoiled; }

Q_SIGNALS:
    void answerSeen();

private:
    struct Held {
        QPointer<QTcpSocket> client;
        QByteArray answer;
    };
    void accept();
    // Takes every whole answer out of buffer and passes or spoils it; an upgrade's answer
    // passes, with all that follows it on that connection (tunnel set).
    void forwardAnswers(QTcpSocket *client, QTcpSocket *upstream, QByteArray &buffer, bool &tunnel);

    QTcpServer m_server;
    quint16 m_upstreamPort;
    Fault m_fault = Fault::None;
    int m_status = 500;
    int m_statusLeft = 0;
    QList<Held> m_held;
    int m_answers = 0;
    int m_spoiled = 0;
};

} // namespace norvy::test
