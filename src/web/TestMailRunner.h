#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>
#include <memory>
#include <optional>

#include "data/AppConfig.h"
#include "data/SettingsRecord.h"

class Clock;
class Console;
class MailTransport;
class QObject;

// Sends the test mail asked for from a browser on a thread of its own, with a transport of its
// own: a mail server that stays silent holds this thread up to its time-outs, never the pages
// nor the program's checks. One test mail at a time. The TestMail class writes the console line
// of the outcome; state() tells the page how it ended.
class TestMailRunner {
public:
    struct Last {
        QDateTime time;  // when it was asked for
        bool sent = false;
        QString message;  // Turkish, never a secret
    };
    struct State {
        bool running = false;
        std::optional<Last> last;
    };

    TestMailRunner(const AppConfig& config, Console& console, const Clock& clock);
    ~TestMailRunner();
    TestMailRunner(const TestMailRunner&) = delete;
    TestMailRunner& operator=(const TestMailRunner&) = delete;

    // Starts sending the test mail with record's settings and returns at once; false (and
    // nothing started) while one is being sent.
    bool send(const SettingsRecord& record);
    State state() const;

private:
    void run(const SettingsRecord& record);

    const AppConfig config_;
    Console& console_;
    const Clock& clock_;
    QThread thread_;
    QObject* context_ = nullptr;                // lives on thread_: what the sends are posted to
    std::unique_ptr<MailTransport> transport_;  // made, used and destroyed on thread_
    mutable QMutex mutex_;
    State state_;
};
