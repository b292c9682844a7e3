#include "rules/MailQueue.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/SqlValue.h"
#include "helpers/ErrorText.h"
#include "mail/AddressList.h"
#include "mail/GonderimHatti.h"
#include "mail/MailTransport.h"
#include "mail/MessageComposer.h"
#include "mail/MessageId.h"
#include "mail/OutgoingMail.h"
#include "mail/SetMailSettings.h"
#include "mail/SettingsInput.h"
#include "os/FileLock.h"
#include "plan/MessagePlan.h"
#include "rules/HourlyCap.h"

namespace {

const QString geciciKlasorAdi = QStringLiteral("epostatemp");

QString alan(const QSqlRecord& satir, const char* ad) {
    return SqlValue::text(satir.value(QLatin1String(ad)));
}

const char* const attachmentNameColumns[] = {"EKI1ADI", "EKI2ADI", "EKI3ADI"};
const char* const attachmentContentColumns[] = {"EKI1", "EKI2", "EKI3"};

}  // namespace

// One drain's folder for its rows' attachment files, under the database's own folder. A lock
// file beside it, held for as long as the drain lives, tells a running drain from one that was
// killed: the operating system drops the lock with the process, however it ends. The lock file
// is made and locked before the folder, so a folder without a held lock file is a left-over.
class MailQueue::DrainFolder {
public:
    explicit DrainFolder(QString databaseFolder) : databaseFolder_(std::move(databaseFolder)) {}
    ~DrainFolder() {
        if (path_.isEmpty()) return;
        QDir(path_).removeRecursively();
        QFile::remove(path_ + lockSuffix());
        lock_.reset();
        // Gone too when no other drain has a folder in it, so that an idle work folder is empty.
        QDir().rmdir(databaseFolder_);
    }
    DrainFolder(const DrainFolder&) = delete;
    DrainFolder& operator=(const DrainFolder&) = delete;

    static QString lockSuffix() { return QStringLiteral(".kilit"); }

    // The folder, made on first use. Throws EkDosyasiHatasi when it cannot be made.
    QString path() {
        if (!path_.isEmpty()) return path_;
        if (!QDir().mkpath(databaseFolder_))
            throw EkDosyasiHatasi(
                QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1")
                    .arg(QDir::toNativeSeparators(databaseFolder_)));
        const QString name =
            QStringLiteral("%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const QString folder = QDir(databaseFolder_).filePath(name);
        auto lock = std::make_unique<OsFileLock>(folder + lockSuffix());
        if (!lock->dene())
            throw EkDosyasiHatasi(
                QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1 (%2)")
                    .arg(QDir::toNativeSeparators(folder), lock->hata().isEmpty()
                                                               ? QStringLiteral("kilit alınamadı")
                                                               : lock->hata()));
        if (!QDir().mkdir(folder)) {
            lock.reset();
            QFile::remove(folder + lockSuffix());
            throw EkDosyasiHatasi(
                QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1")
                    .arg(QDir::toNativeSeparators(folder)));
        }
        lock_ = std::move(lock);
        path_ = folder;
        return path_;
    }

private:
    QString databaseFolder_;
    QString path_;
    std::unique_ptr<OsFileLock> lock_;
};

QString MailQueue::queueStatement(const TDM1& dm) {
    const SqlDialect& d = dm.dialect();
    QHash<QString, QString> types;  // lower-case column name -> type
    for (const QSqlRecord& r : dm.readAll(d.columnTypesQuery(QStringLiteral("EPOSTAQUE"))))
        types.insert(SqlValue::text(r.value(0)).toLower(), SqlValue::text(r.value(1)));
    // No columns: the table is not there (or not visible), and the database's own error says so.
    if (types.isEmpty()) return QStringLiteral("SELECT * FROM EPOSTAQUE");
    // Only the program's own column names go into the statement, never a name from the catalog.
    static const char* const read[] = {"EPOSTAQUEID", "DOSYAID",      "KIMEGIDECEK", "KONU",
                                       "MESAJ",       "EKLEMEZAMANI", "EKI1ADI",     "EKI1",
                                       "EKI2ADI",     "EKI2",         "EKI3ADI",     "EKI3"};
    QStringList columns;
    for (const char* c : read) {
        const QString name = QString::fromLatin1(c);
        const auto type = types.constFind(name.toLower());
        if (type == types.constEnd()) continue;
        const bool content =
            std::any_of(std::begin(attachmentContentColumns), std::end(attachmentContentColumns),
                        [&](const char* k) { return name == QLatin1String(k); });
        const QString bytes = content ? d.storedBytesExpression(name, *type) : QString();
        columns << (bytes.isEmpty() ? name : bytes + QStringLiteral(" AS ") + name);
    }
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM EPOSTAQUE");
}

QString MailQueue::rowDigest(const QSqlRecord& row, const QList<QByteArray>& contents) {
    // Every field with its length before it, so that no two different rows give the same
    // input by moving text from one field to the next.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&hash](const QByteArray& field) {
        const QByteArray length = QByteArray::number(field.size()) + ':';
        hash.addData(length);
        hash.addData(field);
    };
    const QVariant queued = row.value(QStringLiteral("EKLEMEZAMANI"));
    const QDateTime when = SqlValue::dateTime(queued);
    add(when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1()
                       : SqlValue::text(queued).toUtf8());
    for (const char* c : {"DOSYAID", "KIMEGIDECEK", "KONU", "MESAJ"})
        add(SqlValue::text(row.value(QLatin1String(c))).toUtf8());
    for (const char* c : attachmentNameColumns)
        add(SqlValue::text(row.value(QLatin1String(c))).toUtf8());
    for (const QByteArray& content : contents) add(content);
    return QString::fromLatin1(hash.result().toHex().left(12));
}

