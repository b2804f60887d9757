/*
 * Picks the database engine from the URL's prefix and wraps its connection in the one
 * SqlCloudStorage both engines share; it also gives the digest tokens are kept under.
 */
#include "CloudStorage.h"

#include "PostgresCloudConnection.h"
#include "SqlCloudStorage.h"
#include "SqliteCloudConnection.h"

#include <QCryptographicHash>

namespace norvy::server {

QString CloudStorage::tokenDigest(const QString &token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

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
