/*
 * Works out how long ago a station's last wash reached the cloud and words it for the table.
 * secondsSince() reads the stamp for both the silence test and the received line, and gives no
 * value when it is unreadable, which differs from 0, meaning just now.
 */
#include "StationSilence.h"

#include "Formatting.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {

std::optional<qint64> secondsSince(const QDateTime &now, const QString &instant) {
    const QDateTime at = QDateTime::fromString(instant.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid()) {
        return std::nullopt;
    }
    // A stamp ahead of this computer's clock (the cloud's clock is not ours) is "just now".
    return std::max<qint64>(0, at.secsTo(now));
}

QString withNumber(const char *key, qint64 n) {
    return fillPlaceholders(catalogueText(key), {{QStringLiteral("n"), QString::number(n)}});
}

} // namespace

std::optional<int> StationSilence::silentHours(const QDateTime &now, const QString &lastReceivedAt,
                                               int usualDays) {
    if (usualDays < kUsualDaysNeeded) {
        return std::nullopt;
    }
    const std::optional<qint64> seconds = secondsSince(now, lastReceivedAt);
    // At exactly 3 hours, 10800 seconds, the station already counts as silent. The result is cut
    // to whole hours: 5 h 40 min is 20400 seconds and gives 5.
    if (!seconds || *seconds < qint64(kSilentHours) * 3600) {
        return std::nullopt;
    }
    return int(*seconds / 3600);
}

QString StationSilence::receivedLine(const QDateTime &now, const QString &lastReceivedAt) {
    const std::optional<qint64> seconds = secondsSince(now, lastReceivedAt);
    if (!seconds) {
        return catalogueText("stationsNeverReceived");
    }
    // Each step relies on the ones before it, so the order matters: 59 seconds is "just now", 725
    // seconds gives 12 minutes, and from 86400 seconds on the date and time are shown.
    if (*seconds < 60) {
        return catalogueText("stationsReceivedJustNow");
    }
    if (*seconds < 3600) {
        return withNumber("stationsReceivedMinutes", *seconds / 60);
    }
    if (*seconds < 24 * 3600) {
        return withNumber("stationsReceivedHours", *seconds / 3600);
    }
    return formatSyncMoment(lastReceivedAt);
}

QString StationSilence::silentLine(int hours) {
    return fillPlaceholders(catalogueText("stationsSilent"),
                            {{QStringLiteral("hours"), QString::number(hours)}});
}

} // namespace norvy