MailQueue::MailQueue(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                     SettingsInput& input, MailTransport& transport, const QString& workDir)
    : dm_(dm),
      console_(console),
      cap_(cap),
      plan_(plan),
      input_(input),
      transport_(transport),
      workDir_(workDir),
      denemeler_(dm) {}

QString MailQueue::bekletmeMetni(qint64 kuyrukId, const QString& konu, int sinir,
                                 const QString& neden) {
    return QStringLiteral(
               "HATA: %1 numaralı kuyruk satırı (%2) art arda %3 kez kalıcı olarak reddedildi; "
               "bekletmeye alındı ve artık gönderilmeyecek. Son hata: %4 Yeniden denemek için: "
               "zorirederer --retry %1")
        .arg(kuyrukId)
        .arg(konu)
        .arg(sinir)
        .arg(neden);
}

QString MailQueue::logFailedLine(const QString& subject, const QString& reason) {
    QString line = QStringLiteral("HATA: (") + subject +
                   QStringLiteral(
                       ") konulu mesaj gönderildi ancak günlüğe yazılamadı; kuyrukta "
                       "kaldı ve bir sonraki kontrolde yeniden gönderilecek.");
    if (!reason.isEmpty()) line += QLatin1Char(' ') + reason;
    return line;
}

QString MailQueue::geciciKlasor() const {
    return QDir(workDir_).filePath(geciciKlasorAdi);
}

QString MailQueue::yalinDosyaAdi(const QString& ad) {
    // The names come from other programs: a folder or drive part must never steer the file out
    // of the temporary folder, on Windows or elsewhere.
    const qsizetype ayrac =
        std::max({ad.lastIndexOf(QLatin1Char('/')), ad.lastIndexOf(QLatin1Char('\\')),
                  ad.lastIndexOf(QLatin1Char(':'))});
    const QString yalin = ad.mid(ayrac + 1);
    if (yalin.isEmpty() || yalin == QLatin1String(".") || yalin == QLatin1String(".."))
        return QString();
    return yalin;
}

