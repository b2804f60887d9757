#include "ReceiveWalk.h"

#include <algorithm>

namespace norvy {

namespace {
// The first ask without a mark is since the earliest instant rather than without since: the
// cloud then walks in receive order, as every later ask does.
const QString kEarliest = QStringLiteral("1970-01-01T00:00:00.000Z");
} // namespace

ReceiveWalk::ReceiveWalk(const QString &mark, int pageSize)
    : m_mark(mark)
    , m_pageSize(pageSize)
    , m_since(mark.isEmpty() ? kEarliest : mark)
    , m_newest(mark) {}

std::vector<bool> ReceiveWalk::takeStamps(const QList<Stamp> &stamps, qsizetype listed,
                                          Repeats repeats) {
    QString top;
    for (const Stamp &s : stamps) {
        // A cloud that honours since sends nothing received before it.
        if (s.receivedAt.isEmpty() || s.receivedAt < m_since) {
            m_stamped = false;
        }
        top = std::max(top, s.receivedAt);
    }
    std::vector<bool> kept(size_t(stamps.size()), true);
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        const Stamp &s = stamps.at(i);
        if (repeats == Repeats::Drop && m_stamped && !s.serverId.isEmpty() &&
            s.receivedAt == m_since && m_atSince.contains(s.serverId)) {
            kept[size_t(i)] = false; // asked again since its own stamp
            continue;
        }
        if (s.receivedAt.isEmpty() || m_mark.isEmpty() || s.receivedAt > m_mark) {
            ++m_fresh;
        }
    }
    m_newest = std::max(m_newest, top);
    ++m_asked;
    m_done = listed < m_pageSize || m_asked >= kMostPages;
    if (m_done) {
        return kept;
    }
    if (m_stamped && top > m_since) {
        m_since = top; // the newest comes again: overlap, never a gap
        m_page = 0;
        m_atSince.clear();
    } else {
        ++m_page; // a page of one stamp, or a cloud that pages its whole history
    }
    if (m_stamped) {
        for (qsizetype i = 0; i < stamps.size(); ++i) {
            if (kept[size_t(i)] && stamps.at(i).receivedAt == m_since &&
                !stamps.at(i).serverId.isEmpty()) {
                m_atSince.insert(stamps.at(i).serverId);
            }
        }
    }
    return kept;
}

} // namespace norvy
