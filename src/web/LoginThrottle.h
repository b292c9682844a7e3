#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>

class Clock;

// Slows down password guessing, per client address (an IPv6 client by its /64 network, which
// one machine usually holds whole). The first kFreeFailures wrong logins of an address cost
// nothing; each further one locks the address out for a while, kFirstLockSeconds at first and
// twice as long each time, up to kLongestLockSeconds. While locked out no password of that
// address is checked. A good login clears the address's record; so does an hour without a
// failure.
class LoginThrottle {
public:
    static constexpr int kFreeFailures = 5;
    static constexpr qint64 kFirstLockSeconds = 30;
    static constexpr qint64 kLongestLockSeconds = 15 * 60;
    static constexpr qint64 kForgetSeconds = 60 * 60;

    explicit LoginThrottle(const Clock& clock);

    // Seconds address must wait before its next attempt; 0 when it may try now.
    qint64 waitSeconds(const QHostAddress& address) const;
    void failed(const QHostAddress& address);
    void succeeded(const QHostAddress& address);

private:
    struct Record {
        int failures = 0;
        QDateTime lastFailure;
        QDateTime lockedUntil;
    };
    static QByteArray keyOf(const QHostAddress& address);

    const Clock& clock_;
    QHash<QByteArray, Record> records_;
};
