#include "ServerId.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

namespace norvy::server {

QString newServerId() {
    QByteArray bytes(16, Qt::Uninitialized);
    // Not a secret (rights are checked on every request): the fast generator, seeded from
    // the system's, rather than a system call for each of a push's thousands of rows.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    const auto ms = quint64(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < 6; ++i) {
        bytes[i] = char((ms >> (8 * (5 - i))) & 0xff);
    }
    bytes[6] = char((bytes[6] & 0x0f) | 0x70); // version 7
    bytes[8] = char((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

} // namespace norvy::server
