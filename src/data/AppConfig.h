#pragma once

#include <QString>
#include <QStringList>

#include "data/SettingsTable.h"
#include "helpers/Result.h"

// The deployment's settings file (INI). The SMTP settings themselves live in the database row
// MESAJAYAR; this file only says how to reach the database, how mail leaves the machine and
// where the work folders are. Its keys and their defaults are those of the settings table.
struct DatabaseConfig {
    QString driver;        // "mssql", "postgres" or "sqlite"
    QString server;        // SunucuAdi (host, or host\instance for SQL Server)
    int port = 0;          // 0: the driver's default
    QString database;      // DatabaseAdi
    QString user;          // DatabaseKullanici
    QString password;      // DatabaseSifre; never printed
    QString path;          // SQLite file
    QString odbcDriver;    // ODBC driver name (FreeTDS on Linux)
    bool encrypt = false;  // encryption of the SQL Server data stream
    // With encryption on, accept a server certificate that no trusted authority signed (an
    // internal server's self-made certificate). Off unless the administrator says so.
    bool trustServerCertificate = false;
    QString tdsVersion;  // FreeTDS protocol version
    // SQLite: seconds a statement waits for another program's write transaction before it
    // fails with "database is locked".
    int busyTimeout = Settings::BusyTimeout.defaultValue;
    // A SQLite file that does not exist is made (empty) only when this is set: the demo and
    // the tests. From the settings file a missing file is a wrong path, not a new database.
    bool createSqlite = false;
    // The longest wait, in seconds, for another program's schema upgrade of the same database
    // to end before this one's starts (several first starts at once).
    int upgradeLockTimeout = 120;

    // Which database this is, in one line for the operator: the kind of server and where it is,
    // the database and the login, or the SQLite file. Never the password.
    QString description() const;
};

struct MailConfig {
    QString transport = Settings::Transport.value();  // "smtp" or "pickup"
    QString pickupDir;
    bool tlsVerify = Settings::TlsVerify.defaultValue;  // verify the SMTP server's certificate
    QString caFile;  // extra trust anchor, e.g. an internal relay's own CA
    // "tls=required": never log in or send without TLS; the default "try" speaks plain text
    // to a relay that offers no TLS at all.
    bool tlsRequired = false;
    // "tls=off": plain SMTP, STARTTLS never asked for (old internal relays).
    bool tlsOff = false;
    // Seconds before its stated end at which an OAuth2 access token is no longer used.
    int oauthExpiryMargin = Settings::OAuthExpiryMargin.defaultValue;
    // The longest waits of one send, in seconds: for the connection, and for any one reply.
    int connectTimeout = Settings::ConnectTimeout.defaultValue;
    int replyTimeout = Settings::ReplyTimeout.defaultValue;
    // A queued mail refused for good this many times in a row is held (no longer tried until
    // released with --retry); 0 never holds one.
    int maxPermanentFailures = Settings::MaxPermanentFailures.defaultValue;
};

// The web console of the settings file's [web] section.
struct WebConfig {
    QString listen;   // "ADDRESS:PORT" as written; empty: no web console
    QString tlsCert;  // PEM certificate (chain) file; both or neither with tlsKey
    QString tlsKey;   // PEM private key file
    int sessionMinutes = Settings::WebSessionMinutes.defaultValue;
    QString metricsToken;  // never printed
    QString usersFile;     // zorirederer.users beside the settings file

    bool enabled() const { return !listen.isEmpty(); }
};

struct AppConfig {
    QString file;  // where it was read from
    DatabaseConfig database;
    MailConfig mail;
    WebConfig web;
    QString workDir;  // "tempmail" and "epostatemp" are made here
    QString localeName;

    // The per-user default location of the settings file.
    static QString defaultPath();

    // One line for each key the file has and the program does not know (a typing error): the
    // file is still used, the key has no effect.
    QStringList warnings;

    // Reads the file. On failure the error is of the settings kind (AppError::Kind::Settings), its
    // Turkish text naming the file, without the "HATA: " lead-in.
    static Result<AppConfig> load(const QString& file);
};
