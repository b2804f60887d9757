/*
 * Turns a connection's bytes into requests with a state machine kept in members between calls, so
 * that a request may arrive cut at any byte. feed drives it: readHead gathers the head up to its
 * empty line, then parseHead checks it and picks what follows, which is a complete request, a body
 * of known length, or rounds of chunk size, data and end closed by a trailer. Failures go through
 * refuse, which keeps the status and text for the caller. Once a request is complete, the caller
 * must call take before feed accepts the bytes of the next one.
 */
#include "HttpRequestReader.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace norvy::server {

namespace {

// A chunk's size line is a few hex digits and, rarely, an extension: this is generous.
constexpr qsizetype kMaxChunkLine = 1024;

// Space, tab and colon are not in the set, and parseHead relies on it: a field name with a space
// before its colon, or a line that starts with a space, fails isToken.
bool isTokenChar(char c) {
    static constexpr std::string_view kSigns = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSigns.find(c) != std::string_view::npos;
}

bool isToken(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Stricter than toLongLong, which would accept a sign such as "+5". Empty text fails too, so in
// parseHead an empty length can only mean that no Content-Length was seen.
bool isDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes at most one LF, then at most one CR, so it serves both readLine's lines, which keep
// their LF, and parseHead's, which split has already cut at it.
QByteArrayView withoutLineEnd(QByteArrayView line) {
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

const QString kUnreadable = QStringLiteral("Requête illisible");

} // namespace

QByteArray HttpRequestReader::Request::header(QByteArrayView name) const {
    for (const auto &[field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

HttpRequestReader::Request HttpRequestReader::take() {
    Request request = std::move(m_request);
    // A moved-from request keeps plain values such as keepAlive, so a fresh one is assigned before
    // the next head is read.
    m_request = Request();
    m_state = State::Idle;
    m_head.clear();
    m_line.clear();
    m_trailerBytes = 0;
    m_remaining = 0;
    m_expectsContinue = false;
    return request;
}

// Frees what was gathered but keeps the method, which can still be asked for after a refusal. It
// does not stop feed by itself: the loop ends on its next turn, when it meets Refused.
void HttpRequestReader::refuse(int status, const QString &text) {
    m_state = State::Refused;
    m_refusalStatus = status;
    m_refusalText = text;
    m_head.clear();
    m_request.body.clear();
}

// Each turn handles one piece in the current state. The loop runs only while bytes remain, so a
// state that needs no further byte must be set at once rather than on a later turn.
qsizetype HttpRequestReader::feed(QByteArrayView data) {
    qsizetype taken = 0;
    while (taken < data.size()) {
        const QByteArrayView rest = data.sliced(taken);
        switch (m_state) {
        case State::Complete:
        case State::Refused:
            return taken;
        case State::Idle:
            // Blank lines before a request are skipped, as the protocol allows.
            if (rest.front() == '\r' || rest.front() == '\n') {
                ++taken;
            } else {
                // The byte is not counted as taken: the next turn hands it to readHead as the
                // first of the head.
                m_state = State::Head;
            }
            break;
        case State::Head:
            taken += readHead(rest);
            break;
        case State::Body:
        case State::ChunkData: {
            // m_remaining is above zero in both states, since empty bodies and the zero chunk
            // never enter them, so each turn takes at least one byte.
            const qsizetype part = qsizetype(std::min<qint64>(rest.size(), m_remaining));
            m_request.body.append(rest.first(part));
            m_remaining -= part;
            taken += part;
            if (m_remaining == 0) {
                m_state = m_state == State::Body ? State::Complete : State::ChunkEnd;
            }
            break;
        }
        case State::ChunkSize:
        case State::ChunkEnd:
        case State::Trailer: {
            bool whole = false;
            const qsizetype part = readLine(rest, whole);
            taken += part;
            if (m_state == State::Trailer) {
                // Fields after the last chunk are read past, within the head's limit.
                m_trailerBytes += part;
                if (m_trailerBytes > m_limits.maxHeadBytes) {
                    refuse(431, QStringLiteral("En-têtes de requête trop volumineux"));
                    break;
                }
            }
            // Checked before the line is known to be whole, so that a line without end is refused
            // as it grows. It holds for trailer lines as well as size lines.
            if (m_line.size() > kMaxChunkLine) {
                refuse(400, kUnreadable);
                break;
            }
            // m_line is kept as it is, and the next call appends the rest of the line to it.
            if (!whole) {
                break;
            }
            const QByteArrayView line = withoutLineEnd(m_line);
            if (m_state == State::ChunkEnd) {
                // Only a line end may follow a chunk's data: a chunk announced as 3 bytes but
                // carrying "abcd" leaves "d" here and is refused.
                if (!line.isEmpty()) {
                    refuse(400, kUnreadable);
                    break;
                }
                m_state = State::ChunkSize;
            } else if (m_state == State::Trailer) {
                if (line.isEmpty()) {
                    m_state = State::Complete;
                }
            } else {
                const qsizetype extension = line.indexOf(';');
                const QByteArray digits =
                    (extension < 0 ? line : line.first(extension)).toByteArray().trimmed();
                // Fifteen hex digits stay below 2^60, so the sum with the body's size below cannot
                // overflow. The digits are checked one by one because toLongLong in base 16 would
                // also accept a sign or "0x". For example "1a;x=1" gives "1a", a chunk of 26
                // bytes.
                bool ok = digits.size() <= 15 && !digits.isEmpty() &&
                          std::all_of(digits.begin(), digits.end(), [](char c) {
                              return std::isxdigit(static_cast<unsigned char>(c));
                          });
                const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
                if (!ok) {
                    refuse(400, kUnreadable);
                    break;
                }
                // Judged on the announced size, before the chunk's data is read: with a cap of 100
                // and 90 bytes held, a chunk of "a" (10) passes and one of "b" (11) is refused.
                if (m_request.body.size() + size > m_limits.maxBodyBytes) {
                    refuse(413, QStringLiteral("Requête trop volumineuse"));
                    break;
                }
                m_remaining = size;
                m_state = size == 0 ? State::Trailer : State::ChunkData;
            }
            m_line.clear();
            break;
        }
        }
    }
    return taken;
}

// Returns the bytes consumed, LF included, even when fewer were kept, so that the caller moves
// past all of them.
qsizetype HttpRequestReader::readLine(QByteArrayView data, bool &whole) {
    const qsizetype end = data.indexOf('\n');
    whole = end >= 0;
    const qsizetype part = whole ? end + 1 : data.size();
    // Kept only up to just past the limit: enough to know that the line is too long.
    m_line.append(
        data.first(std::min(part, std::max<qsizetype>(0, kMaxChunkLine + 2 - m_line.size()))));
    return part;
}

// Gathers the head across calls and searches only what is new, plus the last two bytes already
// held: an end cut as LF, CR and then LF is recognised from its first LF.
qsizetype HttpRequestReader::readHead(QByteArrayView data) {
    // The head ends with an empty line; a bare LF is taken as a line end, as by most readers.
    const qsizetype from = std::max<qsizetype>(0, m_head.size() - 2);
    // One byte more than the limit, so that a head without end can be seen to exceed it. It is at
    // least 1 here, because a head already past the limit was refused.
    const qsizetype room = m_limits.maxHeadBytes + 1 - m_head.size();
    const QByteArrayView part = data.first(std::min(data.size(), room));
    m_head.append(part);
    qsizetype end = -1;
    for (qsizetype i = m_head.indexOf('\n', from); i >= 0; i = m_head.indexOf('\n', i + 1)) {
        if (i + 1 < m_head.size() && m_head.at(i + 1) == '\n') {
            end = i + 2;
        } else if (i + 2 < m_head.size() && m_head.at(i + 1) == '\r' && m_head.at(i + 2) == '\n') {
            end = i + 3;
        }
        if (end >= 0) {
            break;
        }
    }
    if (end < 0) {
        if (m_head.size() > m_limits.maxHeadBytes) {
            refuse(431, QStringLiteral("En-têtes de requête trop volumineux"));
        }
        return part.size();
    }
    // Bytes past the empty line belong to the body or the next request and are handed back: if 100
    // bytes arrive and the head ends at 80, the excess is 20, 80 is returned, and feed goes on
    // from there.
    const qsizetype excess = m_head.size() - end;
    m_head.truncate(end);
    parseHead();
    m_head.clear();
    return part.size() - excess;
}

// Reads the request line, then the fields, then what they say about the body, and leaves the
// outcome in m_state.
bool HttpRequestReader::parseHead() {
    const QList<QByteArray> lines = m_head.split('\n');
    const QList<QByteArray> first = withoutLineEnd(lines.front()).toByteArray().split(' ');
    // Splitting at single spaces makes a doubled space an empty fourth part, which is refused. The
    // target must be a path, so a full URL or "*" is refused too.
    if (first.size() != 3 || !isToken(first[0]) || !first[1].startsWith('/') ||
        std::any_of(first[1].begin(), first[1].end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        refuse(400, kUnreadable);
        return false;
    }
    if (first[2] != "HTTP/1.1" && first[2] != "HTTP/1.0") {
        refuse(505, QStringLiteral("Version du protocole HTTP non prise en charge"));
        return false;
    }
    m_request.method = first[0];
    m_request.target = first[1];
    // The version gives the default; a Connection field below overrides it, and the last option
    // read wins.
    m_request.keepAlive = first[2] == "HTTP/1.1";

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = withoutLineEnd(lines[i]);
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A line that continues the one before (obsolete folding) is refused, not joined.
        if (colon <= 0 || !isToken(line.first(colon))) {
            refuse(400, kUnreadable);
            return false;
        }
        // Tested before appending, so exactly maxHeaderFields fields are accepted.
        if (m_request.headers.size() >= m_limits.maxHeaderFields) {
            refuse(431, QStringLiteral("En-têtes de requête trop nombreux"));
            return false;
        }
        m_request.headers.append(
            {line.first(colon).toByteArray(), line.sliced(colon + 1).toByteArray().trimmed()});
    }

    QByteArray length;
    bool chunked = false;
    for (const auto &[name, value] : m_request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Repeats are compared as text: "5" twice passes, "5" then "05" is refused.
            if (!isDigits(value) || (!length.isEmpty() && value != length)) {
                refuse(400, kUnreadable);
                return false;
            }
            length = value;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            if (value.compare("chunked", Qt::CaseInsensitive) != 0 || chunked) {
                refuse(501, QStringLiteral("Encodage de transfert non pris en charge"));
                return false;
            }
            chunked = true;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            for (const QByteArray &option : value.split(',')) {
                const QByteArray word = option.trimmed().toLower();
                if (word == "close") {
                    m_request.keepAlive = false;
                } else if (word == "keep-alive") {
                    m_request.keepAlive = true;
                }
            }
        } else if (name.compare("Expect", Qt::CaseInsensitive) == 0) {
            m_expectsContinue = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        }
    }
    if (chunked && !length.isEmpty()) {
        refuse(400, kUnreadable);
        return false;
    }
    if (chunked) {
        m_state = State::ChunkSize;
        return true;
    }
    // Eighteen digits at most: anything longer is past the cap whatever it says.
    const qint64 declared = length.size() > 18 ? m_limits.maxBodyBytes + 1 : length.toLongLong();
    if (declared > m_limits.maxBodyBytes) {
        refuse(413, QStringLiteral("Requête trop volumineuse"));
        return false;
    }
    m_remaining = declared;
    // Without Content-Length, declared is 0 and the request is complete with its head. This is set
    // here because no further byte may come to make feed's loop turn again.
    m_state = declared > 0 ? State::Body : State::Complete;
    return true;
}

} // namespace norvy::server
