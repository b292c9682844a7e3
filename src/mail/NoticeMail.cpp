/*
 * Sends one deadline warning for a watched declaration. MailGonder() writes the report bytes to a
 * file in the tempmail folder under the work directory. It then builds the mail from the settings
 * input, the company name and the body text, with the file attached, and asks recipients() whom
 * the plan names. After sending through the transport it reports each outcome on the console and
 * logs the mail in the plan. The contact helpers each read one row of KULLANICI or ADRES, and once
 * its path is known the file is deleted on every way out of MailGonder().
 */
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

QString NoticeMail::reportFolder() const {
    return QDir(workDir_).filePath(QStringLiteral("tempmail"));
}

QString NoticeMail::DosyaNoGetir(int year, int number) {
    QString no = QString::number(number);
    // Numbers shorter than six digits get leading zeros, so 2015 and 42 give 2015_000042; longer
    // numbers stay whole until the 16-character cut.
    if (no.size() < 6) no = QString(6 - no.size(), QLatin1Char('0')) + no;
    return (QString::number(year) + QLatin1Char('_') + no).left(16);
}

QString NoticeMail::reportFileName(const QString& tescilNo, int year, int number) {
    QString name = tescilNo.isEmpty() ? DosyaNoGetir(year, number) : tescilNo;
    for (QChar& c : name) {
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    }
    return name + QStringLiteral(".html");
}

NoticeMail::Contact NoticeMail::contact(const TDM1& dm, const QString& sql) {
    Contact i;
    const auto rows = dm.readAll(sql);
    // Only the first row counts, and only its columns 1 and 2 (address and mobile) are read. With
    // no row, found stays false and both texts stay empty.
    if (!rows.isEmpty()) {
        i.found = true;
        i.email = SqlValue::text(rows.first().value(1));
        i.mobile = SqlValue::text(rows.first().value(2));
    }
    return i;
}

NoticeMail::Contact NoticeMail::managerContact(const TDM1& dm) {
    return contact(
        dm, QStringLiteral(
                "SELECT KULLANICIID,EPOSTA,CEPTEL FROM KULLANICI WHERE LOGONADI = 'YONETICI'"));
}

NoticeMail::Contact NoticeMail::userContact(const TDM1& dm, int userId) {
    return contact(
        dm, QStringLiteral("SELECT KULLANICIID,EPOSTA,CEPTEL FROM KULLANICI WHERE KULLANICIID = ") +
                QString::number(userId));
}

NoticeMail::Contact NoticeMail::companyContact(const TDM1& dm, int addressId) {
    return contact(
        dm, QStringLiteral("SELECT ADRESID,ILGILIEPOSTA,ILGILICEPTEL FROM ADRES WHERE ADRESID = ") +
                QString::number(addressId));
}

NoticeMail::Contact NoticeMail::YoneticiIletisimGetir() const {
    return managerContact(dm_);
}

NoticeMail::Contact NoticeMail::KullaniciIletisimGetir(int userId) const {
    return userContact(dm_, userId);
}

NoticeMail::Contact NoticeMail::FirmaIletisimGetir(int addressId) const {
    return companyContact(dm_, addressId);
}

QString NoticeMail::noticeBody(const WatchedDeclaration& b, const QString& companyName) const {
    const RegionalFormat& rf = RegionalFormat::instance();
    const int KacGunKaldi = b.daysLeft;
    // A negative day count means the deadline has passed; the count is widened to qint64 before
    // negating, so even the smallest int turns positive.
    const QString deadlineLine =
        KacGunKaldi >= 0 ? QStringLiteral("Sürenin dolmasına ") + QString::number(KacGunKaldi) +
                               QStringLiteral(" gün kaldı.")
                         : QStringLiteral("Kapatma süresi ") +
                               QString::number(-static_cast<qint64>(KacGunKaldi)) +
                               QStringLiteral(" gün geçmiştir.");
    const QStringList lines{
        QStringLiteral("Tarvo Uyarı Mesajı"),
        QString(),
        companyName + QStringLiteral(" Firmasina ait ") + b.tescilNo + QStringLiteral(" nolu ve ") +
            rf.dateFieldText(b.tescilTarihi) + QStringLiteral(" tarihli ") + b.kindText() +
            QStringLiteral(" beyannamesi henüz kapatılmamıştır."),
        QStringLiteral("Beyannamenin kapatılması için süre sonu ") + rf.dateFieldText(b.periodEnd) +
            QStringLiteral(" tarihidir."),
        deadlineLine,
        QStringLiteral("Bakiye listesi raporu mesaj ekindeki dosyada yer almaktadır."),
        QString(),
        QStringLiteral("İyi çalışmalar."),
        QString(),
        QStringLiteral(
            "Bu mesaj ZorirEderer uygulaması tarafindan otomatik olarak gönderilmiştir."),
        rf.dateFieldText(clock_.now()),
    };
    QString body;
    // Every line, including the last, ends in CR LF; makeBodyPart turns these into the library's
    // own line ends.
    for (const QString& s : lines) body += s + QStringLiteral("\r\n");
    return body;
}

