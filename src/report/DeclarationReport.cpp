#include "report/DeclarationReport.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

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

QString DeclarationReport::kalemKumesi(int dosyaId) {
    return QStringLiteral("(SELECT KALEMID FROM KALEMLER WHERE DOSYAID = ") +
           QString::number(dosyaId) + QStringLiteral(")");
}

QString DeclarationReport::alternatifSorgusu(int dosyaId) {
    return QStringLiteral("SELECT * FROM GECICIALTERNATIF\nWHERE KALEMID IN ") +
           kalemKumesi(dosyaId) + QStringLiteral("\nORDER BY KALEMID, GECICIALTERNATIFID");
}

QString DeclarationReport::hareketFiltresi(BeyannameTuru tur, int firmaId, int dosyaId) {
    return hareketFiltresi(tur, firmaId, dosyaId, MsSqlDialect());
}

QString DeclarationReport::hareketFiltresi(BeyannameTuru tur, int firmaId, int dosyaId,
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
    return filtre + QStringLiteral(" AND K.GIKALEMID IN ") + kalemKumesi(dosyaId) +
           QStringLiteral(" ") + QStringLiteral(" AND ") +
           dialect.metinDoluKosulu(QStringLiteral("D.TESCILNO")) + QStringLiteral(" ") +
           QStringLiteral(" AND D.BEYANNAMEIPTAL <> 1 ");
}

QString DeclarationReport::hareketSorgusu(const QString& hareketFiltresi) {
    return QStringLiteral(
               "SELECT K.GIKALEMID,D.DOSYAID,D.DOSYAYIL,D.DOSYANO,D.GONDERILENGUMRUKKODU,"
               "D.TESCILNO,D.TESCILTARIHI,D.REJIMKODU,\n"
               "K.KALEMSIRANO,K.GTIP,K.MIKTAR31,K.OLCUBIRIMI31,K.BRUTAGIRLIK,K.NETAGIRLIK,"
               "K.FATURATUTARI,K.FATURADK,D.BEYANNAMEIPTAL\n"
               "FROM DOSYALAR AS D\n"
               "LEFT JOIN KALEMLER AS K ON K.DOSYAID = D.DOSYAID\n") +
           hareketFiltresi + QStringLiteral("\nORDER BY K.GIKALEMID, K.KALEMID");
}

namespace {
// Reads a result's rows as the list's values and hands each on with the item it belongs to
// (kalemKolonu). A large declaration has tens of thousands of closing rows: they are read by
// column position, found on the first row, instead of as records looked up by name.
void satirlariOku(const TDM1& dm, const QString& sql, const QString& kalemKolonu,
                  const std::function<void(qint64, BalanceReport::Satir&&)>& al) {
    std::array<int, static_cast<int>(BalanceReport::Kolon::Sayisi)> siralar{};
    int kalemSirasi = -1;
    bool ilk = true;
    dm.satirSatirOku(sql, {}, [&](const QSqlQuery& q) {
        if (ilk) {
            const QSqlRecord alanlar = q.record();
            siralar = BalanceReport::kolonSiralari(alanlar);
            kalemSirasi = alanlar.indexOf(kalemKolonu);
            ilk = false;
        }
        BalanceReport::Satir satir;
        for (std::size_t k = 0; k < siralar.size(); ++k)
            if (siralar[k] >= 0) satir[k] = q.value(siralar[k]);
        al(SqlValue::integer(q.value(kalemSirasi)), std::move(satir));
        return true;
    });
}

// The rows of one result, by the item they belong to, each item's rows in the result's order.
QHash<qint64, QList<BalanceReport::Satir>> kalemeGore(const TDM1& dm, const QString& sql,
                                                      const QString& kalemKolonu) {
    QHash<qint64, QList<BalanceReport::Satir>> gruplar;
    satirlariOku(dm, sql, kalemKolonu, [&](qint64 kalemId, BalanceReport::Satir&& satir) {
        gruplar[kalemId].append(std::move(satir));
    });
    return gruplar;
}
}  // namespace

void DeclarationReport::olustur(BalanceReport& r, const TDM1& dm, const QDate& bugun,
                                const IzlenenBeyanname& b) {
    if (!b.gecici())
        throw DatabaseError(
            QStringLiteral(
                "Beyanname geçici ithalat ya da geçici ihracat değil (rejim kodu: \"%1\").")
                .arg(b.rejimKodu));

    r.AnaBaslikAt(b.turMetni());
    r.HTMLGeciciBeyannameBaslikBilgileri(bugun, b.firmaId, b.tescilNo, b.tescilTarihi, b.sureSonu);

    QList<std::pair<qint64, BalanceReport::Satir>> kalemler;
    satirlariOku(dm, kalemlerSorgusu(b.dosyaId), QStringLiteral("KALEMID"),
                 [&](qint64 kalemId, BalanceReport::Satir&& satir) {
                     kalemler.append({kalemId, std::move(satir)});
                 });
    // The alternative closings and the closing movements of all the items come in one
    // statement each (two per item would scan the items table once per item), ordered by item
    // and then as a table scan returns them.
    QHash<qint64, QList<BalanceReport::Satir>> alternatifler;
    QHash<qint64, QList<BalanceReport::Satir>> hareketler;
    if (!kalemler.isEmpty()) {
        alternatifler = kalemeGore(dm, alternatifSorgusu(b.dosyaId), QStringLiteral("KALEMID"));
        hareketler = kalemeGore(
            dm, hareketSorgusu(hareketFiltresi(b.tur, b.firmaId, b.dosyaId, dm.dialect())),
            QStringLiteral("GIKALEMID"));
    }
    qsizetype kapanisSayisi = 0;
    for (const auto& satirlar : std::as_const(alternatifler)) kapanisSayisi += satirlar.size();
    for (const auto& satirlar : std::as_const(hareketler)) kapanisSayisi += satirlar.size();
    r.yerAyir(kalemler.size(), kapanisSayisi);
    const QList<BalanceReport::Satir> yok;
    for (const auto& [kalemId, kalem] : kalemler) {
        const auto a = alternatifler.constFind(kalemId);
        const QList<BalanceReport::Satir>& kalemAlternatifleri =
            a == alternatifler.constEnd() ? yok : *a;
        const auto h = hareketler.constFind(kalemId);
        const QList<BalanceReport::Satir>& kalemHareketleri = h == hareketler.constEnd() ? yok : *h;

        r.HTMLKalemBaslik(static_cast<int>(kalemHareketleri.size() + kalemAlternatifleri.size()),
                          kalem);
        for (const BalanceReport::Satir& alternatif : kalemAlternatifleri)
            r.HTMLHareketSatirDigerHareketler(alternatif);
        for (const BalanceReport::Satir& hareket : kalemHareketleri) r.HTMLHareketSatir(hareket);
        r.HTMLKalemFinalize(kalem);
    }
    r.HTMLFinalize();
}
