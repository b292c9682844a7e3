#include "report/BalanceReport.h"

#include <cmath>

#include "data/DataModule.h"
#include "data/Lookups.h"
#include "declaration/WatchedDeclaration.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "os/Platform.h"
#include "report/Cp1254.h"
#include "report/ValueText.h"

namespace {

const char* const kHucreStili = "padding:.75pt .75pt .75pt .75pt'>";

QString sayiMetni(double d) {
    return RegionalFormat::instance().generalNumber(d);
}

// A header date: the short date without time; a missing date shows nothing.
QString baslikTarihi(const QDate& d) {
    return d.isValid() ? RegionalFormat::instance().shortDate(d) : QString();
}

QString alan(const QVariant& v) {
    return ValueText::html(ValueText::alanMetni(v));
}
QString sayiAlani(const QVariant& v) {
    return ValueText::html(ValueText::sayiAlanMetni(v));
}
QString metinAlani(const QVariant& v) {
    return ValueText::alanMetni(v);
}
double sayiDegeri(const QVariant& v) {
    return ValueText::sayi(v);
}

const QVariant& sutun(const BalanceReport::Satir& s, BalanceReport::Kolon kolon) {
    return s[static_cast<int>(kolon)];
}

Currency tutarDegeri(const QVariant& v, const char* ad) {
    bool ok = true;
    const Currency c = Currency::fromVariant(v, &ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("Veritabanı hatası: %1 alanındaki \"%2\" değeri para "
                                           "tutarı olarak okunamadı.")
                                .arg(QLatin1String(ad), v.toString()));
    return c;
}

const char* const kKolonAdlari[] = {"TICARITANIMI", "GTIP",         "MENSEIULKEKODU",
                                    "MIKTAR31",     "OLCUBIRIMI31", "FATURATUTARI",
                                    "FATURADK",     "NETAGIRLIK",   "GONDERILENGUMRUKKODU",
                                    "TESCILTARIHI", "TESCILNO"};

}  // namespace

BalanceReport::BalanceReport(const TDM1& dm, const Clock& clock) : dm_(dm), clock_(clock) {
    for (int sutun = 1; sutun <= 3; ++sutun)
        for (Hiza hiza : {Hiza::Sol, Hiza::Orta, Hiza::Sag}) {
            const QByteArray genislik = QByteArray::number(120 * sutun);
            QByteArray acilis = "  <td width=\"" + genislik + '"';
            if (sutun > 1) acilis += " colspan=" + QByteArray::number(sutun);
            if (hiza == Hiza::Orta) acilis += " align=center";
            if (hiza == Hiza::Sag) acilis += " align=right";
            acilis += " style='width:" + genislik + ';' + kHucreStili + "\r\n";
            hucreAcilislari_[sutun - 1][static_cast<int>(hiza)] = acilis;
        }
}

void BalanceReport::AnaBaslikAt(const QString& BeyannameTuru) {
    belge_.clear();
    for (const char* satir :
         {"<html>",
          "<head>",
          "<meta http-equiv=Content-Type content=\"text/html; charset=Windows-1254\">",
          "<meta name=Generator content=\"Microsoft Word 15 (filtered)\">",
          "<title>RAPOR</title>",
          "<style>",
          "<!--",
          " /* Font Definitions */",
          " @font-face",
          "\t{font-family:\"Cambria Math\";",
          "\tpanose-1:2 4 5 3 5 4 6 3 2 4;}",
          " /* Style Definitions */",
          " p.MsoNormal, li.MsoNormal, div.MsoNormal",
          "\t{margin:0cm;",
          "\tmargin-bottom:.0001pt;",
          "\tfont-size:10.0pt;",
          "\tfont-family:\"Times New Roman\",\"serif\";}",
          ".MsoChpDefault",
          "\t{font-size:10.0pt;}",
          "@page WordSection1",
          "\t{size:595.3pt 841.9pt;",
          "\tmargin:70.85pt 70.85pt 70.85pt 70.85pt;}",
          "div.WordSection1",
          "\t{page:WordSection1;}",
          "-->",
          "</style>",
          "<meta http-equiv=Content-Language content=tr>",
          "</head>",
          "",
          "<body lang=TR>",
          "<div class=WordSection1>"})
        satir_(satir);
    satir_(QStringLiteral("<p class=MsoNormal><b>") + ValueText::html(BeyannameTuru) +
           QStringLiteral(" BEYANNAMESİ BAKİYE LİSTESİ</b></p>"));
    satir_(
        "<table class=MsoNormalTable border=1 cellpadding=0 width=\"1480\" "
        "style='width:1480'>");
}

