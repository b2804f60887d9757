/*
 * Converts a QDateTime or an ISO text to one fixed-width UTC text: 2025-03-03T14:05:00+01:00
 * becomes 2025-03-03T13:05:00.000Z, so string order is time order.
 */
#include "WireInstant.h"

namespace norvy {

QString WireInstant::of(const QDateTime &moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString WireInstant::fromStored(const QString &stored) {
    return read(stored).value_or(stored);
}

std::optional<QString> WireInstant::read(const QString &text) {
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return of(parsed);
}

} // namespace norvy