QStringList NoticeMail::recipients(const TDM1& dm, MessagePlan& plan, const WatchedDeclaration& b) {
    QStringList out;
    // Skips a contact that was not found or has no address, and any address already in the list in
    // another letter case, so the first match keeps its place.
    auto add = [&out](const Contact& i) {
        if (!i.found || i.email.isEmpty()) return;
        for (const QString& a : out)
            if (a.compare(i.email, Qt::CaseInsensitive) == 0) return;
        out << i.email;
    };
    bool toCreator = false, toRegistrant = false, toManager = false, toCustomer = false;
    // The plan is asked with 0 as its first argument and the day count; when it answers false, no
    // contact is looked up and the list stays empty.
    if (plan.MesajKimeGidecek(0, b.daysLeft, toCreator, toRegistrant, toManager, toCustomer)) {
        if (toCreator) add(userContact(dm, b.beyannameOlusturan));
        if (toRegistrant) add(userContact(dm, b.beyannameTescilAlan));
        if (toManager) add(managerContact(dm));
        if (toCustomer) add(companyContact(dm, b.companyId));
    }
    return out;
}

void NoticeMail::MailGonder(const WatchedDeclaration& b, const QByteArray& report) {
    const QString& tescilNo = b.tescilNo;
    const int KacGunKaldi = b.daysLeft;

    // 1. The report folder; without it nothing is written, sent or logged.
    QDir folder(reportFolder());
    // mkpath also creates missing parents; existence is checked again rather than relying on the
    // result of mkpath.
    if (!folder.exists()) QDir().mkpath(folder.path());
    if (!folder.exists()) {
        console_.KonsolaYaz(errorLine(QStringLiteral("(")) + tescilNo +
                                QStringLiteral(") Rapor klasörü oluşturulamadı: ") + folder.path(),
                            Renk::Red);
        transport_.notSent();
        return;
    }

    // 2. The report file, overwritten when it exists. A work folder that is read-only or full
    // fails this notice alone: it stays unlogged and is tried again at the next check, and the
    // rest of the check (the queued mails without attachments among them) goes on.
    const QString reportFile = folder.filePath(reportFileName(tescilNo, b.dosyaYil, b.dosyaNo));
    // Declared before the write, so every return and every exception from here on deletes the
    // file, including lookup errors passed to the caller and a partly written file.
    struct FileRemover {
        QString path;
        ~FileRemover() { QFile::remove(path); }
    } remover{reportFile};
    {
        // A plain write: the file lives only for this one send, so it needs no flush to disk.
        QFile f(reportFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(report) != report.size() || !f.flush()) {
            console_.KonsolaYaz(errorLine(QStringLiteral("(")) + tescilNo +
                                    QStringLiteral(") uyarı mesajı gönderilemedi! Rapor dosyası "
                                                   "yazılamadı: %1 (%2)")
                                        .arg(QDir::toNativeSeparators(reportFile), f.errorString()),
                                Renk::Red);
            transport_.notSent();
            return;
        }
    }
    // 3-6. Settings, header, body, attachment.
    const SmtpSettings smtp = SetMailSettings(input_);
    OutgoingMail mail;
    mail.from = input_.accountText();
    mail.subject = QStringLiteral("Tarvo Uyarı Mesajı: ") + b.kindText();
    const QString companyName = FirmaAdiGetir(dm_, QString::number(b.companyId));
    mail.body = noticeBody(b, companyName);
    if (QFile::exists(reportFile)) mail.attachments << reportFile;

    // 7-8. Recipients from the plan's flags.
    const QStringList recipients = NoticeMail::recipients(dm_, plan_, b);
    const QString sentTo = recipients.join(QLatin1Char(','));
    // With nobody to send to, the notice ends here: nothing is sent, reported or logged.
    if (sentTo.isEmpty()) return;

    // 9-10. Send, report, log; any failure of these is a red line and leaves the notice unlogged.
    mail.to = sentTo;
    try {
        // Inside the try: a server that cannot name its database is a red line for this notice,
        // like any other failure of its send.
        if (databaseId_.isEmpty()) databaseId_ = DatabaseIdentity::read(dm_);
        // The ID rests on the database, the file key and the day count, so resending the same
        // notice for the same day count carries the same ID.
        mail.messageId = MessageId::forNotice(databaseId_, b.dosyaId, KacGunKaldi, mail.from);
        const DeliveryResult result = transport_.send(smtp, mail);
        console_.KonsolaYaz(
            tescilNo + QStringLiteral(" tescil nolu ") + b.kindText() + QStringLiteral(" için"),
            Renk::Black);
        console_.KonsolaYaz(AddressList::acceptedOf(sentTo, result.refused) +
                                QStringLiteral(" adres(ler)ine uyarı mesajı gönderildi."),
                            Renk::Black);
        // The mail went to the others; each address the server refused is said on its own.
        for (const RefusedRecipient& r : result.refused)
            console_.KonsolaYaz(errorLine(QStringLiteral("(")) + tescilNo +
                                    QStringLiteral(") uyarı mesajı bu adrese gönderilemedi: ") +
                                    refusedText(r),
                                Renk::Red);
        // Logged only after a send that returned, with the full recipient list, the body plus a
        // note on refused addresses, the file path and the Message-ID.
        plan_.MesajGittiKaydet(b.dosyaId, 0, KacGunKaldi, sentTo, mail.subject,
                               MessagePlan::withNote(mail.body, refusedNote(result.refused)),
                               reportFile, mail.messageId);
    } catch (const MailError& e) {
        // A server that cannot be reached or refuses the login ends the check's sending; the
        // notice stays unlogged and goes at the next check.
        if (e.stopsSending()) throw;
        console_.KonsolaYaz(
            errorLine(QStringLiteral("(")) + tescilNo + QStringLiteral(") ") + e.text(), Renk::Red);
    } catch (const std::exception& e) {
        // MailError is caught first, so its own text and its stopsSending() decision apply before
        // this general handler.
        console_.KonsolaYaz(
            errorLine(QStringLiteral("(")) + tescilNo + QStringLiteral(") ") + errorText(e),
            Renk::Red);
    }
    // 11. The file goes with `remover`.
}
