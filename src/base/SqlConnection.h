#pragma once

#include <QHash>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace norvy {

// One row of a query: column name (or alias) to value. Values are qint64, double,
// QString, QByteArray (blobs) or a null QVariant for NULL.
using SqlRow = QVariantMap;

// The rows of a query as one table: the column names once, then the values row after row.
// For reads of thousands of rows, where a map per row costs more than the query itself.
struct SqlTable {
    QStringList columns;
    QVariantList values; // row after row

    qsizetype rowCount() const { return columns.isEmpty() ? 0 : values.size() / columns.size(); }
    const QVariant &at(qsizetype row, qsizetype column) const {
        return values.at(row * columns.size() + column);
    }
};

// How many rows hold each distinct value of a query's first column: the number of groups a
// GROUP BY on it makes, and how many of them have more than one row.
struct ValueTally {
    qint64 distinct = 0;
    qint64 repeated = 0;
};

struct ExecResult {
    qint64 rowsAffected = 0;
    qint64 lastInsertId = 0;
};

// The SQLite connection itself. Synchronous and not thread-safe: LocalDb owns it and
// only ever touches it from its worker thread.
class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Opens (creating when missing) the file, with foreign keys enforced.
    void open(const QString &filePath);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Whether a transaction is open: false after a failure that rolled it all back.
    bool transactionOpen() const;

    // Values bind to $1, $2, … in order; a query must use exactly as many placeholders.
    ExecResult execute(const QString &sql, const QVariantList &values = {});
    QList<SqlRow> select(const QString &sql, const QVariantList &values = {});
    SqlTable selectTable(const QString &sql, const QVariantList &values = {});
    // Groups the rows by their first column as GROUP BY does (same storage class, same bytes),
    // in a hash table: over thousands of rows, a GROUP BY sorting them into a temporary B-tree
    // costs ten times the walk of the index that finds them.
    ValueTally tallyFirstColumn(const QString &sql, const QVariantList &values = {});
    // Several statements separated by semicolons, without values.
    void executeScript(const QString &sql);

    // Whether the file opened is still at its path: false once it was removed or renamed under
    // the open connection, whose writes would then go to a file nobody will open again.
    bool fileStillInPlace();
    // A consistent copy of the whole database into `filePath` (replaced when it exists),
    // taken while other connections may go on writing. Throws LocalDbError.
    void backupTo(const QString &filePath);

    // A yes/no fact about the schema (are these triggers there?), worked out by `work` once
    // and kept until the schema changes, so a read that asks it every time costs no scan of
    // sqlite_master.
    bool schemaFact(const QString &key, const std::function<bool(SqlConnection &)> &work);

    // A deterministic SQL function `name`(text, …) of the program's own, for statements that
    // must compute over every row in one pass (a migration filling a new column). NULL
    // arguments arrive as null strings. Kept until the connection closes.
    using TextFunction = std::function<QString(const QStringList &)>;
    void defineTextFunction(const QByteArray &name, int arguments, TextFunction function);

    // Runs fn inside BEGIN … COMMIT; anything thrown rolls the transaction back and goes on.
    template <typename F> auto inTransaction(F &&fn) {
        execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                execute(QStringLiteral("COMMIT"));
            } else {
                auto result = fn();
                execute(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

private:
    sqlite3_stmt *prepare(const QString &sql, const QVariantList &values);
    [[noreturn]] void fail(const QString &what, int code) const;
    void rollbackQuietly();

    // A statement kept for the connection's life, with the index of each of $1, $2, … so a
    // bind costs no name look-up.
    struct Prepared {
        sqlite3_stmt *statement = nullptr;
        QList<int> placeholderIndexes;
    };
    Prepared &prepared(const QString &sql);

    sqlite3 *m_db = nullptr;
    QHash<QString, Prepared> m_statements;
    // key → (schema_version it was worked out at, value); emptied by every script and
    // rollback, which may change the schema without moving schema_version past a seen one.
    QHash<QString, std::pair<qint64, bool>> m_schemaFacts;
};

} // namespace norvy
