#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace norvy::server {

// One row: column name (or alias) to value; NULL is a null QVariant, a blob a QByteArray.
using CloudRow = QVariantMap;

// One connection to the cloud's database, whatever the engine. Statements are parameterized:
// values bind to $1, $2, … in order. Not thread-safe: one connection, one thread at a time.
class CloudConnection {
public:
    virtual ~CloudConnection() = default;

    virtual QList<CloudRow> select(const QString &sql, const QVariantList &values = {}) = 0;
    // The number of rows changed.
    virtual qint64 execute(const QString &sql, const QVariantList &values = {}) = 0;
    // Runs `work` in one transaction: committed once it returns, rolled back when it throws
    // (the exception goes on). Its statements go through this connection, as usual. A
    // transaction asked for inside another is part of it.
    virtual void transaction(const std::function<void()> &work) = 0;
    virtual bool isReady() = 0;
    // Whether the engine carries notices to every connection that listens (PostgreSQL's
    // NOTIFY), so that servers sharing the database hear one another.
    virtual bool carriesNotices() const { return false; }

    // How many rows a long write stores per transaction; 0: all of it in one. An engine with
    // one writer for the whole database bounds it, so that another writer waits one chunk at
    // most, not the whole write.
    virtual qsizetype rowsPerWriteTransaction() const { return 0; }
    // Whether the connection keeps each statement text it prepared: then a write of many rows
    // uses a few sizes of statement only, each prepared once, rather than one text per size.
    virtual bool keepsPreparedStatements() const { return false; }

    // A numbered step of the schema, applied once, in order, recorded in schema_migrations.
    struct Migration {
        int version;
        std::function<void(CloudConnection &)> apply;
    };
    // Applies, in one transaction, the steps the database has not had yet. Several servers
    // starting at once on one database apply each step once.
    void migrate(const QList<Migration> &steps);

protected:
    // Called first in the migration's transaction: keeps other servers out until it ends.
    virtual void lockSchema() {}
};

} // namespace norvy::server
