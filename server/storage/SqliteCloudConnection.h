#pragma once

#include "CloudConnection.h"
#include "SqlConnection.h"

#include <memory>

namespace norvy::server {

// The cloud's database in one SQLite file (--database sqlite:PATH), its schema brought up to
// date when opened. SQLite takes one writer at a time, so a transaction begins with the
// database's write lock (BEGIN IMMEDIATE), which a connection waits for; the file is in WAL
// mode, so reads on other connections go on meanwhile. The connections of one process to one
// file take the write lock in the order they asked for it, and a long write is stored in
// chunks, so that a short write waits for one chunk, not for the whole long one.
class SqliteCloudConnection : public CloudConnection {
public:
    // Throws when the file is missing and may not be created.
    explicit SqliteCloudConnection(const QString &path, bool mayCreate = true);

    QList<CloudRow> select(const QString &sql, const QVariantList &values = {}) override;
    qint64 execute(const QString &sql, const QVariantList &values = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool isReady() override;
    qsizetype rowsPerWriteTransaction() const override;
    bool keepsPreparedStatements() const override { return true; }

    class WriterQueue;

    static QList<Migration> migrations();

private:
    void leaveQueue();

    SqlConnection m_sql;
    std::shared_ptr<WriterQueue> m_writers;
    bool m_inQueue = false;
};

} // namespace norvy::server
