#pragma once

#include <QByteArray>

namespace norvy::server {

// The server's side of WebSocket framing: frames out unmasked, frames in read one at a time
// from what the socket gave, with the limits the live channel keeps (it only listens to
// pings, pongs and closes; what else a client sends is read and dropped).
class WebSocketFrames {
public:
    enum Opcode : quint8 {
        Continuation = 0x0,
        Text = 0x1,
        Binary = 0x2,
        Close = 0x8,
        Ping = 0x9,
        Pong = 0xA,
    };
    // Close codes the server sends.
    static constexpr quint16 kNormal = 1000;
    static constexpr quint16 kGoingAway = 1001;
    static constexpr quint16 kProtocolError = 1002;
    static constexpr quint16 kTooBig = 1009;
    static constexpr quint16 kInvalidToken = 4401;

    // No frame a client sends on this channel is longer; a longer one closes the connection.
    static constexpr qsizetype kMaxFrameBytes = 4 * 1024;
    static constexpr qsizetype kMaxControlBytes = 125;

    struct Frame {
        quint8 opcode = Text;
        bool final = true;
        QByteArray payload;
    };
    enum class Read { NeedMore, Frame, Fail };

    // One frame out, unmasked and unfragmented.
    static QByteArray frame(Opcode opcode, const QByteArray &payload);
    static QByteArray closeFrame(quint16 code, const QByteArray &reason = {});

    // Takes one whole frame off the front of `buffer`: Frame with it, NeedMore when it has not
    // all come (the buffer left as it is), or Fail with the close code to answer (a frame not
    // masked, a reserved bit or opcode, a control frame long or fragmented, a frame over the
    // cap: 1002 or 1009), found from its head alone, before its payload is waited for.
    static Read take(QByteArray &buffer, Frame *frame, quint16 *failure);

    // The Sec-WebSocket-Accept value of a Sec-WebSocket-Key.
    static QByteArray acceptKey(const QByteArray &key);
    // Whether a Sec-WebSocket-Key is 16 bytes in base64.
    static bool isValidKey(const QByteArray &key);
};

} // namespace norvy::server
