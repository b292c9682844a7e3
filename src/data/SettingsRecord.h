#pragma once

#include <QString>

#include "data/SettingsTable.h"

// The settings record: one row of MESAJAYAR held in memory (the msj_ fields). Passwords are
// held here in the clear; only their stored form in the table is protected.
struct SettingsRecord {
    QString msj_ePostaSunucuAdi;
    QString msj_ePostaHesapAdi;
    int msj_ePostaSunucuPort = Settings::EPostaSunucuPort.varsayilan;
    QString msj_ePostaSifre;
    QString msj_ePostaTestAdres;
    bool msj_ePostaAcik = Settings::EPostaAcik.varsayilan;
    int msj_ePostaSaatlikMailAdet = Settings::SaatlikMailAdedi.varsayilan;
    QString msj_SMSServisAdres;
    QString msj_SMSKullaniciAdi;
    QString msj_SMSSifre;
    QString msj_SMSTestNumber;
    bool msj_SMSAcik = Settings::SMSAcik.varsayilan;
    int msj_KontrolDakikaAraligi = Settings::KontrolDakikaAraligi.varsayilan;

    // What a new settings row holds: every field at its default, the example addresses
    // included.
    static SettingsRecord yeniSatir() {
        SettingsRecord r;
        r.msj_ePostaSunucuAdi = Settings::EPostaSunucuAdi.deger();
        r.msj_ePostaHesapAdi = Settings::EPostaHesapAdi.deger();
        r.msj_ePostaSifre = Settings::EPostaSifre.deger();
        r.msj_ePostaTestAdres = Settings::EPostaTestAdres.deger();
        r.msj_SMSServisAdres = Settings::SMSServisAdres.deger();
        r.msj_SMSKullaniciAdi = Settings::SMSKullaniciAdi.deger();
        r.msj_SMSSifre = Settings::SMSSifre.deger();
        r.msj_SMSTestNumber = Settings::SMSTestNumber.deger();
        return r;
    }
};
