/*
 * Runs test mails on a dedicated thread. send marks the state as running under the mutex and posts
 * run to a context object that lives on that thread. run makes the transport on first use, sends
 * through TestMail, stores the scrubbed result and clears the running flag. When the thread's loop
 * finishes, the transport and the context are torn down on that thread.
 */
#include "web/TestMailRunner.h"

#include <QMetaObject>
#include <QObject>

#include "console/Console.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/SecretScrubber.h"
#include "mail/MailTransport.h"
#include "mail/RecordSettingsInput.h"
#include "mail/RefreshTokenStore.h"
#include "mail/SecretBox.h"
#include "mail/TestMail.h"
#include "mail/TransportFactory.h"

TestMailRunner::TestMailRunner(const AppConfig& config, Console& console, const Clock& clock)
    : config_(config), console_(console), clock_(clock) {
    thread_.setObjectName(QStringLiteral("zr-test-mail"));
    // The context has no parent, so it can move to thread_; the deleteLater connected to finished
    // frees it.
    context_ = new QObject;
    context_->moveToThread(&thread_);
    // Both run on the thread itself once its loop has ended: the transport's sockets go where
    // they were made.
    QObject::connect(
        &thread_, &QThread::finished, context_, [this] { transport_.reset(); },
        Qt::DirectConnection);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

TestMailRunner::~TestMailRunner() {
    // A send under way ends first (its time-outs bound the wait).
    thread_.quit();
    thread_.wait();
}

bool TestMailRunner::send(const SettingsRecord& record) {
    {
        QMutexLocker lock(&mutex_);
        // The flag is set here, before posting, so a second call cannot queue another send while
        // the first one is still waiting.
        if (state_.running) return false;
        state_.running = true;
    }
    QMetaObject::invokeMethod(
        context_, [this, record] { run(record); }, Qt::QueuedConnection);
    return true;
}

TestMailRunner::State TestMailRunner::state() const {
    QMutexLocker lock(&mutex_);
    return state_;
}

void TestMailRunner::run(const SettingsRecord& record) {
    Last last;
    last.time = clock_.now();
    // A server may quote what it was sent: no secret of the record reaches the console or a page.
    const auto scrubbed = [&record](const QString& text) {
        return SecretScrubber::scrub(
            text, {record.msj_ePostaSifre, record.oauth.clientSecret, record.oauth.refreshToken});
    };
    try {
        // The transport is made once and kept for later test mails on this thread.
        if (!transport_)
            transport_ = makeTransport(config_.mail,
                                       std::make_shared<SettingsRowTokenStore>(
                                           config_.database, SecretBox::keyFileFor(config_.file)));
        RecordSettingsInput input(record);
        TestMail mail(console_, input, *transport_, clock_);
        last.sent = mail.send() == TestMail::Outcome::Sent;
        last.message = mail.outcomeText();
    } catch (const std::exception& e) {
        last.sent = false;
        last.message = scrubbed(errorText(e));
        console_.KonsolaYaz(errorLine(QStringLiteral("Test mesajı gönderilemedi: ")) + last.message,
                            Renk::Red);
    }
    // This also covers the success path, whose text comes from TestMail rather than from the catch
    // block.
    last.message = scrubbed(last.message);
    QMutexLocker lock(&mutex_);
    state_.last = last;
    state_.running = false;
}
