#pragma once

#include <QString>

#include "data/OAuthSettings.h"
#include "data/SettingsTable.h"

// The settings record: one row of MESAJAYAR held in memory (the msj_ fields). Passwords are
// held here in the clear; only their stored form in the table is protected.
struct SettingsRecord {
    QString msj_ePostaSunucuAdi;
    QString msj_ePostaHesapAdi;
    int msj_ePostaSunucuPort = Settings::EPostaSunucuPort.defaultValue;
    QString msj_ePostaSifre;
    QString msj_ePostaTestAdres;
    bool msj_ePostaAcik = Settings::EPostaAcik.defaultValue;
    int msj_ePostaSaatlikMailAdet = Settings::SaatlikMailAdedi.defaultValue;
    QString msj_SMSServisAdres;
    QString msj_SMSKullaniciAdi;
    QString msj_SMSSifre;
    QString msj_SMSTestNumber;
    bool msj_SMSAcik = Settings::SMSAcik.defaultValue;
    int msj_KontrolDakikaAraligi = Settings::KontrolDakikaAraligi.defaultValue;
    // The login method and the OAuth2 client, in the columns a later upgrade added.
    OAuthSettings oauth;

    // What a new settings row holds: every field at its default, the example addresses
    // included.
    static SettingsRecord newRow() {
        SettingsRecord r;
        r.msj_ePostaSunucuAdi = Settings::EPostaSunucuAdi.value();
        r.msj_ePostaHesapAdi = Settings::EPostaHesapAdi.value();
        r.msj_ePostaSifre = Settings::EPostaSifre.value();
        r.msj_ePostaTestAdres = Settings::EPostaTestAdres.value();
        r.msj_SMSServisAdres = Settings::SMSServisAdres.value();
        r.msj_SMSKullaniciAdi = Settings::SMSKullaniciAdi.value();
        r.msj_SMSSifre = Settings::SMSSifre.value();
        r.msj_SMSTestNumber = Settings::SMSTestNumber.value();
        return r;
    }
};
