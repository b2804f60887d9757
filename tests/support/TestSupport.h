#pragma once

#include "LocalDb.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <optional>

namespace norvy {
class AppContext;
class LocalDb;
class OwnerHomeModel;
} // namespace norvy

namespace norvy::test {

// Runs a task to its end on a nested event loop and gives its result or rethrows its
// failure (QCoro::waitFor alone would swallow the exception).
template <typename T> T await(QCoro::Task<T> task) {
    std::exception_ptr failure;
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(runner());
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*result);
}

inline void await(QCoro::Task<void> task) {
    std::exception_ptr failure;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(runner());
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The same for an awaitable of the local database (onWorker, transaction).
template <typename R> R await(WorkerCall<R> call) {
    auto wrap = [](WorkerCall<R> pending) -> QCoro::Task<R> { co_return co_await pending; };
    return await(wrap(std::move(call)));
}

// A fresh AppContext on a temporary configuration folder, its database opened and migrated.
struct TempContext {
    TempContext();
    ~TempContext();
    QTemporaryDir folder;
    std::unique_ptr<AppContext> context;
    LocalDb &db();
};

// The minute's tick waits hours: what reaches a computer within a test's bounds came through
// the live channel, or the refresh it runs as it comes up or goes down.
void withoutTick(AppContext &context);
// No refresh runs and no background work is left.
void settle(AppContext &context);
// The live channel up and what its coming up asked for done: from here only hints refresh.
void settleLive(AppContext &context);
// The value of a home's figure card ("carsWashed", "revenue"), or "<no card>".
QString homeCard(const OwnerHomeModel &home, const QString &key);

} // namespace norvy::test
