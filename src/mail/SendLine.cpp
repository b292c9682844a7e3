/*
 * Runs sends either inline in start or, when the transport allows it, one at a time on an owned
 * thread, and lets the caller decide each mail's handover at its point of no return. The jobs_
 * deque, halted_, stopping_ and each Job's flags are all guarded by mutex_, and every change is
 * announced on changed_. The transport reaches the gate through the mayHandOver callback that
 * start installs; that callback blocks in waitAtGate until decide or withdrawAll sets the job's
 * gate.
 */
#include "mail/SendLine.h"

#include <utility>

SendLine::SendLine(MailTransport& transport)
    : transport_(transport), inBackground_(transport.sendsOnAnyThread()) {
    // The thread is started in the body, after every member it reads has been constructed.
    if (inBackground_) thread_ = std::thread([this] { run(); });
}

SendLine::~SendLine() {
    if (!inBackground_) return;
    // Withdrawing first releases any mail blocked at its gate, so the wait below cannot hang on
    // the caller; withdrawn mails that were never taken up already count as started and done.
    withdrawAll();
    {
        std::unique_lock k(mutex_);
        changed_.wait(k, [this] {
            for (const auto& job : jobs_)
                if (job->started && !job->done) return false;
            return true;
        });
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void SendLine::start(const SmtpSettings& smtp, OutgoingMail mail) {
    auto job = std::make_shared<Job>();
    job->smtp = smtp;
    if (!inBackground_) {
        // An inline send gets no gate callback, since the caller's thread is inside send and could
        // not decide.
        mail.mayHandOver = nullptr;
        job->started = true;
        try {
            job->result = transport_.send(smtp, mail);
        } catch (...) {
            job->error = std::current_exception();
        }
        job->done = true;
        jobs_.push_back(std::move(job));
        return;
    }
    Job* raw = job.get();
    // The raw pointer stays valid during the send because run holds its own shared_ptr to the job
    // until the send ends.
    mail.mayHandOver = [this, raw] { return waitAtGate(*raw); };
    job->mail = std::move(mail);
    std::lock_guard k(mutex_);
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

void SendLine::decide(bool handOver) {
    if (!inBackground_) return;
    std::lock_guard k(mutex_);
    for (const auto& job : jobs_) {
        // A job that already has a decision is skipped, but a job that has failed still takes this
        // decision.
        if (job->gate != Gate::Pending) continue;
        job->gate = handOver ? Gate::Open : Gate::Closed;
        break;
    }
    changed_.notify_all();
}

void SendLine::withdrawAll() {
    if (!inBackground_) return;
    std::lock_guard k(mutex_);
    for (const auto& job : jobs_) {
        if (job->gate == Gate::Pending) job->gate = Gate::Closed;
        // Marking the job both started and done keeps run from taking it up, and lets result
        // return SendWithdrawn for it.
        if (!job->started) {
            job->started = true;
            job->done = true;
            job->error = std::make_exception_ptr(SendWithdrawn());
        }
    }
    changed_.notify_all();
}

void SendLine::resume() {
    if (!inBackground_) return;
    std::lock_guard k(mutex_);
    halted_ = false;
    changed_.notify_all();
}

DeliveryResult SendLine::result() {
    std::exception_ptr error;
    DeliveryResult result;
    {
        std::unique_lock k(mutex_);
        changed_.wait(k, [this] { return !jobs_.empty() && jobs_.front()->done; });
        const std::shared_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        waitedAtGate_ = job->waited;
        error = job->error;
        result = std::move(job->result);
    }
    if (error) std::rethrow_exception(error);
    return result;
}

bool SendLine::waitAtGate(Job& job) {
    std::unique_lock k(mutex_);
    // waited is set only when the decision was still missing on arrival, so a mail decided in
    // advance reports no wait.
    if (job.gate == Gate::Pending) job.waited = true;
    changed_.wait(k, [&job] { return job.gate != Gate::Pending; });
    return job.gate == Gate::Open;
}

std::shared_ptr<SendLine::Job> SendLine::nextJob() const {
    if (halted_) return nullptr;
    for (const auto& job : jobs_)
        if (!job->started) return job;
    return nullptr;
}

void SendLine::run() {
    std::unique_lock k(mutex_);
    for (;;) {
        changed_.wait(k, [this] { return stopping_ || nextJob(); });
        if (stopping_) return;
        const std::shared_ptr<Job> job = nextJob();
        job->started = true;
        const SmtpSettings smtp = job->smtp;
        const OutgoingMail mail = std::move(job->mail);
        // The lock is released during the send because the transport's gate callback takes it, and
        // the caller must be able to start and decide in the meantime.
        k.unlock();
        std::exception_ptr error;
        DeliveryResult result;
        try {
            result = transport_.send(smtp, mail);
        } catch (...) {
            error = std::current_exception();
        }
        k.lock();
        job->error = error;
        job->result = std::move(result);
        job->done = true;
        // Any error, a withdrawal included, keeps nextJob from taking up further mails until
        // resume.
        if (error) halted_ = true;
        changed_.notify_all();
    }
}
