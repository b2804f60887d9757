/*
 * Wraps one SQLite handle: opens and tunes it, runs SQL with bound values, copies the results into
 * Qt types and turns SQLite's errors into LocalDbError. The four calls that take values share one
 * path: prepare() fetches a cached statement and binds, a guard is set to reset it, checkWrite()
 * may refuse, then the rows are stepped through. Scripts, backups and rollbacks talk to SQLite
 * directly. The statement cache and the remembered schema facts belong to the open handle and go
 * with it in close().
 */
#include "SqlConnection.h"

#include "Error.h"
#include "WriteFaults.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <string>
#include <unordered_map>

namespace norvy {

namespace {

// Resets a cached statement when the step loop ends, however it ends.
struct StatementReset {
    sqlite3_stmt *statement;
    // A statement left in mid-step cannot be bound again and may keep its read lock, so the cached
    // one must be reset before its next use. Clearing the bindings frees the copied values, which
    // could be large blobs.
    ~StatementReset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

QVariant columnValue(sqlite3_stmt *statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return QVariant::fromValue<double>(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        // The text is fetched before its length, the order SQLite asks for, since fetching may
        // convert the value. Passing the length keeps text that holds a zero character whole.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }
    default:
        return {};
    }
}

// Tests only: the connections whose writes fail, with the code they fail with.
QMutex g_failingMutex;
// Keyed by address and not dereferenced. close() removes the entry, so a later connection built at
// the same address does not inherit the fault.
QHash<const SqlConnection *, int> g_failingWrites;
std::atomic<bool> g_anyFailing = false; // the program's own writes never take the lock

int writeFaultOf(const SqlConnection *connection) {
    // Relaxed order is enough: the flag only says whether to look, and the table itself is read
    // under the lock.
    if (!g_anyFailing.load(std::memory_order_relaxed)) {
        return 0;
    }
    const QMutexLocker lock(&g_failingMutex);
    return g_failingWrites.value(connection, 0);
}

// SQLite goes on writing into a file deleted under it (its folder removed, say), and every
// such write is gone with the last handle. So a write outside a transaction, or the start of
// one, first checks that the file opened is still the one at its path.
void refuseIfFileMoved(sqlite3 *db) {
    int moved = 0;
    // When the file layer cannot answer, the write goes ahead; fileStillInPlace() takes the same
    // silence as a no.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
        throw LocalDbError(
            QStringLiteral("the database file was deleted or moved since it was opened"),
            SQLITE_READONLY_DBMOVED);
    }
}

// Refuses a write the test seam fails, or one that would land in a file no longer there.
void checkWrite(const SqlConnection *connection, sqlite3 *db, const QString &sql,
                sqlite3_stmt *statement) {
    // SQLite counts a plain BEGIN as read-only, which is why the text is looked at as well below.
    // The match is on capitals at the very start of the SQL.
    const bool writes = !sqlite3_stmt_readonly(statement);
    if (writes) {
        if (const int code = writeFaultOf(connection)) {
            throw LocalDbError(QString::fromUtf8(sqlite3_errstr(code)), code);
        }
    }
    // Autocommit is on outside a transaction. A BEGIN followed by a hundred inserts therefore
    // costs one file check, not a hundred and one.
    if (sqlite3_get_autocommit(db) && (writes || sql.startsWith(QLatin1String("BEGIN")))) {
        refuseIfFileMoved(db);
    }
}

} // namespace

void failWritesForTest(SqlConnection &connection, int code) {
    const QMutexLocker lock(&g_failingMutex);
    // Code 0 lifts the fault; another code makes each later write through checkWrite fail with it
    // until it is lifted or the connection closes.
    if (code == 0) {
        g_failingWrites.remove(&connection);
    } else {
        g_failingWrites.insert(&connection, code);
    }
    g_anyFailing = !g_failingWrites.isEmpty();
}

SqlConnection::~SqlConnection() {
    close();
}

namespace {

// SQLite calls this for each use of a function set up by defineTextFunction, whose callable comes
// back as the user data. An SQL NULL arrives as a null QString.
void callTextFunction(sqlite3_context *context, int count, sqlite3_value **values) {
    const auto *function =
        static_cast<const SqlConnection::TextFunction *>(sqlite3_user_data(context));
    QStringList arguments;
    arguments.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[i]));
        arguments.append(text ? QString::fromUtf8(text, sqlite3_value_bytes(values[i]))
                              : QString());
    }
    // A C++ exception must not cross SQLite's C frames. It becomes an SQL error instead, which
    // makes the running step fail and reaches the caller as LocalDbError. SQLITE_TRANSIENT has the
    // result copied, as the byte array dies with this block.
    try {
        const QByteArray result = (*function)(arguments).toUtf8();
        sqlite3_result_text(context, result.constData(), int(result.size()), SQLITE_TRANSIENT);
    } catch (const std::exception &error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

void deleteTextFunction(void *function) {
    delete static_cast<SqlConnection::TextFunction *>(function);
}

} // namespace

