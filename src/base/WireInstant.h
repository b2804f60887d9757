#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace norvy {

// The one form of an instant on the wire: ISO 8601 in UTC with milliseconds and Z
// (2025-03-03T13:05:00.000Z). Both sides write it; the program orders washes by that text.
struct WireInstant {
    static QString of(const QDateTime &moment);
    // A stored instant re-written in the wire form; text that cannot be read as a date-time
    // is given back as it is (the other side then refuses it).
    static QString fromStored(const QString &stored);
    // The wire form of a text that reads as an ISO 8601 date-time; none otherwise.
    static std::optional<QString> read(const QString &text);
};

} // namespace norvy
