#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>
#include <optional>

#include "app/CheckCycle.h"
#include "data/AppConfig.h"
#include "data/SettingsRecord.h"
#include "helpers/Result.h"
#include "mail/SettingsSnapshot.h"

class CheckObserver;
class Clock;
class SecretBox;
class SettingsStore;
class Console;
class MailTransport;
class RefreshTokenStore;
class TDM1;
struct CheckParts;

// Runs the window's checks on a thread of their own, so that the window, the countdown and the
// tray menu stay with the operator while a check waits on the database or a mail server. The
// thread has its own database connection (a connection serves the thread that opened it only)
// and its own mail transport; the console lines reach the window's console in the order they
// were written, and the end of each check comes back through finished, after them.
//
// The settings row is read and written here as well (the settings tab's load and save): the
// window's thread only draws, and gets the outcome through settingsLoaded and settingsSaved.
//
// Destroying the worker waits for the running check to end, as the service does on SIGTERM.
class CheckWorker : public QObject {
    Q_OBJECT
public:
    CheckWorker(const DatabaseConfig& db, const MailConfig& mail, Console& console,
                const Clock& clock, const QString& workDir, QObject* parent = nullptr);
    ~CheckWorker() override;

    // Starts one check with copies of the settings record and of the inputs as they stand now;
    // returns at once. Called on the worker's own (the window's) thread.
    void start(const SettingsRecord& settings, const SettingsSnapshot& inputs);
    // Sends the operator's test mail on the worker's thread with the inputs as they stand now,
    // after a running check; returns at once. A silent mail server then holds up the worker,
    // never the window. testMailFinished follows the mail's console line.
    void sendTestMail(const SettingsSnapshot& inputs);
    // Where the worker's transport keeps the OAuth2 refresh token; set before the first check.
    void setRefreshTokenStore(std::shared_ptr<RefreshTokenStore> store) {
        refreshTokens_ = std::move(store);
    }

    // Told what each check does (mails logged and failed, how it ended), on the worker's
    // thread; none by default. Set before the first check.
    void setObserver(CheckObserver* observer) { observer_ = observer; }

    // The key file that opens the stored passwords (the settings store's). Set before the
    // first load or save of the settings.
    void setSettingsKeyFile(const QString& keyFile) { keyFile_ = keyFile; }
    // Loads the settings row on the worker's thread, after a running check; returns at once.
    // settingsLoaded follows with the record or the error.
    void loadSettings();
    // Writes the record into the settings row on the worker's thread, after a running check;
    // returns at once. settingsSaved follows.
    void saveSettings(const SettingsRecord& record);
    // Reads the queue's state on the worker's thread; queueSummaryReady follows unless the
    // queue cannot be read now.
    void readQueueStatus();

signals:
    // The test mail has been handled; sent when the server took it.
    void testMailFinished(bool sent);
    // The check has ended; son is its failure with the error's kind, nothing when none
    // escaped it.
    void finished(const CheckEnd& checkEnd);
    // The settings row as loaded, or why it could not be.
    void settingsLoaded(const Result<SettingsRecord>& result);
    // The settings row has been written (error: none) or could not be.
    void settingsSaved(const std::optional<AppError>& error);
    // The check found the port input unusable and used the default port, which the input
    // should now show.
    void portCorrected(const QString& port);
    // The queue's state after a check, in one line for the operator (queued, failing, held);
    // problem when some queued mail is failing or held.
    void queueSummaryReady(const QString& summary, bool problem);

private:
    void run(const SettingsRecord& settings, const SettingsSnapshot& inputs);
    void reportQueueSummary();
    void prepareTransport();
    // The thread's connection and what is built on it, made at the first use. A connection
    // that cannot be made is the caller's to report: the next use tries again.
    void prepare();
    // The thread's store of the settings row; throws DatabaseError when the connection is not
    // there and cannot be made again.
    SettingsStore& settingsStore();

    DatabaseConfig db_;
    MailConfig mail_;
    Console& console_;
    const Clock& clock_;
    QString workDir_;
    QThread thread_;
    QObject* context_ = nullptr;  // lives on thread_: what is posted to it runs there

    // Made, used and destroyed on thread_ only.
    std::unique_ptr<TDM1> dm_;
    std::unique_ptr<MailTransport> transport_;
    std::shared_ptr<RefreshTokenStore> refreshTokens_;
    SettingsRecord record_;  // the record as it stood when the running check started
    SettingsSnapshot inputs_;
    std::unique_ptr<CheckParts> parts_;
    CheckObserver* observer_ = nullptr;
    QString keyFile_;  // set on the window's thread before any load or save is posted
    std::unique_ptr<SecretBox> secrets_;
    std::unique_ptr<SettingsStore> settings_;
};
