#include "demo/DemoData.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTime>
#include <cmath>
#include <optional>

#include "data/DataModule.h"

namespace DemoData {

namespace {

// Writes the rows of one table with their own key values: many rows per statement, one
// prepared statement reused, so that large sets load in seconds. The identity counter is moved
// past the written keys at the end, so rows added later without a key do not collide.
class TabloYazici {
public:
    // kimlikli: the first column is the table's identity column.
    TabloYazici(const TDM1& dm, QString tablo, QStringList kolonlar, bool kimlikli = true)
        : dm_(dm), tablo_(std::move(tablo)), kolonlar_(std::move(kolonlar)), kimlikli_(kimlikli) {}

    void ekle(QVariantList satir) {
        Q_ASSERT(satir.size() == kolonlar_.size());
        bekleyen_ << satir;
        if (bekleyen_.size() == satirPerKomut()) gonder();
    }

    // Writes what is left and moves the identity counter (of the first column) past it.
    void bitir() {
        const SqlDialect& d = dm_.dialect();
        if (!bekleyen_.isEmpty()) gonder();
        if (yazildi_ && kimlikli_) {
            calistir(d.identityInsertOffStatement(tablo_));
            const QString sayac = d.identityCounterStatement(tablo_, kolonlar_.first());
            if (!sayac.isEmpty()) dm_.readAll(sayac);
        }
    }

private:
    int satirPerKomut() const { return qMax(1, 900 / int(kolonlar_.size())); }

    void calistir(const QString& sql) {
        if (!sql.isEmpty()) dm_.exec(sql);
    }

    void gonder() {
        const SqlDialect& d = dm_.dialect();
        if (!yazildi_ && kimlikli_) calistir(d.identityInsertOnStatement(tablo_));
        yazildi_ = true;
        // Full batches share one prepared statement; the last, shorter one gets its own.
        const bool tam = bekleyen_.size() == satirPerKomut();
        std::optional<QSqlQuery>& hazir = tam ? tam_ : kalan_;
        if (!hazir || !tam) {
            hazir.emplace(dm_.connection());
            QSqlQuery& q = *hazir;
            const QString yerler = QLatin1Char('(') +
                                   QStringList(kolonlar_.size(), QStringLiteral("?")).join(',') +
                                   QLatin1Char(')');
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                    .arg(tablo_, kolonlar_.join(QLatin1Char(',')),
                                         QStringList(bekleyen_.size(), yerler).join(','));
            if (!q.prepare(sql)) hata(q);
        }
        QSqlQuery& q = *hazir;
        int i = 0;
        for (const QVariantList& satir : std::as_const(bekleyen_))
            for (const QVariant& v : satir) q.bindValue(i++, d.boundValue(v));
        if (!q.exec()) hata(q);
        bekleyen_.clear();
    }

    [[noreturn]] void hata(const QSqlQuery& q) {
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: %1 tablosuna örnek veri yazılamadı: %2")
                .arg(tablo_, q.lastError().text()));
    }

