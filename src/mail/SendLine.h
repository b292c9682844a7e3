#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "mail/MailTransport.h"

// Sends a run of mails in order so that the caller can write down one mail while the next is
// on the wire, without ever handing a mail over before the one before it is written down.
//
// The contract
//
// Threads. Every call is made by one thread, the caller's (the one that owns the line). Where
// the transport allows it (sendsOnAnyThread: inBackground() is true), the transport's
// send runs on the line's own thread, one mail at a time, in the order the mails were started;
// the caller's thread never waits for the wire except in result and in the destructor. Any other
// transport sends inside start, on the caller's thread; decide, resume and withdrawAll then
// do nothing, and the caller writes a mail down before it starts the next.
//
// A mail's way (on the line's thread):
//   started (start)
//     -> taken up: as soon as every mail before it has ended, and no failure waits for resume;
//     -> on the wire: composing, connecting, MAIL FROM, RCPT TO and the message itself;
//     -> at its point of no return (before the dot that ends DATA, before the file is put in
//        place), where it waits for its decision unless it has one already;
//     -> handed over (decide(true)) or withdrawn (decide(false), withdrawAll): a withdrawn mail
//        ends with SendWithdrawn and the server never takes it (the connection is closed
//        without the dot);
//     -> ended, with its result.
//   A mail can also end before its point of no return, when its send fails (MailError). After
//   a mail that failed or was withdrawn the line takes up no further mail until resume, so that
//   a server gone away costs one failure, not one per started mail, and nothing goes after a
//   withdrawal that the caller has not seen.
//
// The calls, each made by the caller:
//   start          any time. Any number may be started; each waits its turn.
//   decide(handOver)   once per started mail, in the order they were started: it decides the oldest
//                   started mail that has no decision yet, whether or not that mail is already
//                   waiting at its point of no return, and also when it has failed already
//                   (the decision then goes to no later mail). Without a started undecided
//                   mail (all withdrawn, say) it does nothing.
//   resume          after a mail that failed or was withdrawn (its result threw), to let the
//                   next one go; the next one still waits for its own decision.
//   withdrawAll  any time: every mail without a decision is withdrawn, a mail waiting at its
//                   point of no return at once; a mail not yet taken up is never started. A
//                   mail already handed over is not affected.
//   result           once per started mail, in the order they were started; waits until the
//                   oldest mail whose result was not taken has ended. Call it only for a mail
//                   that has its decision (decide or withdrawAll), or it may wait for ever.
//   waitedAtGate   after result.
//
// Destruction, at any point: every mail without a decision is withdrawn (so none is handed over
// that the caller did not let through), the line waits for the mail on the wire to end (at most
// the transport's own time-outs, for a mail handed over or one before its point of no return) and
// ends its thread. Results not taken are dropped.
class SendLine {
public:
    explicit SendLine(MailTransport& transport);
    // Withdraws whatever has not passed its point of no return, waits for the mail under way and
    // ends the thread.
    ~SendLine();
    SendLine(const SendLine&) = delete;
    SendLine& operator=(const SendLine&) = delete;

    // True when the mails go on the line's own thread and wait for decide.
    bool inBackground() const { return inBackground_; }

    // Starts one mail, or queues it behind the ones under way. Its mayHandOver is the line's
    // own: whatever the mail carried is replaced.
    void start(const SmtpSettings& smtp, OutgoingMail mail);
    // The decision for the oldest started mail that has none yet: handed over (true) or
    // withdrawn (false).
    void decide(bool handOver);
    // Withdraws every mail that has no decision yet; one not taken up is never started.
    void withdrawAll();
    // Lets the line go on after a mail that failed or was withdrawn.
    void resume();
    // Waits for the oldest started mail whose result was not taken yet: returns its result when
    // it was handed over, throws what its send threw (SendWithdrawn when it was withdrawn).
    DeliveryResult result();
    // True when the mail whose result was taken last had to wait for decide at its point of no
    // return: the caller, not the wire, was what it waited for.
    bool waitedAtGate() const { return waitedAtGate_; }

private:
    enum class Gate { Pending, Open, Closed };
    struct Job {
        SmtpSettings smtp;
        OutgoingMail mail;
        Gate gate = Gate::Pending;
        bool started = false;
        bool done = false;
        bool waited = false;  // waited for decide at its point of no return
        DeliveryResult result;
        std::exception_ptr error;
    };

    void run();
    bool waitAtGate(Job& job);
    std::shared_ptr<Job> nextJob() const;  // the next one to take up, if it may be

    MailTransport& transport_;
    const bool inBackground_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> jobs_;  // started, result not taken, in order
    bool halted_ = false;  // a mail failed or was withdrawn: the next waits for resume
    bool stopping_ = false;
    bool waitedAtGate_ = false;

    std::thread thread_;
};
