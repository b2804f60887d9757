#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace norvy {

struct Migration {
    qint64 version = 0;
    QString description;
    QString sql;

    // SHA-384 of the SQL text, byte for byte (UTF-8), as recorded in _schema_migrations.
    QByteArray checksum() const;
};

// The schema of norvy.db, oldest first.
QList<Migration> norvyMigrations();

} // namespace norvy
