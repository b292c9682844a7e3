#include "report/DeclarationReport.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/MsSqlDialect.h"
#include "data/SqlValue.h"
#include "report/BalanceReport.h"

QString DeclarationReport::kalemlerSorgusu(int dosyaId) {
    return QStringLiteral(
               "SELECT KALEMID,KALEMSIRANO,GTIP,TICARITANIMI,BRUTAGIRLIK,NETAGIRLIK,FATURATUTARI,"
               "FATURADK,MIKTAR31,OLCUBIRIMI31,MENSEIULKEKODU\n"
               "FROM KALEMLER WHERE DOSYAID = ") +
           QString::number(dosyaId);
}

QString DeclarationReport::alternatifSorgusu() {
    return QStringLiteral("SELECT * FROM GECICIALTERNATIF\nWHERE KALEMID = :KALEMID");
}

QString DeclarationReport::hareketFiltresi(BeyannameTuru tur, int firmaId, qint64 kalemId) {
    return hareketFiltresi(tur, firmaId, kalemId, MsSqlDialect());
}

QString DeclarationReport::hareketFiltresi(BeyannameTuru tur, int firmaId, qint64 kalemId,
                                           const SqlDialect& dialect) {
    QString filtre;
    if (tur == BeyannameTuru::GeciciIthalat) {
        filtre = QStringLiteral("WHERE D.GONDERICIADRESID = ") + QString::number(firmaId) +
                 QStringLiteral(" AND SUBSTRING(D.REJIMKODU,3,2) = '53'");
    } else if (tur == BeyannameTuru::GeciciIhracat) {
        filtre = QStringLiteral("WHERE D.ALICIADRESID = ") + QString::number(firmaId) +
                 QStringLiteral(
                     " AND (SUBSTRING(D.REJIMKODU,3,2) = '21' OR SUBSTRING(D.REJIMKODU,3,2) = "
                     "'23') ");
    } else {
        return QString();
    }
    return filtre + QStringLiteral(" AND K.GIKALEMID = ") + QString::number(kalemId) +
           QStringLiteral(" ") + QStringLiteral(" AND ") +
           dialect.metinDoluKosulu(QStringLiteral("D.TESCILNO")) + QStringLiteral(" ") +
           QStringLiteral(" AND D.BEYANNAMEIPTAL <> 1 ");
}

QString DeclarationReport::hareketSorgusu(const QString& hareketFiltresi) {
    return QStringLiteral(
               "SELECT D.DOSYAID,D.DOSYAYIL,D.DOSYANO,D.GONDERILENGUMRUKKODU,D.TESCILNO,"
               "D.TESCILTARIHI,D.REJIMKODU,\n"
               "K.KALEMSIRANO,K.GTIP,K.MIKTAR31,K.OLCUBIRIMI31,K.BRUTAGIRLIK,K.NETAGIRLIK,"
               "K.FATURATUTARI,K.FATURADK,D.BEYANNAMEIPTAL\n"
               "FROM DOSYALAR AS D\n"
               "LEFT JOIN KALEMLER AS K ON K.DOSYAID = D.DOSYAID\n") +
           hareketFiltresi;
}

void DeclarationReport::olustur(BalanceReport& r, const TDM1& dm, const QDate& bugun,
                                const IzlenenBeyanname& b) {
    if (!b.gecici())
        throw DatabaseError(
            QStringLiteral(
                "Beyanname geçici ithalat ya da geçici ihracat değil (rejim kodu: \"%1\").")
                .arg(b.rejimKodu));

    r.AnaBaslikAt(b.turMetni());
    r.HTMLGeciciBeyannameBaslikBilgileri(bugun, b.firmaId, b.tescilNo, b.tescilTarihi, b.sureSonu);

    const QList<QSqlRecord> kalemler = dm.readAll(kalemlerSorgusu(b.dosyaId));
    for (const QSqlRecord& kalem : kalemler) {
        const qint64 kalemId = SqlValue::integer(kalem.value(QStringLiteral("KALEMID")));
        const QList<QSqlRecord> alternatifler = dm.readAll(alternatifSorgusu(), {kalemId});
        const QList<QSqlRecord> hareketler =
            dm.readAll(hareketSorgusu(hareketFiltresi(b.tur, b.firmaId, kalemId, dm.dialect())));

        r.HTMLKalemBaslik(static_cast<int>(hareketler.size() + alternatifler.size()), kalem);
        for (const QSqlRecord& alternatif : alternatifler)
            r.HTMLHareketSatirDigerHareketler(alternatif);
        for (const QSqlRecord& hareket : hareketler) r.HTMLHareketSatir(hareket);
        r.HTMLKalemFinalize(kalem);
    }
    r.HTMLFinalize();
}