void SqlConnection::defineTextFunction(const QByteArray &name, int arguments,
                                       TextFunction function) {
    // SQLite owns this copy from the call on and deletes it through deleteTextFunction, so the
    // failure branch must not. The function is declared deterministic: it has to give the same
    // text for the same arguments, because SQLite may reuse a result. It lives with the handle and
    // has to be defined again after each open().
    auto *kept = new TextFunction(std::move(function));
    // On failure SQLite calls the destructor itself.
    const int rc = sqlite3_create_function_v2(
        m_db, name.constData(), arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, kept,
        callTextFunction, nullptr, nullptr, deleteTextFunction);
    if (rc != SQLITE_OK) {
        fail(QStringLiteral("define function %1").arg(QString::fromUtf8(name)), rc);
    }
}

void SqlConnection::open(const QString &filePath) {
    // An object can be opened again: the old handle, its statements and its functions go first.
    close();
    sqlite3 *db = nullptr;
    const QByteArray path = filePath.toUtf8();
    // NOMUTEX leaves out SQLite's own lock on the handle, so two threads must not use this
    // connection at the same time.
    const int rc =
        sqlite3_open_v2(path.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open usually still yields a handle. Its message is read before the close that frees
    // it, and closing a null handle does nothing.
    if (rc != SQLITE_OK) {
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw LocalDbError(message, rc);
    }
    m_db = db;
    // Errors now carry the detailed code, such as SQLITE_CONSTRAINT_UNIQUE where the plain one
    // would be SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(m_db, 1);
    // A lock held by another connection is waited for up to five seconds before SQLITE_BUSY is
    // reported.
    sqlite3_busy_timeout(m_db, 5000);
    // m_db is already set because the calls below work through it; if one throws, close() brings
    // the object back to its closed state. A negative cache_size counts KiB, so the cache is 32
    // MiB, and the mapping is 256 MiB.
    try {
        // Years of washes: a larger page cache and memory-mapped reads keep the index-driven
        // statistics from paying one system call per row they visit.
        executeScript(QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA cache_size = -32768; "
                                     "PRAGMA mmap_size = 268435456;"));
        // Write-ahead log: a commit appends its pages once and syncs once, where the rollback
        // journal copied every page it touched and synced twice; the pulled pages, one commit
        // each, are a third faster. Every commit still reaches the disk (synchronous FULL):
        // a recorded wash survives a power cut.
        executeScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"));
        // Reading the schema is the first real access: it tells a foreign file at once.
        select(QStringLiteral("SELECT count(*) AS c FROM sqlite_master"));
    } catch (...) {
        close();
        throw;
    }
}

bool SqlConnection::fileStillInPlace() {
    if (m_db == nullptr) {
        return false;
    }
    int moved = 0;
    // Any doubt counts as not in place, a closed connection included.
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
        return false;
    }
    return moved == 0;
}

