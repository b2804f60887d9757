/*
 * Turns the limits that are on into rules and has the store admit or refuse them together in one
 * call. An admitted attempt leaves its ids here, so that it can be taken back later. Each door's
 * subjects carry their own prefix, which keeps their counts apart.
 */
#include "RateGate.h"

#include "CloudStorage.h"

#include <QDateTime>
#include <QHostAddress>

namespace norvy::server {

bool RateGate::enter(const QList<std::pair<QString, RateLimit>> &doors) {
    QList<CloudStorage::AttemptRule> rules;
    for (const auto &[subject, limit] : doors) {
        if (limit.isOn()) {
            rules.append({subject, limit.attempts, qint64(limit.seconds) * 1000});
        }
    }
    m_retryAfter = 0;
    if (rules.isEmpty()) {
        return true;
    }
    const CloudStorage::Admission admission =
        m_store.admitAttempt(rules, QDateTime::currentMSecsSinceEpoch());
    if (admission.waitMs > 0) {
        // Rounded up, so that nobody is told to return early: 1001 ms gives 2 seconds.
        m_retryAfter = int(qMax<qint64>(1, (admission.waitMs + 999) / 1000));
        return false;
    }
    m_attempts = admission.attempts;
    return true;
}

void RateGate::forgetAttempt() {
    m_store.forgetAttempts(m_attempts);
    m_attempts.clear();
}

void RateGate::forgetSubject(const QString &subject) {
    m_store.forgetSubject(subject);
}

QString RateGate::signInPhone(const QString &phone) {
    return QStringLiteral("sign-in phone ") + phone;
}

QString RateGate::signInAddress(const QString &address) {
    return QStringLiteral("sign-in address ") + clientKey(address);
}

QString RateGate::registrationAddress(const QString &address) {
    return QStringLiteral("registration address ") + clientKey(address);
}

QString RateGate::linkAddress(const QString &address) {
    return QStringLiteral("link address ") + clientKey(address);
}

QString RateGate::clientKey(const QString &address) {
    QHostAddress parsed(address);
    bool mapped = false;
    const quint32 ipv4 = parsed.toIPv4Address(&mapped);
    // Set for plain IPv4 and for IPv4 mapped into IPv6, so both spellings share one key.
    if (mapped) {
        return QHostAddress(ipv4).toString();
    }
    // Text that parses as no address is its own key, unchanged.
    if (parsed.protocol() != QAbstractSocket::IPv6Protocol) {
        return address;
    }
    Q_IPV6ADDR bytes = parsed.toIPv6Address();
    // Clears the low 64 bits, so addresses differing only there count as one client.
    for (int i = 8; i < 16; ++i) {
        bytes[i] = 0;
    }
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

} // namespace norvy::server
