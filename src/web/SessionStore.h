#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

#include "web/WebExchange.h"

class Clock;

// The logged-in browsers: a session is 256 random bits (the cookie's value) with the user, the
// role and a CSRF token of its own, and ends after the given minutes without a request. Kept in
// memory: a restart of the program logs everyone out.
class SessionStore {
public:
    struct Session {
        QByteArray id;    // the cookie's value, 64 hex digits
        QByteArray csrf;  // the X-CSRF-Token every changing request must carry, 64 hex digits
        QString user;
        WebRole role = WebRole::Viewer;
        QDateTime lastSeen;
    };

    SessionStore(const Clock& clock, int idleMinutes);

    Session open(const QString& user, WebRole role);
    // The session of id while it is alive, its idle time starting again; none otherwise (an
    // expired one goes).
    std::optional<Session> touch(const QByteArray& id);
    void close(const QByteArray& id);
    // Ends every session of user (deleted, or given another role).
    void closeUser(const QString& user);

    // True when the two tokens are equal, compared in constant time.
    static bool sameToken(const QByteArray& a, const QByteArray& b);

private:
    void dropExpired();

    const Clock& clock_;
    qint64 idleSeconds_;
    QHash<QByteArray, Session> sessions_;
};
