#include <sodium.h>

#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "app/commands/CommandRun.h"
#include "app/commands/Commands.h"
#include "data/AppConfig.h"
#include "os/Platform.h"
#include "web/PasswordHash.h"
#include "web/UserFile.h"

namespace {
// One line of standard input without its line end; false at the end of the input.
bool readLine(std::string& line) {
    line.clear();
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        if (c == '\n') return true;
        line.push_back(char(c));
    }
    return !line.empty();
}

void wipe(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

// The new password: typed twice on a terminal without being shown, or one line of standard
// input (a script, a pipe).
QByteArray readPassword(const QString& user) {
    std::string first;
    if (!Os::isTerminal(stdin)) {
        if (!readLine(first))
            throw AppError(AppError::Kind::Settings,
                           QStringLiteral("Standart girdiden parola okunamadı."));
        if (!first.empty() && first.back() == '\r') first.pop_back();
        QByteArray password(first.data(), qsizetype(first.size()));
        wipe(first);
        return password;
    }
    std::string second;
    std::fputs(QStringLiteral("\"%1\" için yeni parola: ").arg(user).toUtf8().constData(), stderr);
    std::fflush(stderr);
    const bool hidden = Os::setTerminalEcho(stdin, false);
    const bool gotFirst = readLine(first);
    std::fputs("\n", stderr);
    std::fputs(QStringLiteral("Parola (tekrar): ").toUtf8().constData(), stderr);
    std::fflush(stderr);
    const bool gotSecond = gotFirst && readLine(second);
    std::fputs("\n", stderr);
    if (hidden) Os::setTerminalEcho(stdin, true);
    const bool same = gotSecond && first == second;
    QByteArray password(first.data(), qsizetype(first.size()));
    wipe(first);
    wipe(second);
    if (!gotSecond) throw AppError(AppError::Kind::Settings, QStringLiteral("Parola okunamadı."));
    if (!same)
        throw AppError(AppError::Kind::Settings,
                       QStringLiteral("İki parola birbirini tutmuyor; kullanıcı değiştirilmedi."));
    return password;
}
}  // namespace

// Adds a user of the web console, or gives one a new password and role; or deletes one. The
// users file lies beside the settings file; a running program takes the change at the user's
// next request (a deleted user's or a changed role's sessions end).
ExitCode Commands::webUser(CommandRun& run) {
    const CommandLine& command = run.command();
    const Result<AppConfig> config = AppConfig::load(command.settingsFile());
    if (!config) throw config.error();
    const UserFile users(config->web.usersFile);
    const QString name = command.webUser;
    if (const std::optional<QString> wrong = UserFile::nameError(name))
        throw AppError(AppError::Kind::Settings, *wrong);

    if (command.webUserDelete) {
        if (!users.remove(name))
            throw AppError(AppError::Kind::NotFound,
                           QStringLiteral("\"%1\" adında bir web kullanıcısı yok: %2")
                               .arg(name, users.path()));
        CommandRun::writeOut(
            QStringLiteral("\"%1\" web kullanıcısı silindi: %2").arg(name, users.path()));
        return ExitCode::Ok;
    }

    const WebRole role = roleNamed(command.webRole).value_or(WebRole::Viewer);
    const bool existed = users.find(name).has_value();
    QByteArray password = readPassword(name);
    if (password.size() < 8) {
        sodium_memzero(password.data(), size_t(password.size()));
        throw AppError(AppError::Kind::Settings,
                       QStringLiteral("Parola en az 8 karakter olmalı; kullanıcı değiştirilmedi."));
    }
    const QByteArray hash = PasswordHash::make(password);
    sodium_memzero(password.data(), size_t(password.size()));
    users.put(WebUser{name, role, hash});
    CommandRun::writeOut(
        QStringLiteral("\"%1\" web kullanıcısı %2 (rol: %3): %4")
            .arg(name, existed ? QStringLiteral("güncellendi") : QStringLiteral("eklendi"),
                 roleWord(role), users.path()));
    return ExitCode::Ok;
}