    const TDM1& dm_;
    QString tablo_;
    QStringList kolonlar_;
    QList<QVariantList> bekleyen_;
    std::optional<QSqlQuery> tam_;
    std::optional<QSqlQuery> kalan_;
    bool kimlikli_;
    bool yazildi_ = false;
};

QDateTime gunu(const QDate& d, QTime saat = QTime(0, 0)) {
    return QDateTime(d, saat);
}

// One writer per table, in an order that the foreign key of GECICIALTERNATIF accepts.
struct Yazicilar {
    explicit Yazicilar(const TDM1& dm)
        : gumruk(dm, "GUMRUKLER", {"KODU", "ADI"}, false),
          ulke(dm, "ULKELER", {"KODU", "ADI"}, false),
          olcu(dm, "OLCUBIRIMLERI", {"KODU", "ADI"}, false),
          kullanici(dm, "KULLANICI", {"KULLANICIID", "LOGONADI", "ADISOYADI", "EPOSTA", "CEPTEL"}),
          adres(dm, "ADRES",
                {"ADRESID", "ADI", "VERGINO", "ADRES", "SEHIR", "ILGILIEPOSTA", "ILGILICEPTEL"}),
          dosya(dm, "DOSYALAR",
                {"DOSYAID", "DOSYAYIL", "DOSYANO", "ALICIADRESID", "GONDERICIADRESID", "TESCILNO",
                 "TESCILTARIHI", "REJIMKODU", "GONDERILENGUMRUKKODU", "BEYANNAMEOLUSTURAN",
                 "BEYANNAMETESCILALAN", "BEYANNAMEIPTAL"}),
          kalem(dm, "KALEMLER",
                {"KALEMID", "DOSYAID", "KALEMSIRANO", "GTIP", "TICARITANIMI", "BRUTAGIRLIK",
                 "NETAGIRLIK", "FATURATUTARI", "FATURADK", "MIKTAR31", "OLCUBIRIMI31",
                 "MENSEIULKEKODU", "GIKALEMID"}),
          gecici(dm, "GECICI",
                 {"GECICIID", "DOSYAID", "IZINTAKIPNO", "IZINTAKIPTARIHI", "SUREBITISTARIHI",
                  "EKSUREBITISTARIHI", "KAPATILDI"}),
          alternatif(dm, "GECICIALTERNATIF",
                     {"GECICIALTERNATIFID", "KALEMID", "GONDERILENGUMRUKKODU", "TESCILNO",
                      "TESCILTARIHI", "MIKTAR31", "OLCUBIRIMI31", "FATURATUTARI", "FATURADK",
                      "NETAGIRLIK", "TICARITANIMI"}),
          plan(dm, "MESAJPLAN",
               {"MESAJPLANID", "KONUTURU", "KACGUNKALA", "MESAJTIPI", "DOSYAYIOLUSTURANAGONDER",
                "DOSYAYITESCILEDENEGONDER", "YONETICIYEGONDER", "MUSTERIYEGONDER"}),
          kuyruk(dm, "EPOSTAQUE",
                 {"EPOSTAQUEID", "DOSYAID", "KIMEGIDECEK", "KONUTURU", "MESAJTIPI", "KONU", "MESAJ",
                  "EKI1", "EKI1ADI", "EKI2", "EKI2ADI", "EKI3", "EKI3ADI", "EKLEMEZAMANI",
                  "KULLANICIID"}) {}

    TabloYazici gumruk, ulke, olcu, kullanici, adres, dosya, kalem, gecici, alternatif, plan,
        kuyruk;
};

// A table is written whole before the next one starts (SQL Server lets only one table at a time
// take its own identity values), so the rows are collected first.
class Toplayici {
public:
    explicit Toplayici(const TDM1& dm) : dm_(dm) {}
    QList<QVariantList> gumruk, ulke, olcu, kullanici, adres, dosya, kalem, gecici, alternatif,
        plan, kuyruk;

    void yaz() {
        Yazicilar y(dm_);
        const QList<QPair<TabloYazici*, QList<QVariantList>*>> sira{
            {&y.gumruk, &gumruk},       {&y.ulke, &ulke},     {&y.olcu, &olcu},
            {&y.kullanici, &kullanici}, {&y.adres, &adres},   {&y.dosya, &dosya},
            {&y.kalem, &kalem},         {&y.gecici, &gecici}, {&y.alternatif, &alternatif},
            {&y.plan, &plan},           {&y.kuyruk, &kuyruk}};
        for (const auto& [yazici, satirlar] : sira) {
            for (const QVariantList& s : std::as_const(*satirlar)) yazici->ekle(s);
            yazici->bitir();
        }
    }

private:
    const TDM1& dm_;
};

// Writes everything in one transaction and turns the deadline notices on in SABITLER.
void yaz(const TDM1& dm, Toplayici& t) {
    dm.transaction();
    try {
        t.yaz();
        if (dm.readAll(QStringLiteral("SELECT SABITID FROM SABITLER")).isEmpty())
            dm.exec(QStringLiteral("INSERT INTO SABITLER (FIRMAADI) VALUES (?)"),
                    {QStringLiteral("Örnek Gümrük Müşavirliği Ltd. Şti.")});
        dm.exec(QStringLiteral("UPDATE SABITLER SET GECICIMAILGONDERIMACIK = 1"));
        dm.commit();
    } catch (...) {
        dm.rollback();
        throw;
    }
}

void kodTablolari(Toplayici& t) {
    const QList<QPair<const char*, const char*>> gumrukler{
        {"340100", "İstanbul Gümrük Müdürlüğü"}, {"341700", "Halkalı Gümrük Müdürlüğü"},
        {"060100", "Ankara Gümrük Müdürlüğü"},   {"350100", "İzmir Gümrük Müdürlüğü"},
        {"160100", "Bursa Gümrük Müdürlüğü"},    {"330100", "Mersin Gümrük Müdürlüğü"},
        {"410100", "Kocaeli Gümrük Müdürlüğü"},  {"270100", "Gaziantep Gümrük Müdürlüğü"}};
    for (const auto& [k, a] : gumrukler)
        t.gumruk << QVariantList{QString::fromUtf8(k), QString::fromUtf8(a)};
    const QList<QPair<const char*, const char*>> ulkeler{
        {"TR", "TÜRKİYE"},  {"DE", "ALMANYA"},    {"IT", "İTALYA"},           {"FR", "FRANSA"},
        {"CN", "ÇİN"},      {"US", "ABD"},        {"GB", "BİRLEŞİK KRALLIK"}, {"ES", "İSPANYA"},
        {"NL", "HOLLANDA"}, {"KR", "GÜNEY KORE"}, {"JP", "JAPONYA"},          {"IR", "İRAN"}};
    for (const auto& [k, a] : ulkeler)
        t.ulke << QVariantList{QString::fromUtf8(k), QString::fromUtf8(a)};
    const QList<QPair<const char*, const char*>> olculer{
        {"KGM", "Kilogram"}, {"C62", "Adet"},  {"MTR", "Metre"}, {"MTK", "Metrekare"},
        {"LTR", "Litre"},    {"SET", "Takım"}, {"PR", "Çift"}};
    for (const auto& [k, a] : olculer)
        t.olcu << QVariantList{QString::fromUtf8(k), QString::fromUtf8(a)};
}

QVariantList planSatiri(int id, int gun) {
    return {id, 0, gun, 1, 1, 1, 1, 1};
}

double yuvarla(double d) {
    return qRound64(d * 100.0) / 100.0;
}

}  // namespace

