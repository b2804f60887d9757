#include "CloudStorage.h"

#include "PostgresCloudConnection.h"
#include "SqlCloudStorage.h"
#include "SqliteCloudConnection.h"

namespace norvy::server {

std::unique_ptr<CloudStorage> CloudStorage::open(const QString &databaseUrl, bool mayCreate) {
    if (databaseUrl.startsWith(QStringLiteral("postgresql://")) ||
        databaseUrl.startsWith(QStringLiteral("postgres://"))) {
        return std::make_unique<SqlCloudStorage>(
            std::make_unique<PostgresCloudConnection>(databaseUrl));
    }
    QString path = databaseUrl;
    if (path.startsWith(QStringLiteral("sqlite:"))) {
        path = path.mid(7);
        if (path.startsWith(QStringLiteral("//"))) {
            path = path.mid(2);
        }
    }
    return std::make_unique<SqlCloudStorage>(
        std::make_unique<SqliteCloudConnection>(path, mayCreate));
}

} // namespace norvy::server
