#include "report/DeclarationReport.h"

#include <QHash>
#include <QSqlRecord>
#include <functional>
#include <span>

#include "data/DataModule.h"
#include "data/MsSqlDialect.h"
#include "data/SqlValue.h"
#include "report/BalanceReport.h"

DeclarationReport::Lookup DeclarationReport::find(const TDM1& dm, int dosyaId, const QDate& bugun) {
    Lookup found;
    const auto files = dm.readAll(
        QStringLiteral("SELECT DOSYAID,REJIMKODU FROM DOSYALAR WHERE DOSYAID = ?"), {dosyaId});
    if (files.isEmpty()) return found;
    found.regimeCode = SqlValue::text(files.first().value(QStringLiteral("REJIMKODU")));
    if (WatchedDeclaration::kindOf(found.regimeCode) == BeyannameTuru::Other) {
        found.result = Lookup::Result::NotTemporary;
        return found;
    }
    const auto records = dm.readAll(
        WatchedDeclaration::openRecordsQuery() + QStringLiteral("\nAND G.DOSYAID = ?"), {dosyaId});
    if (records.isEmpty()) {
        found.result = Lookup::Result::NoOpenRecord;
        return found;
    }
    found.result = Lookup::Result::Found;
    found.declaration = WatchedDeclaration::oku(records.first(), bugun);
    return found;
}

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

QString DeclarationReport::hareketFiltresi(BeyannameTuru kind, int companyId, int dosyaId) {
    return hareketFiltresi(kind, companyId, dosyaId, MsSqlDialect());
}

QString DeclarationReport::hareketFiltresi(BeyannameTuru kind, int companyId, int dosyaId,
                                           const SqlDialect& dialect) {
    QString filtre;
    if (kind == BeyannameTuru::TemporaryImport) {
        filtre = QStringLiteral("WHERE D.GONDERICIADRESID = ") + QString::number(companyId) +
                 QStringLiteral(" AND SUBSTRING(D.REJIMKODU,3,2) = '53'");
    } else if (kind == BeyannameTuru::TemporaryExport) {
        filtre = QStringLiteral("WHERE D.ALICIADRESID = ") + QString::number(companyId) +
                 QStringLiteral(
                     " AND (SUBSTRING(D.REJIMKODU,3,2) = '21' OR SUBSTRING(D.REJIMKODU,3,2) = "
                     "'23') ");
    } else {
        return QString();
    }
    return filtre + QStringLiteral(" AND K.GIKALEMID IN ") + kalemKumesi(dosyaId) +
           QStringLiteral(" ") + QStringLiteral(" AND ") +
           dialect.textNotEmptyCondition(QStringLiteral("D.TESCILNO")) + QStringLiteral(" ") +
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
    dm.forEachRow(sql, {}, [&](const RowView& q) {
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

// The rows of one result ordered by item, and where each item's rows lie among them.
struct KalemSatirlari {
    QList<BalanceReport::Satir> satirlar;
    QHash<qint64, std::pair<qsizetype, qsizetype>> araliklar;  // item: first row, row count

    // The statement orders its rows by item, so each item's rows arrive together.
    static KalemSatirlari oku(const TDM1& dm, const QString& sql, const QString& kalemKolonu) {
        KalemSatirlari k;
        qint64 sonKalem = 0;
        satirlariOku(dm, sql, kalemKolonu, [&](qint64 kalemId, BalanceReport::Satir&& satir) {
            if (k.satirlar.isEmpty() || kalemId != sonKalem) {
                if (k.araliklar.contains(kalemId))
                    throw DatabaseError(
                        QStringLiteral("Veritabanı hatası: kapanış satırları kaleme göre sıralı "
                                       "gelmedi (kalem %1).")
                            .arg(kalemId));
                k.araliklar.insert(kalemId, {k.satirlar.size(), 0});
                sonKalem = kalemId;
            }
            ++k.araliklar[kalemId].second;
            k.satirlar.append(std::move(satir));
        });
        return k;
    }

    std::span<const BalanceReport::Satir> kalemin(qint64 kalemId) const {
        const auto it = araliklar.constFind(kalemId);
        if (it == araliklar.constEnd()) return {};
        return {satirlar.constData() + it->first, static_cast<std::size_t>(it->second)};
    }
};
}  // namespace

void DeclarationReport::olustur(BalanceReport& r, const TDM1& dm, const QDate& bugun,
                                const WatchedDeclaration& b) {
    if (!b.temporary())
        throw DatabaseError(
            QStringLiteral(
                "Beyanname geçici ithalat ya da geçici ihracat değil (rejim kodu: \"%1\").")
                .arg(b.rejimKodu));

    r.AnaBaslikAt(b.kindText());
    r.HTMLGeciciBeyannameBaslikBilgileri(bugun, b.companyId, b.tescilNo, b.tescilTarihi, b.periodEnd);

    QList<std::pair<qint64, BalanceReport::Satir>> kalemler;
    satirlariOku(dm, kalemlerSorgusu(b.dosyaId), QStringLiteral("KALEMID"),
                 [&](qint64 kalemId, BalanceReport::Satir&& satir) {
                     kalemler.append({kalemId, std::move(satir)});
                 });
    // The alternative closings and the closing movements of all the items come in one
    // statement each (two per item would scan the items table once per item), ordered by item
    // and then as a table scan returns them.
    KalemSatirlari alternatifler;
    KalemSatirlari hareketler;
    if (!kalemler.isEmpty()) {
        alternatifler =
            KalemSatirlari::oku(dm, alternatifSorgusu(b.dosyaId), QStringLiteral("KALEMID"));
        hareketler = KalemSatirlari::oku(
            dm, hareketSorgusu(hareketFiltresi(b.kind, b.companyId, b.dosyaId, dm.dialect())),
            QStringLiteral("GIKALEMID"));
    }
    r.yerAyir(kalemler.size(), alternatifler.satirlar.size() + hareketler.satirlar.size());
    for (const auto& [kalemId, kalem] : kalemler) {
        const auto kalemAlternatifleri = alternatifler.kalemin(kalemId);
        const auto kalemHareketleri = hareketler.kalemin(kalemId);

        r.HTMLKalemBaslik(static_cast<int>(kalemHareketleri.size() + kalemAlternatifleri.size()),
                          kalem);
        for (const BalanceReport::Satir& alternatif : kalemAlternatifleri)
            r.HTMLHareketSatirDigerHareketler(alternatif);
        for (const BalanceReport::Satir& hareket : kalemHareketleri) r.HTMLHareketSatir(hareket);
        r.HTMLKalemFinalize(kalem);
    }
    r.HTMLFinalize();
}
