#pragma once

#include <QString>

class TDM1;

// A short, stable name for the database the program works on, the same on every workstation
// that shares it: derived from the identifier the schema upgrade drew once and stored in the
// database itself (VERITABANIKIMLIK), never from the host name or path typed into each settings
// file, which may be an address on one machine and an alias on the next, or a link to the file.
// Where that table could not be made, what the server itself reports stands in (SQL Server: its
// own server name, the database name and the database's unique identifier; PostgreSQL: the
// cluster's system identifier and the database's number; SQLite: the file's path with its
// links resolved).
//
// Only a hash of it leaves the program (in Message-IDs), so no server internals travel in mail.
class DatabaseIdentity {
public:
    // Sixteen hexadecimal digits. When the login may not read what the server reports, the
    // connection's server, port and database names stand in.
    static QString read(const TDM1& dm);
    // The hash of a raw identity text, as read gives it.
    static QString digest(const QString& rawIdentity);
};
