#pragma once

#include "data/SettingsRecord.h"
#include "mail/SettingsInput.h"

// The settings inputs of a program without a window: the saved settings record itself.
class RecordSettingsInput final : public SettingsInput {
public:
    explicit RecordSettingsInput(SettingsRecord& record) : r_(record) {}

    QString sunucuAdiText() const override { return r_.msj_ePostaSunucuAdi; }
    QString portText() const override { return QString::number(r_.msj_ePostaSunucuPort); }
    void setPortText(const QString& text) override { r_.msj_ePostaSunucuPort = text.toInt(); }
    QString hesapAdiText() const override { return r_.msj_ePostaHesapAdi; }
    QString sifreText() const override { return r_.msj_ePostaSifre; }
    QString testAdresText() const override { return r_.msj_ePostaTestAdres; }
    QString saatlikMailAdetText() const override {
        return QString::number(r_.msj_ePostaSaatlikMailAdet);
    }

private:
    SettingsRecord& r_;
};
