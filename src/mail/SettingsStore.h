#pragma once

#include <QString>

class QSqlRecord;

#include "data/SettingsRecord.h"

class TDM1;
class SecretBox;

// The settings record (the msj_ fields) and its row MESAJAYAR: the record changes only by
// being loaded from the row or saved into it, here.
class SettingsStore {
public:
    SettingsStore(TDM1& dm, SecretBox& secrets);

    // The record as last loaded or saved; the defaults before that.
    const SettingsRecord& record() const { return record_; }

    // Loads the record; creates the default row first when the table is empty.
    // Throws DatabaseError or SecretError (then the record stays as it was).
    void AyarlariGetir();
    // Takes record as the record and writes the whole of it into the first row, or appends one.
    // Throws DatabaseError, or SecretError when a password cannot be protected (then nothing
    // is written); the record holds record either way, as it did when the error arrived.
    void AyarlariKaydet(const SettingsRecord& record);
    // Writes an OAuth2 refresh token just obtained (by --oauth-login) into the row, protected.
    // Throws DatabaseError or SecretError.
    void storeRefreshToken(const QString& token);

    // The login method and OAuth2 client of a settings row, secrets opened. Throws SecretError.
    static OAuthSettings readOAuth(const QSqlRecord& row, SecretBox& secrets);

    // Takes record as the record without touching the row: the row was loaded or is being
    // saved by another store over the same row (the window's record, whose row the worker's
    // thread reads and writes).
    void adopt(const SettingsRecord& record) { record_ = record; }
    // The key file that opens and protects the stored passwords.
    QString keyFile() const;

private:
    QString protectedClientSecret(const QString& secret);

    TDM1& dm_;
    SecretBox& secrets_;
    SettingsRecord record_;
};
