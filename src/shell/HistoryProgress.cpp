/*
 * Delays a progress line with a single-shot timer. start() arms it, its timeout makes text()
 * non-empty, and stop() disarms it, so a pull that ends sooner emits nothing.
 */
#include "HistoryProgress.h"

#include "Formatting.h"
#include "TextCatalogue.h"

namespace norvy {

HistoryProgress::HistoryProgress(QObject *parent)
    : QObject(parent) {
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(kQuietMs);
    connect(&m_reveal, &QTimer::timeout, this, [this] {
        m_shown = true;
        Q_EMIT textChanged();
    });
}

QString HistoryProgress::text() const {
    if (!m_shown) {
        return QString();
    }
    // Counts of 0 and 1 take the singular text, 2 and above the plural.
    return fillPlaceholders(catalogueText(m_fetched > 1 ? "historyProgress" : "historyProgressOne"),
                            {{QStringLiteral("count"), formatNumberFr(double(m_fetched))}});
}

void HistoryProgress::start() {
    m_fetched = 0;
    const bool wasShown = m_shown;
    m_shown = false;
    m_reveal.start();
    if (wasShown) {
        Q_EMIT textChanged();
    }
}

void HistoryProgress::report(qint64 fetched) {
    // Stored even while hidden, so the line opens with the latest count.
    m_fetched = fetched;
    if (m_shown) {
        Q_EMIT textChanged();
    }
}

void HistoryProgress::stop() {
    m_reveal.stop();
    if (m_shown) {
        m_shown = false;
        Q_EMIT textChanged();
    }
}

} // namespace norvy
