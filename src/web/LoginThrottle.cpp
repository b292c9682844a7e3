/*
 * Counts wrong logins per client key in an in-memory hash, with time taken from the injected
 * clock. failed() first drops records idle for kForgetSeconds, then counts the failure and sets a
 * lock end. waitSeconds() reports what remains of that lock, and succeeded() drops the record.
 */
#include "web/LoginThrottle.h"

#include <algorithm>

#include "helpers/Clock.h"

LoginThrottle::LoginThrottle(const Clock& clock) : clock_(clock) {}

QByteArray LoginThrottle::keyOf(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also an IPv4-mapped IPv6 address
    if (isV4) return QByteArray::number(v4);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // Only the first 8 bytes, the /64 prefix, are hex-encoded, so every address in that network
    // shares one record.
    return QByteArray(reinterpret_cast<const char*>(v6.c), 8).toHex();
}

qint64 LoginThrottle::waitSeconds(const QHostAddress& address) const {
    const auto it = records_.constFind(keyOf(address));
    if (it == records_.constEnd() || !it->lockedUntil.isValid()) return 0;
    return std::max<qint64>(0, clock_.now().secsTo(it->lockedUntil));
}

void LoginThrottle::failed(const QHostAddress& address) {
    const QDateTime now = clock_.now();
    // Stale records are pruned only here, when a failure arrives; nothing else shrinks the hash.
    records_.removeIf(
        [&](const auto& entry) { return entry.value().lastFailure.secsTo(now) >= kForgetSeconds; });
    Record& record = records_[keyOf(address)];
    ++record.failures;
    record.lastFailure = now;
    const int over = record.failures - kFreeFailures;
    if (over > 0) {
        qint64 lock = kFirstLockSeconds;
        // The 6th failure locks for 30 s, the 7th for 60 s, the 8th for 120 s. The 11th would
        // reach 960 s and is capped at 900. Doubling stops once the cap is reached, so any number
        // of failures cannot overflow.
        for (int i = 1; i < over && lock < kLongestLockSeconds; ++i) lock *= 2;
        record.lockedUntil = now.addSecs(std::min(lock, kLongestLockSeconds));
    }
}

void LoginThrottle::succeeded(const QHostAddress& address) {
    records_.remove(keyOf(address));
}
