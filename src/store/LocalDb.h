#pragma once

#include "Error.h"
#include "Migration.h"
#include "SqlConnection.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>

namespace norvy {

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// What onWorker returns: co_await it for the result, or for the failure rethrown.
template <typename R> class WorkerCall {
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;

public:
    explicit WorkerCall(QFuture<Outcome<Stored>> future)
        : m_future(std::move(future)) {}

    bool await_ready() const { return m_future.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto *watcher = new QFutureWatcher<Outcome<Stored>>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(m_future);
    }
    R await_resume() {
        Outcome<Stored> outcome = m_future.result();
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        if constexpr (!std::is_void_v<R>) {
            return std::move(*outcome.value);
        }
    }

private:
    QFuture<Outcome<Stored>> m_future;
};

// The program's one handle on norvy.db. One SQLite connection lives on one worker thread;
// requests run there in arrival order and their results resume on the caller's thread.
class LocalDb : public QObject {
    Q_OBJECT

public:
    static inline const QString kAddress = QStringLiteral("sqlite:norvy.db");

    // configFolder: the per-user folder of com.norvy.app; addresses resolve inside it.
    explicit LocalDb(const QString &configFolder, QObject *parent = nullptr);
    ~LocalDb() override;

    // Migrations for an address, run by its first load in this process and then dropped.
    void registerMigrations(const QString &address, const QList<Migration> &migrations);

    // Opens the database of the address (folder and file created when missing), runs the
    // migrations held for it, and returns the address. The first call's outcome is kept:
    // later calls, even during the first, share it, and a failed open fails them all alike.
    QCoro::Task<QString> load(const QString &address);

    QCoro::Task<ExecResult> execute(const QString &sql, const QVariantList &values = {});
    QCoro::Task<QList<SqlRow>> select(const QString &sql, const QVariantList &values = {});
    // Whether the opening left the journal's missing read indexes and figures' sums
    // (JournalIndexes.h) to buildJournalReadStructures(): for a long journal written by an
    // older build they would otherwise keep the window from appearing.
    bool journalBuildPending() const { return m_journalBuildPending; }
    // Builds them (a sort of the journal each); requests issued meanwhile wait behind it.
    QCoro::Task<void> buildJournalReadStructures();
    // Up to this many washes the opening builds what is missing itself (well under a second).
    static constexpr qint64 kBuildAtOpenLimit = 50000;

    // SQLite's own check of the whole file: "ok", or the problems it lists, one per line.
    QCoro::Task<QString> checkIntegrity();

    // Runs fn(SqlConnection &) on the worker thread inside one transaction: either every
    // statement it runs stays, or (on any exception, rethrown here) none does.
    template <typename F> auto transaction(F fn) {
        return onWorker([fn = std::move(fn)](SqlConnection &connection) mutable {
            return connection.inTransaction([&] { return fn(connection); });
        });
    }

    // Runs fn(SqlConnection &) on the worker thread, outside any transaction. Returns an
    // awaitable (not a coroutine, so no argument is copied into a coroutine frame).
    template <typename F> auto onWorker(F fn) {
        using R = std::invoke_result_t<F, SqlConnection &>;
        using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
        QFuture<Outcome<Stored>> future =
            QtConcurrent::run(&m_worker, [this, fn = std::move(fn)]() mutable {
                Outcome<Stored> outcome;
                try {
                    if constexpr (std::is_void_v<R>) {
                        fn(m_connection);
                        outcome.value.emplace(true);
                    } else {
                        outcome.value.emplace(fn(m_connection));
                    }
                } catch (...) {
                    outcome.error = std::current_exception();
                }
                return outcome;
            });
        return WorkerCall<R>{std::move(future)};
    }

    // The file an address resolves to.
    QString filePathFor(const QString &address) const;

private:
    QString openOnWorker(const QString &address);
    // On the worker, after the migrations: builds what a short journal misses, leaves what a
    // long one misses to buildJournalReadStructures().
    void openJournalReadStructures();

    QString m_configFolder;
    QThreadPool m_worker;
    SqlConnection m_connection; // touched on the worker thread only
    QHash<QString, QList<Migration>> m_pendingMigrations;
    QHash<QString, QFuture<Outcome<QString>>> m_loads;
    std::atomic<bool> m_journalBuildPending = false;
};

} // namespace norvy
