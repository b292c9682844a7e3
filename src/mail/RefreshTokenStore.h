#pragma once

#include <QString>
#include <optional>

#include "data/AppConfig.h"

// Where the OAuth2 refresh token of the mail account is kept between runs, shared by every
// program that sends with that account. A provider that rotates refresh tokens revokes the old
// one when it issues the new, so the new one must replace the old where every program reads it,
// and a program that finds its token refused must look there for the one another program got.
class RefreshTokenStore {
public:
    struct Stored {
        QString stored;  // as kept (protected): what a compare-and-set compares
        QString token;   // in the clear
    };

    virtual ~RefreshTokenStore() = default;
    // The token as kept now; nullopt when none is.
    virtual std::optional<Stored> load() = 0;
    // Puts `token` in place of the value read as `expectedStored`; false (and nothing written)
    // when the kept value is no longer that one: another program rotated it meanwhile.
    virtual bool replace(const QString& expectedStored, const QString& token) = 0;
};

// The refresh token column of the settings row MESAJAYAR. Each call opens a connection of its
// own on the calling thread (the transport may send on a thread of its own) and closes it again:
// a token is rotated at most once per access token, so this costs a connection per hour or so.
class SettingsRowTokenStore final : public RefreshTokenStore {
public:
    SettingsRowTokenStore(DatabaseConfig db, QString keyFile);

    std::optional<Stored> load() override;
    bool replace(const QString& expectedStored, const QString& token) override;

private:
    DatabaseConfig db_;
    QString keyFile_;
};