void BalanceReport::HTMLFinalize() {
    for (const char* satir :
         {"</table>", "<p class=MsoNormal>&nbsp;</p>", "</div>", "</body>", "</html>"})
        satir_(satir);
}

void BalanceReport::satir_(const char* ascii) {
    belge_.append(ascii);
    belge_.append("\r\n");
}

void BalanceReport::satir_(const QString& metin) {
    Cp1254::append(belge_, metin);
    belge_.append("\r\n");
}

void BalanceReport::satirAc() {
    satir_(" <tr>");
}
void BalanceReport::satirKapat() {
    satir_(" </tr>");
}

void BalanceReport::hucre(int sutun, Hiza hiza, Paragraf paragraf, const QString& metin) {
    belge_.append(hucreAcilislari_[sutun - 1][static_cast<int>(hiza)]);
    paragrafYaz(paragraf, metin);
    satir_("  </td>");
}

void BalanceReport::satirKaplayanHucre(int satirSayisi, Paragraf paragraf, const QString& metin) {
    belge_.append("  <td width=\"120\" rowspan=");
    belge_.append(QByteArray::number(satirSayisi));
    belge_.append(" align=center valign=center style='width:120;");
    satir_(kHucreStili);
    paragrafYaz(paragraf, metin);
    satir_("  </td>");
}

void BalanceReport::paragrafYaz(Paragraf paragraf, const QString& metin) {
    const char* const orta = " align=center style='text-align:center'>";
    const char* const sag = " align=right style='text-align:right'>";
    belge_.append("    <p class=MsoNormal");
    const char* son = "</p>";
    switch (paragraf) {
        case Paragraf::Bos:
            satir_(">&nbsp;</p>");
            return;
        case Paragraf::Duz:
            belge_.append(">");
            break;
        case Paragraf::Kalin:
            belge_.append("><b>");
            son = "</b></p>";
            break;
        case Paragraf::Ortali:
            belge_.append(orta);
            break;
        case Paragraf::OrtaliKalin:
            belge_.append(orta).append("<b>");
            son = "</b></p>";
            break;
        case Paragraf::OrtaliKalinEgik:
            belge_.append(orta).append("<b><i>");
            son = "</i></b></p>";
            break;
        case Paragraf::OrtaliBaslik:
            belge_.append(orta).append("<b><u><i>");
            son = "</i></u></b></p>";
            break;
        case Paragraf::Sagda:
            belge_.append(sag);
            break;
        case Paragraf::SagdaKalinEgik:
            belge_.append(sag).append("<b><i>");
            son = "</i></b></p>";
            break;
    }
    Cp1254::append(belge_, metin);
    satir_(son);
}

std::array<int, static_cast<int>(BalanceReport::Kolon::Sayisi)> BalanceReport::kolonSiralari(
    const QSqlRecord& alanlar) {
    std::array<int, static_cast<int>(Kolon::Sayisi)> siralar;
    for (int k = 0; k < static_cast<int>(Kolon::Sayisi); ++k)
        siralar[k] = alanlar.indexOf(QLatin1String(kKolonAdlari[k]));
    return siralar;
}

BalanceReport::Satir BalanceReport::satir(const QSqlRecord& kayit) {
    const auto siralar = kolonSiralari(kayit);
    Satir s;
    for (int k = 0; k < static_cast<int>(Kolon::Sayisi); ++k)
        if (siralar[k] >= 0) s[k] = kayit.value(siralar[k]);
    return s;
}

