/*
 * Brings the schema up to date by running the steps whose versions schema_migrations lacks, in
 * list order.
 */
#include "CloudConnection.h"

#include <QDateTime>
#include <QSet>

namespace norvy::server {

void CloudConnection::migrate(const QList<Migration> &steps) {
    transaction([&] {
        // Precedes reading the versions, so that an engine that locks here keeps two servers from
        // both finding a step missing.
        lockSchema();
        execute(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER "
                               "PRIMARY KEY, applied_at TEXT NOT NULL)"));
        QSet<qint64> applied;
        for (const CloudRow &row :
             select(QStringLiteral("SELECT version FROM schema_migrations"))) {
            applied.insert(row.value(QStringLiteral("version")).toLongLong());
        }
        for (const Migration &step : steps) {
            if (applied.contains(step.version)) {
                continue;
            }
            step.apply(*this);
            // Shares the step's transaction: if a later step throws, the change and its record
            // roll back together.
            execute(QStringLiteral(
                        "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)"),
                    {step.version, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
        }
    });
}

} // namespace norvy::server
