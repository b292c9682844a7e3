#include "rules/Check.h"

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SettingsRecord.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/SecretScrubber.h"
#include "mail/MailTransport.h"
#include "plan/CheckObserver.h"
#include "rules/CountingTransport.h"
#include "rules/DeadlineScan.h"
#include "rules/HourlyCap.h"
#include "rules/MailQueue.h"
#include "rules/QueueAttempts.h"

Check::Check(TDM1& dm, Console& console, const SettingsRecord& settings, HourlyCap& cap,
             DeadlineScan& scan, MailQueue& queue, CountingTransport& tally, const Clock& clock)
    : dm_(dm),
      console_(console),
      settings_(settings),
      cap_(cap),
      scan_(scan),
      queue_(queue),
      tally_(tally),
      clock_(clock),
      lock_(dm),
      outcomes_(dm, QStringLiteral("kontrol")) {}

QString Check::kindWord(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::Database:
        case AppError::Kind::DatabaseUnreachable:
            return QStringLiteral("veritabani");
        case AppError::Kind::File:
            return QStringLiteral("dosya");
        case AppError::Kind::Settings:
        case AppError::Kind::SettingsRow:
            return QStringLiteral("ayar");
        case AppError::Kind::Password:
            return QStringLiteral("sifre");
        case AppError::Kind::MailConnection:
            return QStringLiteral("baglanti");
        case AppError::Kind::MailLogin:
            return QStringLiteral("kimlik");
        case AppError::Kind::RecipientRefused:
            return QStringLiteral("alici");
        case AppError::Kind::MessageRefused:
            return QStringLiteral("mesaj");
        case AppError::Kind::NotFound:
            break;
    }
    return QStringLiteral("diger");
}

QString Check::errorKind(const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    if (!app) return QStringLiteral("diger");
    // A refusal of the mail server also says whether it was for good, as the queue's attempt
    // records keep it.
    if (const auto* mail = dynamic_cast<const MailError*>(app))
        return QueueAttempts::failureKind(*mail);
    return kindWord(app->kind());
}

void Check::refreshConnection() {
    if (dm_.refreshConnection()) console_.KonsolaYaz(TDM1::reconnectedText(), Renk::Black);
}

int Check::unsentCount() const {
    return tally_.unsentCount();
}

QString Check::skippedLine() {
    return QStringLiteral(
        "Kontrol şu anda başka bir iş istasyonunda yürütülüyor; bu kontrol atlandı.");
}

