/*
 * Fingerprints a migration's SQL so that runMigrations can notice a changed text.
 */
#include "Migration.h"

#include <QCryptographicHash>

namespace norvy {

QByteArray Migration::checksum() const {
    return QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha384);
}

} // namespace norvy