QString BalanceReport::kodAdi(const QString& tablo, const QString& kod) {
    // By table, then by code: a lookup builds no key text of its own.
    QHash<QString, KodAdi>& tablonun = kodAdlari_[tablo];
    auto it = tablonun.constFind(kod);
    if (it == tablonun.constEnd()) {
        KodAdi bulunan;
        bulunan.ad = ValueText::html(KodAdiGetir(dm_, tablo, kod, bulunan.bulundu));
        it = tablonun.insert(kod, bulunan);
    }
    DegerBulundu = it->bulundu;
    return it->ad;
}

QString BalanceReport::tarihAlani(const QVariant& deger) {
    // Reading a date text costs a look at the time-zone rules each time, and the closings of a
    // declaration share a few dates: each text is read once per report.
    if (deger.typeId() != QMetaType::QString)
        return ValueText::html(ValueText::dateFieldText(deger));
    const QString metin = deger.toString();
    auto it = tarihMetinleri_.constFind(metin);
    if (it == tarihMetinleri_.constEnd())
        it = tarihMetinleri_.insert(metin, ValueText::html(ValueText::dateFieldText(deger)));
    return *it;
}

void BalanceReport::HTMLGeciciBeyannameBaslikBilgileri(const QDate& Bugun, int FirmaID,
                                                       const QString& BeyannameNo,
                                                       const QDateTime& BeyannameTarihi,
                                                       const QDateTime& SureSonu) {
    const QString firmaAdi = ValueText::html(FirmaAdiGetir(dm_, QString::number(FirmaID)));
    const QString kalanGunMetni =
        SureSonu.isValid() ? sayiMetni(WatchedDeclaration::fractionalDaysUntil(SureSonu, clock_.today()))
                           : QString();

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
    HTMLKalemBaslik(HareketAdet, satir(kalem));
}

void BalanceReport::HTMLKalemBaslik(int HareketAdet, const Satir& kalem) {
    const QString tanim =
        ValueText::ilkKarakterler(metinAlani(sutun(kalem, Kolon::TICARITANIMI)), 34);
    const QString faturaDK = alan(sutun(kalem, Kolon::FATURADK));
    const double miktar = sayiDegeri(sutun(kalem, Kolon::MIKTAR31));

    const Currency birimKiymet =
        Currency::bolum(tutarDegeri(sutun(kalem, Kolon::FATURATUTARI), "FATURATUTARI"), miktar);
    double birimAgirlik = 0.0;
    if (miktar != 0.0) {
        birimAgirlik = sayiDegeri(sutun(kalem, Kolon::NETAGIRLIK)) / miktar;
        if (!std::isfinite(birimAgirlik)) birimAgirlik = 0.0;
    }

    satirAc();
    hucre(2, Hiza::Orta, Paragraf::Ortali, ValueText::html(tanim));
    hucre(1, Hiza::Orta, Paragraf::Ortali, alan(sutun(kalem, Kolon::GTIP)));
    hucre(1, Hiza::Orta, Paragraf::Ortali,
          kodAdi(CodeTable::ULKELER, metinAlani(sutun(kalem, Kolon::MENSEIULKEKODU))));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(sutun(kalem, Kolon::MIKTAR31)) + QLatin1Char(' ') +
              kodAdi(CodeTable::OLCUBIRIMLERI, metinAlani(sutun(kalem, Kolon::OLCUBIRIMI31))));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(sutun(kalem, Kolon::FATURATUTARI)) + QLatin1Char(' ') + faturaDK);
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(sutun(kalem, Kolon::NETAGIRLIK)) + QStringLiteral(" KG"));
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
    KalemOlcuBirimi = metinAlani(sutun(kalem, Kolon::OLCUBIRIMI31));
    KalemFaturaDK = metinAlani(sutun(kalem, Kolon::FATURADK));
}

