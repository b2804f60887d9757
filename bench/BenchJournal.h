#pragma once

#include <QDateTime>

namespace norvy {
class LocalDb;
}

namespace norvy::bench {

// The benchmarks' clock: every wash of the journal lies in the three years before it.
inline const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2026-12-15T12:00:00.000Z"), Qt::ISODateWithMs);
constexpr int kPlaces = 20;

// Fills an empty journal with kPlaces places and `washes` washes spread over three years,
// inserted in time order as a journal grows (same seed, same journal, every run).
void fillJournal(LocalDb &db, int washes);

} // namespace norvy::bench