void ornekVeriYukle(const TDM1& dm, QDate bugun) {
    Toplayici t(dm);
    kodTablolari(t);
    t.kullanici << QVariantList{1, QStringLiteral("YONETICI"), QStringLiteral("Sistem Yöneticisi"),
                                QStringLiteral("yonetici@ornekmusavirlik.com.tr"),
                                QStringLiteral("05321112233")}
                << QVariantList{2, QStringLiteral("AYILMAZ"), QStringLiteral("Ayşe Yılmaz"),
                                QStringLiteral("ayse.yilmaz@ornekmusavirlik.com.tr"),
                                QStringLiteral("05332223344")}
                << QVariantList{3, QStringLiteral("MDEMIR"), QStringLiteral("Mehmet Demir"),
                                QStringLiteral("mehmet.demir@ornekmusavirlik.com.tr"),
                                QStringLiteral("05443334455")};
    t.adres << QVariantList{1,
                            QStringLiteral("Anadolu Tekstil San. ve Tic. A.Ş."),
                            QStringLiteral("0680012345"),
                            QStringLiteral("Organize Sanayi Bölgesi 3. Cadde No:12"),
                            QStringLiteral("Bursa"),
                            QStringLiteral("ithalat@anadolutekstil.com.tr"),
                            QStringLiteral("02242223344")}
            << QVariantList{2,
                            QStringLiteral("Ege Makine İmalat Ltd. Şti."),
                            QStringLiteral("3250098765"),
                            QStringLiteral("Atatürk Bulvarı No:45"),
                            QStringLiteral("İzmir"),
                            QStringLiteral("dis.ticaret@egemakine.com.tr"),
                            QStringLiteral("02323334455")}
            << QVariantList{3,
                            QStringLiteral("Karadeniz Fındık İhracat A.Ş."),
                            QStringLiteral("5110054321"),
                            QStringLiteral("Liman Yolu No:7"),
                            QStringLiteral("Giresun"),
                            QStringLiteral("ihracat@karadenizfindik.com.tr"),
                            QStringLiteral("04542124455")}
            << QVariantList{4,
                            QStringLiteral("Müller Maschinenbau GmbH"),
                            QString(),
                            QStringLiteral("Industriestraße 5"),
                            QStringLiteral("Stuttgart"),
                            QStringLiteral("export@mueller-maschinenbau.de"),
                            QString()}
            << QVariantList{5,
                            QStringLiteral("Milano Tessuti S.p.A."),
                            QString(),
                            QStringLiteral("Via Roma 18"),
                            QStringLiteral("Milano"),
                            QStringLiteral("sales@milanotessuti.it"),
                            QString()};

    const int yil = bugun.year();
    const QString yy = QString::number(yil % 100).rightJustified(2, QLatin1Char('0'));
    auto tescil = [&](const char* gumruk, const char* tur, int no) {
        return yy + QString::fromLatin1(gumruk) + QString::fromLatin1(tur) +
               QString::number(no).rightJustified(6, QLatin1Char('0'));
    };
    auto dosya = [&](int id, int alici, int gonderici, const QString& tescilNo, QDate tarih,
                     const char* rejim, const char* gumruk, int olusturan, int tescilAlan,
                     int iptal) {
        t.dosya << QVariantList{
            id,
            yil,
            1000 + id,
            alici,
            gonderici,
            tescilNo,
            tescilNo.isEmpty() ? QVariant() : QVariant(gunu(tarih, QTime(10, 15))),
            QString::fromLatin1(rejim),
            QString::fromLatin1(gumruk),
            olusturan,
            tescilAlan,
            iptal};
    };
    auto kalem = [&](int id, int dosyaId, int sira, const char* gtip, const char* tanim,
                     double miktar, const char* birim, double tutar, const char* dk, double net,
                     const char* mense, QVariant kapatilan) {
        t.kalem << QVariantList{id,
                                dosyaId,
                                sira,
                                QString::fromLatin1(gtip),
                                QString::fromUtf8(tanim),
                                yuvarla(net * 1.08),
                                net,
                                tutar,
                                QString::fromLatin1(dk),
                                miktar,
                                QString::fromLatin1(birim),
                                QString::fromLatin1(mense),
                                kapatilan};
    };

    // Temporary imports (53..): the consignee is the firm. Due today, and in 7 days through an
    // extension that replaced an end date already past.
    dosya(1, 1, 5, tescil("341700", "IM", 1201), bugun.addMonths(-6), "5300", "341700", 2, 2, 0);
    kalem(1, 1, 1, "845140000000", "Dokuma makinesi, elektronik kontrollü", 4, "C62", 180000, "EUR",
          9200, "IT", {});
    kalem(2, 1, 2, "847330000000", "Dokuma makinesi yedek parçaları", 250, "KGM", 12500.50, "EUR",
          250, "IT", {});
    t.gecici << QVariantList{
        1, 1, QStringLiteral("GI2024-0001"), gunu(bugun.addMonths(-6)), gunu(bugun), QVariant(), 0};

    dosya(2, 2, 4, tescil("350100", "IM", 877), bugun.addMonths(-12), "5300", "350100", 3, 2, 0);
    kalem(3, 2, 1, "845891000000", "CNC torna tezgahı (tamir amaçlı)", 1, "C62", 95000, "EUR", 4800,
          "DE", {});
    t.gecici << QVariantList{2,
                             2,
                             QStringLiteral("GI2024-0002"),
                             gunu(bugun.addMonths(-12)),
                             gunu(bugun.addDays(-10)),
                             gunu(bugun.addDays(7)),
                             0};

    // Temporary exports (21.., 23..): the consignor is the firm. Three days overdue, and one far
    // from its end that no plan row names.
    dosya(3, 5, 3, tescil("270100", "EX", 455), bugun.addMonths(-3), "2100", "270100", 2, 3, 0);
    kalem(4, 3, 1, "080222000000", "Kabuksuz fındık içi (işlenmek üzere)", 20000, "KGM", 130000,
          "USD", 20000, "TR", {});
    kalem(5, 3, 2, "080221000000", "Kabuklu fındık", 5000, "KGM", 17500, "USD", 5000, "TR", {});
    t.gecici << QVariantList{3,
                             3,
                             QStringLiteral("GH2024-0003"),
                             gunu(bugun.addMonths(-3)),
                             gunu(bugun.addDays(-3)),
                             QVariant(),
                             0};

    dosya(4, 5, 1, tescil("160100", "EX", 990), bugun.addMonths(-1), "2300", "160100", 3, 3, 0);
    kalem(6, 4, 1, "520812000000", "Pamuklu dokuma kumaş (fason boyama)", 12000, "MTR", 48000,
          "EUR", 3100, "TR", {});
    t.gecici << QVariantList{4,
                             4,
                             QStringLiteral("GH2024-0004"),
                             gunu(bugun.addMonths(-1)),
                             gunu(bugun.addDays(40)),
                             QVariant(),
                             0};

    // A record closed by the customs program: never selected, although due today.
    dosya(5, 2, 4, tescil("350100", "IM", 501), bugun.addMonths(-8), "5300", "350100", 2, 2, 0);
    kalem(7, 5, 1, "841899000000", "Soğutma ünitesi", 2, "C62", 22000, "EUR", 900, "DE", {});
    t.gecici << QVariantList{
        5, 5, QStringLiteral("GI2024-0005"), gunu(bugun.addMonths(-8)), gunu(bugun), QVariant(), 1};

    // Closing declarations. Re-export of part of declaration 1's first item (registered), a
    // cancelled one that must not count, and for the export a registered re-import and one
    // not yet registered.
    dosya(6, 4, 1, tescil("341700", "EX", 1450), bugun.addMonths(-2), "3153", "341700", 2, 2, 0);
    kalem(8, 6, 1, "845140000000", "Dokuma makinesi, elektronik kontrollü", 1, "C62", 45000, "EUR",
          2300, "IT", 1);
    dosya(7, 4, 1, tescil("341700", "EX", 1460), bugun.addMonths(-1), "3153", "341700", 2, 2, 1);
    kalem(9, 7, 1, "845140000000", "Dokuma makinesi, elektronik kontrollü", 2, "C62", 90000, "EUR",
          4600, "IT", 1);
    dosya(8, 3, 5, tescil("270100", "IM", 610), bugun.addMonths(-1), "6121", "270100", 3, 3, 0);
    kalem(10, 8, 1, "080222000000", "Kabuksuz fındık içi", 8000, "KGM", 52000, "USD", 8000, "TR",
          4);
    dosya(9, 3, 5, QString(), bugun, "6121", "270100", 3, 0, 0);
    kalem(11, 9, 1, "080221000000", "Kabuklu fındık", 1000, "KGM", 3500, "USD", 1000, "TR", 5);

    // Alternative closings recorded by hand.
    t.alternatif << QVariantList{1,
                                 2,
                                 QStringLiteral("350100"),
                                 tescil("350100", "EX", 77),
                                 gunu(bugun.addMonths(-1)),
                                 100,
                                 QStringLiteral("KGM"),
                                 5000.25,
                                 QStringLiteral("EUR"),
                                 100,
                                 QStringLiteral("Yedek parça (başka beyanname ile ihraç)")}
                 << QVariantList{2,
                                 5,
                                 QStringLiteral("270100"),
                                 tescil("270100", "EX", 702),
                                 gunu(bugun.addDays(-20)),
                                 1500,
                                 QStringLiteral("KGM"),
                                 5250,
                                 QStringLiteral("USD"),
                                 1500,
                                 QStringLiteral("Kabuklu fındık")};

    t.plan << planSatiri(1, 7) << planSatiri(2, 0) << planSatiri(3, -3);

    const QDateTime eklendi = gunu(bugun, QTime(8, 30));
    t.kuyruk
        << QVariantList{1,
                        1,
                        QStringLiteral("ithalat@anadolutekstil.com.tr"),
                        1,
                        1,
                        QStringLiteral("Beyanname tescil bilgisi"),
                        QStringLiteral("Sayın ilgili, beyannameniz tescil edilmiştir. İyi "
                                       "çalışmalar dileriz."),
                        QVariant(),
                        QString(),
                        QVariant(),
                        QString(),
                        QVariant(),
                        QString(),
                        eklendi,
                        2}
        << QVariantList{2,
                        3,
                        QStringLiteral(
                            "ihracat@karadenizfindik.com.tr,ayse.yilmaz@ornekmusavirlik.com.tr"),
                        1,
                        1,
                        QStringLiteral("İhracat evrakları"),
                        QStringLiteral("Ekte fatura ve çeki listesi bilgilerinizi bulabilirsiniz."),
                        QStringLiteral("Fatura No: KF-2024-118\nTutar: 130.000,00 USD\nMal: "
                                       "Kabuksuz fındık içi\n"),
                        QStringLiteral("fatura.txt"),
                        QStringLiteral("Koli;Ağırlık (kg)\n1-400;20000\n"),
                        QStringLiteral("çeki listesi.csv"),
                        QVariant(),
                        QString(),
                        eklendi.addSecs(600),
                        2}
        << QVariantList{
               3,
               2,
               QStringLiteral("dis.ticaret@egemakine.com.tr"),
               1,
               1,
               QStringLiteral("Süre uzatım onayı"),
               QStringLiteral("Geçici ithalat süre uzatımı onaylanmıştır; onay yazısı ektedir."),
               QStringLiteral("<html><body><p>Süre uzatımı onaylandı.</p></body></html>"),
               QStringLiteral("onay.html"),
               QVariant(),
               QString(),
               QVariant(),
               QString(),
               eklendi.addSecs(1200),
               3};

    yaz(dm, t);
}

