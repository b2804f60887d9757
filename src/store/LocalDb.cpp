#include "LocalDb.h"

#include "JournalIndexes.h"
#include "MigrationRunner.h"
#include "PlateKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norvy {

namespace {

constexpr int kCannotOpen = 14; // SQLITE_CANTOPEN

// The folder and the file hold the cloud tokens: only their owner may read them.
void makeFolder(const QString &folder) {
    if (!QDir().mkpath(folder)) {
        throw LocalDbError(QStringLiteral("cannot create the folder %1").arg(folder), kCannotOpen);
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void makePrivateFile(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        throw LocalDbError(QStringLiteral("%1 is a folder, not a database file").arg(path),
                           kCannotOpen);
    }
    if (info.exists()) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0) {
        throw LocalDbError(QStringLiteral("cannot create the file %1").arg(path), kCannotOpen);
    }
    ::close(fd);
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw LocalDbError(QStringLiteral("cannot create the file %1").arg(path), kCannotOpen);
    }
#endif
}

} // namespace

LocalDb::LocalDb(const QString &configFolder, QObject *parent)
    : QObject(parent)
    , m_configFolder(configFolder) {
    // One thread that never expires: one connection, requests served in arrival order.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

LocalDb::~LocalDb() {
    m_worker.waitForDone();
    m_worker.start([this] { m_connection.close(); });
    m_worker.waitForDone();
}

void LocalDb::registerMigrations(const QString &address, const QList<Migration> &migrations) {
    m_pendingMigrations.insert(address, migrations);
}

QString LocalDb::filePathFor(const QString &address) const {
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const QString fileName = colon >= 0 ? address.mid(colon + 1) : address;
    return QDir(m_configFolder).filePath(fileName);
}

QString LocalDb::openOnWorker(const QString &address) {
    const QString path = filePathFor(address);
    makeFolder(QFileInfo(path).absolutePath());
    makePrivateFile(path);
    try {
        m_connection.open(path);
        // Before the migrations: one of them fills the plate keys of the washes already there.
        m_connection.defineTextFunction("norvy_plate_key", 2, [](const QStringList &arguments) {
            return washPlateKey(arguments.at(0), arguments.at(1));
        });
    } catch (const LocalDbError &error) {
        throw LocalDbError(QStringLiteral("cannot open %1: %2").arg(path, error.message()),
                           error.code());
    }
    return address;
}

void LocalDb::openJournalReadStructures() {
    if (journalReadStructuresReady(m_connection)) {
        return;
    }
    // Counted up to one past the limit only: a journal of years is not walked before the
    // window appears to learn that it is long.
    const qint64 washes =
        m_connection
            .select(QStringLiteral("SELECT COUNT(*) AS n FROM (SELECT 1 FROM activities LIMIT $1)"),
                    {kBuildAtOpenLimit + 1})
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    if (washes > kBuildAtOpenLimit) {
        m_journalBuildPending = true;
        return;
    }
    m_connection.inTransaction([this] { ensureJournalReadStructures(m_connection); });
}

QCoro::Task<void> LocalDb::buildJournalReadStructures() {
    auto work = [](SqlConnection &connection) { ensureJournalReadStructures(connection); };
    co_await transaction(std::move(work));
    m_journalBuildPending = false;
}

QCoro::Task<QString> LocalDb::load(const QString &address) {
    if (!m_loads.contains(address)) {
        // Taken now, so that the migrations run at most once in this process.
        const QList<Migration> migrations = m_pendingMigrations.take(address);
        m_loads.insert(address, QtConcurrent::run(&m_worker, [this, address, migrations] {
                           Outcome<QString> outcome;
                           try {
                               openOnWorker(address);
                               if (!migrations.isEmpty()) {
                                   runMigrations(m_connection, migrations);
                                   openJournalReadStructures();
                               }
                               outcome.value = address;
                           } catch (...) {
                               // A half-open or half-migrated file must not serve requests.
                               m_connection.close();
                               outcome.error = std::current_exception();
                           }
                           return outcome;
                       }));
    }
    QFuture<Outcome<QString>> future = m_loads.value(address);
    Outcome<QString> outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return *outcome.value;
}

// GCC 12 may destroy temporaries of a co_await expression twice: the work is built into
// named locals first, everywhere in this code base.
QCoro::Task<ExecResult> LocalDb::execute(const QString &sql, const QVariantList &values) {
    auto work = [sql, values](SqlConnection &connection) {
        return connection.execute(sql, values);
    };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<QList<SqlRow>> LocalDb::select(const QString &sql, const QVariantList &values) {
    auto work = [sql, values](SqlConnection &connection) { return connection.select(sql, values); };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<QString> LocalDb::checkIntegrity() {
    auto work = [](SqlConnection &connection) {
        QStringList problems;
        for (const SqlRow &row : connection.select(QStringLiteral("PRAGMA integrity_check"))) {
            problems.append(row.value(QStringLiteral("integrity_check")).toString());
        }
        return problems.join(QLatin1Char('\n'));
    };
    co_return co_await onWorker(std::move(work));
}

} // namespace norvy
