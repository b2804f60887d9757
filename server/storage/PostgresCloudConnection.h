#pragma once

#include "CloudConnection.h"

struct pg_conn;

namespace norvy::server {

// The cloud's database on a PostgreSQL server (--database postgresql://…), through libpq, its
// schema brought up to date when opened. Several servers may share it: transactions run at
// READ COMMITTED and what must not interleave takes row locks (a place's row for its pushes).
class PostgresCloudConnection : public CloudConnection {
public:
    // Throws when the server cannot be reached or refuses the connection.
    explicit PostgresCloudConnection(const QString &url);
    ~PostgresCloudConnection() override;
    PostgresCloudConnection(const PostgresCloudConnection &) = delete;
    PostgresCloudConnection &operator=(const PostgresCloudConnection &) = delete;

    QList<CloudRow> select(const QString &sql, const QVariantList &values = {}) override;
    qint64 execute(const QString &sql, const QVariantList &values = {}) override;
    void transaction(const std::function<void()> &work) override;
    bool isReady() override;
    bool carriesNotices() const override { return true; }

    static QList<Migration> migrations();

protected:
    void lockSchema() override;

private:
    struct Result;
    Result run(const QString &sql, const QVariantList &values);
    void rollback();

    pg_conn *m_connection = nullptr;
    bool m_inTransaction = false;
};

} // namespace norvy::server
