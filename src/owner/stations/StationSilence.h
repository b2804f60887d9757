#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace norvy {

// When a station that usually works has gone quiet, and how long ago its last wash reached the
// cloud, from what this computer has pulled (the newest receive stamp it saw for the place).
//
// A place is usually at work at this hour when, on at least kUsualDaysNeeded of the seven days
// before, it recorded a wash in the same hours as the ones just past (StationGlance counts
// them). Such a place is silent when nothing of it reached the cloud for kSilentHours or more.
// A place never heard of (no stamp) is not called silent: there is no moment to count from.
struct StationSilence {
    static constexpr int kSilentHours = 3;
    static constexpr int kUsualDaysNeeded = 4;

    // The whole hours since the last wash reached the cloud, when the place is silent.
    static std::optional<int> silentHours(const QDateTime &now, const QString &lastReceivedAt,
                                          int usualDays);
    // "à l’instant", "il y a 12 min", "il y a 3 h", a date and time from a day on, "rien reçu"
    // without a readable stamp.
    static QString receivedLine(const QDateTime &now, const QString &lastReceivedAt);
    // "rien reçu depuis 5 h".
    static QString silentLine(int hours);
};

} // namespace norvy
