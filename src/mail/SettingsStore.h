#pragma once

#include <QString>

class TDM1;
class SecretBox;

// Loads and stores the settings row MESAJAYAR into the data module's record (the msj_ fields).
class SettingsStore {
public:
    // Written into a new row; example values the operator replaces on the settings tab.
    static QString varsayilanSunucu() { return QStringLiteral("smtp.ornek.com.tr"); }
    static QString varsayilanHesap() { return QStringLiteral("bildirim@ornek.com.tr"); }
    static QString varsayilanTestAdresi() { return QStringLiteral("test@ornek.com.tr"); }

    SettingsStore(TDM1& dm, SecretBox& secrets);

    // Loads the record; creates the default row first when the table is empty.
    // Throws DatabaseError or SecretError.
    void AyarlariGetir();
    // Writes the whole record into the first row, or appends one. Throws DatabaseError, or
    // SecretError when a password cannot be protected (then nothing is written).
    void AyarlariKaydet();

private:
    TDM1& dm_;
    SecretBox& secrets_;
};
