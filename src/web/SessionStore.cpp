/*
 * Keeps the logged-in sessions in memory, keyed by a random hex id, each with its own random CSRF
 * token. open first sweeps out idle sessions, touch checks one session and renews it, and close
 * and closeUser end sessions. Idle time is measured against the injected clock.
 */
#include "web/SessionStore.h"

#include <sodium.h>

#include "helpers/AppError.h"
#include "helpers/Clock.h"

namespace {
QByteArray randomToken() {
    // The static keeps the first sodium_init result, so a failed start is remembered and every
    // later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(AppError::Kind::Settings,
                       QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
    unsigned char bytes[32];  // 256 bits
    randombytes_buf(bytes, sizeof bytes);
    // The 32 random bytes become 64 lowercase hex digits.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex();
}
}  // namespace

SessionStore::SessionStore(const Clock& clock, int idleMinutes)
    : clock_(clock), idleSeconds_(qint64(idleMinutes) * 60) {}

SessionStore::Session SessionStore::open(const QString& user, WebRole role) {
    dropExpired();
    Session session{randomToken(), randomToken(), user, role, clock_.now()};
    sessions_.insert(session.id, session);
    return session;
}

std::optional<SessionStore::Session> SessionStore::touch(const QByteArray& id) {
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    const QDateTime now = clock_.now();
    // A session idle for exactly the limit has already expired: with 30 minutes, 1800 seconds
    // since lastSeen ends it.
    if (it->lastSeen.secsTo(now) >= idleSeconds_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->lastSeen = now;
    return *it;
}

void SessionStore::close(const QByteArray& id) {
    sessions_.remove(id);
}

void SessionStore::closeUser(const QString& user) {
    sessions_.removeIf([&](const auto& entry) { return entry.value().user == user; });
}

bool SessionStore::sameToken(const QByteArray& a, const QByteArray& b) {
    // An empty first token never matches, and unequal lengths return before the constant-time
    // compare.
    return !a.isEmpty() && a.size() == b.size() &&
           sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

void SessionStore::dropExpired() {
    const QDateTime now = clock_.now();
    sessions_.removeIf(
        [&](const auto& entry) { return entry.value().lastSeen.secsTo(now) >= idleSeconds_; });
}