void SqlConnection::backupTo(const QString &filePath) {
    if (m_db == nullptr) {
        throw LocalDbError(QStringLiteral("backup of a closed database"), SQLITE_MISUSE);
    }
    sqlite3 *target = nullptr;
    const QByteArray path = filePath.toUtf8();
    int rc =
        sqlite3_open_v2(path.constData(), &target,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open skips the copy but still passes through the message and the close below, so
    // the target handle is released on each path.
    if (rc == SQLITE_OK) {
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", m_db, "main");
        if (backup == nullptr) {
            // SQLite leaves the error of a backup that could not start on the target handle, not
            // on the source.
            rc = sqlite3_errcode(target);
        } else {
            // All pages in one step: the copy is one snapshot, however busy the source.
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            // A complete copy ends with SQLITE_DONE, which is not SQLITE_OK; the result of finish
            // then decides. Another step result, say SQLITE_BUSY, is kept as the error.
            rc = rc == SQLITE_DONE ? finished : rc;
        }
    }
    // Read before the target is closed, since the message belongs to its handle.
    const QString message = target != nullptr && rc != SQLITE_OK
                                ? QString::fromUtf8(sqlite3_errmsg(target))
                                : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(target);
    if (rc != SQLITE_OK) {
        throw LocalDbError(message, rc);
    }
}

void SqlConnection::close() {
    failWritesForTest(*this, 0);
    // Statements go before the handle: sqlite3_close refuses with SQLITE_BUSY while one is left
    // and would keep the file open. A second close() finds nothing to do.
    for (const Prepared &p : std::as_const(m_statements)) {
        sqlite3_finalize(p.statement);
    }
    m_statements.clear();
    m_schemaFacts.clear();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void SqlConnection::fail(const QString &what, int code) const {
    // The handle's message is about its latest failed call, so fail() has to come before further
    // work on the handle. It throws on each path, and callers count on it not returning.
    const QString engine =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw LocalDbError(what.isEmpty() ? engine : what + QStringLiteral(": ") + engine, code);
}

SqlConnection::Prepared &SqlConnection::prepared(const QString &sql) {
    // The key is the exact text: the same query with one more blank is compiled and kept a second
    // time.
    const auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
        return *found;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // No tail pointer is asked for, so SQL after the first statement is silently left out; several
    // statements go through executeScript.
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    // SQLITE_OK without a statement means the text held nothing to run, such as a lone comment; it
    // is reported as SQLITE_MISUSE.
    if (rc != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        fail(QString(), rc == SQLITE_OK ? SQLITE_MISUSE : rc);
    }
    Prepared p{statement, {}};
    const int placeholders = sqlite3_bind_parameter_count(statement);
    p.placeholderIndexes.reserve(placeholders);
    // SQLite numbers named parameters by first appearance, not by their digits. In "VALUES ($2,
    // $1)" $2 has index 1 and $1 index 2, so the list becomes 2, 1 and the first value still
    // reaches $1. A query with $1 and $3 has two parameters and is refused because $2 is missing.
    for (int i = 1; i <= placeholders; ++i) {
        const QByteArray name = "$" + QByteArray::number(i);
        const int index = sqlite3_bind_parameter_index(statement, name.constData());
        if (index == 0) {
            sqlite3_finalize(statement);
            throw LocalDbError(
                QStringLiteral("placeholder %1 is missing").arg(QString::fromLatin1(name)),
                SQLITE_RANGE);
        }
        p.placeholderIndexes.append(index);
    }
    return *m_statements.insert(sql, p);
}

sqlite3_stmt *SqlConnection::prepare(const QString &sql, const QVariantList &values) {
    if (!m_db) {
        throw LocalDbError(QStringLiteral("the local database is not open"), SQLITE_MISUSE);
    }
    const Prepared &p = prepared(sql);
    sqlite3_stmt *statement = p.statement;
    // SQLite would read a parameter left unbound as NULL without a word, so a wrong count is
    // refused before binding.
    if (p.placeholderIndexes.size() != values.size()) {
        throw LocalDbError(QStringLiteral("%1 values given for %2 placeholders")
                               .arg(values.size())
                               .arg(p.placeholderIndexes.size()),
                           SQLITE_RANGE);
    }
    for (int i = 0; i < values.size(); ++i) {
        const int index = p.placeholderIndexes.at(i);
        const QVariant &value = values.at(i);
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLite makes its own copy, as the local byte array is gone before the statement
                // runs. The text below is copied for the same reason.
                rc = sqlite3_bind_blob64(statement, index, bytes.constData(),
                                         sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            // Types not listed above are stored as the text QVariant gives for them.
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc =
                    sqlite3_bind_text64(statement, index, text.constData(),
                                        sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            // The caller's StatementReset does not exist yet at this point, so the values already
            // bound are cleared here.
            sqlite3_clear_bindings(statement);
            fail(QString(), rc);
        }
    }
    return statement;
}

ExecResult SqlConnection::execute(const QString &sql, const QVariantList &values) {
    sqlite3_stmt *statement = prepare(sql, values);
    // Set before checkWrite, so that a refused write also gives its bindings back.
    StatementReset reset{statement};
    checkWrite(this, m_db, sql, statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(QString(), rc);
    }
    // SQLite refreshes the change count on INSERT, UPDATE and DELETE; after another kind of
    // statement it is still that of an earlier one.
    return {sqlite3_changes64(m_db), sqlite3_last_insert_rowid(m_db)};
}

QList<SqlRow> SqlConnection::select(const QString &sql, const QVariantList &values) {
    sqlite3_stmt *statement = prepare(sql, values);
    StatementReset reset{statement};
    // Checked here too, because a statement that returns rows may also write, as INSERT …
    // RETURNING does.
    checkWrite(this, m_db, sql, statement);
    const int columns = sqlite3_column_count(statement);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        names.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
    }
    QList<SqlRow> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            row.insert(names.at(c), columnValue(statement, c));
        }
        rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        fail(QString(), rc);
    }
    return rows;
}

