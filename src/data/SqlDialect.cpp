/*
 * Picks the dialect from the settings file's driver name, ignoring case and surrounding blanks: "
 * MSSQL " gives MsSqlDialect, and an unknown name gives nullptr.
 */
#include "data/SqlDialect.h"

#include "data/MsSqlDialect.h"
#include "data/PostgresDialect.h"
#include "data/SqliteDialect.h"

std::unique_ptr<SqlDialect> SqlDialect::create(const QString& driver) {
    const QString d = driver.trimmed().toLower();
    if (d == QLatin1String("mssql")) return std::make_unique<MsSqlDialect>();
    if (d == QLatin1String("sqlite")) return std::make_unique<SqliteDialect>();
    if (d == QLatin1String("postgres")) return std::make_unique<PostgresDialect>();
    return nullptr;
}
