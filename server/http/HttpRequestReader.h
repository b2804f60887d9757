#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace norvy::server {

// Reads one HTTP/1.x request at a time from a connection's bytes, as they arrive, and refuses
// it as soon as it goes past a limit: a head too long or with too many fields, a declared
// body over the cap (before a byte of it is read), a chunked body growing past the cap. It
// holds at most the head and the body so far, never more than the limits.
//
// It is strict where two readers could disagree on where a request ends (a body declared both
// by length and by chunks, two different lengths, a folded field): such a request is refused.
class HttpRequestReader {
public:
    struct Limits {
        qsizetype maxHeadBytes = 32 * 1024;
        int maxHeaderFields = 100;
        qsizetype maxBodyBytes = 16 * 1024 * 1024;
    };

    struct Request {
        QByteArray method;
        QByteArray target; // as sent: path and query, still percent-encoded
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool keepAlive = true;
        // The first field of that name (case-insensitive), empty when there is none.
        QByteArray header(QByteArrayView name) const;
    };

    enum class State {
        Idle,
        Head,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        Complete,
        Refused
    };

    explicit HttpRequestReader(const Limits &limits)
        : m_limits(limits) {}

    // Takes bytes up to the end of one request (the rest is left for the next), and returns
    // how many it took. Takes nothing once the request is complete or refused.
    qsizetype feed(QByteArrayView data);

    State state() const { return m_state; }
    // Some byte of a request has arrived (blank lines between requests do not count).
    bool started() const { return m_state != State::Idle; }
    // The head is whole and asks to be told to go on before it sends its body.
    bool expectsContinue() const { return m_expectsContinue; }
    // When refused: the status to answer and its French text.
    int refusalStatus() const { return m_refusalStatus; }
    QString refusalText() const { return m_refusalText; }
    // The request's method once its first line is read (for the journal), else empty.
    QByteArray method() const { return m_request.method; }

    // The complete request; the reader is then ready for the next one.
    Request take();

private:
    qsizetype readHead(QByteArrayView data);
    bool parseHead();
    qsizetype readLine(QByteArrayView data, bool &whole);
    void refuse(int status, const QString &text);

    Limits m_limits;
    State m_state = State::Idle;
    QByteArray m_head;
    QByteArray m_line; // a chunk's size line, or the end of a chunk or of the trailer
    qsizetype m_trailerBytes = 0;
    qint64 m_remaining = 0; // of the declared body, or of the current chunk
    bool m_expectsContinue = false;
    Request m_request;
    int m_refusalStatus = 0;
    QString m_refusalText;
};

} // namespace norvy::server
