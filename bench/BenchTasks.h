#pragma once

#include <QCoroTask>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace norvy::bench {

// Runs a task to its end; a failure ends the benchmark, `name` and the message on stderr.
template <typename T> T runTask(const char *name, QCoro::Task<T> task) {
    std::optional<T> result;
    QString failure;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    };
    QCoro::waitFor(wrapper());
    if (!result) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(failure));
        std::exit(1);
    }
    return std::move(*result);
}

inline void runTask(const char *name, QCoro::Task<void> task) {
    auto wrap = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask(name, wrap(std::move(task)));
}

} // namespace norvy::bench
