#include "data/DatabaseIdentity.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SqlValue.h"

QString DatabaseIdentity::digest(const QString& rawIdentity) {
    return QString::fromLatin1(
        QCryptographicHash::hash(rawIdentity.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString DatabaseIdentity::read(const TDM1& dm) {
    try {
        const QList<QSqlRecord> rows =
            dm.readAll(QStringLiteral("SELECT MIN(KIMLIK) FROM VERITABANIKIMLIK"));
        const QString stored =
            rows.isEmpty() ? QString() : SqlValue::text(rows.first().value(0));
        if (!stored.isEmpty()) return digest(QStringLiteral("kimlik:") + stored);
    } catch (const DatabaseError&) {
        // The upgrade could not make the table (a login without the right to create one): what
        // the server reports stands in.
    }
    const QString query = dm.dialect().databaseIdentityQuery();
    QString raw;
    if (!query.isEmpty()) {
        try {
            const QList<QSqlRecord> rows = dm.readAll(query);
            if (!rows.isEmpty()) raw = SqlValue::text(rows.first().value(0));
        } catch (const DatabaseError&) {
            // A login that may not read the server's catalog still sends its mail: the
            // connection's own names stand in, which every workstation that writes them alike
            // shares.
        }
        if (raw.isEmpty()) {
            const DatabaseConfig& c = dm.config();
            raw = c.server.toLower() + QLatin1Char(':') + QString::number(c.port) +
                  QLatin1Char('/') + c.database;
        }
    } else {
        const QFileInfo file(dm.config().path);
        raw = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
    }
    return digest(dm.config().driver + QLatin1Char(':') + raw);
}