void BalanceReport::kapanisSatiri(const Satir& r) {
    const QVariant miktar = sutun(r, Kolon::MIKTAR31);
    const QVariant tutar = sutun(r, Kolon::FATURATUTARI);
    const QVariant netKG = sutun(r, Kolon::NETAGIRLIK);
    satirAc();
    hucre(1, Hiza::Sol, Paragraf::Duz,
          kodAdi(CodeTable::GUMRUKLER, metinAlani(sutun(r, Kolon::GONDERILENGUMRUKKODU))));
    hucre(1, Hiza::Orta, Paragraf::Ortali, tarihAlani(sutun(r, Kolon::TESCILTARIHI)));
    hucre(1, Hiza::Orta, Paragraf::Ortali, alan(sutun(r, Kolon::TESCILNO)));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(miktar) + QLatin1Char(' ') +
              kodAdi(CodeTable::OLCUBIRIMLERI, metinAlani(sutun(r, Kolon::OLCUBIRIMI31))));
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiAlani(tutar) + QLatin1Char(' ') + alan(sutun(r, Kolon::FATURADK)));
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiAlani(netKG) + QStringLiteral(" KG"));
    hucre(2, Hiza::Orta, Paragraf::Bos);
    satirKapat();

    HareketMiktar += sayiDegeri(miktar);
    HareketTutar += tutarDegeri(tutar, "FATURATUTARI");
    HareketNetKG += sayiDegeri(netKG);
}

void BalanceReport::HTMLHareketSatirDigerHareketler(const QSqlRecord& alternatif) {
    kapanisSatiri(satir(alternatif));
}

void BalanceReport::HTMLHareketSatirDigerHareketler(const Satir& alternatif) {
    kapanisSatiri(alternatif);
}

void BalanceReport::HTMLHareketSatir(const QSqlRecord& hareket) {
    kapanisSatiri(satir(hareket));
}

void BalanceReport::HTMLHareketSatir(const Satir& hareket) {
    kapanisSatiri(hareket);
}

void BalanceReport::HTMLKalemFinalize(const QSqlRecord& kalem) {
    HTMLKalemFinalize(satir(kalem));
}

void BalanceReport::HTMLKalemFinalize(const Satir& kalem) {
    const QString birim = kodAdi(CodeTable::OLCUBIRIMLERI, KalemOlcuBirimi);
    satirAc();
    hucre(3, Hiza::Orta, Paragraf::Ortali, QStringLiteral("Toplam Çıkışlar"));
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiMetni(HareketMiktar) + QLatin1Char(' ') + birim);
    hucre(1, Hiza::Sag, Paragraf::Sagda,
          sayiMetni(HareketTutar.toDouble()) + QLatin1Char(' ') + ValueText::html(KalemFaturaDK));
    hucre(1, Hiza::Sag, Paragraf::Sagda, sayiMetni(HareketNetKG) + QStringLiteral(" KG"));
    hucre(2, Hiza::Orta, Paragraf::Bos);
    satirKapat();

    KalanMiktar = sayiDegeri(sutun(kalem, Kolon::MIKTAR31)) - HareketMiktar;
    KalanTutar = tutarDegeri(sutun(kalem, Kolon::FATURATUTARI), "FATURATUTARI") - HareketTutar;
    KalanNetKG = sayiDegeri(sutun(kalem, Kolon::NETAGIRLIK)) - HareketNetKG;

    const QString kalanBirim = kodAdi(CodeTable::OLCUBIRIMLERI, KalemOlcuBirimi);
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

void BalanceReport::yerAyir(qsizetype kalemSayisi, qsizetype kapanisSayisi) {
    // An item's block (two rows, headings and totals) takes about 3.5 KB, a closing row about
    // 1.3 KB; a little more is asked for, as a document that outgrows its room is copied whole.
    const qsizetype bayt = belge_.size() + 4096 * kalemSayisi + 1536 * kapanisSayisi + 4096;
    if (bayt <= belge_.capacity()) return;
    belge_.reserve(bayt);
    // Fresh memory arrives a 4 KB page at a time, each page a fault when first written.
    Os::adviseHugePages(belge_.data(), static_cast<std::size_t>(belge_.capacity()));
}

QByteArray BalanceReport::dosyaIcerigi() const {
    return belge_;
}

QStringList BalanceReport::satirlar() const {
    QStringList satirlar = Cp1254::decode(belge_).split(QStringLiteral("\r\n"));
    satirlar.removeLast();  // every line ends in CR LF, the last too
    return satirlar;
}
