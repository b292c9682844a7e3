#include "app/CheckWorker.h"

#include "app/CheckCycle.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "mail/TestMail.h"
#include "mail/TransportFactory.h"
#include "rules/CheckParts.h"
#include "rules/QueueStatus.h"

CheckWorker::CheckWorker(const DatabaseConfig& db, const MailConfig& mail, Console& console,
                         const Clock& clock, const QString& workDir, QObject* parent)
    : QObject(parent),
      db_(db),
      mail_(mail),
      console_(console),
      clock_(clock),
      workDir_(workDir),
      baglam_(new QObject) {
    thread_.setObjectName(QStringLiteral("kontrol"));
    baglam_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, baglam_, &QObject::deleteLater);
    thread_.start();
}

CheckWorker::~CheckWorker() {
    // Waits behind the running check, then closes the thread's connection on the thread that
    // opened it.
    QMetaObject::invokeMethod(
        baglam_,
        [this] {
            settings_.reset();
            secrets_.reset();
            notifier_.reset();
            transport_.reset();
            dm_.reset();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void CheckWorker::start(const SettingsRecord& ayarlar, const SettingsSnapshot& girdiler) {
    QMetaObject::invokeMethod(
        baglam_, [this, ayarlar, girdiler] { run(ayarlar, girdiler); }, Qt::QueuedConnection);
}

void CheckWorker::prepare() {
    if (dm_) return;
    dm_ = std::make_unique<TDM1>();
    // A failure here is the check's to report: it makes the connection again first.
    dm_->connectTo(db_);
    tasiyiciHazirla();
    notifier_ = std::make_unique<CheckParts>(*dm_, console_, ayarlar_, girdiler_, *transport_, clock_,
                                           workDir_);
    notifier_->queue.setMaxPermanentFailures(mail_.maxPermanentFailures);
    notifier_->check.setProgram(QStringLiteral("tepsi"));
}

SettingsStore& CheckWorker::settingsStore() {
    prepare();
    dm_->refreshConnection();
    if (!settings_) {
        secrets_ = std::make_unique<SecretBox>(keyFile_);
        settings_ = std::make_unique<SettingsStore>(*dm_, *secrets_);
    }
    return *settings_;
}

void CheckWorker::run(const SettingsRecord& ayarlar, const SettingsSnapshot& girdiler) {
    prepare();
    ayarlar_ = ayarlar;
    girdiler_ = girdiler;
    girdiler_.setOnPortCorrected([this](const QString& port) { emit portDuzeltildi(port); });
    const CheckEnd son = CheckCycle::kontrolEt(
        *dm_, console_,
        [this] {
            notifier_->check.run();
            kuyrukOzetiniBildir();
        },
        ayarlar_);
    emit bitti(son);
}

void CheckWorker::loadSettings() {
    QMetaObject::invokeMethod(
        baglam_,
        [this] {
            try {
                SettingsStore& store = settingsStore();
                store.AyarlariGetir();
                emit settingsLoaded(store.record());
            } catch (const std::exception& e) {
                emit settingsLoaded(AppError::of(e, AppError::Kind::Database));
            }
        },
        Qt::QueuedConnection);
}

void CheckWorker::saveSettings(const SettingsRecord& record) {
    QMetaObject::invokeMethod(
        baglam_,
        [this, record] {
            try {
                settingsStore().AyarlariKaydet(record);
                emit settingsSaved(std::nullopt);
            } catch (const std::exception& e) {
                emit settingsSaved(AppError::of(e, AppError::Kind::Database));
            }
        },
        Qt::QueuedConnection);
}

void CheckWorker::readQueueStatus() {
    QMetaObject::invokeMethod(
        baglam_,
        [this] {
            prepare();
            kuyrukOzetiniBildir();
        },
        Qt::QueuedConnection);
}

void CheckWorker::testPostasiGonder(const SettingsSnapshot& girdiler) {
    QMetaObject::invokeMethod(
        baglam_,
        [this, girdiler] {
            tasiyiciHazirla();
            SettingsSnapshot testGirdileri = girdiler;
            testGirdileri.setOnPortCorrected(
                [this](const QString& port) { emit portDuzeltildi(port); });
            bool gonderildi = false;
            try {
                TestMail test(console_, testGirdileri, *transport_, clock_);
                gonderildi = test.send() == TestMail::Outcome::Sent;
            } catch (const std::exception& e) {
                // Nothing may escape the worker's thread: it would end the program.
                console_.KonsolaYaz(
                    errorLine(QStringLiteral("Test ePostası gönderilemedi: ") + errorText(e)),
                    Renk::Red);
            }
            emit testBitti(gonderildi);
        },
        Qt::QueuedConnection);
}

void CheckWorker::tasiyiciHazirla() {
    if (!transport_) transport_ = makeTransport(mail_);
}

void CheckWorker::kuyrukOzetiniBildir() {
    // Only a summary: should the queue not be readable now, the window keeps the last one and
    // the check is not reported as failed for it.
    try {
        const QueueStatus durum = QueueStatus::read(*dm_, clock_.now());
        emit kuyrukOzetiHazir(durum.ozet(), durum.failingCount() + durum.heldCount() > 0);
    } catch (const std::exception&) {
    }
}