namespace {
struct Urun {
    const char* gtip;
    const char* tanim;
    const char* birim;
    double birimFiyat;    // per unit, in the invoice currency
    double birimAgirlik;  // net kilograms per unit
};

const Urun kUrunler[] = {
    {"845140000000", "Dokuma makinesi", "C62", 42000, 2300},
    {"847330000000", "Makine yedek parçaları", "KGM", 48, 1},
    {"520812000000", "Pamuklu dokuma kumaş", "MTR", 4.2, 0.26},
    {"080222000000", "Kabuksuz fındık içi", "KGM", 6.5, 1},
    {"610910000000", "Pamuklu tişört", "C62", 3.8, 0.18},
    {"732690980000", "Demir çelik kalıp", "SET", 5400, 310},
    {"940360100000", "Ahşap ofis mobilyası", "C62", 220, 35},
    {"392690970000", "Plastik ambalaj kabı", "KGM", 2.9, 1},
    {"870899970000", "Otomotiv yan sanayi parçası", "KGM", 11.5, 1},
    {"640399930000", "Deri ayakkabı", "PR", 24, 0.9},
    {"850440000000", "Statik konvertör", "C62", 310, 4.2},
    {"760612000000", "Alüminyum levha", "KGM", 3.4, 1},
};

const char* const kAdlar[] = {"Ayşe",    "Mehmet", "Fatma",   "Ali",  "Zeynep", "Mustafa", "Elif",
                              "Hüseyin", "Emine",  "İbrahim", "Şule", "Gökhan", "Özlem",   "Çağrı"};
const char* const kSoyadlar[] = {"Yılmaz", "Kaya",  "Demir",  "Şahin", "Çelik", "Yıldız",
                                 "Öztürk", "Aydın", "Arslan", "Doğan", "Kılıç", "Aslan"};
const char* const kFirmaOnEk[] = {"Anadolu",   "Ege",   "Marmara", "Karadeniz",
                                  "Akdeniz",   "Toros", "Uludağ",  "Boğaziçi",
                                  "Kapadokya", "Fırat", "Trakya",  "Çukurova"};
const char* const kFirmaAlan[] = {"Tekstil", "Makine", "Gıda",     "Otomotiv", "Mobilya",
                                  "Plastik", "Metal",  "Elektrik", "Ambalaj",  "Deri"};
const char* const kFirmaTur[] = {"San. ve Tic. A.Ş.", "Ltd. Şti.", "İthalat İhracat A.Ş."};
const char* const kDovizler[] = {"EUR", "USD", "GBP"};
const char* const kGumrukler[] = {"340100", "341700", "060100", "350100",
                                  "160100", "330100", "410100", "270100"};
const char* const kUlkeler[] = {"DE", "IT", "FR", "CN", "US", "GB", "ES", "NL", "KR", "JP"};

template <typename T, size_t N>
const T& sec(QRandomGenerator& r, const T (&dizi)[N]) {
    return dizi[r.bounded(quint32(N))];
}

QString asciiAd(QString s) {
    static const QString tr = QStringLiteral("çğıöşüÇĞİÖŞÜ");
    static const QString en = QStringLiteral("cgiosuCGIOSU");
    for (int i = 0; i < tr.size(); ++i) s.replace(tr.at(i), en.at(i));
    return s.toLower().remove(QLatin1Char(' '));
}
}  // namespace

