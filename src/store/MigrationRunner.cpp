/*
 * Compares the ledger table _schema_migrations with the given list, then applies in version order
 * what the ledger lacks. A partial row or an unknown version stops the run before any migration
 * executes. Checksums are compared inside the applying loop, so a mismatch is found only after
 * lower missing versions have been applied.
 */
#include "MigrationRunner.h"

#include "Error.h"
#include "SqlConnection.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>

namespace norvy {

namespace {
constexpr int kMigrationRefused = 1; // SQLITE_ERROR: the file needs repair by hand
}

void runMigrations(SqlConnection &connection, const QList<Migration> &migrations) {
    connection.executeScript(
        QStringLiteral("CREATE TABLE IF NOT EXISTS _schema_migrations ("
                       "version BIGINT PRIMARY KEY, "
                       "description TEXT NOT NULL, "
                       "installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                       "success BOOLEAN NOT NULL, "
                       "checksum BLOB NOT NULL, "
                       "execution_time BIGINT NOT NULL)"));

    const auto partial = connection.select(QStringLiteral(
        "SELECT MIN(version) AS v FROM _schema_migrations WHERE success = 0 OR success = 'false'"));
    // MIN over no matching rows still returns one row, holding NULL, so it is the null test that
    // tells a ledger without partial migrations.
    if (!partial.isEmpty() && !partial.first().value(QStringLiteral("v")).isNull()) {
        throw LocalDbError(QStringLiteral("migration %1 is only partly applied and needs repair")
                               .arg(partial.first().value(QStringLiteral("v")).toLongLong()),
                           kMigrationRefused);
    }

    QList<Migration> ordered = migrations;
    std::sort(ordered.begin(), ordered.end(),
              [](const Migration &a, const Migration &b) { return a.version < b.version; });
    // Points into ordered, which must therefore keep its elements in place from here on.
    QHash<qint64, const Migration *> known;
    for (const Migration &migration : ordered) {
        known.insert(migration.version, &migration);
    }

    QHash<qint64, QByteArray> recorded;
    const auto rows = connection.select(
        QStringLiteral("SELECT version, checksum FROM _schema_migrations ORDER BY version"));
    for (const SqlRow &row : rows) {
        const qint64 version = row.value(QStringLiteral("version")).toLongLong();
        if (!known.contains(version)) {
            throw LocalDbError(
                QStringLiteral("migration %1 was applied but is missing from this program")
                    .arg(version),
                kMigrationRefused);
        }
        recorded.insert(version, row.value(QStringLiteral("checksum")).toByteArray());
    }

    for (const Migration &migration : std::as_const(ordered)) {
        const QByteArray checksum = migration.checksum();
        // With versions 1 to 8 recorded and 1 to 10 listed, the first eight are only compared and
        // 9 and 10 run. recorded is not extended along the way: a new version listed twice fails
        // the second time on the ledger's primary key.
        if (recorded.contains(migration.version)) {
            if (recorded.value(migration.version) != checksum) {
                throw LocalDbError(
                    QStringLiteral("migration %1 was applied but has been modified since")
                        .arg(migration.version),
                    kMigrationRefused);
            }
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        try {
            // The script and its ledger row commit together, so a failure leaves neither and the
            // next run tries this version again.
            connection.inTransaction([&] {
                connection.executeScript(migration.sql);
                connection.execute(
                    QStringLiteral("INSERT INTO _schema_migrations "
                                   "(version, description, success, checksum, execution_time) "
                                   "VALUES ($1, $2, 1, $3, -1)"),
                    {migration.version, migration.description, checksum});
            });
        } catch (const LocalDbError &error) {
            throw LocalDbError(QStringLiteral("migration %1 (%2) failed: %3")
                                   .arg(migration.version)
                                   .arg(migration.description, error.message()),
                               error.code());
        }
        // Written after the commit so that the time, in nanoseconds, includes it. If the program
        // stops before this statement, the row keeps -1 and the migration still counts as applied.
        connection.execute(
            QStringLiteral("UPDATE _schema_migrations SET execution_time = $1 WHERE version = $2"),
            {timer.nsecsElapsed(), migration.version});
    }
}

} // namespace norvy
