#include "data/DatabaseIdentity.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SqlValue.h"

QString DatabaseIdentity::ozet(const QString& hamKimlik) {
    return QString::fromLatin1(
        QCryptographicHash::hash(hamKimlik.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString DatabaseIdentity::oku(const TDM1& dm) {
    try {
        const QList<QSqlRecord> satirlar =
            dm.readAll(QStringLiteral("SELECT MIN(KIMLIK) FROM VERITABANIKIMLIK"));
        const QString kayitli =
            satirlar.isEmpty() ? QString() : SqlValue::text(satirlar.first().value(0));
        if (!kayitli.isEmpty()) return ozet(QStringLiteral("kimlik:") + kayitli);
    } catch (const DatabaseError&) {
        // The upgrade could not make the table (a login without the right to create one): what
        // the server reports stands in.
    }
    const QString sorgu = dm.dialect().veritabaniKimligiSorgusu();
    QString ham;
    if (!sorgu.isEmpty()) {
        try {
            const QList<QSqlRecord> satirlar = dm.readAll(sorgu);
            if (!satirlar.isEmpty()) ham = SqlValue::text(satirlar.first().value(0));
        } catch (const DatabaseError&) {
            // A login that may not read the server's catalog still sends its mail: the
            // connection's own names stand in, which every workstation that writes them alike
            // shares.
        }
        if (ham.isEmpty()) {
            const DatabaseConfig& c = dm.config();
            ham = c.server.toLower() + QLatin1Char(':') + QString::number(c.port) +
                  QLatin1Char('/') + c.database;
        }
    } else {
        const QFileInfo dosya(dm.config().path);
        ham = dosya.exists() ? dosya.canonicalFilePath() : dosya.absoluteFilePath();
    }
    return ozet(dm.config().driver + QLatin1Char(':') + ham);
}
