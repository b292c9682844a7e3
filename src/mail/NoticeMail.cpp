#include "mail/NoticeMail.h"

#include <QDir>
#include <QFile>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/SqlValue.h"
#include "helpers/AppError.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/Lookups.h"
#include "helpers/RegionalFormat.h"
#include "mail/MailTransport.h"
#include "mail/MessageId.h"
#include "mail/SetMailSettings.h"
#include "rules/MessagePlan.h"

NoticeMail::NoticeMail(const TDM1& dm, Console& console, MessagePlan& plan, SettingsInput& input,
                       MailTransport& transport, const Clock& clock, const QString& workDir)
    : dm_(dm),
      console_(console),
      plan_(plan),
      input_(input),
      transport_(transport),
      clock_(clock),
      workDir_(workDir) {}

QString NoticeMail::raporKlasoru() const {
    return QDir(workDir_).filePath(QStringLiteral("tempmail"));
}

QString NoticeMail::DosyaNoGetir(int yil, int numara) {
    QString no = QString::number(numara);
    if (no.size() < 6) no = QString(6 - no.size(), QLatin1Char('0')) + no;
    return (QString::number(yil) + QLatin1Char('_') + no).left(16);
}

QString NoticeMail::raporDosyaAdi(const QString& tescilNo, int yil, int numara) {
    QString ad = tescilNo.isEmpty() ? DosyaNoGetir(yil, numara) : tescilNo;
    for (QChar& c : ad) {
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    }
    return ad + QStringLiteral(".html");
}

NoticeMail::Iletisim NoticeMail::iletisim(const QString& sql) const {
    Iletisim i;
    const auto rows = dm_.readAll(sql);
    if (!rows.isEmpty()) {
        i.bulundu = true;
        i.eposta = SqlValue::text(rows.first().value(1));
        i.ceptel = SqlValue::text(rows.first().value(2));
    }
    return i;
}

NoticeMail::Iletisim NoticeMail::YoneticiIletisimGetir() const {
    return iletisim(QStringLiteral(
        "SELECT KULLANICIID,EPOSTA,CEPTEL FROM KULLANICI WHERE LOGONADI = 'YONETICI'"));
}

NoticeMail::Iletisim NoticeMail::KullaniciIletisimGetir(int kullaniciId) const {
    return iletisim(
        QStringLiteral("SELECT KULLANICIID,EPOSTA,CEPTEL FROM KULLANICI WHERE KULLANICIID = ") +
        QString::number(kullaniciId));
}

NoticeMail::Iletisim NoticeMail::FirmaIletisimGetir(int adresId) const {
    return iletisim(
        QStringLiteral("SELECT ADRESID,ILGILIEPOSTA,ILGILICEPTEL FROM ADRES WHERE ADRESID = ") +
        QString::number(adresId));
}

QString NoticeMail::govde(const QSqlRecord& g, const QString& firmaAdi,
                          const QString& BeyannameTuru, int KacGunKaldi) const {
    using namespace SqlValue;
    const RegionalFormat& rf = RegionalFormat::instance();
    const QVariant ek = g.value(QStringLiteral("EKSUREBITISTARIHI"));
    const QDateTime sureSonu = (ek.isNull() || text(ek).isEmpty())
                                   ? dateTime(g.value(QStringLiteral("SUREBITISTARIHI")))
                                   : dateTime(ek);
    const QString sureSatiri =
        KacGunKaldi >= 0 ? QStringLiteral("Sürenin dolmasına ") + QString::number(KacGunKaldi) +
                               QStringLiteral(" gün kaldı.")
                         : QStringLiteral("Kapatma süresi ") +
                               QString::number(-static_cast<qint64>(KacGunKaldi)) +
                               QStringLiteral(" gün geçmiştir.");
    const QStringList satirlar{
        QStringLiteral("Tarvo Uyarı Mesajı"),
        QString(),
        firmaAdi + QStringLiteral(" Firmasina ait ") + text(g.value(QStringLiteral("TESCILNO"))) +
            QStringLiteral(" nolu ve ") +
            rf.tarihAlanMetni(dateTime(g.value(QStringLiteral("TESCILTARIHI")))) +
            QStringLiteral(" tarihli ") + BeyannameTuru +
            QStringLiteral(" beyannamesi henüz kapatılmamıştır."),
        QStringLiteral("Beyannamenin kapatılması için süre sonu ") + rf.tarihAlanMetni(sureSonu) +
            QStringLiteral(" tarihidir."),
        sureSatiri,
        QStringLiteral("Bakiye listesi raporu mesaj ekindeki dosyada yer almaktadır."),
        QString(),
        QStringLiteral("İyi çalışmalar."),
        QString(),
        QStringLiteral(
            "Bu mesaj ZorirEderer uygulaması tarafindan otomatik olarak gönderilmiştir."),
        rf.tarihAlanMetni(clock_.now()),
    };
    QString body;
    for (const QString& s : satirlar) body += s + QStringLiteral("\r\n");
    return body;
}

