#include "mail/GonderimHatti.h"

#include <utility>

GonderimHatti::GonderimHatti(MailTransport& transport)
    : transport_(transport), arkaPlanda_(transport.baskaIsParcacigindaGonderir()) {
    if (arkaPlanda_) isParcacigi_ = std::thread([this] { calis(); });
}

GonderimHatti::~GonderimHatti() {
    if (!arkaPlanda_) return;
    hepsiniGeriCek();
    {
        std::unique_lock k(kilit_);
        degisti_.wait(k, [this] {
            for (const auto& is : isler_)
                if (is->basladi && !is->bitti) return false;
            return true;
        });
        kapat_ = true;
        degisti_.notify_all();
    }
    isParcacigi_.join();
}

void GonderimHatti::baslat(const SmtpSettings& smtp, OutgoingMail mail) {
    auto is = std::make_shared<Is>();
    is->smtp = smtp;
    if (!arkaPlanda_) {
        mail.teslimOnayi = nullptr;
        is->basladi = true;
        try {
            is->sonuc = transport_.gonder(smtp, mail);
        } catch (...) {
            is->hata = std::current_exception();
        }
        is->bitti = true;
        isler_.push_back(std::move(is));
        return;
    }
    Is* ham = is.get();
    mail.teslimOnayi = [this, ham] { return kapidaBekle(*ham); };
    is->mail = std::move(mail);
    std::lock_guard k(kilit_);
    isler_.push_back(std::move(is));
    degisti_.notify_all();
}

void GonderimHatti::karar(bool teslim) {
    if (!arkaPlanda_) return;
    std::lock_guard k(kilit_);
    for (const auto& is : isler_) {
        if (is->kapi != Kapi::Bekliyor) continue;
        is->kapi = teslim ? Kapi::Acik : Kapi::Kapali;
        break;
    }
    degisti_.notify_all();
}

void GonderimHatti::hepsiniGeriCek() {
    if (!arkaPlanda_) return;
    std::lock_guard k(kilit_);
    for (const auto& is : isler_) {
        if (is->kapi == Kapi::Bekliyor) is->kapi = Kapi::Kapali;
        if (!is->basladi) {
            is->basladi = true;
            is->bitti = true;
            is->hata = std::make_exception_ptr(TeslimDurduruldu());
        }
    }
    degisti_.notify_all();
}

void GonderimHatti::surdur() {
    if (!arkaPlanda_) return;
    std::lock_guard k(kilit_);
    durdu_ = false;
    degisti_.notify_all();
}

DeliveryResult GonderimHatti::sonuc() {
    std::exception_ptr hata;
    DeliveryResult sonuc;
    {
        std::unique_lock k(kilit_);
        degisti_.wait(k, [this] { return !isler_.empty() && isler_.front()->bitti; });
        const std::shared_ptr<Is> is = std::move(isler_.front());
        isler_.pop_front();
        kapidaBekledi_ = is->bekledi;
        hata = is->hata;
        sonuc = std::move(is->sonuc);
    }
    if (hata) std::rethrow_exception(hata);
    return sonuc;
}

bool GonderimHatti::kapidaBekle(Is& is) {
    std::unique_lock k(kilit_);
    if (is.kapi == Kapi::Bekliyor) is.bekledi = true;
    degisti_.wait(k, [&is] { return is.kapi != Kapi::Bekliyor; });
    return is.kapi == Kapi::Acik;
}

std::shared_ptr<GonderimHatti::Is> GonderimHatti::siradakiIs() const {
    if (durdu_) return nullptr;
    for (const auto& is : isler_)
        if (!is->basladi) return is;
    return nullptr;
}

void GonderimHatti::calis() {
    std::unique_lock k(kilit_);
    for (;;) {
        degisti_.wait(k, [this] { return kapat_ || siradakiIs(); });
        if (kapat_) return;
        const std::shared_ptr<Is> is = siradakiIs();
        is->basladi = true;
        const SmtpSettings smtp = is->smtp;
        const OutgoingMail mail = std::move(is->mail);
        k.unlock();
        std::exception_ptr hata;
        DeliveryResult sonuc;
        try {
            sonuc = transport_.gonder(smtp, mail);
        } catch (...) {
            hata = std::current_exception();
        }
        k.lock();
        is->hata = hata;
        is->sonuc = std::move(sonuc);
        is->bitti = true;
        if (hata) durdu_ = true;
        degisti_.notify_all();
    }
}
