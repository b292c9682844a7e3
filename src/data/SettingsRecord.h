#pragma once

#include <QString>

// The settings record: one row of MESAJAYAR held in memory (the msj_ fields of the data module).
// Passwords are held here in the clear; only their stored form in the table is protected.
struct SettingsRecord {
    QString msj_ePostaSunucuAdi;
    QString msj_ePostaHesapAdi;
    int msj_ePostaSunucuPort = 587;
    QString msj_ePostaSifre;
    QString msj_ePostaTestAdres;
    bool msj_ePostaAcik = false;
    int msj_ePostaSaatlikMailAdet = 80;
    QString msj_SMSServisAdres;
    QString msj_SMSKullaniciAdi;
    QString msj_SMSSifre;
    QString msj_SMSTestNumber;
    bool msj_SMSAcik = false;
    int msj_KontrolDakikaAraligi = 60;
};
