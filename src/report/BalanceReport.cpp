#include "report/BalanceReport.h"

#include <cmath>

#include "data/DataModule.h"
#include "helpers/Clock.h"
#include "helpers/Lookups.h"
#include "helpers/RegionalFormat.h"
#include "report/Cp1254.h"
#include "report/ValueText.h"

namespace {

const QString kHucreStili = QStringLiteral("padding:.75pt .75pt .75pt .75pt'>");

QString sayiMetni(double d) {
    return RegionalFormat::instance().genelSayi(d);
}

// A header date: the short date without time; a missing date shows nothing.
QString baslikTarihi(const QDate& d) {
    return d.isValid() ? RegionalFormat::instance().kisaTarih(d) : QString();
}

QString alan(const QSqlRecord& r, const char* ad) {
    return ValueText::html(ValueText::alanMetni(r.value(QLatin1String(ad))));
}
QString sayiAlani(const QSqlRecord& r, const char* ad) {
    return ValueText::html(ValueText::sayiAlanMetni(r.value(QLatin1String(ad))));
}
QString tarihAlani(const QSqlRecord& r, const char* ad) {
    return ValueText::html(ValueText::tarihAlanMetni(r.value(QLatin1String(ad))));
}
QString metinAlani(const QSqlRecord& r, const char* ad) {
    return ValueText::alanMetni(r.value(QLatin1String(ad)));
}
double sayiDegeri(const QSqlRecord& r, const char* ad) {
    return ValueText::sayi(r.value(QLatin1String(ad)));
}

Currency tutarDegeri(const QSqlRecord& r, const char* ad) {
    const QVariant v = r.value(QLatin1String(ad));
    bool ok = true;
    const Currency c = Currency::fromVariant(v, &ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("Veritabanı hatası: %1 alanındaki \"%2\" değeri para "
                                           "tutarı olarak okunamadı.")
                                .arg(QLatin1String(ad), v.toString()));
    return c;
}

// Days from today's date (taken from the clock now) to the end date, with the fraction of a
// day that a time of day on the end date gives. Counted on the calendar, so a change of
// daylight saving time in between does not show as a fraction.
double kalanGun(const QDateTime& sureSonu, const QDate& bugun) {
    const double gunler = static_cast<double>(bugun.daysTo(sureSonu.date()));
    return gunler + static_cast<double>(sureSonu.time().msecsSinceStartOfDay()) / 86400000.0;
}

}  // namespace

BalanceReport::BalanceReport(const TDM1& dm, const Clock& clock) : dm_(dm), clock_(clock) {}

void BalanceReport::AnaBaslikAt(const QString& BeyannameTuru) {
    HTMLStr.clear();
    HTMLStr << QStringLiteral("<html>") << QStringLiteral("<head>")
            << QStringLiteral(
                   "<meta http-equiv=Content-Type content=\"text/html; charset=Windows-1254\">")
            << QStringLiteral("<meta name=Generator content=\"Microsoft Word 15 (filtered)\">")
            << QStringLiteral("<title>RAPOR</title>") << QStringLiteral("<style>")
            << QStringLiteral("<!--") << QStringLiteral(" /* Font Definitions */")
            << QStringLiteral(" @font-face") << QStringLiteral("\t{font-family:\"Cambria Math\";")
            << QStringLiteral("\tpanose-1:2 4 5 3 5 4 6 3 2 4;}")
            << QStringLiteral(" /* Style Definitions */")
            << QStringLiteral(" p.MsoNormal, li.MsoNormal, div.MsoNormal")
            << QStringLiteral("\t{margin:0cm;") << QStringLiteral("\tmargin-bottom:.0001pt;")
            << QStringLiteral("\tfont-size:10.0pt;")
            << QStringLiteral("\tfont-family:\"Times New Roman\",\"serif\";}")
            << QStringLiteral(".MsoChpDefault") << QStringLiteral("\t{font-size:10.0pt;}")
            << QStringLiteral("@page WordSection1") << QStringLiteral("\t{size:595.3pt 841.9pt;")
            << QStringLiteral("\tmargin:70.85pt 70.85pt 70.85pt 70.85pt;}")
            << QStringLiteral("div.WordSection1") << QStringLiteral("\t{page:WordSection1;}")
            << QStringLiteral("-->") << QStringLiteral("</style>")
            << QStringLiteral("<meta http-equiv=Content-Language content=tr>")
            << QStringLiteral("</head>") << QString() << QStringLiteral("<body lang=TR>")
            << QStringLiteral("<div class=WordSection1>")
            << QStringLiteral("<p class=MsoNormal><b>") + ValueText::html(BeyannameTuru) +
                   QStringLiteral(" BEYANNAMESİ BAKİYE LİSTESİ</b></p>")
            << QStringLiteral(
                   "<table class=MsoNormalTable border=1 cellpadding=0 width=\"1480\" "
                   "style='width:1480'>");
}

