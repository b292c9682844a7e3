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
            for (const auto& job : isler_)
                if (job->basladi && !job->bitti) return false;
            return true;
        });
        kapat_ = true;
        degisti_.notify_all();
    }
    isParcacigi_.join();
}

void GonderimHatti::baslat(const SmtpSettings& smtp, OutgoingMail mail) {
    auto job = std::make_shared<Is>();
    job->smtp = smtp;
    if (!arkaPlanda_) {
        mail.teslimOnayi = nullptr;
        job->basladi = true;
        try {
            job->sonuc = transport_.gonder(smtp, mail);
        } catch (...) {
            job->hata = std::current_exception();
        }
        job->bitti = true;
        isler_.push_back(std::move(job));
        return;
    }
    Is* ham = job.get();
    mail.teslimOnayi = [this, ham] { return kapidaBekle(*ham); };
    job->mail = std::move(mail);
    std::lock_guard k(kilit_);
    isler_.push_back(std::move(job));
    degisti_.notify_all();
}

void GonderimHatti::karar(bool teslim) {
    if (!arkaPlanda_) return;
    std::lock_guard k(kilit_);
    for (const auto& job : isler_) {
        if (job->kapi != Kapi::Bekliyor) continue;
        job->kapi = teslim ? Kapi::Acik : Kapi::Kapali;
        break;
    }
    degisti_.notify_all();
}

void GonderimHatti::hepsiniGeriCek() {
    if (!arkaPlanda_) return;
    std::lock_guard k(kilit_);
    for (const auto& job : isler_) {
        if (job->kapi == Kapi::Bekliyor) job->kapi = Kapi::Kapali;
        if (!job->basladi) {
            job->basladi = true;
            job->bitti = true;
            job->hata = std::make_exception_ptr(TeslimDurduruldu());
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
        const std::shared_ptr<Is> job = std::move(isler_.front());
        isler_.pop_front();
        kapidaBekledi_ = job->bekledi;
        hata = job->hata;
        sonuc = std::move(job->sonuc);
    }
    if (hata) std::rethrow_exception(hata);
    return sonuc;
}

bool GonderimHatti::kapidaBekle(Is& job) {
    std::unique_lock k(kilit_);
    if (job.kapi == Kapi::Bekliyor) job.bekledi = true;
    degisti_.wait(k, [&job] { return job.kapi != Kapi::Bekliyor; });
    return job.kapi == Kapi::Acik;
}

std::shared_ptr<GonderimHatti::Is> GonderimHatti::siradakiIs() const {
    if (durdu_) return nullptr;
    for (const auto& job : isler_)
        if (!job->basladi) return job;
    return nullptr;
}

void GonderimHatti::calis() {
    std::unique_lock k(kilit_);
    for (;;) {
        degisti_.wait(k, [this] { return kapat_ || siradakiIs(); });
        if (kapat_) return;
        const std::shared_ptr<Is> job = siradakiIs();
        job->basladi = true;
        const SmtpSettings smtp = job->smtp;
        const OutgoingMail mail = std::move(job->mail);
        k.unlock();
        std::exception_ptr hata;
        DeliveryResult sonuc;
        try {
            sonuc = transport_.gonder(smtp, mail);
        } catch (...) {
            hata = std::current_exception();
        }
        k.lock();
        job->hata = hata;
        job->sonuc = std::move(sonuc);
        job->bitti = true;
        if (hata) durdu_ = true;
        degisti_.notify_all();
    }
}