QString MailQueue::notrEkAdi(const QString& ad, int sira) {
    QString notr = QStringLiteral("ek%1").arg(sira);
    const QString yalin = yalinDosyaAdi(ad);
    const qsizetype nokta = yalin.lastIndexOf(QLatin1Char('.'));
    if (nokta > 0) {
        // Kept so that the recipient's mail reader still knows what opens it.
        const QString uzanti = yalin.mid(nokta);
        if (uzanti.size() > 1 && uzanti.toUtf8().size() <= 16) notr += uzanti;
    }
    return notr;
}

QString MailQueue::ekDosyaAdi(const QString& ad, int sira) {
    const QString yalin = yalinDosyaAdi(ad);
    // A file name holds at most 255 bytes on Linux; the column holds 255 letters, and a Turkish
    // letter takes two bytes.
    if (yalin.isEmpty() || yalin.toUtf8().size() > 255 || yalin.contains(QChar(0)))
        return notrEkAdi(ad, sira);
    return yalin;
}

QString MailQueue::logMesaji(const QString& mesaj, const QStringList& ekAdlari) {
    QString metin =
        mesaj + QStringLiteral("\r\r") + QStringLiteral("Mesaj Ekleri (Bilgi amaçlıdır) ");
    for (const QString& ad : ekAdlari)
        if (!ad.isEmpty()) metin += QStringLiteral("  ") + ad;
    return metin;
}

// One queue row on its way out: the mail, and what its log row and its failures need.
struct MailQueue::SatirGonderimi {
    qint64 kuyrukId = 0;
    QVariant kuyrukIdDegeri;  // as read, for the deletion
    int dosyaId = 0;
    QString kime;
    QString konu;
    QStringList ekAdlari;
    SmtpSettings smtp;
    OutgoingMail mesaj;
    // The recipients the server refused while the mail went to the others.
    QList<RefusedRecipient> reddedilenler;
    // The row's attachment files: removed once its send has ended, however it ended.
    std::unique_ptr<QTemporaryDir> klasor;
};

