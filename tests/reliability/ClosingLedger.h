/*
 * Gathers both sides of the comparison through blocking waits, then matches them by client id. The
 * cloud list is read page by page and indexed, each local closing is looked up in that index, and
 * a last pass over the cloud list finds closings with no local counterpart. Results come back as
 * counts with one note per finding.
 */
#pragma once

#include "ClosingBook.h"
#include "CloudApi.h"
#include "LinkedStation.h"

#include <QHash>

// The till closings of a computer against those the cloud holds, once everything should have
// been sent: each closing exactly once on each side, marked sent with the cloud's own id, and
// with the same amounts.
namespace norvy::test {

inline QList<TillClosing> allClosings(LocalDb &db) {
    return await(ClosingBook(db).listClosings(std::nullopt, QStringLiteral("2000-01-01"),
                                              QStringLiteral("2100-12-31")));
}

// Every closing the cloud holds for a place, page after page.
inline std::vector<PulledClosing> cloudClosings(CloudApi &api, const QString &token,
                                                const QString &placeId) {
    std::vector<PulledClosing> all;
    constexpr int kPage = 500;
    for (int page = 0;; ++page) {
        const PulledClosingPage got =
            await(api.pullClosings(token, placeId, QString(), page, kPage));
        all.insert(all.end(), got.closings.begin(), got.closings.end());
        // A page listing exactly 500 is not short, so one more page is requested even if it proves
        // empty.
        if (got.listed < kPage) {
            return all;
        }
    }
}

inline LedgerGap compareClosingLedgers(const QList<TillClosing> &local,
                                       const std::vector<PulledClosing> &cloud) {
    LedgerGap gap;
    QHash<QString, const PulledClosing *> cloudByClientId;
    for (const PulledClosing &c : cloud) {
        if (cloudByClientId.contains(c.clientLocalId)) {
            ++gap.duplicates;
            gap.notes << QStringLiteral("cloud twice: %1").arg(c.clientLocalId);
        }
        // The index points into the caller's vector, and a repeated id replaces the earlier entry,
        // so local closings are compared with the last copy.
        cloudByClientId.insert(c.clientLocalId, &c);
    }
    QHash<QString, int> localCount;
    for (const TillClosing &c : local) {
        if (++localCount[c.clientLocalId] > 1) {
            ++gap.duplicates;
            gap.notes << QStringLiteral("local twice: %1").arg(c.clientLocalId);
        }
        const PulledClosing *held = cloudByClientId.value(c.clientLocalId, nullptr);
        if (!held || c.syncStatus != ClosingBook::Synced) {
            ++gap.losses;
            gap.notes << QStringLiteral("not sent: %1 (%2)").arg(c.clientLocalId, c.syncStatus);
            continue;
        }
        // One closing adds one corruption however many members differ. If the ids and counted
        // amounts in the note agree, the difference lies in the expected amount, time or employee.
        if (held->serverId != c.serverId || held->countedAmount != c.countedAmount ||
            held->expectedAmount != c.expectedAmount || held->closedAt != c.closedAt ||
            held->employeeName != c.employeeName) {
            ++gap.corruptions;
            gap.notes << QStringLiteral("differs: %1 local %2/%3 cloud %4/%5")
                             .arg(c.clientLocalId, c.serverId)
                             .arg(c.countedAmount)
                             .arg(held->serverId)
                             .arg(held->countedAmount);
        }
    }
    // Ids counted as losses above are also in localCount, so they are not reported again here. A
    // closing held twice by the cloud and unknown locally adds three duplicates: one while
    // indexing, two here.
    for (const PulledClosing &c : cloud) {
        if (!localCount.contains(c.clientLocalId)) {
            ++gap.duplicates;
            gap.notes << QStringLiteral("cloud only: %1").arg(c.clientLocalId);
        }
    }
    return gap;
}

} // namespace norvy::test
