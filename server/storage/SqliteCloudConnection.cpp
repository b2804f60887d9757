#include "SqliteCloudConnection.h"

#include "SqlCloudStorage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

namespace norvy::server {

// The one connection of this process that writes to a file. A commit waits for the disk
// (synchronous FULL), and fifty stations each waiting for a commit of their own would push
// at the rate of the disk's syncs: the transactions asked for while one commits are run
// together, each in a savepoint of its own (one that fails is undone alone), and committed
// with one sync. No thread of its own: whoever asks while no one runs a group runs the next
// one, in the order they were asked for, and the others wait for their turn or their answer.
class SqliteCloudConnection::Writer {
public:
    static std::shared_ptr<Writer> of(const QString &path) {
        static QMutex registryLock;
        static QHash<QString, std::weak_ptr<Writer>> registry;
        const QMutexLocker lock(&registryLock);
        const QString key = QFileInfo(path).canonicalFilePath();
        std::weak_ptr<Writer> &known = registry[key];
        std::shared_ptr<Writer> writer = known.lock();
        if (!writer) {
            writer = std::make_shared<Writer>(path);
            known = writer;
        }
        return writer;
    }

    explicit Writer(const QString &path) {
        m_sql.open(path);
        // Another process on the file (a backup, a second server) may hold the lock a while.
        m_sql.select(QStringLiteral("PRAGMA busy_timeout = 60000"));
        // A commit that copies the log into the file (every thousand pages, by default) takes
        // ten times an ordinary one, and every write waits behind it: the copy is made on a
        // thread of its own instead, beside the writes.
        m_sql.select(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        m_checkpoints = std::thread([this, path] { copyLogIntoFile(path); });
    }

    ~Writer() {
        {
            const QMutexLocker lock(&m_lock);
            m_stopping = true;
            m_committed.wakeAll();
        }
        m_checkpoints.join();
    }

    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Runs `work` with the writer's connection in a transaction; returns once it is committed.
    void run(const std::function<void(SqlConnection &)> &work) {
        Job job{&work, nullptr, false};
        QMutexLocker lock(&m_lock);
        m_pending << &job;
        while (!job.done) {
            if (m_running) {
                m_turn.wait(&m_lock);
                continue;
            }
            m_running = true;
            const QList<Job *> group = std::exchange(m_pending, {});
            const bool copyRest = std::exchange(m_copyRest, false);
            lock.unlock();
            if (copyRest) {
                copyRestOfLog();
            }
            runGroup(group);
            lock.relock();
            for (Job *one : group) {
                one->done = true;
            }
            m_running = false;
            ++m_groups;
            m_committed.wakeAll();
            m_turn.wakeAll();
        }
        if (job.error) {
            std::rethrow_exception(job.error);
        }
    }

private:
    struct Job {
        const std::function<void(SqlConnection &)> *work;
        std::exception_ptr error;
        bool done;
    };

    void runGroup(const QList<Job *> &group) {
        qsizetype next = 0;
        while (next < group.size()) {
            QList<Job *> kept;
            try {
                m_sql.execute(QStringLiteral("BEGIN IMMEDIATE"));
            } catch (...) {
                for (; next < group.size(); ++next) {
                    group[next]->error = std::current_exception();
                }
                return;
            }
            bool lost = false;
            for (; next < group.size() && !lost; ++next) {
                Job *job = group[next];
                try {
                    m_sql.execute(QStringLiteral("SAVEPOINT job"));
                    (*job->work)(m_sql);
                    m_sql.execute(QStringLiteral("RELEASE job"));
                    kept << job;
                } catch (...) {
                    job->error = std::current_exception();
                    lost = !undo();
                    if (lost) {
                        // The failure ended the whole transaction: the others' work went
                        // with it, and the rest of the group begins a new one.
                        for (Job *undone : kept) {
                            undone->error = job->error;
                        }
                        kept.clear();
                    }
                }
            }
            if (lost) {
                continue;
            }
            try {
                m_sql.execute(QStringLiteral("COMMIT"));
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                if (m_sql.transactionOpen()) {
                    try {
                        m_sql.execute(QStringLiteral("ROLLBACK"));
                    } catch (const std::exception &) {
                        // Already ended by the failed commit.
                    }
                }
                for (Job *undone : kept) {
                    undone->error = error;
                }
            }
        }
    }

    // Undoes a failed job's savepoint; false when the transaction itself is gone.
    bool undo() {
        if (!m_sql.transactionOpen()) {
            return false;
        }
        try {
            m_sql.execute(QStringLiteral("ROLLBACK TO job"));
            m_sql.execute(QStringLiteral("RELEASE job"));
            return true;
        } catch (const std::exception &) {
            try {
                m_sql.execute(QStringLiteral("ROLLBACK"));
            } catch (const std::exception &) {
                // Ended by the failure already.
            }
            return false;
        }
    }

    // The log starts again from its beginning only when a write begins with all of it copied,
    // which under writes without a pause the copy beside them never sees. Once the log is long,
    // the writer, between two groups, copies the little the last copy left: then the next
    // group writes the log from its start.
    void copyRestOfLog() {
        try {
            m_sql.select(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        } catch (const std::exception &) {
            // Asked again once the copier finds the log still long.
        }
    }

    // Copies what the log holds into the file, at most a few times a second, while writes go
    // on, and asks the writer to copy the rest once the log has grown long.
    void copyLogIntoFile(const QString &path) {
        SqlConnection copier;
        try {
            copier.open(path);
        } catch (const std::exception &) {
            return; // then the last connection to close copies the log, as SQLite always does
        }
        QMutexLocker lock(&m_lock);
        quint64 copied = m_groups;
        while (!m_stopping) {
            if (m_groups == copied) {
                m_committed.wait(&m_lock);
                continue;
            }
            copied = m_groups;
            lock.unlock();
            qint64 frames = 0;
            try {
                const auto rows = copier.select(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                frames =
                    rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("log")).toLongLong();
            } catch (const std::exception &) {
                // Tried again after the next commit; until then the log only grows.
            }
            if (frames >= kLongLogFrames) {
                const QMutexLocker asking(&m_lock);
                m_copyRest = true;
            }
            QThread::msleep(kCheckpointPauseMs);
            lock.relock();
        }
    }

    static constexpr int kCheckpointPauseMs = 200;
    // SQLite's own threshold for copying the log at a commit.
    static constexpr qint64 kLongLogFrames = 1000;

    QMutex m_lock;
    QWaitCondition m_turn;
    QWaitCondition m_committed;
    QList<Job *> m_pending;
    bool m_running = false;
    bool m_stopping = false;
    bool m_copyRest = false;
    quint64 m_groups = 0;
    SqlConnection m_sql;
    std::thread m_checkpoints;
};

namespace {

// A long write's chunk: a few milliseconds of work, what a short write may wait behind.
constexpr qsizetype kRowsPerWriteTransaction = 512;

bool hasColumn(CloudConnection &sql, const QString &table, const QString &column) {
    for (const CloudRow &row : sql.select(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        if (row.value(QStringLiteral("name")).toString() == column) {
            return true;
        }
    }
    return false;
}

void addColumn(CloudConnection &sql, const QString &table, const QString &column,
               const QString &definition) {
    if (!hasColumn(sql, table, column)) {
        sql.execute(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
    }
}

void script(CloudConnection &sql, const QString &statements) {
    for (const QString &statement : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty()) {
            sql.execute(statement.trimmed());
        }
    }
}

// The tables as the first servers made them, and the columns later ones added before steps
// were numbered: a database of any of them comes out the same.
void firstSchema(CloudConnection &sql) {
    script(sql, QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, phone TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL DEFAULT '', salt BLOB NOT NULL, digest BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS companies (id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL REFERENCES users (id), name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS places (id TEXT PRIMARY KEY,
    company_id TEXT NOT NULL REFERENCES companies (id), name TEXT NOT NULL,
    code TEXT NOT NULL UNIQUE, seq INTEGER);
CREATE TABLE IF NOT EXISTS tokens (hash TEXT PRIMARY KEY, kind TEXT NOT NULL,
    user_id TEXT REFERENCES users (id), place_id TEXT REFERENCES places (id));
CREATE TABLE IF NOT EXISTS services (id TEXT PRIMARY KEY,
    place_id TEXT NOT NULL REFERENCES places (id), name TEXT NOT NULL, price TEXT NOT NULL,
    vehicle_prices TEXT NOT NULL DEFAULT '[]', commission_options TEXT NOT NULL DEFAULT '[]',
    seq INTEGER);
CREATE TABLE IF NOT EXISTS extras (id TEXT PRIMARY KEY,
    place_id TEXT NOT NULL REFERENCES places (id), name TEXT NOT NULL, price TEXT NOT NULL,
    seq INTEGER);
CREATE TABLE IF NOT EXISTS employees (id TEXT PRIMARY KEY,
    place_id TEXT NOT NULL REFERENCES places (id), name TEXT NOT NULL, seq INTEGER);
CREATE TABLE IF NOT EXISTS vehicle_types (id TEXT PRIMARY KEY,
    place_id TEXT NOT NULL REFERENCES places (id), name TEXT NOT NULL, seq INTEGER);
CREATE TABLE IF NOT EXISTS activities (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL REFERENCES places (id),
    client_local_id TEXT NOT NULL, updated_at TEXT NOT NULL, data TEXT NOT NULL,
    with_server_id INTEGER NOT NULL DEFAULT 0, received_at TEXT NOT NULL DEFAULT '',
    UNIQUE (place_id, client_local_id));
CREATE TABLE IF NOT EXISTS closings (seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE, place_id TEXT NOT NULL REFERENCES places (id),
    client_local_id TEXT NOT NULL, data TEXT NOT NULL, received_at TEXT NOT NULL,
    UNIQUE (place_id, client_local_id))
)SQL"));
    // Washes kept before the pulled form stay as pushed (with_server_id 0) and are completed
    // when served; those kept before receive stamps count as received before any other.
    addColumn(sql, QStringLiteral("activities"), QStringLiteral("with_server_id"),
              QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    if (!hasColumn(sql, QStringLiteral("activities"), QStringLiteral("received_at"))) {
        sql.execute(QStringLiteral("ALTER TABLE activities ADD COLUMN received_at TEXT NOT NULL "
                                   "DEFAULT '1970-01-01T00:00:00.000Z'"));
        sql.execute(QStringLiteral("UPDATE activities SET with_server_id = 0"));
    }
}

// Stamps, positions and row order kept by the database itself, and an index for every query.
void stampsPositionsAndIndexes(CloudConnection &sql) {
    addColumn(sql, QStringLiteral("places"), QStringLiteral("last_stamp_ms"),
              QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    addColumn(sql, QStringLiteral("places"), QStringLiteral("activity_count"),
              QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    addColumn(sql, QStringLiteral("places"), QStringLiteral("closing_count"),
              QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    addColumn(sql, QStringLiteral("companies"), QStringLiteral("seq"), QStringLiteral("INTEGER"));
    addColumn(sql, QStringLiteral("activities"), QStringLiteral("place_pos"),
              QStringLiteral("INTEGER"));
    addColumn(sql, QStringLiteral("closings"), QStringLiteral("place_pos"),
              QStringLiteral("INTEGER"));
    // Each row's place in its table's order is its rowid (seq was always one more than the
    // largest, as the rowid is): new rows get it from the database as they are inserted.
    sql.execute(QStringLiteral("UPDATE companies SET seq = rowid WHERE seq IS NULL"));
    for (const QString &table :
         {QStringLiteral("companies"), QStringLiteral("places"), QStringLiteral("services"),
          QStringLiteral("extras"), QStringLiteral("employees"), QStringLiteral("vehicle_types")}) {
        sql.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_seq AFTER INSERT ON %1 "
                                   "WHEN NEW.seq IS NULL BEGIN UPDATE %1 SET seq = NEW.rowid "
                                   "WHERE rowid = NEW.rowid; END")
                        .arg(table));
    }
    // Each place's washes and closings numbered in the order they reached the cloud.
    for (const QString &table : {QStringLiteral("activities"), QStringLiteral("closings")}) {
        sql.execute(QStringLiteral("UPDATE %1 SET place_pos = n.pos FROM (SELECT seq, "
                                   "ROW_NUMBER() OVER (PARTITION BY place_id ORDER BY seq) AS pos "
                                   "FROM %1) n WHERE n.seq = %1.seq")
                        .arg(table));
    }
    sql.execute(QStringLiteral(
        "UPDATE places SET activity_count = (SELECT COUNT(*) FROM activities a WHERE "
        "a.place_id = places.id), closing_count = (SELECT COUNT(*) FROM closings c WHERE "
        "c.place_id = places.id)"));
    // Each place's last receive stamp, so that the next one follows it.
    for (const CloudRow &row : sql.select(QStringLiteral(
             "SELECT place_id, MAX(received_at) AS last FROM (SELECT place_id, received_at FROM "
             "activities UNION ALL SELECT place_id, received_at FROM closings) GROUP BY "
             "place_id"))) {
        const QDateTime last =
            QDateTime::fromString(row.value(QStringLiteral("last")).toString(), Qt::ISODateWithMs);
        if (last.isValid()) {
            sql.execute(QStringLiteral("UPDATE places SET last_stamp_ms = $2 WHERE id = $1"),
                        {row.value(QStringLiteral("place_id")), last.toMSecsSinceEpoch()});
        }
    }
    script(sql, QStringLiteral(R"SQL(
DROP INDEX IF EXISTS activities_place_seq;
CREATE UNIQUE INDEX IF NOT EXISTS activities_place_pos ON activities (place_id, place_pos);
CREATE INDEX IF NOT EXISTS activities_place_received ON activities (place_id, received_at, seq);
CREATE UNIQUE INDEX IF NOT EXISTS closings_place_pos ON closings (place_id, place_pos);
CREATE INDEX IF NOT EXISTS closings_place_received ON closings (place_id, received_at, seq);
CREATE INDEX IF NOT EXISTS companies_owner ON companies (owner_id, seq);
CREATE INDEX IF NOT EXISTS places_company ON places (company_id, seq);
CREATE INDEX IF NOT EXISTS tokens_place ON tokens (place_id);
CREATE INDEX IF NOT EXISTS services_place ON services (place_id, seq);
CREATE INDEX IF NOT EXISTS extras_place ON extras (place_id, seq);
CREATE INDEX IF NOT EXISTS employees_place ON employees (place_id, seq);
CREATE INDEX IF NOT EXISTS vehicle_types_place ON vehicle_types (place_id, seq)
)SQL"));
}

// Place codes looked up by a key without case, blanks or dashes; passwords as Argon2id hashes
// beside the PBKDF2 digests they replace one sign-in at a time.
void codeKeysAndPasswordHashes(CloudConnection &sql) {
    addColumn(sql, QStringLiteral("places"), QStringLiteral("code_key"), QStringLiteral("TEXT"));
    addColumn(sql, QStringLiteral("users"), QStringLiteral("password_hash"),
              QStringLiteral("TEXT"));
    SqlCloudStorage::keyPlaceCodes(sql);
    sql.execute(QStringLiteral(
        "CREATE UNIQUE INDEX IF NOT EXISTS places_code_key_unique ON places (code_key)"));
}

// Recent attempts at the doors without a token, by subject, for the rate limits.
void rateAttempts(CloudConnection &sql) {
    script(sql, QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS rate_attempts (id INTEGER PRIMARY KEY AUTOINCREMENT,
    subject TEXT NOT NULL, until_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS rate_attempts_subject ON rate_attempts (subject, until_ms);
CREATE INDEX IF NOT EXISTS rate_attempts_until ON rate_attempts (until_ms)
)SQL"));
}

// Each token's creation and last use (milliseconds since the epoch), so that idle ones end.
// Tokens made before count as made and used now: each gets the whole idle time from here.
void tokenTimes(CloudConnection &sql) {
    addColumn(sql, QStringLiteral("tokens"), QStringLiteral("created_at"),
              QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    addColumn(sql, QStringLiteral("tokens"), QStringLiteral("last_used_at"),
              QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    sql.execute(QStringLiteral("UPDATE tokens SET created_at = $1, last_used_at = $1"), {now});
    sql.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS tokens_kind_used ON tokens (kind, last_used_at)"));
}

// Each token a computer its owner can name and withdraw: an id shown instead of the digest,
// and the till name a station gave when it linked.
void tokenComputers(CloudConnection &sql) {
    addColumn(sql, QStringLiteral("tokens"), QStringLiteral("id"), QStringLiteral("TEXT"));
    addColumn(sql, QStringLiteral("tokens"), QStringLiteral("till_name"),
              QStringLiteral("TEXT NOT NULL DEFAULT ''"));
    SqlCloudStorage::identifyTokens(sql);
    sql.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS tokens_id ON tokens (id)"));
}

} // namespace

SqliteCloudConnection::SqliteCloudConnection(const QString &path, bool mayCreate) {
    if (!mayCreate && !QFileInfo::exists(path)) {
        throw std::runtime_error("the database file is no longer at its path");
    }
    m_sql.open(path);
    m_sql.select(QStringLiteral("PRAGMA busy_timeout = 60000"));
    m_writer = Writer::of(path);
    migrate(migrations());
}

QList<CloudConnection::Migration> SqliteCloudConnection::migrations() {
    return {{1, firstSchema},
            {2, stampsPositionsAndIndexes},
            {3, codeKeysAndPasswordHashes},
            {4, tokenTimes},
            {5, rateAttempts},
            {6, tokenComputers}};
}

QList<CloudRow> SqliteCloudConnection::select(const QString &sql, const QVariantList &values) {
    return (m_writing != nullptr ? *m_writing : m_sql).select(sql, values);
}

qint64 SqliteCloudConnection::execute(const QString &sql, const QVariantList &values) {
    if (m_writing != nullptr) {
        return m_writing->execute(sql, values).rowsAffected;
    }
    // A write of its own (a token issued at sign-in) is a transaction like any other.
    qint64 changed = 0;
    m_writer->run(
        [&](SqlConnection &writer) { changed = writer.execute(sql, values).rowsAffected; });
    return changed;
}

void SqliteCloudConnection::transaction(const std::function<void()> &work) {
    if (m_writing != nullptr) {
        work();
        return;
    }
    // The work runs on whichever thread runs its group, while this one waits for it: the
    // statements it makes through this connection go to the writer's meanwhile.
    m_writer->run([&](SqlConnection &writer) {
        m_writing = &writer;
        try {
            work();
        } catch (...) {
            m_writing = nullptr;
            throw;
        }
        m_writing = nullptr;
    });
}

qsizetype SqliteCloudConnection::rowsPerWriteTransaction() const {
    return kRowsPerWriteTransaction;
}

bool SqliteCloudConnection::isReady() {
    try {
        m_sql.select(QStringLiteral("SELECT count(*) AS c FROM sqlite_master"));
        return m_sql.fileStillInPlace();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace norvy::server
