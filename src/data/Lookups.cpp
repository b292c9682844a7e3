#include "data/Lookups.h"

#include "data/DataModule.h"
#include "data/SqlValue.h"

QString FirmaAdiGetir(const TDM1& dm, const QString& adresId) {
    if (adresId.isEmpty()) return QString();
    // The id is written into the statement, so only a plain integer is accepted; nothing else
    // can name an address anyway.
    bool ok = false;
    const qint64 id = adresId.trimmed().toLongLong(&ok);
    if (!ok) return QString();
    const QList<QSqlRecord> rows =
        dm.readAll(QStringLiteral("SELECT ADI FROM ADRES WHERE ADRESID = ") + QString::number(id));
    if (rows.isEmpty()) return QString();
    return SqlValue::text(rows.first().value(QStringLiteral("ADI")));
}

QString KodAdiGetir(const TDM1& dm, const QString& tablo, const QString& kod, bool& bulundu) {
    if (kod.isEmpty()) {
        bulundu = true;
        return QString();
    }
    if (tablo != KodTablosu::ULKELER && tablo != KodTablosu::OLCUBIRIMLERI &&
        tablo != KodTablosu::GUMRUKLER)
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: \"%1\" bir kod tablosu değil.").arg(tablo));
    const QList<QSqlRecord> rows =
        dm.readAll(QStringLiteral("SELECT * FROM ") + tablo + QStringLiteral(" WHERE ") +
                       dm.dialect().metinEsitKosulu(QStringLiteral("KODU")),
                   {QVariant(kod)});
    if (rows.isEmpty()) {
        bulundu = false;
        return QString();
    }
    bulundu = true;
    return SqlValue::text(rows.first().value(QStringLiteral("ADI")));
}
