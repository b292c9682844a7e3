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
// the transport allows it (baskaIsParcacigindaGonderir: arkaPlanda() is true), the transport's
// gonder runs on the line's own thread, one mail at a time, in the order the mails were started;
// the caller's thread never waits for the wire except in sonuc and in the destructor. Any other
// transport sends inside baslat, on the caller's thread; karar, surdur and hepsiniGeriCek then
// do nothing, and the caller writes a mail down before it starts the next.
//
// A mail's way (on the line's thread):
//   started (baslat)
//     -> taken up: as soon as every mail before it has ended, and no failure waits for surdur;
//     -> on the wire: composing, connecting, MAIL FROM, RCPT TO and the message itself;
//     -> at its point of no return (before the dot that ends DATA, before the file is put in
//        place), where it waits for its decision unless it has one already;
//     -> handed over (karar(true)) or withdrawn (karar(false), hepsiniGeriCek): a withdrawn mail
//        ends with TeslimDurduruldu and the server never takes it (the connection is closed
//        without the dot);
//     -> ended, with its result.
//   A mail can also end before its point of no return, when its send fails (MailError). After
//   a mail that failed or was withdrawn the line takes up no further mail until surdur, so that
//   a server gone away costs one failure, not one per started mail, and nothing goes after a
//   withdrawal that the caller has not seen.
//
// The calls, each made by the caller:
//   baslat          any time. Any number may be started; each waits its turn.
//   karar(teslim)   once per started mail, in the order they were started: it decides the oldest
//                   started mail that has no decision yet, whether or not that mail is already
//                   waiting at its point of no return, and also when it has failed already
//                   (the decision then goes to no later mail). Without a started undecided
//                   mail (all withdrawn, say) it does nothing.
//   surdur          after a mail that failed or was withdrawn (its sonuc threw), to let the
//                   next one go; the next one still waits for its own decision.
//   hepsiniGeriCek  any time: every mail without a decision is withdrawn, a mail waiting at its
//                   point of no return at once; a mail not yet taken up is never started. A
//                   mail already handed over is not affected.
//   sonuc           once per started mail, in the order they were started; waits until the
//                   oldest mail whose result was not taken has ended. Call it only for a mail
//                   that has its decision (karar or hepsiniGeriCek), or it may wait for ever.
//   kapidaBekledi   after sonuc.
//
// Destruction, at any point: every mail without a decision is withdrawn (so none is handed over
// that the caller did not let through), the line waits for the mail on the wire to end (at most
// the transport's own time-outs, for a mail handed over or one before its point of no return) and
// ends its thread. Results not taken are dropped.
class GonderimHatti {
public:
    explicit GonderimHatti(MailTransport& transport);
    // Withdraws whatever has not passed its point of no return, waits for the mail under way and
    // ends the thread.
    ~GonderimHatti();
    GonderimHatti(const GonderimHatti&) = delete;
    GonderimHatti& operator=(const GonderimHatti&) = delete;

    // True when the mails go on the line's own thread and wait for karar.
    bool arkaPlanda() const { return arkaPlanda_; }

    // Starts one mail, or queues it behind the ones under way. Its teslimOnayi is the line's
    // own: whatever the mail carried is replaced.
    void baslat(const SmtpSettings& smtp, OutgoingMail mail);
    // The decision for the oldest started mail that has none yet: handed over (true) or
    // withdrawn (false).
    void karar(bool teslim);
    // Withdraws every mail that has no decision yet; one not taken up is never started.
    void hepsiniGeriCek();
    // Lets the line go on after a mail that failed or was withdrawn.
    void surdur();
    // Waits for the oldest started mail whose result was not taken yet: returns its result when
    // it was handed over, throws what its send threw (TeslimDurduruldu when it was withdrawn).
    DeliveryResult sonuc();
    // True when the mail whose sonuc was taken last had to wait for karar at its point of no
    // return: the caller, not the wire, was what it waited for.
    bool kapidaBekledi() const { return kapidaBekledi_; }

private:
    enum class Kapi { Bekliyor, Acik, Kapali };
    struct Is {
        SmtpSettings smtp;
        OutgoingMail mail;
        Kapi kapi = Kapi::Bekliyor;
        bool basladi = false;
        bool bitti = false;
        bool bekledi = false;  // waited for karar at its point of no return
        DeliveryResult sonuc;
        std::exception_ptr hata;
    };

    void calis();
    bool kapidaBekle(Is& job);
    std::shared_ptr<Is> siradakiIs() const;  // the next one to take up, if it may be

    MailTransport& transport_;
    const bool arkaPlanda_;

    std::mutex kilit_;
    std::condition_variable degisti_;
    std::deque<std::shared_ptr<Is>> isler_;  // started, result not taken, in order
    bool durdu_ = false;  // a mail failed or was withdrawn: the next waits for surdur
    bool kapat_ = false;
    bool kapidaBekledi_ = false;

    std::thread isParcacigi_;
};
