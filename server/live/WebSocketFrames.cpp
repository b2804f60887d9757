/*
 * Builds the server's frames, cuts a client's frames out of the bytes received, and handles the
 * key of the upgrade request. It holds no state: the receive buffer is the caller's, and take()
 * removes one frame from its front per call, so a caller repeats it until it answers NeedMore.
 */
#include "WebSocketFrames.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace norvy::server {

// The length takes the shortest of three forms, high byte first: 5 bytes of text begin 0x81 0x05,
// 300 bytes begin 0x81 126 0x01 0x2C. The longest head is 2 + 8 = 10 bytes, the room reserved.
QByteArray WebSocketFrames::frame(Opcode opcode, const QByteArray &payload) {
    QByteArray bytes;
    bytes.reserve(payload.size() + 10);
    bytes.append(char(0x80 | opcode));
    const qsizetype size = payload.size();
    if (size < 126) {
        bytes.append(char(size));
    } else if (size <= 0xFFFF) {
        bytes.append(char(126));
        bytes.append(char(size >> 8));
        bytes.append(char(size & 0xFF));
    } else {
        bytes.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes.append(char((quint64(size) >> shift) & 0xFF));
        }
    }
    return bytes + payload;
}

QByteArray WebSocketFrames::closeFrame(quint16 code, const QByteArray &reason) {
    QByteArray payload;
    payload.append(char(code >> 8));
    payload.append(char(code & 0xFF));
    // The code takes 2 of a control frame's 125 bytes, which leaves the reason 123.
    payload.append(reason.left(kMaxControlBytes - 2));
    return frame(Close, payload);
}

WebSocketFrames::Read WebSocketFrames::take(QByteArray &buffer, Frame *frame, quint16 *failure) {
    if (buffer.size() < 2) {
        return Read::NeedMore;
    }
    const auto first = quint8(buffer.at(0));
    const auto second = quint8(buffer.at(1));
    const quint8 opcode = first & 0x0F;
    const bool final = (first & 0x80) != 0;
    const bool control = (opcode & 0x08) != 0;
    const bool knownOpcode = opcode <= Binary || (opcode >= Close && opcode <= Pong);
    // A client masks every frame; no extension is agreed, so no reserved bit is set.
    if ((first & 0x70) != 0 || !knownOpcode || (second & 0x80) == 0 || (control && !final)) {
        *failure = kProtocolError;
        return Read::Fail;
    }
    // Values up to 125 are the length itself; 126 and 127 say that it follows in 2 or 8 bytes.
    quint64 size = second & 0x7F;
    qsizetype head = 2;
    if (size == 126) {
        if (buffer.size() < 4) {
            return Read::NeedMore;
        }
        size = qFromBigEndian<quint16>(buffer.constData() + 2);
        head = 4;
    } else if (size == 127) {
        if (buffer.size() < 10) {
            return Read::NeedMore;
        }
        size = qFromBigEndian<quint64>(buffer.constData() + 2);
        head = 10;
    }
    if (control && size > quint64(kMaxControlBytes)) {
        *failure = kProtocolError;
        return Read::Fail;
    }
    // Checked before the size is converted to the signed qsizetype below, which a claimed 64-bit
    // length could overflow.
    if (size > quint64(kMaxFrameBytes)) {
        *failure = kTooBig;
        return Read::Fail;
    }
    // Head, 4 mask bytes and payload: 2 + 4 + 5 = 11 for 5 bytes, 4 + 4 + 300 = 308 for 300.
    const qsizetype whole = head + 4 + qsizetype(size);
    if (buffer.size() < whole) {
        return Read::NeedMore;
    }
    // Points into the buffer, so the payload is unmasked before the frame is removed from it.
    const char *mask = buffer.constData() + head;
    QByteArray payload = buffer.mid(head + 4, qsizetype(size));
    for (qsizetype i = 0; i < payload.size(); ++i) {
        payload[i] = char(payload.at(i) ^ mask[i % 4]);
    }
    buffer.remove(0, whole);
    frame->opcode = opcode;
    frame->final = final;
    frame->payload = std::move(payload);
    return Read::Frame;
}

QByteArray WebSocketFrames::acceptKey(const QByteArray &key) {
    // The raw 20-byte digest is encoded, not its hex text, which gives 28 characters.
    return QCryptographicHash::hash(key.trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

bool WebSocketFrames::isValidKey(const QByteArray &key) {
    // Without the abort option, Qt skips characters outside the alphabet and a malformed key could
    // still decode.
    const auto decoded =
        QByteArray::fromBase64Encoding(key.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 16;
}

} // namespace norvy::server