MailQueue::SatirGonderimi MailQueue::hazirla(const QSqlRecord& satir, DrainFolder& klasor,
                                             const QString& veritabaniKimligi,
                                             bool besteyle) const {
    SatirGonderimi g;
    g.kuyrukIdDegeri = satir.value(QStringLiteral("EPOSTAQUEID"));
    g.kuyrukId = SqlValue::integer(g.kuyrukIdDegeri);
    g.dosyaId = static_cast<int>(SqlValue::integer(satir.value(QStringLiteral("DOSYAID"))));
    g.smtp = SetMailSettings(input_);
    g.kime = alan(satir, "KIMEGIDECEK");
    g.konu = alan(satir, "KONU");

    OutgoingMail& mesaj = g.mesaj;
    mesaj.from = input_.hesapAdiText();
    mesaj.to = g.kime;
    mesaj.subject = g.konu;
    mesaj.body = alan(satir, "MESAJ");
    // The contents as the filling program stored them, byte for byte (the statement asked the
    // server for their bytes).
    QList<QByteArray> contents;
    for (const char* c : attachmentContentColumns)
        contents << SqlValue::bytes(satir.value(QLatin1String(c)));
    mesaj.messageId = MessageId::kuyrukMesaji(veritabaniKimligi, g.kuyrukId,
                                              rowDigest(satir, contents), mesaj.from);

    // Each row writes into a folder of its own, named after its EPOSTAQUEID and made unique, and
    // each attachment into a numbered folder inside it: no two rows, no two instances and no two
    // attachments of one row whose names are alike (Windows does not tell "a.txt" from "A.TXT")
    // ever share a file. The folder goes with the row, whether its send succeeded, failed or an
    // error ended the drain.
    for (int i = 0; i < 3; ++i) {
        const QString saklanan = alan(satir, attachmentNameColumns[i]);
        if (saklanan.isEmpty()) continue;
        // A name ends at its first NUL, as the program that stored it reads it:
        // "fatura.pdf\0.exe" is fatura.pdf. Nothing before the NUL: the neutral name.
        const QString ad = saklanan.left(saklanan.indexOf(QChar(0)));
        g.ekAdlari.append(ad.isEmpty() ? notrEkAdi(ad, i + 1) : ad);
        if (!g.klasor) {
            const QString drainFolder = klasor.path();
            g.klasor = std::make_unique<QTemporaryDir>(
                QDir(drainFolder).filePath(alan(satir, "EPOSTAQUEID") + QStringLiteral("-XXXXXX")));
            if (!g.klasor->isValid())
                throw EkDosyasiHatasi(
                    QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1 (%2)")
                        .arg(QDir::toNativeSeparators(drainFolder), g.klasor->errorString()));
        }
        const QString ekKlasoru = g.klasor->filePath(QString::number(i + 1));
        if (!QDir().mkpath(ekKlasoru))
            throw EkDosyasiHatasi(
                QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1")
                    .arg(QDir::toNativeSeparators(ekKlasoru)));
        const QByteArray& icerik = contents.at(i);
        auto yaz = [&](const QString& dosyaAdi, QString& hataMetni) {
            const QString yol = QDir(ekKlasoru).filePath(dosyaAdi);
            QFile dosya(yol);
            const bool yazildi = dosya.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                 dosya.write(icerik) == icerik.size() && dosya.flush();
            hataMetni =
                QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(yol), dosya.errorString());
            return yazildi ? yol : QString();
        };
        QString hataMetni;
        const QString ekAdi = ekDosyaAdi(ad, i + 1);
        QString yol = yaz(ekAdi, hataMetni);
        // A name this system's files cannot carry (too long, or a character the file system
        // forbids) goes under the neutral name; only when that fails too is the folder at fault.
        const QString notr = notrEkAdi(ad, i + 1);
        if (yol.isEmpty() && ekAdi != notr) yol = yaz(notr, hataMetni);
        if (yol.isEmpty())
            throw EkDosyasiHatasi(QStringLiteral("Ek dosyası yazılamadı: %1").arg(hataMetni));
        mesaj.attachments.append(yol);
    }
    // Composed here, when the drain's side has the time, so that the transport's own work on
    // this mail is only the exchange. A mail that cannot be composed is left to the transport,
    // which then fails it the usual way.
    if (besteyle) {
        try {
            mesaj.hazirIcerik = MessageComposer::olustur(mesaj, QDateTime::currentDateTime());
        } catch (const MailError&) {
        }
    }
    return g;
}

QString MailQueue::databaseFolder(const QString& databaseIdentity) const {
    return QDir(geciciKlasor()).filePath(databaseIdentity);
}

QStringList MailQueue::removeLeftovers() {
    QStringList failures;
    const QDir temp(geciciKlasor());
    // The usual case, an empty or missing folder, costs no statement.
    if (temp.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return failures;
    if (databaseIdentity_.isEmpty()) databaseIdentity_ = DatabaseIdentity::oku(dm_);
    const QDir own(databaseFolder(databaseIdentity_));
    if (!own.exists()) return failures;
    const QString suffix = DrainFolder::lockSuffix();
    const QFileInfoList entries =
        own.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            // Never made by a drain: only the link goes, never what it points to.
            if (!QFile::remove(entry.absoluteFilePath()))
                failures << QDir::toNativeSeparators(entry.absoluteFilePath());
            continue;
        }
        QString folder;
        if (entry.isDir())
            folder = entry.absoluteFilePath();
        else if (entry.fileName().endsWith(suffix))
            folder = entry.absoluteFilePath().chopped(suffix.size());
        else
            continue;
        // The lock file of a folder is seen once, with the folder or alone.
        if (!entry.isDir() && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) continue;
        // Taken only when no drain holds it: its owner has ended (or never made it).
        OsFileLock lock(folder + suffix);
        if (!lock.dene()) {
            if (!lock.hata().isEmpty()) failures << QDir::toNativeSeparators(folder);
            continue;
        }
        const bool removed = !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
        QFile::remove(folder + suffix);
        if (!removed) failures << QDir::toNativeSeparators(folder);
    }
    QDir().rmdir(own.absolutePath());
    return failures;
}

