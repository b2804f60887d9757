#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace norvy::server {

class CloudStorage;

// One rate limit: at most `attempts` within `seconds`; off when either is 0.
struct RateLimit {
    int attempts = 0;
    int seconds = 0;
    bool isOn() const { return attempts > 0 && seconds > 0; }
    bool operator==(const RateLimit &) const = default;
};

// The limits at the doors without a token. The defaults leave room for a person's typing
// mistakes and make guessing a password or a place code hopeless (a few dozen guesses an
// hour from one address instead of thousands a second).
struct RateLimits {
    RateLimit signInPerPhone{5, 15 * 60};
    RateLimit signInPerAddress{10, 15 * 60};
    RateLimit registrationPerAddress{10, 60 * 60};
    RateLimit linkPerAddress{10, 15 * 60};
    bool operator==(const RateLimits &) const = default;
};

// One request's way through limited doors: its attempt is counted, in the database every
// server shares, before the work the limit protects is done (a password's hash, a code's
// look-up), and refused without that work when a door is full.
class RateGate {
public:
    explicit RateGate(CloudStorage &store)
        : m_store(store) {}

    // Counts one attempt under each subject whose limit is on. False, with nothing counted,
    // when one of them already counts its limit.
    bool enter(const QList<std::pair<QString, RateLimit>> &doors);
    // After a refusal: the whole seconds until there is room again (at least 1).
    int retryAfter() const { return m_retryAfter; }
    // The attempt succeeded at a door that counts failures only: it does not count.
    void forgetAttempt();
    // Every attempt under the subject is forgotten (the phone's owner proved who it is).
    void forgetSubject(const QString &subject);

    static QString signInPhone(const QString &phone);
    static QString signInAddress(const QString &address);
    static QString registrationAddress(const QString &address);
    static QString linkAddress(const QString &address);
    // What names one client: an IPv4 address, or an IPv6 address's /64 (one site's network,
    // which hands its machines any number of addresses).
    static QString clientKey(const QString &address);

private:
    CloudStorage &m_store;
    QList<qint64> m_attempts;
    int m_retryAfter = 0;
};

} // namespace norvy::server