SqlTable SqlConnection::selectTable(const QString &sql, const QVariantList &values) {
    sqlite3_stmt *statement = prepare(sql, values);
    StatementReset reset{statement};
    checkWrite(this, m_db, sql, statement);
    const int columns = sqlite3_column_count(statement);
    SqlTable table;
    table.columns.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        table.columns.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Cells lie row after row in one flat list: with 3 columns, column 1 of row 2, both
        // counted from 0, is at 2 × 3 + 1 = 7.
        for (int c = 0; c < columns; ++c) {
            table.values.append(columnValue(statement, c));
        }
    }
    if (rc != SQLITE_DONE) {
        fail(QString(), rc);
    }
    return table;
}

ValueTally SqlConnection::tallyFirstColumn(const QString &sql, const QVariantList &values) {
    sqlite3_stmt *statement = prepare(sql, values);
    StatementReset reset{statement};
    checkWrite(this, m_db, sql, statement);
    // The key is the storage class then the value: a text and a blob of the same bytes are two
    // groups, as they are to GROUP BY with the binary collation; 1 and 1.0 are one (they
    // compare equal); every NULL is one group.
    std::unordered_map<std::string, qint64> rows;
    std::string key;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        int type = sqlite3_column_type(statement, 0);
        qint64 number = 0;
        double real = 0;
        if (type == SQLITE_FLOAT) {
            real = sqlite3_column_double(statement, 0);
            // The range is tested first because converting a double beyond 64 bits is undefined.
            // 1.0 passes and is keyed as the integer 1; 2.5 becomes 2, differs and stays a float.
            if (real >= -9.2e18 && real <= 9.2e18 && real == double(qint64(real))) {
                type = SQLITE_INTEGER;
            }
        }
        if (type == SQLITE_INTEGER) {
            number = sqlite3_column_int64(statement, 0);
        }
        key.assign(1, char(type));
        switch (type) {
        case SQLITE_INTEGER:
            key.append(reinterpret_cast<const char *>(&number), sizeof number);
            break;
        case SQLITE_FLOAT:
            key.append(reinterpret_cast<const char *>(&real), sizeof real);
            break;
        case SQLITE_TEXT:
            key.append(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                       size_t(sqlite3_column_bytes(statement, 0)));
            break;
        case SQLITE_BLOB:
            key.append(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                       size_t(sqlite3_column_bytes(statement, 0)));
            break;
        default:
            break;
        }
        ++rows[key];
    }
    if (rc != SQLITE_DONE) {
        fail(QString(), rc);
    }
    ValueTally tally;
    tally.distinct = qint64(rows.size());
    for (const auto &row : rows) {
        // Counts the values that occur more than once, not their extra rows: a, a, a, b, NULL,
        // NULL gives 3 distinct and 2 repeated.
        tally.repeated += row.second > 1 ? 1 : 0;
    }
    return tally;
}

void SqlConnection::executeScript(const QString &sql) {
    if (!m_db) {
        throw LocalDbError(QStringLiteral("the local database is not open"), SQLITE_MISUSE);
    }
    // Dropped before the run, since a script that fails halfway may already have changed the
    // schema: the statements before the failing one stand unless a transaction holds them.
    m_schemaFacts.clear();
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message =
            error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        // The message was allocated by SQLite and is released once copied.
        sqlite3_free(error);
        throw LocalDbError(message, rc);
    }
}

bool SqlConnection::schemaFact(const QString &key,
                               const std::function<bool(SqlConnection &)> &work) {
    // SQLite raises this number with each schema change, also one made by another connection. A
    // fact kept at version 7 is reused until 8 is read, then worked out again and replaced.
    const qint64 version = select(QStringLiteral("PRAGMA schema_version"))
                               .first()
                               .value(QStringLiteral("schema_version"))
                               .toLongLong();
    const auto found = m_schemaFacts.constFind(key);
    if (found != m_schemaFacts.constEnd() && found->first == version) {
        return found->second;
    }
    const bool value = work(*this);
    // Filed under the version read before the work: if the work itself changed the schema, the
    // next call sees another number and asks again.
    m_schemaFacts.insert(key, {version, value});
    return value;
}

bool SqlConnection::transactionOpen() const {
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

void SqlConnection::rollbackQuietly() {
    // A rollback also takes the schema version back. A fact kept at version 8 inside the
    // transaction would otherwise seem valid when a different change later reaches 8 again.
    m_schemaFacts.clear();
    // SQLite ends the transaction by itself on some errors, a full disk for one, and a ROLLBACK
    // would then fail. The result is ignored and nothing is thrown, so the error that led here is
    // not replaced by a second one.
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace norvy