void MailQueue::attachmentFailed(const QSqlRecord& row, const QString& reason) {
    const qint64 id = SqlValue::integer(row.value(QStringLiteral("EPOSTAQUEID")));
    const QString subject = alan(row, "KONU");
    console_.KonsolaYaz(QStringLiteral("HATA: (") + subject +
                            QStringLiteral(") konulu mesaj gönderilemedi! ") + reason,
                        Renk::Kirmizi);
    transport_.notSent();
    // A fault of this computer's work folder, not of the row: it never counts towards holding.
    denemeler_.basarisizKaydet(id, plan_.saat().now(), QStringLiteral("dosya"), false, reason,
                               QString(), kaliciHataSiniri_);
}

// The transaction of the next log row, opened while the mail is still on the wire, so that
// writing the row takes three round trips to the database once the mail is out, not four. It
// only ever holds that log row: before any other statement it is given back, empty.
class MailQueue::OnceAcilanIslem {
public:
    explicit OnceAcilanIslem(const TDM1& dm) : dm_(dm) {}
    ~OnceAcilanIslem() { birak(); }
    OnceAcilanIslem(const OnceAcilanIslem&) = delete;
    OnceAcilanIslem& operator=(const OnceAcilanIslem&) = delete;

    // An opening that fails (a connection lost meanwhile) is left to the log row itself, which
    // then meets the same error with its mail in hand and reports it.
    void ac() noexcept {
        if (acik_) return;
        try {
            dm_.transaction();
            acik_ = true;
        } catch (...) {
        }
    }
    // Nothing was written in it: rolling back only ends it.
    void birak() noexcept {
        if (!acik_) return;
        acik_ = false;
        try {
            dm_.rollback();
        } catch (...) {
        }
    }
    // Hands the open transaction to the log row; false when there is none.
    bool devral() { return std::exchange(acik_, false); }

private:
    const TDM1& dm_;
    bool acik_ = false;
};

bool MailQueue::sonucuAl(GonderimHatti& hat, SatirGonderimi& g, OnceAcilanIslem& islem) {
    const QString& konu = g.konu;
    bool gonderildi = false;
    try {
        g.reddedilenler = hat.sonuc().refused;
        gonderildi = true;
    } catch (const TeslimDurduruldu&) {
        // Withdrawn by this drain as it ended: nothing went out and nothing failed.
    } catch (const MailError& e) {
        // A server that cannot be reached or refuses the login ends the check's sending; the row
        // stays for the next check. The attempt is recorded, but never as a refusal of this row.
        islem.birak();
        if (e.gonderimiDurdurur()) {
            g.klasor.reset();
            denemeler_.basarisizKaydet(g.kuyrukId, plan_.saat().now(), QueueAttempts::hataTuru(e),
                                       false, e.text(), g.smtp.password, kaliciHataSiniri_);
            throw;
        }
        console_.KonsolaYaz(QStringLiteral("HATA: (") + konu +
                                QStringLiteral(") konulu mesaj gönderilemedi!") + e.text(),
                            Renk::Kirmizi);
        if (denemeler_.basarisizKaydet(g.kuyrukId, plan_.saat().now(), QueueAttempts::hataTuru(e),
                                       QueueAttempts::kaliciRet(e), e.text(), g.smtp.password,
                                       kaliciHataSiniri_))
            console_.KonsolaYaz(bekletmeMetni(g.kuyrukId, konu, kaliciHataSiniri_, e.text()),
                                Renk::Kirmizi);
    } catch (const std::exception& e) {
        islem.birak();
        const QString metin = QString::fromUtf8(e.what());
        console_.KonsolaYaz(QStringLiteral("HATA: (") + konu +
                                QStringLiteral(") konulu mesaj gönderilemedi!") + metin,
                            Renk::Kirmizi);
        denemeler_.basarisizKaydet(g.kuyrukId, plan_.saat().now(), QStringLiteral("diger"), false,
                                   metin, g.smtp.password, kaliciHataSiniri_);
    }
    g.klasor.reset();
    return gonderildi;
}

