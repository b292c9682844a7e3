#pragma once

#include "data/SettingsRecord.h"
#include "mail/SettingsInput.h"

// The settings inputs of a program without a window: the saved settings record itself.
class RecordSettingsInput final : public SettingsInput {
public:
    explicit RecordSettingsInput(const SettingsRecord& record) : r_(record) {}

    QString hostText() const override { return r_.msj_ePostaSunucuAdi; }
    QString portText() const override { return QString::number(r_.msj_ePostaSunucuPort); }
    // A port held as a number always reads back as one, so it is never corrected.
    void setPortText(const QString&) override {}
    QString accountText() const override { return r_.msj_ePostaHesapAdi; }
    QString passwordText() const override { return r_.msj_ePostaSifre; }
    QString testAddressText() const override { return r_.msj_ePostaTestAdres; }
    QString hourlyCapText() const override {
        return QString::number(r_.msj_ePostaSaatlikMailAdet);
    }
    OAuthSettings oauthSettings() const override { return r_.oauth; }

private:
    const SettingsRecord& r_;
};