void Check::run() {
    tally_.reset();
    // On a database server the lock is the check's first round trip, and so also the test that
    // the connection is still there: when the server has dropped it (a restart), the connection
    // is made again and the lock asked for once more, within this same check.
    bool locked = false;
    try {
        locked = lock_.tryLock();
    } catch (const DatabaseError&) {
        refreshConnection();
        locked = lock_.tryLock();
    }
    if (!locked) {
        console_.KonsolaYaz(skippedLine(), Renk::Blue);
        try {
            outcomes_.skipped(clock_.now());
        } catch (const std::exception& e) {
            reportRecordFailure(errorText(e));
        }
        if (observer_)
            observer_->checkEnded(CheckOutcomes::jsonText(CheckOutcomes::Outcome::Skipped),
                                  QString(), QString(), false);
        return;
    }
    // Given back however the check ends, an error included.
    struct LockReleaser {
        CheckLock& lock;
        ~LockReleaser() { lock.unlock(); }
    } releaser{lock_};

    // The record of the check is never what stops it: a failure to write it is said once, at
    // the end, unless the check's own error already explains it.
    QString recordError;
    try {
        outcomes_.started(clock_.now());
    } catch (const std::exception& e) {
        recordError = errorText(e);
    }
    const QStringList secrets{settings_.msj_ePostaSifre, dm_.config().password};
    auto record = [&](CheckOutcomes::Outcome outcome, const QString& kind, const QString& text) {
        try {
            outcomes_.ended(clock_.now(), outcome, kind, text, tally_.unsentCount(), secrets);
        } catch (const std::exception& e) {
            if (recordError.isEmpty()) recordError = errorText(e);
        }
        if (observer_)
            observer_->checkEnded(CheckOutcomes::jsonText(outcome), kind,
                                  SecretScrubber::scrub(text, secrets),
                                  tally_.attemptedCount() > 0);
    };

    CheckOutcomes::Outcome outcome = CheckOutcomes::Outcome::Ok;
    QString kind;
    QString text;
    try {
        removeLeftovers();

        int sentAddresses = 0;
        cap_.SonBirSaatteFazlaMesajVar(sentAddresses);
        console_.KonsolaYaz(
            QStringLiteral("Son bir saatte giden mesaj sayısı: ") + QString::number(sentAddresses),
            Renk::Black);
        if (settings_.msj_ePostaAcik) {
            console_.KonsolaYaz(QStringLiteral("Mail gönderimleri kontrol ediliyor."), Renk::Blue);
            try {
                {
                    // The notices of the scan share one connection; the queue opens its own.
                    MailSession session(tally_);
                    scan_.BeyannameKontrolEtMesajGonder();
                }
                queue_.TescilKontrolEtMesajGonder();
            } catch (const MailError& e) {
                // Only the failures that every further mail would meet come this far.
                const QString server = e.server().isEmpty()
                                           ? QString()
                                           : QStringLiteral(" (") + e.server() + QLatin1Char(')');
                // What to look at follows the server's words: the server and port for a
                // server not reached, the account and password for a refused login.
                QString reason = e.text().trimmed();
                const QString whatToCheck = e.whatToCheck();
                if (!whatToCheck.isEmpty())
                    reason += (reason.endsWith(QLatin1Char('.')) ? QStringLiteral(" ")
                                                                 : QStringLiteral(". ")) +
                              whatToCheck;
                console_.KonsolaYaz(errorLine(QStringLiteral("ePosta sunucusu")) + server +
                                        QStringLiteral(" kullanılamıyor; bu kontrolde başka "
                                                       "ePosta gönderilmeyecek: ") +
                                        reason,
                                    Renk::Red);
                outcome = CheckOutcomes::Outcome::Failed;
                kind = errorKind(e);
                text = QStringLiteral("ePosta sunucusu") + server +
                       QStringLiteral(" kullanılamıyor: ") + e.text();
            }
            console_.KonsolaYaz(QStringLiteral("İşlemler tamamlandı."), Renk::Blue);
            if (outcome == CheckOutcomes::Outcome::Ok && tally_.unsentCount() > 0) {
                outcome = CheckOutcomes::Outcome::Failed;
                kind = QStringLiteral("gonderim");
                text = QStringLiteral("%1 e-posta gönderilemedi (nedenleri konsolda).")
                           .arg(tally_.unsentCount());
            }
        } else {
            console_.KonsolaYaz(QStringLiteral("ePosta gönderimi kapalı!"), Renk::Red);
            // Nothing that is due goes out: a monitoring system is to hear of it.
            outcome = CheckOutcomes::Outcome::Failed;
            kind = QStringLiteral("eposta-kapali");
            text = QStringLiteral("ePosta gönderimi kapalı.");
        }
    } catch (const std::exception& e) {
        record(CheckOutcomes::Outcome::Failed, errorKind(e),
               QStringLiteral("Kontrol yarıda kaldı: ") + errorText(e));
        throw;
    } catch (...) {
        record(CheckOutcomes::Outcome::Failed, QStringLiteral("diger"),
               QStringLiteral("Kontrol yarıda kaldı."));
        throw;
    }
    record(outcome, kind, text);
    if (!recordError.isEmpty()) reportRecordFailure(recordError);
}

void Check::reportRecordFailure(const QString& reason) {
    console_.KonsolaYaz(
        errorLine(QStringLiteral("Kontrolün sonucu veritabanına yazılamadı: ")) + reason,
        Renk::Red);
}

void Check::removeLeftovers() {
    QStringList leftovers;
    try {
        leftovers = queue_.removeLeftovers();
    } catch (const std::exception& e) {
        console_.KonsolaYaz(errorLine(QStringLiteral("Önceki gönderimlerden kalan ek dosyaları "
                                                     "temizlenemedi: ")) +
                                errorText(e),
                            Renk::Red);
        return;
    }
    if (!leftovers.isEmpty())
        console_.KonsolaYaz(errorLine(QStringLiteral("Önceki gönderimlerden kalan ek dosyaları "
                                                     "silinemedi: ")) +
                                leftovers.join(QStringLiteral(", ")),
                            Renk::Red);
}
