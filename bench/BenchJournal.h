#pragma once

#include <optional>

#include <functional>

#include <QCoroTask>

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

// Runs a task to its end and gives its result.
template <typename T> T run(QCoro::Task<T> task) {
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<void> { result.emplace(co_await std::move(task)); };
    QCoro::waitFor(wrapper());
    return std::move(*result);
}

// The median time, in milliseconds, of recording one new wash (201 of them, spread over the
// places), as the record form does.
double medianInsertMs(LocalDb &db);

// The best of `repeats` timings of fn, in milliseconds.
double bestMs(const std::function<void()> &fn, int repeats);

} // namespace norvy::bench
