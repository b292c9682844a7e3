/*
 * Reads and rewrites the web user file. Each change reads all users, edits the list in memory and
 * writes the whole file back through QSaveFile, so every put or remove reads the file again first.
 * Reading throws on the first malformed line and names its line number. Names are checked against
 * a fixed set of characters.
 */
#include "web/UserFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "helpers/AppError.h"
#include "os/Platform.h"

namespace {
AppError fileError(const QString& text) {
    return AppError(AppError::Kind::File, text);
}
}  // namespace

UserFile::UserFile(QString path) : path_(std::move(path)) {}

std::optional<QString> UserFile::nameError(const QString& name) {
    if (name.isEmpty() || name.size() > 64)
        return QStringLiteral("Kullanıcı adı 1 ile 64 karakter arasında olmalı.");
    // Letters and digits of any script pass: "ayşe.k" is accepted, while "ayşe k" is refused
    // because of the space.
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') ||
            c == QLatin1Char('-') || c == QLatin1Char('@'))
            continue;
        return QStringLiteral(
                   "Kullanıcı adında \"%1\" kullanılamaz: yalnızca harf, rakam ve . _ - @ "
                   "olabilir.")
            .arg(c);
    }
    return std::nullopt;
}

QList<WebUser> UserFile::read() const {
    QFile file(path_);
    // A missing file means there are no users yet, not an error.
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Web kullanıcı dosyası okunamadı: %1").arg(path_));
    QList<WebUser> users;
    int lineNo = 0;
    while (!file.atEnd()) {
        // The line is counted before blanks and comments are skipped, so the reported number
        // matches the line in the file.
        ++lineNo;
        const QByteArray raw = file.readLine().trimmed();
        if (raw.isEmpty() || raw.startsWith('#')) continue;
        // A hash containing ':' would split into more than three fields, and the line would be
        // refused.
        const QList<QByteArray> fields = raw.split(':');
        const QString name = QString::fromUtf8(fields.value(0));
        const std::optional<WebRole> role =
            fields.size() == 3 ? roleNamed(QString::fromUtf8(fields.at(1))) : std::nullopt;
        // The line is refused when there are not three fields, the role word is unknown, the name
        // fails nameError, or the hash is empty; for example, "ali:admin:x" fails on the role.
        if (!role || nameError(name) || fields.at(2).isEmpty())
            throw fileError(
                QStringLiteral("Web kullanıcı dosyasının %1. satırı okunamadı (ad:rol:özet "
                               "olmalı): %2")
                    .arg(lineNo)
                    .arg(path_));
        users.append(WebUser{name, *role, fields.at(2)});
    }
    return users;
}

std::optional<WebUser> UserFile::find(const QString& name) const {
    for (const WebUser& user : read())
        if (user.name == name) return user;
    return std::nullopt;
}

void UserFile::put(const WebUser& user) const {
    QList<WebUser> users = read();
    bool replaced = false;
    for (WebUser& existing : users) {
        // Every entry with that name is replaced, in case the file holds duplicates.
        if (existing.name == user.name) {
            existing = user;
            replaced = true;
        }
    }
    if (!replaced) users.append(user);
    write(users);
}

bool UserFile::remove(const QString& name) const {
    QList<WebUser> users = read();
    const qsizetype before = users.size();
    users.removeIf([&](const WebUser& user) { return user.name == name; });
    // An unchanged count means there was no such user, so the file is left as it is.
    if (users.size() == before) return false;
    write(users);
    return true;
}

void UserFile::write(const QList<WebUser>& users) const {
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw fileError(QStringLiteral("Web kullanıcı dosyası yazılamadı: %1 (%2)")
                            .arg(path_, file.errorString()));
    // The temporary file is the owner's alone before a hash enters it, and stays so when it
    // takes the file's place.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw fileError(
            QStringLiteral("Web kullanıcı dosyasının izinleri ayarlanamadı: %1").arg(path_));
    // root changing a user must not take the file away from the service's user it was given to:
    // the service could no longer read it, and nobody could log in.
    if (!Os::keepOwner(file.handle(), path_))
        throw fileError(
            QStringLiteral("Web kullanıcı dosyasının sahibi korunamadı: %1").arg(path_));
    QByteArray text = QStringLiteral(
                          "# ZorirEderer web konsolunun kullanıcıları: ad:rol:parola özeti "
                          "(Argon2id).\n# zorirederer --web-user ile yönetilir.\n")
                          .toUtf8();
    // Users are written in list order, so put keeps the existing users where they were and adds a
    // new one at the end.
    for (const WebUser& user : users)
        text += user.name.toUtf8() + ':' + roleWord(user.role).toUtf8() + ':' + user.passwordHash +
                '\n';
    // A short write or a failed commit leaves the old file in place, because QSaveFile replaces it
    // only on commit.
    if (file.write(text) != text.size() || !file.commit())
        throw fileError(QStringLiteral("Web kullanıcı dosyası yazılamadı: %1 (%2)")
                            .arg(path_, file.errorString()));
}
