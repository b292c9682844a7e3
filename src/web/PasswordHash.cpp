/*
 * Wraps libsodium's Argon2id password-string functions. Every entry point first makes sure
 * sodium_init has run.
 */
#include "web/PasswordHash.h"

#include <sodium.h>

#include "helpers/AppError.h"

namespace {
void initSodium() {
    // The function-local static runs sodium_init once. A failure is remembered, so every later
    // call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(AppError::Kind::Settings,
                       QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
}
}  // namespace

QByteArray PasswordHash::make(const QByteArray& password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, password.constData(), static_cast<unsigned long long>(password.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(AppError::Kind::Settings,
                       QStringLiteral("Parola özeti hesaplanamadı (bellek yetersiz)."));
    // libsodium writes a NUL-terminated text into out, and the QByteArray takes the characters up
    // to that NUL.
    return QByteArray(out);
}

bool PasswordHash::verify(const QByteArray& stored, const QByteArray& password) {
    initSodium();
    // An empty text, one too long to fit crypto_pwhash_STRBYTES with its NUL, or one without the
    // Argon2id prefix is refused before libsodium sees it.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES ||
        !stored.startsWith(crypto_pwhash_argon2id_STRPREFIX))
        return false;
    // The stored text must be NUL-terminated for libsodium; QByteArray's data is.
    return crypto_pwhash_str_verify(stored.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

void PasswordHash::verifyNobody(const QByteArray& password) {
    // A hash of a random password made once; no typed password matches it.
    static const QByteArray nobody = [] {
        initSodium();
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        // 32 random bytes are hex-encoded to a 64-character password and hashed once, on the first
        // call; later calls reuse that hash. The result of verify is ignored, since only its cost
        // is wanted.
        return make(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    }();
    verify(nobody, password);
}
