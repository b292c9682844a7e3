#include "mail/NoticeMail.h"

#include <QDir>
#include <QFile>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/Lookups.h"
#include "data/SqlValue.h"
#include "helpers/AppError.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/AddressList.h"
#include "mail/MailTransport.h"
#include "mail/MessageId.h"
#include "mail/SetMailSettings.h"
#include "plan/MessagePlan.h"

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

QString NoticeMail::govde(const WatchedDeclaration& b, const QString& companyName) const {
    const RegionalFormat& rf = RegionalFormat::instance();
    const int KacGunKaldi = b.daysLeft;
    const QString sureSatiri =
        KacGunKaldi >= 0 ? QStringLiteral("Sürenin dolmasına ") + QString::number(KacGunKaldi) +
                               QStringLiteral(" gün kaldı.")
                         : QStringLiteral("Kapatma süresi ") +
                               QString::number(-static_cast<qint64>(KacGunKaldi)) +
                               QStringLiteral(" gün geçmiştir.");
    const QStringList satirlar{
        QStringLiteral("Tarvo Uyarı Mesajı"),
        QString(),
        companyName + QStringLiteral(" Firmasina ait ") + b.tescilNo + QStringLiteral(" nolu ve ") +
            rf.dateFieldText(b.tescilTarihi) + QStringLiteral(" tarihli ") + b.kindText() +
            QStringLiteral(" beyannamesi henüz kapatılmamıştır."),
        QStringLiteral("Beyannamenin kapatılması için süre sonu ") + rf.dateFieldText(b.periodEnd) +
            QStringLiteral(" tarihidir."),
        sureSatiri,
        QStringLiteral("Bakiye listesi raporu mesaj ekindeki dosyada yer almaktadır."),
        QString(),
        QStringLiteral("İyi çalışmalar."),
        QString(),
        QStringLiteral(
            "Bu mesaj ZorirEderer uygulaması tarafindan otomatik olarak gönderilmiştir."),
        rf.dateFieldText(clock_.now()),
    };
    QString body;
    for (const QString& s : satirlar) body += s + QStringLiteral("\r\n");
    return body;
}

void NoticeMail::MailGonder(const WatchedDeclaration& b, const QByteArray& rapor) {
    const QString& tescilNo = b.tescilNo;
    const int KacGunKaldi = b.daysLeft;

    // 1. The report folder; without it nothing is written, sent or logged.
    QDir klasor(raporKlasoru());
    if (!klasor.exists()) QDir().mkpath(klasor.path());
    if (!klasor.exists()) {
        console_.KonsolaYaz(errorLine(QStringLiteral("(")) + tescilNo +
                                QStringLiteral(") Rapor klasörü oluşturulamadı: ") + klasor.path(),
                            Renk::Red);
        transport_.notSent();
        return;
    }

    // 2. The report file, overwritten when it exists. A work folder that is read-only or full
    // fails this notice alone: it stays unlogged and is tried again at the next check, and the
    // rest of the check (the queued mails without attachments among them) goes on.
    const QString dosya = klasor.filePath(raporDosyaAdi(tescilNo, b.dosyaYil, b.dosyaNo));
    struct DosyaSilici {
        QString yol;
        ~DosyaSilici() { QFile::remove(yol); }
    } silici{dosya};
    {
        // A plain write: the file lives only for this one send, so it needs no flush to disk.
        QFile f(dosya);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(rapor) != rapor.size() ||
            !f.flush()) {
            console_.KonsolaYaz(errorLine(QStringLiteral("(")) + tescilNo +
                                    QStringLiteral(") uyarı mesajı gönderilemedi! Rapor dosyası "
                                                   "yazılamadı: %1 (%2)")
                                        .arg(QDir::toNativeSeparators(dosya), f.errorString()),
                                Renk::Red);
            transport_.notSent();
            return;
        }
    }
    // 3-6. Settings, header, body, attachment.
    const SmtpSettings smtp = SetMailSettings(input_);
    OutgoingMail mail;
    mail.from = input_.hesapAdiText();
    mail.subject = QStringLiteral("Tarvo Uyarı Mesajı: ") + b.kindText();
    const QString companyName = FirmaAdiGetir(dm_, QString::number(b.companyId));
    mail.body = govde(b, companyName);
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
        if (olusturan) ekle(KullaniciIletisimGetir(b.beyannameOlusturan));
        if (tescilEden) ekle(KullaniciIletisimGetir(b.beyannameTescilAlan));
        if (yonetici) ekle(YoneticiIletisimGetir());
        if (musteri) ekle(FirmaIletisimGetir(b.companyId));
    }
    const QString gonderilenler = alicilar.join(QLatin1Char(','));
    if (gonderilenler.isEmpty()) return;

    // 9-10. Send, report, log; any failure of these is a red line and leaves the notice unlogged.
    mail.to = gonderilenler;
    try {
        // Inside the try: a server that cannot name its database is a red line for this notice,
        // like any other failure of its send.
        if (veritabaniKimligi_.isEmpty()) veritabaniKimligi_ = DatabaseIdentity::read(dm_);
        mail.messageId =
            MessageId::uyariMesaji(veritabaniKimligi_, b.dosyaId, KacGunKaldi, mail.from);
        const DeliveryResult sonuc = transport_.gonder(smtp, mail);
        console_.KonsolaYaz(
            tescilNo + QStringLiteral(" tescil nolu ") + b.kindText() + QStringLiteral(" için"),
            Renk::Black);
        console_.KonsolaYaz(AddressList::gidenler(gonderilenler, sonuc.refused) +
                                QStringLiteral(" adres(ler)ine uyarı mesajı gönderildi."),
                            Renk::Black);
        // The mail went to the others; each address the server refused is said on its own.
        for (const RefusedRecipient& r : sonuc.refused)
            console_.KonsolaYaz(errorLine(QStringLiteral("(")) + tescilNo +
                                    QStringLiteral(") uyarı mesajı bu adrese gönderilemedi: ") +
                                    refusedText(r),
                                Renk::Red);
        plan_.MesajGittiKaydet(b.dosyaId, 0, KacGunKaldi, gonderilenler, mail.subject,
                               MessagePlan::withNote(mail.body, refusedNote(sonuc.refused)), dosya,
                               mail.messageId);
    } catch (const MailError& e) {
        // A server that cannot be reached or refuses the login ends the check's sending; the
        // notice stays unlogged and goes at the next check.
        if (e.stopsSending()) throw;
        console_.KonsolaYaz(
            errorLine(QStringLiteral("(")) + tescilNo + QStringLiteral(") ") + e.text(),
            Renk::Red);
    } catch (const std::exception& e) {
        console_.KonsolaYaz(
            errorLine(QStringLiteral("(")) + tescilNo + QStringLiteral(") ") + errorText(e),
            Renk::Red);
    }
    // 11. The file goes with `silici`.
}
