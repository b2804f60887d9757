/*
 * Makes and checks password hashes through libsodium, with Qt's PBKDF2 for digests of the older
 * form. The constructor initialises libsodium and must run before the others rely on it. Stored
 * text passes through storedText first; what it refuses comes back empty, which verify answers
 * with false and needsRehash with true.
 */
#include "PasswordHasher.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>

#include <sodium.h>

#include <stdexcept>

namespace norvy::server {

namespace {

constexpr auto kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr auto kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
constexpr int kPbkdf2Iterations = 20000;

// libsodium reads the stored form as a C string: it must hold no NUL and end with one.
QByteArray storedText(const QByteArray &stored) {
    // crypto_pwhash_STRBYTES counts the closing NUL, so text of that length or more cannot be a
    // hash libsodium wrote.
    if (stored.size() >= crypto_pwhash_STRBYTES || stored.contains('\0')) {
        return QByteArray();
    }
    return stored;
}

} // namespace

const QByteArray PasswordHasher::kNoAccount =
    QByteArrayLiteral("$argon2id$v=19$m=65536,t=2,p=1$fiiZRv/2XWHj7aMp5p8J0g$"
                      "E+vhb5Yj7FN8OjAlE8xyvE8NaUMWxa8j+3B3rxCaiYc");

PasswordHasher::PasswordHasher() {
    // Idempotent and safe from any thread; fails only when the system has no randomness.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

QByteArray PasswordHasher::hash(const QString &password) const {
    const QByteArray bytes = password.toUtf8();
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(text, bytes.constData(),
                              static_cast<unsigned long long>(bytes.size()), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return QByteArray(text);
}

bool PasswordHasher::verify(const QByteArray &stored, const QString &password) const {
    const QByteArray text = storedText(stored);
    const QByteArray bytes = password.toUtf8();
    return !text.isEmpty() &&
           crypto_pwhash_str_verify(text.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

// A password cannot be recovered from its hash, so true is useful just after a verify succeeded,
// while the caller still holds the password.
bool PasswordHasher::needsRehash(const QByteArray &stored) const {
    const QByteArray text = storedText(stored);
    return text.isEmpty() ||
           crypto_pwhash_str_needs_rehash(text.constData(), kOpsLimit, kMemLimit) != 0;
}

bool PasswordHasher::verifyPbkdf2(const QByteArray &salt, const QByteArray &digest,
                                  const QString &password) {
    const QByteArray actual = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, kPbkdf2Iterations, 32);
    // sodium_memcmp reads the same length from both sides, so the sizes are compared first: an
    // empty digest gives false without being read.
    return digest.size() == actual.size() && sodium_memcmp(digest.constData(), actual.constData(),
                                                           static_cast<size_t>(actual.size())) == 0;
}

} // namespace norvy::server
