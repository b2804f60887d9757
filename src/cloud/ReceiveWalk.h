#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

namespace norvy {

// One walk through what the cloud received for a place, in its receive order, page by page,
// since a mark (the cloud's receivedAt of the last element seen; empty for the whole history).
// Each full page is followed by a request since that page's newest stamp, so elements stored
// meanwhile cannot slip between two pages; the elements of that stamp come again (left out
// or handed on again, as the caller asks: a merge takes them twice without harm). A cloud that
// ignores since, or gives no stamps, is walked page by page: the whole history, and the mark stays
// as it was. A walk asks for a bounded number of pages, so a cloud that never ends one cannot hold
// it forever. Used alike by the full pull and the refresh of the washes, and by the pull of the
// closings.
class ReceiveWalk {
public:
    // Pages asked in one walk at most.
    static constexpr int kMostPages = 4000;

    enum class Repeats { Drop, Keep };

    ReceiveWalk(const QString &mark, int pageSize);

    // The next request.
    const QString &since() const { return m_since; }
    int page() const { return m_page; }

    // Takes one answer: `elements` as read (anything with receivedAt and serverId), `listed`
    // how many elements the cloud listed (a page shorter than the page size is the last).
    // With Repeats::Drop the elements already taken leave `elements`. The next request is
    // placed.
    template <typename Element>
    void take(std::vector<Element> &elements, qsizetype listed, Repeats repeats) {
        QList<Stamp> stamps;
        stamps.reserve(qsizetype(elements.size()));
        for (const Element &e : elements) {
            stamps.append({e.receivedAt, e.serverId});
        }
        const std::vector<bool> kept = takeStamps(stamps, listed, repeats);
        size_t i = 0;
        std::erase_if(elements, [&kept, &i](const Element &) { return !kept[i++]; });
    }

    // The last page was taken, or as many pages as a walk may ask.
    bool done() const { return m_done; }
    // Every element came with a stamp at or after the one asked since.
    bool stamped() const { return m_stamped; }
    // The mark to ask from next time: the newest stamp seen, or the mark given when the cloud
    // did not walk by stamps.
    QString mark() const { return m_stamped ? m_newest : m_mark; }
    // Elements taken that the cloud received after the mark given (or undated).
    qint64 fresh() const { return m_fresh; }

private:
    struct Stamp {
        QString receivedAt;
        QString serverId;
    };
    std::vector<bool> takeStamps(const QList<Stamp> &stamps, qsizetype listed, Repeats repeats);

    QString m_mark;
    int m_pageSize;
    QString m_since;
    QString m_newest;
    int m_page = 0;
    int m_asked = 0;
    qint64 m_fresh = 0;
    bool m_stamped = true;
    bool m_done = false;
    QSet<QString> m_atSince; // cloud ids already taken with the stamp asked since
};

} // namespace norvy
