#pragma once

#include <QString>

#include "data/SettingsTable.h"

// The settings record: one row of MESAJAYAR held in memory (the msj_ fields). Passwords are
// held here in the clear; only their stored form in the table is protected.
struct SettingsRecord {
    QString msj_ePostaSunucuAdi;
    QString msj_ePostaHesapAdi;
    int msj_ePostaSunucuPort = Ayar::EPostaSunucuPort.varsayilan;
    QString msj_ePostaSifre;
    QString msj_ePostaTestAdres;
    bool msj_ePostaAcik = Ayar::EPostaAcik.varsayilan;
    int msj_ePostaSaatlikMailAdet = Ayar::SaatlikMailAdedi.varsayilan;
    QString msj_SMSServisAdres;
    QString msj_SMSKullaniciAdi;
    QString msj_SMSSifre;
    QString msj_SMSTestNumber;
    bool msj_SMSAcik = Ayar::SMSAcik.varsayilan;
    int msj_KontrolDakikaAraligi = Ayar::KontrolDakikaAraligi.varsayilan;

    // What a new settings row holds: every field at its default, the example addresses
    // included.
    static SettingsRecord yeniSatir() {
        SettingsRecord r;
        r.msj_ePostaSunucuAdi = Ayar::EPostaSunucuAdi.deger();
        r.msj_ePostaHesapAdi = Ayar::EPostaHesapAdi.deger();
        r.msj_ePostaSifre = Ayar::EPostaSifre.deger();
        r.msj_ePostaTestAdres = Ayar::EPostaTestAdres.deger();
        r.msj_SMSServisAdres = Ayar::SMSServisAdres.deger();
        r.msj_SMSKullaniciAdi = Ayar::SMSKullaniciAdi.deger();
        r.msj_SMSSifre = Ayar::SMSSifre.deger();
        r.msj_SMSTestNumber = Ayar::SMSTestNumber.deger();
        return r;
    }
};
