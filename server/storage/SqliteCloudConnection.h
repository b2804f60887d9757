#pragma once

#include "CloudConnection.h"
#include "SqlConnection.h"

namespace norvy::server {

// The cloud's database in one SQLite file (--database sqlite:PATH), its schema brought up to
// date when opened. SQLite takes one writer at a time, so a transaction begins with the
// database's write lock (BEGIN IMMEDIATE), which a connection waits for; the file is in WAL
// mode, so reads on other connections go on meanwhile.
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

    static QList<Migration> migrations();

private:
    SqlConnection m_sql;
};

} // namespace norvy::server