void BalanceReport::HTMLFinalize() {
    HTMLStr << QStringLiteral("</table>") << QStringLiteral("<p class=MsoNormal>&nbsp;</p>")
            << QStringLiteral("</div>") << QStringLiteral("</body>") << QStringLiteral("</html>");
}

void BalanceReport::satirAc() {
    HTMLStr << QStringLiteral(" <tr>");
}
void BalanceReport::satirKapat() {
    HTMLStr << QStringLiteral(" </tr>");
}

void BalanceReport::hucre(int sutun, Hiza hiza, Paragraf paragraf, const QString& metin) {
    const int genislik = 120 * sutun;
    QString acilis = QStringLiteral("  <td width=\"%1\"").arg(genislik);
    if (sutun > 1) acilis += QStringLiteral(" colspan=%1").arg(sutun);
    if (hiza == Hiza::Orta) acilis += QStringLiteral(" align=center");
    if (hiza == Hiza::Sag) acilis += QStringLiteral(" align=right");
    acilis += QStringLiteral(" style='width:%1;").arg(genislik) + kHucreStili;
    HTMLStr << acilis;
    paragrafYaz(paragraf, metin);
    HTMLStr << QStringLiteral("  </td>");
}

void BalanceReport::satirKaplayanHucre(int satirSayisi, Paragraf paragraf, const QString& metin) {
    HTMLStr << QStringLiteral("  <td width=\"120\" rowspan=") + QString::number(satirSayisi) +
                   QStringLiteral(" align=center valign=center style='width:120;") + kHucreStili;
    paragrafYaz(paragraf, metin);
    HTMLStr << QStringLiteral("  </td>");
}

void BalanceReport::paragrafYaz(Paragraf paragraf, const QString& metin) {
    const QString p = QStringLiteral("    <p class=MsoNormal");
    const QString orta = QStringLiteral(" align=center style='text-align:center'>");
    const QString sag = QStringLiteral(" align=right style='text-align:right'>");
    QString satir;
    switch (paragraf) {
        case Paragraf::Bos:
            satir = p + QStringLiteral(">&nbsp;</p>");
            break;
        case Paragraf::Duz:
            satir = p + QStringLiteral(">") + metin + QStringLiteral("</p>");
            break;
        case Paragraf::Kalin:
            satir = p + QStringLiteral("><b>") + metin + QStringLiteral("</b></p>");
            break;
        case Paragraf::Ortali:
            satir = p + orta + metin + QStringLiteral("</p>");
            break;
        case Paragraf::OrtaliKalin:
            satir = p + orta + QStringLiteral("<b>") + metin + QStringLiteral("</b></p>");
            break;
        case Paragraf::OrtaliKalinEgik:
            satir = p + orta + QStringLiteral("<b><i>") + metin + QStringLiteral("</i></b></p>");
            break;
        case Paragraf::OrtaliBaslik:
            satir =
                p + orta + QStringLiteral("<b><u><i>") + metin + QStringLiteral("</i></u></b></p>");
            break;
        case Paragraf::Sagda:
            satir = p + sag + metin + QStringLiteral("</p>");
            break;
        case Paragraf::SagdaKalinEgik:
            satir = p + sag + QStringLiteral("<b><i>") + metin + QStringLiteral("</i></b></p>");
            break;
    }
    HTMLStr << satir;
}

QString BalanceReport::kodAdi(const QString& tablo, const QString& kod) {
    const QString anahtar = tablo + QChar(0) + kod;
    auto it = kodAdlari_.constFind(anahtar);
    if (it == kodAdlari_.constEnd()) {
        KodAdi bulunan;
        bulunan.ad = ValueText::html(KodAdiGetir(dm_, tablo, kod, bulunan.bulundu));
        it = kodAdlari_.insert(anahtar, bulunan);
    }
    DegerBulundu = it->bulundu;
    return it->ad;
}

