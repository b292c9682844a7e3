#include "mail/GonderimHatti.h"

#include <utility>

GonderimHatti::GonderimHatti(MailTransport& transport)
    : transport_(transport), arkaPlanda_(transport.baskaIsParcacigindaGonderir()) {
    if (arkaPlanda_) isParcacigi_ = std::thread([this] { calis(); });
}

GonderimHatti::~GonderimHatti() {
    if (!arkaPlanda_) return;
    {
        std::unique_lock k(kilit_);
        if (yolda_) {
            if (kapi_ == Kapi::Bekliyor) kapi_ = Kapi::Kapali;
            degisti_.notify_all();
            degisti_.wait(k, [this] { return bitti_; });
        }
        kapat_ = true;
        degisti_.notify_all();
    }
    isParcacigi_.join();
}

void GonderimHatti::baslat(const SmtpSettings& smtp, OutgoingMail mail) {
    if (!arkaPlanda_) {
        mail.teslimOnayi = nullptr;
        yolda_ = true;
        hata_ = nullptr;
        try {
            transport_.gonder(smtp, mail);
        } catch (...) {
            hata_ = std::current_exception();
        }
        bitti_ = true;
        return;
    }
    mail.teslimOnayi = [this] { return kapidaBekle(); };
    std::lock_guard k(kilit_);
    smtp_ = smtp;
    mail_ = std::move(mail);
    isVar_ = true;
    yolda_ = true;
    kapi_ = Kapi::Bekliyor;
    bekledi_ = false;
    bitti_ = false;
    hata_ = nullptr;
    degisti_.notify_all();
}

void GonderimHatti::karar(bool teslim) {
    if (!arkaPlanda_) return;
    std::lock_guard k(kilit_);
    if (kapi_ == Kapi::Bekliyor) kapi_ = teslim ? Kapi::Acik : Kapi::Kapali;
    degisti_.notify_all();
}

void GonderimHatti::sonuc() {
    std::exception_ptr hata;
    {
        std::unique_lock k(kilit_);
        degisti_.wait(k, [this] { return bitti_; });
        yolda_ = false;
        bitti_ = false;
        kapidaBekledi_ = bekledi_;
        hata = std::exchange(hata_, nullptr);
    }
    if (hata) std::rethrow_exception(hata);
}

bool GonderimHatti::kapidaBekle() {
    std::unique_lock k(kilit_);
    if (kapi_ == Kapi::Bekliyor) bekledi_ = true;
    degisti_.wait(k, [this] { return kapi_ != Kapi::Bekliyor; });
    return kapi_ == Kapi::Acik;
}

void GonderimHatti::calis() {
    std::unique_lock k(kilit_);
    for (;;) {
        degisti_.wait(k, [this] { return isVar_ || kapat_; });
        if (!isVar_) return;
        isVar_ = false;
        const SmtpSettings smtp = std::move(smtp_);
        const OutgoingMail mail = std::move(mail_);
        k.unlock();
        std::exception_ptr hata;
        try {
            transport_.gonder(smtp, mail);
        } catch (...) {
            hata = std::current_exception();
        }
        k.lock();
        hata_ = hata;
        bitti_ = true;
        degisti_.notify_all();
    }
}