void NoticeMail::MailGonder(const QSqlRecord& g, const QByteArray& rapor, int FirmaID,
                            const QString& BeyannameTuru, int KacGunKaldi) {
    using namespace SqlValue;
    const QString tescilNo = text(g.value(QStringLiteral("TESCILNO")));

    // 1. The report folder; without it nothing is written, sent or logged.
    QDir klasor(raporKlasoru());
    if (!klasor.exists()) QDir().mkpath(klasor.path());
    if (!klasor.exists()) {
        console_.KonsolaYaz(QStringLiteral("HATA: (") + tescilNo +
                                QStringLiteral(") Rapor klasörü oluşturulamadı: ") + klasor.path(),
                            QStringLiteral("KIRMIZI"));
        return;
    }

    // 2. The report file, overwritten when it exists.
    const QString dosya = klasor.filePath(
        raporDosyaAdi(tescilNo, static_cast<int>(integer(g.value(QStringLiteral("DOSYAYIL")))),
                      static_cast<int>(integer(g.value(QStringLiteral("DOSYANO"))))));
    {
        // A plain write: the file lives only for this one send, so it needs no flush to disk.
        QFile f(dosya);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(rapor) != rapor.size() ||
            !f.flush())
            throw AppError(
                AppError::Tur::Dosya,
                QStringLiteral("Rapor dosyası yazılamadı: %1 (%2)").arg(dosya, f.errorString()));
    }
    struct DosyaSilici {
        QString yol;
        ~DosyaSilici() { QFile::remove(yol); }
    } silici{dosya};

    // 3-6. Settings, header, body, attachment.
    const SmtpSettings smtp = SetMailSettings(input_);
    OutgoingMail mail;
    mail.from = input_.hesapAdiText();
    mail.subject = QStringLiteral("Tarvo Uyarı Mesajı: ") + BeyannameTuru;
    const QString firmaAdi = FirmaAdiGetir(dm_, QString::number(FirmaID));
    mail.body = govde(g, firmaAdi, BeyannameTuru, KacGunKaldi);
    if (QFile::exists(dosya)) mail.attachments << dosya;

    // 7-8. Recipients from the plan's flags, each address once (ignoring letter case).
    QStringList alicilar;
    auto ekle = [&alicilar](const Iletisim& i) {
        if (!i.bulundu || i.eposta.isEmpty()) return;
        for (const QString& a : alicilar)
            if (a.compare(i.eposta, Qt::CaseInsensitive) == 0) return;
        alicilar << i.eposta;
    };
    bool olusturan = false, tescilEden = false, yonetici = false, musteri = false;
    if (plan_.MesajKimeGidecek(0, KacGunKaldi, olusturan, tescilEden, yonetici, musteri)) {
        if (olusturan)
            ekle(KullaniciIletisimGetir(
                static_cast<int>(integer(g.value(QStringLiteral("BEYANNAMEOLUSTURAN"))))));
        if (tescilEden)
            ekle(KullaniciIletisimGetir(
                static_cast<int>(integer(g.value(QStringLiteral("BEYANNAMETESCILALAN"))))));
        if (yonetici) ekle(YoneticiIletisimGetir());
        if (musteri) ekle(FirmaIletisimGetir(FirmaID));
    }
    const QString gonderilenler = alicilar.join(QLatin1Char(','));
    if (gonderilenler.isEmpty()) return;

    // 9-10. Send, report, log; any failure of these is a red line and leaves the notice unlogged.
    mail.to = gonderilenler;
    const qint64 dosyaId = integer(g.value(QStringLiteral("DOSYAID")));
    try {
        // Inside the try: a server that cannot name its database is a red line for this notice,
        // like any other failure of its send.
        if (veritabaniKimligi_.isEmpty()) veritabaniKimligi_ = DatabaseIdentity::oku(dm_);
        mail.messageId =
            MessageId::uyariMesaji(veritabaniKimligi_, dosyaId, KacGunKaldi, mail.from);
        transport_.gonder(smtp, mail);
        console_.KonsolaYaz(
            tescilNo + QStringLiteral(" tescil nolu ") + BeyannameTuru + QStringLiteral(" için"),
            QStringLiteral("SİYAH"));
        console_.KonsolaYaz(
            gonderilenler + QStringLiteral(" adres(ler)ine uyarı mesajı gönderildi."),
            QStringLiteral("SİYAH"));
        plan_.MesajGittiKaydet(static_cast<int>(dosyaId), 0, KacGunKaldi, gonderilenler,
                               mail.subject, mail.body, dosya, mail.messageId);
    } catch (const MailError& e) {
        // A server that cannot be reached or refuses the login ends the check's sending; the
        // notice stays unlogged and goes at the next check.
        if (e.gonderimiDurdurur()) throw;
        console_.KonsolaYaz(QStringLiteral("HATA: (") + tescilNo + QStringLiteral(") ") + e.text(),
                            QStringLiteral("KIRMIZI"));
    } catch (const std::exception& e) {
        console_.KonsolaYaz(
            QStringLiteral("HATA: (") + tescilNo + QStringLiteral(") ") + hataMetni(e),
            QStringLiteral("KIRMIZI"));
    }
    // 11. The file goes with `silici`.
}