void BalanceReport::HTMLGeciciBeyannameBaslikBilgileri(const QDate& Bugun, int FirmaID,
                                                       const QString& BeyannameNo,
                                                       const QDateTime& BeyannameTarihi,
                                                       const QDateTime& SureSonu) {
    const QString firmaAdi = ValueText::html(FirmaAdiGetir(dm_, QString::number(FirmaID)));
    const QString kalanGunMetni =
        SureSonu.isValid() ? sayiMetni(kalanGun(SureSonu, clock_.today())) : QString();

    satirAc();
    hucre(3, Hiza::Orta, Paragraf::Kalin, firmaAdi);
    hucre(3, Hiza::Sol, Paragraf::Kalin,
          QStringLiteral("Beyanname No: ") + ValueText::html(BeyannameNo));
    hucre(2, Hiza::Sol, Paragraf::Kalin,
          QStringLiteral("Beyanname Tarihi: ") + baslikTarihi(BeyannameTarihi.date()));
    hucre(2, Hiza::Sol, Paragraf::Kalin,
          QStringLiteral("Süre Sonu: ") + baslikTarihi(SureSonu.date()));
    hucre(1, Hiza::Sol, Paragraf::Kalin, QStringLiteral("Bugün: ") + baslikTarihi(Bugun));
    hucre(1, Hiza::Sol, Paragraf::Kalin, QStringLiteral("Kalan Gün: ") + kalanGunMetni);
    satirKapat();

    satirAc();
    hucre(2, Hiza::Orta, Paragraf::OrtaliKalin, QStringLiteral("Mal Cinsi"));
    for (const char* baslik : {"GTİP", "Menşei", "Miktarı", "Kalem Fiyatı", "Kalem Ağırlığı",
                               "Birim Kıymet", "Birim Ağırlık"})
        hucre(1, Hiza::Orta, Paragraf::OrtaliKalin, QString::fromUtf8(baslik));
    hucre(3, Hiza::Orta, Paragraf::Bos);
    satirKapat();
}

void BalanceReport::HTMLKalemBaslik(int HareketAdet, const QSqlRecord& kalem) {
    const QString tanim = ValueText::ilkKarakterler(metinAlani(kalem, "TICARITANIMI"), 34);
    const QString faturaDK = alan(kalem, "FATURADK");
    const double miktar = sayiDegeri(kalem, "MIKTAR31");

    const Currency birimKiymet = Currency::bolum(tutarDegeri(kalem, "FATURATUTARI"), miktar);
    double birimAgirlik = 0.0;
    if (miktar != 0.0) {
        birimAgirlik = sayiDegeri(kalem, "NETAGIRLIK") / miktar;
        if (!std::isfinite(birimAgirlik)) birimAgirlik = 0.0;
    }

    satirAc();
    hucre(2, Hiza::Orta, Paragraf::Ortali, ValueText::html(tanim));
    hucre(1, Hiza::Orta, Paragraf::Ortali, alan(kalem, "GTIP"));
    hucre(1, Hiza::Orta, Paragraf::Ortali,
          kodAdi(KodTablosu::ULKELER, metinAlani(kalem, "MENSEIULKEKODU")));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(kalem, "MIKTAR31") + QLatin1Char(' ') +
              kodAdi(KodTablosu::OLCUBIRIMLERI, metinAlani(kalem, "OLCUBIRIMI31")));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(kalem, "FATURATUTARI") + QLatin1Char(' ') + faturaDK);
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiAlani(kalem, "NETAGIRLIK") + QStringLiteral(" KG"));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiMetni(birimKiymet.toDouble()) + QLatin1Char(' ') + faturaDK);
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiMetni(birimAgirlik) + QStringLiteral(" KG"));
    satirKapat();

    satirAc();
    satirKaplayanHucre(HareketAdet + 3, Paragraf::OrtaliBaslik,
                       QStringLiteral("İhracat Detayları"));
    for (const char* baslik : {"İhracat Gümrüğü", "Beyanname Tarihi", "Beyanname No", "İhr.Miktarı",
                               "İhr.Kalem Fiyatı", "İhr.Kalem Ağırlığı"})
        hucre(1, Hiza::Orta, Paragraf::OrtaliBaslik, QString::fromUtf8(baslik));
    hucre(2, Hiza::Orta, Paragraf::Bos);
    satirKapat();

    HareketMiktar = 0.0;
    HareketTutar = Currency();
    HareketNetKG = 0.0;
    KalemOlcuBirimi = metinAlani(kalem, "OLCUBIRIMI31");
    KalemFaturaDK = metinAlani(kalem, "FATURADK");
}