QString MailQueue::kaydet(const SatirGonderimi& g, const QHash<qint64, bool>& kayitlar,
                          OnceAcilanIslem& islem) {
    // The log row and the deletion stand or fall together: a logged mail never stays queued and
    // a queued mail is never deleted unlogged. When either fails, the row stays and goes again
    // at the next check. The deletion must take exactly this one row: when it is gone already,
    // someone else sent it too, and this log row would count it twice.
    if (!islem.devral()) dm_.transaction();
    int silinen = 0;
    try {
        plan_.logSatiriEkle(g.dosyaId, 1, 0, g.kime, g.konu,
                            MessagePlan::notuEkle(logMesaji(g.mesaj.body, g.ekAdlari),
                                                  refusedNote(g.reddedilenler)),
                            QVariant(), g.mesaj.messageId);
        silinen = dm_.exec(QStringLiteral("DELETE FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"),
                           {g.kuyrukIdDegeri});
        if (silinen == 1) {
            // The row's failures go with it: a later row that happens to get the same
            // EPOSTAQUEID starts clean. A row that never failed has nothing to remove, and the
            // usual mail costs no statement for it.
            if (kayitlar.contains(g.kuyrukId)) dm_.exec(QueueAttempts::silKomutu(), {g.kuyrukId});
            dm_.commit();
        }
    } catch (...) {
        dm_.rollback();
        throw;
    }
    if (silinen == 1) return QString();
    dm_.rollback();
    return QStringLiteral("HATA: (") + g.konu +
           QStringLiteral(
               ") konulu mesajın kuyruk kaydı silinemedi (silinen satır: %1); "
               "günlük kaydı geri alındı. Mesaj başka bir iş istasyonundan da "
               "gönderilmiş olabilir.")
               .arg(silinen);
}