void uret(const TDM1& dm, quint32 seed, int beyannameSayisi, QDate bugun) {
    QRandomGenerator r(seed);
    Toplayici t(dm);
    kodTablolari(t);
    const int yil = bugun.year();
    const QString yy = QString::number(yil % 100).rightJustified(2, QLatin1Char('0'));

    const int kullaniciSayisi = 1 + qMax(4, beyannameSayisi / 500);
    t.kullanici << QVariantList{1, QStringLiteral("YONETICI"), QStringLiteral("Sistem Yöneticisi"),
                                QStringLiteral("yonetici@musavirlik.com.tr"),
                                QStringLiteral("05320000000")};
    for (int id = 2; id <= kullaniciSayisi; ++id) {
        const QString ad = QString::fromUtf8(sec(r, kAdlar));
        const QString soyad = QString::fromUtf8(sec(r, kSoyadlar));
        t.kullanici << QVariantList{
            id, (asciiAd(ad).left(1) + asciiAd(soyad)).toUpper() + QString::number(id),
            ad + QLatin1Char(' ') + soyad,
            QStringLiteral("%1.%2%3@musavirlik.com.tr").arg(asciiAd(ad), asciiAd(soyad)).arg(id),
            QStringLiteral("053%1").arg(r.bounded(10000000, 99999999))};
    }

    const int firmaSayisi = qMax(6, beyannameSayisi / 20);
    for (int id = 1; id <= firmaSayisi; ++id) {
        const QString onEk = QString::fromUtf8(sec(r, kFirmaOnEk));
        const QString alan = QString::fromUtf8(sec(r, kFirmaAlan));
        t.adres << QVariantList{
            id,
            QStringLiteral("%1 %2 %3").arg(onEk, alan, QString::fromUtf8(sec(r, kFirmaTur))),
            QString::number(r.bounded(1000000000, 2000000000)),
            QStringLiteral("Organize Sanayi Bölgesi %1. Cadde No:%2")
                .arg(r.bounded(1, 20))
                .arg(r.bounded(1, 200)),
            QStringLiteral("İstanbul"),
            QStringLiteral("dis.ticaret@%1%2%3.com.tr").arg(asciiAd(onEk), asciiAd(alan)).arg(id),
            QStringLiteral("0212%1").arg(r.bounded(1000000, 9999999))};
    }
    auto baskaFirma = [&](int firma) {
        const int f = 1 + int(r.bounded(quint32(firmaSayisi - 1)));
        return f >= firma ? f + 1 : f;
    };
    auto kullanici = [&] { return 2 + int(r.bounded(quint32(kullaniciSayisi - 1))); };

    int dosyaId = 0, kalemId = 0, geciciId = 0, alternatifId = 0, tescilSira = 0;
    auto tescil = [&](const char* gumruk, bool ithalat) {
        return yy + QString::fromLatin1(gumruk) +
               (ithalat ? QStringLiteral("IM") : QStringLiteral("EX")) +
               QString::number(++tescilSira % 1000000).rightJustified(6, QLatin1Char('0'));
    };

    for (int i = 0; i < beyannameSayisi; ++i) {
        const bool ithalat = r.bounded(100) < 60;
        const QString rejim =
            ithalat ? QStringLiteral("5300")
                    : (r.bounded(2) ? QStringLiteral("2100") : QStringLiteral("2300"));
        const int firma = 1 + int(r.bounded(quint32(firmaSayisi)));
        const int karsi = baskaFirma(firma);
        const char* gumruk = sec(r, kGumrukler);
        const QDate tescilTarihi = bugun.addDays(-30 - int(r.bounded(400)));
        const int id = ++dosyaId;
        t.dosya << QVariantList{
            id,
            tescilTarihi.year(),
            id,
            ithalat ? firma : karsi,
            ithalat ? karsi : firma,
            tescil(gumruk, ithalat),
            gunu(tescilTarihi, QTime(9 + int(r.bounded(8)), int(r.bounded(60)))),
            rejim,
            QString::fromLatin1(gumruk),
            kullanici(),
            kullanici(),
            0};

        const QDate sure = bugun.addDays(-30 + int(r.bounded(211)));
        const QVariant ekSure = r.bounded(100) < 15
                                    ? QVariant(gunu(sure.addDays(30 + int(r.bounded(61)))))
                                    : QVariant();
        t.gecici << QVariantList{
            ++geciciId,
            id,
            QStringLiteral("G%1-%2").arg(yy).arg(geciciId, 6, 10, QLatin1Char('0')),
            gunu(tescilTarihi),
            gunu(sure),
            ekSure,
            r.bounded(100) < 10 ? 1 : 0};

        const char* dk = sec(r, kDovizler);
        const char* mense = ithalat ? sec(r, kUlkeler) : "TR";
        struct Kalem {
            int id;
            const Urun* urun;
            double miktar;
        };
        QList<Kalem> kalemler;
        const int kalemSayisi = 1 + int(r.bounded(5));
        for (int s = 1; s <= kalemSayisi; ++s) {
            const Urun& u = sec(r, kUrunler);
            const double miktar = u.birimAgirlik >= 100 ? 1 + r.bounded(6) : 100 + r.bounded(20000);
            const double net = yuvarla(miktar * u.birimAgirlik);
            kalemler << Kalem{++kalemId, &u, miktar};
            t.kalem << QVariantList{kalemId,
                                    id,
                                    s,
                                    QString::fromLatin1(u.gtip),
                                    QString::fromUtf8(u.tanim),
                                    yuvarla(net * 1.07),
                                    net,
                                    yuvarla(miktar * u.birimFiyat),
                                    QString::fromLatin1(dk),
                                    miktar,
                                    QString::fromLatin1(u.birim),
                                    QString::fromLatin1(mense),
                                    QVariant()};
        }

        // Closing declarations of the same firm under the matching regime; most registered,
        // some cancelled or not registered yet.
        const int kapatanSayisi = r.bounded(100) < 50 ? 1 + int(r.bounded(2)) : 0;
        for (int k = 0; k < kapatanSayisi; ++k) {
            const int kid = ++dosyaId;
            const int durum = int(r.bounded(100));
            const bool iptal = durum < 5;
            const bool tescilli = durum >= 10;
            const QDate tarih = tescilTarihi.addDays(10 + int(r.bounded(120)));
            const QString kRejim =
                ithalat ? QStringLiteral("3153") : QStringLiteral("61") + rejim.left(2);
            t.dosya << QVariantList{kid,
                                    tarih.year(),
                                    kid,
                                    ithalat ? baskaFirma(firma) : firma,
                                    ithalat ? firma : baskaFirma(firma),
                                    tescilli ? tescil(gumruk, !ithalat) : QString(),
                                    tescilli ? QVariant(gunu(tarih, QTime(11, 0))) : QVariant(),
                                    kRejim,
                                    QString::fromLatin1(gumruk),
                                    kullanici(),
                                    tescilli ? kullanici() : 0,
                                    iptal ? 1 : 0};
            int sira = 0;
            for (const Kalem& kalem : std::as_const(kalemler)) {
                if (r.bounded(100) >= 60) continue;
                const double pay = (1 + r.bounded(5)) / 10.0;
                const double miktar = yuvarla(qMax(1.0, std::floor(kalem.miktar * pay)));
                const double net = yuvarla(miktar * kalem.urun->birimAgirlik);
                t.kalem << QVariantList{++kalemId,
                                        kid,
                                        ++sira,
                                        QString::fromLatin1(kalem.urun->gtip),
                                        QString::fromUtf8(kalem.urun->tanim),
                                        yuvarla(net * 1.07),
                                        net,
                                        yuvarla(miktar * kalem.urun->birimFiyat),
                                        QString::fromLatin1(dk),
                                        miktar,
                                        QString::fromLatin1(kalem.urun->birim),
                                        QString::fromLatin1(mense),
                                        kalem.id};
            }
        }
        for (const Kalem& kalem : std::as_const(kalemler)) {
            if (r.bounded(100) >= 15) continue;
            const double miktar = yuvarla(qMax(1.0, std::floor(kalem.miktar / 4)));
            const char* baskaGumruk = sec(r, kGumrukler);
            t.alternatif << QVariantList{++alternatifId,
                                         kalem.id,
                                         QString::fromLatin1(baskaGumruk),
                                         tescil(baskaGumruk, !ithalat),
                                         gunu(tescilTarihi.addDays(5 + int(r.bounded(60)))),
                                         miktar,
                                         QString::fromLatin1(kalem.urun->birim),
                                         yuvarla(miktar * kalem.urun->birimFiyat),
                                         QString::fromLatin1(dk),
                                         yuvarla(miktar * kalem.urun->birimAgirlik),
                                         QString::fromUtf8(kalem.urun->tanim)};
        }
    }

    t.plan << planSatiri(1, 30) << planSatiri(2, 7) << planSatiri(3, 0) << planSatiri(4, -3);

    const int kuyrukSayisi = qMax(3, beyannameSayisi / 50);
    for (int q = 1; q <= kuyrukSayisi; ++q) {
        const int dosya = 1 + int(r.bounded(quint32(qMax(1, dosyaId))));
        const int ekSayisi = int(r.bounded(3));
        const QString firmaAdresi =
            QStringLiteral("dis.ticaret@firma%1.com.tr").arg(1 + r.bounded(quint32(firmaSayisi)));
        t.kuyruk << QVariantList{
            q,
            dosya,
            firmaAdresi,
            1,
            1,
            QStringLiteral("Beyanname bilgilendirmesi %1").arg(q),
            QStringLiteral("Sayın ilgili, %1 numaralı dosyanız hakkında bilgilendirmedir.")
                .arg(dosya),
            ekSayisi >= 1
                ? QVariant(QStringLiteral("Dosya %1 özet bilgisi\nİşlem tamamlandı.\n").arg(dosya))
                : QVariant(),
            ekSayisi >= 1 ? QStringLiteral("ozet_%1.txt").arg(dosya) : QString(),
            ekSayisi >= 2
                ? QVariant(QStringLiteral("<html><body>Fatura %1</body></html>").arg(dosya))
                : QVariant(),
            ekSayisi >= 2 ? QStringLiteral("fatura_%1.html").arg(dosya) : QString(),
            QVariant(),
            QString(),
            gunu(bugun, QTime(8, 0)).addSecs(60 * q),
            kullanici()};
    }

    yaz(dm, t);
}

}  // namespace DemoData