void BalanceReport::kapanisSatiri(const QSqlRecord& r) {
    satirAc();
    hucre(1, Hiza::Sol, Paragraf::Duz,
          kodAdi(KodTablosu::GUMRUKLER, metinAlani(r, "GONDERILENGUMRUKKODU")));
    hucre(1, Hiza::Orta, Paragraf::Ortali, tarihAlani(r, "TESCILTARIHI"));
    hucre(1, Hiza::Orta, Paragraf::Ortali, alan(r, "TESCILNO"));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(r, "MIKTAR31") + QLatin1Char(' ') +
              kodAdi(KodTablosu::OLCUBIRIMLERI, metinAlani(r, "OLCUBIRIMI31")));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(r, "FATURATUTARI") + QLatin1Char(' ') + alan(r, "FATURADK"));
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiAlani(r, "NETAGIRLIK") + QStringLiteral(" KG"));
    hucre(2, Hiza::Orta, Paragraf::Bos);
    satirKapat();

    HareketMiktar += sayiDegeri(r, "MIKTAR31");
    HareketTutar += tutarDegeri(r, "FATURATUTARI");
    HareketNetKG += sayiDegeri(r, "NETAGIRLIK");
}

void BalanceReport::HTMLHareketSatirDigerHareketler(const QSqlRecord& alternatif) {
    kapanisSatiri(alternatif);
}

void BalanceReport::HTMLHareketSatir(const QSqlRecord& hareket) {
    kapanisSatiri(hareket);
}

void BalanceReport::HTMLKalemFinalize(const QSqlRecord& kalem) {
    const QString birim = kodAdi(KodTablosu::OLCUBIRIMLERI, KalemOlcuBirimi);
    satirAc();
    hucre(3, Hiza::Orta, Paragraf::Ortali, QStringLiteral("Toplam Çıkışlar"));
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiMetni(HareketMiktar) + QLatin1Char(' ') + birim);
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiMetni(HareketTutar.toDouble()) + QLatin1Char(' ') + ValueText::html(KalemFaturaDK));
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiMetni(HareketNetKG) + QStringLiteral(" KG"));
    hucre(2, Hiza::Orta, Paragraf::Bos);
    satirKapat();

    KalanMiktar = sayiDegeri(kalem, "MIKTAR31") - HareketMiktar;
    KalanTutar = tutarDegeri(kalem, "FATURATUTARI") - HareketTutar;
    KalanNetKG = sayiDegeri(kalem, "NETAGIRLIK") - HareketNetKG;

    const QString kalanBirim = kodAdi(KodTablosu::OLCUBIRIMLERI, KalemOlcuBirimi);
    satirAc();
    hucre(3, Hiza::Orta, Paragraf::OrtaliKalinEgik, QStringLiteral("Kalan Bakiyeler"));
    hucre(1, Hiza::Sag, Paragraf::SagdaKalinEgik,
          sayiMetni(KalanMiktar) + QLatin1Char(' ') + kalanBirim);
    hucre(1, Hiza::Sag, Paragraf::SagdaKalinEgik,
          sayiMetni(KalanTutar.toDouble()) + QLatin1Char(' ') + ValueText::html(KalemFaturaDK));
    hucre(1, Hiza::Sag, Paragraf::SagdaKalinEgik, sayiMetni(KalanNetKG) + QStringLiteral(" KG"));
    // Strict: a balance of exactly zero is closed; one positive balance is enough to warn.
    if (KalanMiktar > 0.0 || KalanTutar.sifirdanBuyuk() || KalanNetKG > 0.0)
        hucre(2, Hiza::Orta, Paragraf::OrtaliKalin, QStringLiteral("KALAN BAKİYELERİNİZ VAR"));
    else
        hucre(2, Hiza::Orta, Paragraf::Bos);
    satirKapat();

    KalanMiktar = 0.0;
    KalanTutar = Currency();
    KalanNetKG = 0.0;
}

QByteArray BalanceReport::dosyaIcerigi() const {
    QString metin;
    for (const QString& satir : HTMLStr) {
        metin += satir;
        metin += QLatin1String("\r\n");
    }
    return Cp1254::encode(metin);
}
