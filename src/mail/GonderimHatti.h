#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "mail/MailTransport.h"

// Sends a run of mails one at a time so that the caller can write down one mail while the next
// is on the wire, without ever handing a mail over before the one before it is written down.
//
// Where the transport allows it (baskaIsParcacigindaGonderir), each mail goes on a thread of the
// line's own: composing, connecting, MAIL FROM, RCPT TO and the message itself run while the
// caller works, and the mail then waits at its point of no return (the dot that ends DATA, the
// file put in place) until the caller says karar(true), or karar(false) to withdraw it. A mail
// withdrawn there was never handed over. Any other transport sends inside baslat, on the
// caller's thread; karar is then meaningless and the caller must write the previous mail down
// before it starts the next.
//
// One mail at a time: baslat, karar, sonuc, then the next baslat.
class GonderimHatti {
public:
    explicit GonderimHatti(MailTransport& transport);
    // A mail still under way is withdrawn at its point of no return (if it has not passed it)
    // and waited for; the thread ends.
    ~GonderimHatti();
    GonderimHatti(const GonderimHatti&) = delete;
    GonderimHatti& operator=(const GonderimHatti&) = delete;

    // True when the mails go on the line's own thread and wait for karar.
    bool arkaPlanda() const { return arkaPlanda_; }

    // Starts one mail. Its teslimOnayi is the line's own: whatever the mail carried is replaced.
    void baslat(const SmtpSettings& smtp, OutgoingMail mail);
    // Lets the mail started last be handed over (true) or withdraws it (false).
    void karar(bool teslim);
    // Waits for the mail started last: returns when it was handed over, throws what its send
    // threw (TeslimDurduruldu when it was withdrawn).
    void sonuc();
    // True when the mail whose sonuc was taken last had to wait for karar at its point of no
    // return: the caller, not the wire, was what it waited for.
    bool kapidaBekledi() const { return kapidaBekledi_; }

private:
    enum class Kapi { Bekliyor, Acik, Kapali };

    void calis();
    bool kapidaBekle();

    MailTransport& transport_;
    const bool arkaPlanda_;

    std::mutex kilit_;
    std::condition_variable degisti_;
    // Handed to the thread by baslat; taken by it.
    bool isVar_ = false;
    SmtpSettings smtp_;
    OutgoingMail mail_;
    // The mail under way: its point of no return, its end and what it threw.
    bool yolda_ = false;
    Kapi kapi_ = Kapi::Bekliyor;
    bool bitti_ = false;
    std::exception_ptr hata_;
    bool kapat_ = false;
    bool bekledi_ = false;        // the mail under way waited for karar
    bool kapidaBekledi_ = false;  // ... as taken by sonuc

    std::thread isParcacigi_;
};
