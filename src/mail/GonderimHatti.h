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
// Where the transport allows it (baskaIsParcacigindaGonderir), the mails go on a thread of the
// line's own: composing, connecting, MAIL FROM, RCPT TO and the message itself run while the
// caller works, and each mail then waits at its point of no return (the dot that ends DATA, the
// file put in place) until the caller says karar(true) for it. A mail withdrawn there was never
// handed over. The caller may start one more mail while one is under way; the line takes it up
// as soon as the one before it has been handed over. After a mail that failed, the line waits
// for surdur before it takes up the next, so that a server gone away ends a run at one failure.
//
// Any other transport sends inside baslat, on the caller's thread; karar and surdur then do
// nothing, and the caller must write a mail down before it starts the next.
//
// Every started mail gets one karar (in the order they were started) and one sonuc.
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

    // Starts one mail, or queues it behind the one under way. Its teslimOnayi is the line's own:
    // whatever the mail carried is replaced.
    void baslat(const SmtpSettings& smtp, OutgoingMail mail);
    // The decision for the oldest started mail that has none yet: handed over (true) or
    // withdrawn (false).
    void karar(bool teslim);
    // Withdraws every mail that has no decision yet; one not taken up is never started.
    void hepsiniGeriCek();
    // Lets the line go on after a failed mail.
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
    bool kapidaBekle(Is& is);
    std::shared_ptr<Is> siradakiIs() const;  // the next one to take up, if it may be

    MailTransport& transport_;
    const bool arkaPlanda_;

    std::mutex kilit_;
    std::condition_variable degisti_;
    std::deque<std::shared_ptr<Is>> isler_;  // started, result not taken, in order
    bool durdu_ = false;                     // a mail failed: the next waits for surdur
    bool kapat_ = false;
    bool kapidaBekledi_ = false;

    std::thread isParcacigi_;
};
