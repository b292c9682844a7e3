/*
 * Moves the window's checks, the settings row's load and save, queue reads and test mails onto one
 * worker thread. Each public call posts a lambda to context_, an object living on thread_, so the
 * work runs there one item at a time in the order posted while the caller returns at once. The
 * connection, the transport, the check parts and the settings store are made on that thread when
 * first needed by prepare, prepareTransport and settingsStore. Outcomes come back only through
 * signals, and the destructor clears those objects on the worker's thread before ending it.
 */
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
      context_(new QObject) {
    thread_.setObjectName(QStringLiteral("kontrol"));
    // After the move, whatever is posted to context_ runs on thread_; context_ is deleted once
    // thread_ has finished, so it outlives every lambda posted to it.
    context_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

CheckWorker::~CheckWorker() {
    // Waits behind the running check, then closes the thread's connection on the thread that
    // opened it.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            // Objects that use others go first: the settings store and the parts are built on dm_
            // (and the parts on transport_), so they are cleared before what they hold.
            settings_.reset();
            secrets_.reset();
            parts_.reset();
            transport_.reset();
            dm_.reset();
        },
        Qt::BlockingQueuedConnection);
    // The blocking call has returned by now, so every earlier posted job has run and the objects
    // are gone; wait then blocks until thread_ has really ended.
    thread_.quit();
    thread_.wait();
}

void CheckWorker::start(const SettingsRecord& settings, const SettingsSnapshot& inputs) {
    // settings and inputs are captured by value, so the check works on the values as they stood at
    // the call, even if the window edits them while the job waits behind another.
    QMetaObject::invokeMethod(
        context_, [this, settings, inputs] { run(settings, inputs); }, Qt::QueuedConnection);
}

void CheckWorker::prepare() {
    if (dm_) return;
    dm_ = std::make_unique<TDM1>();
    // A failure here is the check's to report: it makes the connection again first.
    dm_->connectTo(db_);
    prepareTransport();
    // parts_ is given the members record_ and inputs_, which run assigns before each check.
    parts_ = std::make_unique<CheckParts>(*dm_, console_, record_, inputs_, *transport_, clock_,
                                           workDir_);
    parts_->queue.setMaxPermanentFailures(mail_.maxPermanentFailures);
    parts_->check.setProgram(QStringLiteral("tepsi"));
    parts_->setObserver(observer_);
}

SettingsStore& CheckWorker::settingsStore() {
    prepare();
    // The connection is refreshed on every load or save, not only the first; the SecretBox and the
    // store are made once, with keyFile_ as it stands at that first use.
    dm_->refreshConnection();
    if (!settings_) {
        secrets_ = std::make_unique<SecretBox>(keyFile_);
        settings_ = std::make_unique<SettingsStore>(*dm_, *secrets_);
    }
    return *settings_;
}

void CheckWorker::run(const SettingsRecord& settings, const SettingsSnapshot& inputs) {
    prepare();
    record_ = settings;
    inputs_ = inputs;
    // The callback emits portCorrected from the worker's thread, during the check.
    inputs_.setOnPortCorrected([this](const QString& port) { emit portCorrected(port); });
    // runCheck catches what the body throws, writes the error line and tries the connection again,
    // so finished comes after the check's console lines whether the check failed or not.
    const CheckEnd checkEnd = CheckCycle::runCheck(
        *dm_, console_,
        [this] {
            parts_->check.run();
            // The queue summary is part of the body, so it is read only when parts_->check.run()
            // returned without throwing.
            reportQueueSummary();
        },
        record_);
    emit finished(checkEnd);
}

void CheckWorker::loadSettings() {
    QMetaObject::invokeMethod(
        context_,
        [this] {
            // Whatever is thrown is turned into an AppError with Database as the kind and sent in
            // settingsLoaded, so no exception leaves the job.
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
        context_,
        [this, record] {
            try {
                settingsStore().AyarlariKaydet(record);
                // An empty optional tells the window the row was written.
                emit settingsSaved(std::nullopt);
            } catch (const std::exception& e) {
                emit settingsSaved(AppError::of(e, AppError::Kind::Database));
            }
        },
        Qt::QueuedConnection);
}

void CheckWorker::readQueueStatus() {
    QMetaObject::invokeMethod(
        context_,
        [this] {
            // This job reads the queue only; any failure of that read is swallowed in
            // reportQueueSummary, and then no signal follows.
            prepare();
            reportQueueSummary();
        },
        Qt::QueuedConnection);
}

void CheckWorker::sendTestMail(const SettingsSnapshot& inputs) {
    QMetaObject::invokeMethod(
        context_,
        [this, inputs] {
            // The test mail uses the same transport as the checks, and being posted it waits
            // behind a running check.
            prepareTransport();
            SettingsSnapshot testInputs = inputs;
            testInputs.setOnPortCorrected(
                [this](const QString& port) { emit portCorrected(port); });
            // sent stays false when the transport did not take the mail or anything threw;
            // testMailFinished is emitted in both cases, after the console line.
            bool sent = false;
            try {
                TestMail test(console_, testInputs, *transport_, clock_);
                sent = test.send() == TestMail::Outcome::Sent;
            } catch (const std::exception& e) {
                // Nothing may escape the worker's thread: it would end the program.
                console_.KonsolaYaz(
                    errorLine(QStringLiteral("Test ePostası gönderilemedi: ") + errorText(e)),
                    Renk::Red);
            }
            emit testMailFinished(sent);
        },
        Qt::QueuedConnection);
}

void CheckWorker::prepareTransport() {
    // The transport is made once, with whatever refresh-token store is set at its first use.
    if (!transport_) transport_ = makeTransport(mail_, refreshTokens_);
}

void CheckWorker::reportQueueSummary() {
    // Only a summary: should the queue not be readable now, the window keeps the last one and
    // the check is not reported as failed for it.
    try {
        const QueueStatus status = QueueStatus::read(*dm_, clock_.now());
        // problem is true as soon as one queued mail is failing or held.
        emit queueSummaryReady(status.summary(), status.failingCount() + status.heldCount() > 0);
    } catch (const std::exception&) {
    }
}