void MailQueue::TescilKontrolEtMesajGonder() {
    // The folder is only needed for attachments: when it cannot be made, a row that carries one
    // fails at its write, while rows without attachments (and an empty queue) go on.
    QDir().mkpath(geciciKlasor());

    QList<QSqlRecord> kuyruk;
    try {
        kuyruk = dm_.readAll(queueStatement(dm_));
    } catch (const DatabaseError& e) {
        throw DatabaseError(
            QStringLiteral("Giden e-posta kuyruğu (EPOSTAQUE) okunamadı! %1").arg(e.text()));
    }

    // An empty queue costs these two statements (the column types and the queue): the records
    // of rows that are gone wait for the next drain that has work, and nothing reads them
    // meanwhile (the status joins the queue).
    if (kuyruk.isEmpty()) return;

    // Records of rows that are gone (sent elsewhere, or deleted by their own program) go in
    // one statement; then the rows with a record, held or not, are known before any of them
    // could be tried. The check lock keeps other instances from adding records meanwhile.
    denemeler_.sahipsizleriSil();
    const QHash<qint64, bool> kayitlar = denemeler_.kayitlar();

    const QString veritabaniKimligi = DatabaseIdentity::oku(dm_);
    // This drain's own folder for the rows' attachment files, made when the first one needs it;
    // it outlives every row's send and goes when the drain ends.
    DrainFolder drainFolder(databaseFolder(veritabaniKimligi));
    // The hourly count is read once here and kept while the rows go out.
    cap_.baslat(plan_);

    // The rows go out one after another over one connection, closed when the drain ends.
    // Where the transport allows, a row's log row is written while the next row is on the
    // wire, and that next row is handed over only once the log row stands: at any moment at
    // most one mail has gone out without its log row, as when they go strictly one by one.
    MailOturumu oturum(transport_);
    OnceAcilanIslem islem(dm_);
    std::deque<SatirGonderimi> yolda;         // started, in order; results not yet taken
    std::optional<SatirGonderimi> yazilacak;  // handed over; its log row not yet written
    // The row due next, prepared (its files written, its message composed) while the one
    // before it is on the wire; what preparing it threw waits for its turn.
    qsizetype hazirSira = -1;
    std::optional<SatirGonderimi> hazir;
    std::exception_ptr hazirHata;
    // Made last, so that it is gone first: however the drain ends, the thread has finished with
    // the mails and their files before they go.
    GonderimHatti hat(transport_);

    // A held row costs nothing: no cap, no file, no connection.
    auto siradaki = [&](qsizetype i) {
        while (i < kuyruk.size() && kaliciHataSiniri_ > 0 &&
               kayitlar.value(SqlValue::integer(kuyruk.at(i).value(QStringLiteral("EPOSTAQUEID"))),
                              false))
            ++i;
        return i;
    };
    auto onceHazirla = [&](qsizetype i) {
        hazirSira = i;
        hazir.reset();
        hazirHata = nullptr;
        if (i >= kuyruk.size()) return;
        try {
            // When the last mail had to wait for its log row, the log is what holds the drain
            // back, and the message is better composed by the transport.
            hazir = hazirla(kuyruk.at(i), drainFolder, veritabaniKimligi, !hat.kapidaBekledi());
        } catch (...) {
            hazirHata = std::current_exception();
        }
    };

    auto sonucuAlYolda = [&](bool islemAc = true) {
        if (yolda.empty()) return;
        SatirGonderimi g = std::move(yolda.front());
        yolda.pop_front();
        // While the mail finishes on the wire, its log row's transaction is opened.
        if (islemAc && hat.arkaPlanda() && !yazilacak) islem.ac();
        if (sonucuAl(hat, g, islem))
            yazilacak = std::move(g);
        else if (!yolda.empty())
            hat.surdur();  // the row after it was started ahead and waits for this word
    };
    // The console lines of a mail that went out are written once its log row is; while the next
    // mail waits for that row, they wait for the next mail to be let through.
    QList<QPair<QString, Renk>> bekleyenSatirlar;
    auto satirlariYaz = [&] {
        for (const auto& [metin, renk] : std::as_const(bekleyenSatirlar))
            console_.KonsolaYaz(metin, renk);
        bekleyenSatirlar.clear();
    };
    // A mail is reported as sent only once its log row stands. When the database does not take
    // the log row, the red line says that the mail went out but stays queued, and the error
    // ends the drain.
    auto yazilacagiYaz = [&](bool satirlarBekler = false) {
        if (!yazilacak) return;
        const SatirGonderimi g = std::move(*yazilacak);
        yazilacak.reset();
        QString uyari;
        try {
            uyari = kaydet(g, kayitlar, islem);
        } catch (const std::exception& e) {
            bekleyenSatirlar.append({logFailedLine(g.konu, hataMetni(e)), Renk::Kirmizi});
            satirlariYaz();
            throw;
        } catch (...) {
            bekleyenSatirlar.append({logFailedLine(g.konu, QString()), Renk::Kirmizi});
            satirlariYaz();
            throw;
        }
        bekleyenSatirlar.append({AddressList::gidenler(g.kime, g.reddedilenler) +
                                     QStringLiteral(" adres(ler)ine (") + g.konu +
                                     QStringLiteral(") konulu mesaj gönderildi."),
                                 Renk::Siyah});
        // The mail went to the others; each address the server refused is said on its own.
        for (const RefusedRecipient& r : std::as_const(g.reddedilenler))
            bekleyenSatirlar.append(
                {QStringLiteral("HATA: (") + g.konu +
                     QStringLiteral(") konulu mesaj bu adrese gönderilemedi: ") + refusedText(r),
                 Renk::Kirmizi});
        if (!uyari.isEmpty()) bekleyenSatirlar.append({uyari, Renk::Kirmizi});
        if (!satirlarBekler) satirlariYaz();
    };

    // Tries to write the log row of a mail that went out as the drain ends; when the database no
    // longer takes it, its red line has been written and what ended the drain is reported.
    auto sonunuYaz = [&] {
        try {
            yazilacagiYaz();
        } catch (...) {
        }
    };

    // The row that was started before its turn came, while the one before it was on the wire.
    qsizetype oncedenBaslayan = -1;
    try {
        for (qsizetype i = siradaki(0); i < kuyruk.size(); i = siradaki(i + 1)) {
            // The mail on its way ends first: a server gone away ends the drain, and a mail
            // handed over counts towards the cap.
            sonucuAlYolda();
            if (oncedenBaslayan != i) {
                // Where the kept count alone cannot decide, the cap is asked after that mail's
                // log row is written, exactly as when mails go one by one.
                if (yazilacak && !cap_.bellektenAcik(HourlyCap::adresSayisi(yazilacak->kime)))
                    yazilacagiYaz();
                // The log is read outside of any transaction.
                if (!cap_.bellektenAcik(0)) islem.birak();
                int gidenMesajSayisi = 0;
                if (cap_.SinirDoldu(gidenMesajSayisi)) {
                    yazilacagiYaz();
                    cap_.limitRaporuYaz(gidenMesajSayisi);
                    return;
                }

                std::optional<SatirGonderimi> g;
                try {
                    if (hazirSira == i) {
                        if (hazirHata) std::rethrow_exception(hazirHata);
                        g = std::move(hazir);
                    } else {
                        g = hazirla(kuyruk.at(i), drainFolder, veritabaniKimligi, false);
                    }
                } catch (const EkDosyasiHatasi& e) {
                    // A work folder that is read-only or full fails the rows that carry an
                    // attachment, one by one; the rows without one still go.
                    hazirSira = -1;
                    hazir.reset();
                    yazilacagiYaz();
                    attachmentFailed(kuyruk.at(i), e.text());
                    continue;
                }
                hazirSira = -1;
                hazir.reset();
                hat.baslat(g->smtp, g->mesaj);
                yolda.push_back(std::move(*g));
            }
            oncedenBaslayan = -1;
            yazilacagiYaz(true);
            hat.karar(true);
            satirlariYaz();
            if (!hat.arkaPlanda()) {
                // Sent already: its log row is written before the next row is looked at.
                sonucuAlYolda();
                yazilacagiYaz();
                continue;
            }
            // The next row is made ready while this one is on the wire. When the kept count lets
            // it go whatever becomes of this one, it is started too: it goes as soon as this one
            // is out (not after a failure, until the drain has seen it), and still waits at its
            // end for this one's log row.
            const qsizetype j = siradaki(i + 1);
            onceHazirla(j);
            if (j < kuyruk.size() && hazir &&
                cap_.bellektenAcik(HourlyCap::adresSayisi(yolda.back().kime))) {
                hat.baslat(hazir->smtp, hazir->mesaj);
                yolda.push_back(std::move(*hazir));
                hazir.reset();
                hazirSira = -1;
                oncedenBaslayan = j;
            }
        }
        sonucuAlYolda();
        yazilacagiYaz();
    } catch (...) {
        // The drain ends here. A mail short of its point of no return is withdrawn; a mail that
        // went out gets its log row if the database still takes it, and otherwise stays queued
        // and goes again at the next check.
        hat.hepsiniGeriCek();
        satirlariYaz();
        sonunuYaz();
        while (!yolda.empty()) {
            try {
                sonucuAlYolda(false);
            } catch (...) {
                // What ended the drain is what is reported.
            }
            sonunuYaz();
        }
        throw;
    }
}
