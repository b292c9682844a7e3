#pragma once

#include <functional>

#include "mail/SettingsInput.h"

// The settings inputs as they stood when a check started, for a check that runs on a thread of
// its own: the window's line edits belong to the window's thread. While the check runs the
// operator may type, but what the check uses is what the inputs held at its start, the moment
// at which a check running on the window's thread would have read them too.
class SettingsSnapshot final : public SettingsInput {
public:
    SettingsSnapshot() = default;
    // Taken on the inputs' own thread.
    explicit SettingsSnapshot(const SettingsInput& girdi)
        : sunucuAdi_(girdi.sunucuAdiText()),
          port_(girdi.portText()),
          hesapAdi_(girdi.hesapAdiText()),
          sifre_(girdi.sifreText()),
          testAdres_(girdi.testAdresText()),
          saatlikMailAdet_(girdi.saatlikMailAdetText()) {}

    // Told when the check puts a corrected port back, so the window's input can follow.
    void setPortDuzeltildi(std::function<void(const QString&)> bildir) {
        portDuzeltildi_ = std::move(bildir);
    }

    QString sunucuAdiText() const override { return sunucuAdi_; }
    QString portText() const override { return port_; }
    void setPortText(const QString& text) override {
        port_ = text;
        if (portDuzeltildi_) portDuzeltildi_(text);
    }
    QString hesapAdiText() const override { return hesapAdi_; }
    QString sifreText() const override { return sifre_; }
    QString testAdresText() const override { return testAdres_; }
    QString saatlikMailAdetText() const override { return saatlikMailAdet_; }

private:
    QString sunucuAdi_;
    QString port_;
    QString hesapAdi_;
    QString sifre_;
    QString testAdres_;
    QString saatlikMailAdet_;
    std::function<void(const QString&)> portDuzeltildi_;
};
