#pragma once

#include "CloudConnection.h"
#include "SqlConnection.h"

#include <memory>

namespace norvy::server {

// The cloud's database in one SQLite file (--database sqlite:PATH), its schema brought up to
// date when opened. SQLite takes one writer at a time: each connection reads on its own (the
// file is in WAL mode, so reads go on during writes), and every write of the process goes
// through one writer connection, which serves the transactions in the order they were asked
// for and commits those that waited together. A long write is stored in chunks, so that a
// short write waits for one chunk, not for the whole long one.
class SqliteCloudConnection : public CloudConnection {
public:
    // Throws when the file is missing and may not be created.
    explicit SqliteCloudConnection(const QString &path, bool mayCreate = true);

    QList<CloudRow> select(const QString &sql, const QVariantList &values = {}) override;
    qint64 execute(const QString &sql, const QVariantList &values = {}) override;
    void transaction(const std::function<void()> &work) override;
    bool isReady() override;
    qsizetype rowsPerWriteTransaction() const override;
    bool keepsPreparedStatements() const override { return true; }

    class Writer;

    static QList<Migration> migrations();

private:
    SqlConnection m_sql;
    std::shared_ptr<Writer> m_writer;
    // The writer's connection while this one's transaction runs, else null.
    SqlConnection *m_writing = nullptr;
};

} // namespace norvy::server
