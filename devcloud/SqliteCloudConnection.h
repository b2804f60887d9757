#pragma once

#include "CloudConnection.h"
#include "SqlConnection.h"

namespace norvy::devcloud {

// The cloud's database in one SQLite file (--database sqlite:PATH), its schema brought up to
// date when opened. SQLite takes one writer at a time, so a transaction begins with the
// database's write lock (BEGIN IMMEDIATE).
class SqliteCloudConnection : public CloudConnection {
public:
    explicit SqliteCloudConnection(const QString &path);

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

} // namespace norvy::devcloud
