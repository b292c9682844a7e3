/*
 * Keeps the OAuth2 refresh token, in protected form, in the OAUTHREFRESHTOKEN column of the
 * lowest-keyed MESAJAYAR row, and opens a fresh TDM1 connection for each call. load reads that row
 * and opens the stored form with a SecretBox over the key file. replace seals the new token first
 * and writes it only if the column still holds the stored form the caller got from load, so a load
 * must come before each replace.
 */
#include "mail/RefreshTokenStore.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "data/SettingsTable.h"
#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"
#include "mail/SecretBox.h"

namespace {
// Ordered by key so the first row is the lowest-keyed one; column 0 is the key, column 1 the
// stored token.
const QString kRowQuery =
    QStringLiteral("SELECT MESAJAYARID, OAUTHREFRESHTOKEN FROM MESAJAYAR ORDER BY MESAJAYARID");

void connect(TDM1& dm, const DatabaseConfig& cfg) {
    if (!dm.connectTo(cfg))
        throw DatabaseError(QStringLiteral("OAuth2 yenileme anahtarı için veritabanına "
                                           "bağlanılamadı: %1")
                                .arg(dm.connectError()));
}
}  // namespace

SettingsRowTokenStore::SettingsRowTokenStore(DatabaseConfig db, QString keyFile)
    : db_(std::move(db)), keyFile_(std::move(keyFile)) {}

std::optional<RefreshTokenStore::Stored> SettingsRowTokenStore::load() {
    TDM1 dm;
    connect(dm, db_);
    const QList<QSqlRecord> rows = dm.readAll(kRowQuery);
    if (rows.isEmpty()) return std::nullopt;
    Stored s;
    s.stored = SqlValue::text(rows.first().value(1));
    // An empty column counts as no token, the same as a table with no row.
    if (s.stored.isEmpty()) return std::nullopt;
    SecretBox box(keyFile_);
    s.token = box.reveal(s.stored);
    // The clear token is registered so that replies quoting it get scrubbed from then on.
    SecretScrubber::remember(s.token);
    return s;
}

bool SettingsRowTokenStore::replace(const QString& expectedStored, const QString& token) {
    SecretBox box(keyFile_);
    const QString stored = box.protect(token);
    // Sealing and the width check come before connecting, so a token too long for the column fails
    // without touching the database.
    if (stored.size() > SchemaUpgrade::kRefreshTokenColumnWidth)
        throw SecretError(QStringLiteral("OAuth2 yenileme anahtarı korumalı olarak "
                                         "kaydedilemeyecek kadar uzun (%1 karakter).")
                              .arg(token.size()));
    TDM1 dm;
    connect(dm, db_);
    const QList<QSqlRecord> rows = dm.readAll(kRowQuery);
    if (rows.isEmpty()) return false;
    // The row's value is compared in the statement itself: of two programs that rotated the same
    // token, only the first one's write takes.
    return dm.exec(QStringLiteral("UPDATE MESAJAYAR SET OAUTHREFRESHTOKEN = ? WHERE MESAJAYARID = "
                                  "? AND OAUTHREFRESHTOKEN = ?"),
                   {stored, rows.first().value(0), expectedStored}) == 1;
}
