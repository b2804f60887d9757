#pragma once

#include <QByteArray>
#include <QString>

namespace norvy::server {

// Owners' passwords as Argon2id hashes (libsodium), in the self-describing text form
// ($argon2id$v=19$m=…,t=…,p=1$salt$hash) so that a hash made with other limits still verifies.
//
// Limits: libsodium's interactive level, 2 passes over 64 MiB. It is the level libsodium
// gives for an online sign-in and above the usual minimum for Argon2id (19 MiB, 2 passes);
// the server hashes on a few threads of their own, so the memory stays bounded (64 MiB each).
// Stateless and safe to share between threads.
class PasswordHasher {
public:
    PasswordHasher();
    virtual ~PasswordHasher() = default;
    PasswordHasher(const PasswordHasher &) = delete;
    PasswordHasher &operator=(const PasswordHasher &) = delete;

    // A new hash of the password, with a fresh random salt and today's limits.
    QByteArray hash(const QString &password) const;
    // Whether the password is the one the hash was made of. Compares in constant time.
    virtual bool verify(const QByteArray &stored, const QString &password) const;
    // Whether the hash was made with other limits (or another algorithm) than today's.
    bool needsRehash(const QByteArray &stored) const;

    // A hash of a password no one knows, made with today's limits: verifying against it for
    // a phone no account has costs what a real verification costs, so the time of the
    // answer does not tell which phones have an account.
    static const QByteArray kNoAccount;

    // The salted PBKDF2-SHA-256 digests (20,000 rounds) of earlier servers, kept until the
    // account next signs in. Compares in constant time.
    static bool verifyPbkdf2(const QByteArray &salt, const QByteArray &digest,
                             const QString &password);
};

} // namespace norvy::server
