#include "mail/SettingsForm.h"

#include "data/SettingsTable.h"

// Builds the new settings record by copying the stored one and laying the typed inputs over it.
// Each number that does not read becomes its setting's default, and each such correction is
// listed.
SettingsForm::Outcome SettingsForm::apply(const SettingsRecord& stored, const Inputs& inputs,
                                          EmptySecret emptySecret) {
    Outcome out;
    SettingsRecord& a = out.record;
    a = stored;
    // Each fallback appends a correction: a port typed as "abc" stores the default port and adds
    // {Port, that default}.
    auto number = [&out](const QString& text, const Settings::Number& setting, Field field) {
        const Settings::InputNumber parsed = Settings::inputNumber(text, setting);
        if (parsed.tookDefault) out.corrections.append({field, parsed.value});
        return parsed.value;
    };
    const bool keep = emptySecret == EmptySecret::Keeps;
    a.msj_ePostaSunucuAdi = inputs.server;
    a.msj_ePostaSunucuPort = number(inputs.port, Settings::EPostaSunucuPort, Field::Port);
    a.msj_ePostaHesapAdi = inputs.account;
    // With Keeps an empty password leaves the stored one in place; with Clears, or with any
    // non-empty input, the input is taken.
    if (!(keep && inputs.password.isEmpty())) a.msj_ePostaSifre = inputs.password;
    a.msj_ePostaTestAdres = inputs.testAddress;
    a.msj_ePostaAcik = inputs.mailEnabled;
    a.msj_ePostaSaatlikMailAdet =
        number(inputs.hourlyCap, Settings::SaatlikMailAdedi, Field::HourlyCap);
    a.msj_KontrolDakikaAraligi =
        number(inputs.intervalMinutes, Settings::KontrolDakikaAraligi, Field::IntervalMinutes);
    a.oauth = inputs.oauth;
    if (keep && inputs.oauth.clientSecret.isEmpty())
        a.oauth.clientSecret = stored.oauth.clientSecret;
    // Any refresh token the inputs carry is dropped, and the stored one stays.
    a.oauth.refreshToken = stored.oauth.refreshToken;
    return out;
}
