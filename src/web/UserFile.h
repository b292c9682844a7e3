#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "web/WebExchange.h"

// One user of the web console.
struct WebUser {
    QString name;
    WebRole role = WebRole::Viewer;
    QByteArray passwordHash;  // PasswordHash's stored form
};

// The web console's users: the file zorirederer.users beside the settings file, readable and
// writable by its owner only. UTF-8 text, one user a line, "name:role:hash" (role izleyici or
// yonetici, hash libsodium's Argon2id string, which has no colon); lines starting with "#" and
// empty lines are comments. Rewritten whole through a temporary file that replaces it, so a
// reader sees the old file or the new one, never half of one.
class UserFile {
public:
    explicit UserFile(QString path);

    const QString& path() const { return path_; }

    // The users; none when the file does not exist. Throws AppError (kind File) with a Turkish
    // reason, naming the file and the line, when it cannot be read or a line is not a user.
    QList<WebUser> read() const;
    // The user named so; none when there is no such user. Throws as read.
    std::optional<WebUser> find(const QString& name) const;

    // Adds the user, or replaces the one of that name. Throws AppError (File).
    void put(const WebUser& user) const;
    // Removes the user: false when there was none. Throws AppError (File).
    bool remove(const QString& name) const;

    // A Turkish reason when name cannot be a user's name: 1 to 64 letters, digits and ". _ - @".
    static std::optional<QString> nameError(const QString& name);

private:
    void write(const QList<WebUser>& users) const;

    QString path_;
};
