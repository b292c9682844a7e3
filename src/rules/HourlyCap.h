#pragma once

#include <QString>

class Console;
class SettingsInput;
class TDM1;

// The hourly sending cap, counted in recipient addresses over the sent-message log of the last
// hour on the database server's clock. The scans test it before every record they examine and
// stop once it is reached; the check cycle only shows the count.
class HourlyCap {
public:
    static constexpr int VarsayilanSinir = 80;

    HourlyCap(const TDM1& dm, Console& console, SettingsInput& input);

    // GidenMesajSayisi: the addresses mailed in the last hour. True when that count has reached
    // the cap (count >= cap): nothing more may be sent. The cap is read from the settings input
    // at every call. DatabaseError passes to the caller.
    bool SonBirSaatteFazlaMesajVar(int& GidenMesajSayisi);

    // The three console lines a scan writes when it stops at the cap.
    void limitRaporuYaz(int GidenMesajSayisi);

    // The cap the input text gives: blank or not a whole number gives 80.
    static int sinirOku(const QString& metin);
    // The non-blank comma-separated parts of one KIMEGITTI text.
    static int adresSayisi(const QString& kimeGitti);

private:
    const TDM1& dm_;
    Console& console_;
    SettingsInput& input_;
};
