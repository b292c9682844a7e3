#pragma once

class TDM1;
class SecretBox;

// Loads and stores the settings row MESAJAYAR into the data module's record (the msj_ fields).
class SettingsStore {
public:
    SettingsStore(TDM1& dm, SecretBox& secrets);

    // Loads the record; creates the default row first when the table is empty.
    // Throws DatabaseError or SecretError.
    void AyarlariGetir();
    // Writes the whole record into the first row, or appends one. Throws DatabaseError.
    void AyarlariKaydet();

private:
    TDM1& dm_;
    SecretBox& secrets_;
};
