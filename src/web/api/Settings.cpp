/*
 * Reads, saves and tests the mail settings for the web page. settings refreshes the stored row and
 * answers it with the secrets reduced to flags. saveSettings refreshes the row too and merges the
 * body into form inputs, where a missing key keeps the stored value. It checks the sign-in method
 * and grant, lets SettingsForm::apply build the record, writes it and reports the corrections.
 * testMail starts a mail from the saved settings, and testMailStatus reports the runner's state.
 */
#include <QJsonObject>

#include "console/Console.h"
#include "helpers/Clock.h"
#include "mail/SettingsForm.h"
#include "mail/SettingsStore.h"
#include "web/ProgramControl.h"
#include "web/TestMailRunner.h"
#include "web/api/Api.h"
#include "web/api/DataAnswers.h"

namespace {

// The settings row as the page shows it: never a password, client secret or token, only
// whether one is stored.
QJsonObject settingsObject(const SettingsRecord& r) {
    // Each secret shows only as a *_set flag, which is true when a value is stored.
    const OAuthSettings& o = r.oauth;
    return QJsonObject{
        {QStringLiteral("server"), r.msj_ePostaSunucuAdi},
        {QStringLiteral("port"), r.msj_ePostaSunucuPort},
        {QStringLiteral("account"), r.msj_ePostaHesapAdi},
        {QStringLiteral("password_set"), !r.msj_ePostaSifre.isEmpty()},
        {QStringLiteral("test_address"), r.msj_ePostaTestAdres},
        {QStringLiteral("mail_enabled"), r.msj_ePostaAcik},
        {QStringLiteral("hourly_cap"), r.msj_ePostaSaatlikMailAdet},
        {QStringLiteral("interval_minutes"), r.msj_KontrolDakikaAraligi},
        {QStringLiteral("oauth"),
         QJsonObject{
             {QStringLiteral("method"), o.method},
             {QStringLiteral("grant"), o.grant},
             {QStringLiteral("token_url"), o.tokenUrl},
             {QStringLiteral("device_url"), o.deviceUrl},
             {QStringLiteral("authorize_url"), o.authorizeUrl},
             {QStringLiteral("client_id"), o.clientId},
             {QStringLiteral("client_secret_set"), !o.clientSecret.isEmpty()},
             {QStringLiteral("scope"), o.scope},
             {QStringLiteral("refresh_token_set"), !o.refreshToken.isEmpty()},
         }},
    };
}

// A field as the input would hold it: a missing key keeps what is stored; a number is its
// decimal text (a fraction as written, so that it fails the whole-number rule as typed text
// would); anything else its text.
QString field(const QJsonObject& body, const char* key, const QString& stored) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (v.isUndefined()) return stored;
    // For example, 8080 gives "8080" and 2.5 gives "2.5".
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isString()) return v.toString();
    // A key that is present but holds null, a bool, an array or an object gives empty text.
    return QString();
}

QString correctionKey(SettingsForm::Field f) {
    switch (f) {
        case SettingsForm::Field::Port:
            return QStringLiteral("port");
        case SettingsForm::Field::HourlyCap:
            return QStringLiteral("hourly_cap");
        case SettingsForm::Field::IntervalMinutes:
            return QStringLiteral("interval_minutes");
    }
    // Reached only for a field value outside the three listed, and that gives an empty key.
    return QString();
}

}  // namespace

WebResponse Api::settings(const WebRequest&, WebContext& context) {
    try {
        // The record is read again here, so the answer shows the row as stored at this request.
        context.settings.AyarlariGetir();
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(context.dm, QStringLiteral("Ayarlar okunamadı"), e);
    }
    return WebResponse::json(settingsObject(context.settings.record()));
}

WebResponse Api::saveSettings(const WebRequest& request, WebContext& context) {
    const QJsonObject body = request.json();
    // An empty object has nothing to save and gets 400.
    if (body.isEmpty())
        return WebResponse::error(400, QStringLiteral("Kaydedilecek ayarlar okunamadı."));
    try {
        // The row as it stands now: the stored secrets an empty field keeps are these.
        context.settings.AyarlariGetir();
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(context.dm, QStringLiteral("Ayarlar okunamadı"), e);
    }
    const SettingsRecord stored = context.settings.record();

    SettingsForm::Inputs in;
    in.server = field(body, "server", stored.msj_ePostaSunucuAdi);
    in.port = field(body, "port", QString::number(stored.msj_ePostaSunucuPort));
    in.account = field(body, "account", stored.msj_ePostaHesapAdi);
    // Secrets have no stored fallback here: a missing password becomes empty text, which
    // EmptySecret::Keeps tells apply to treat as keeping the stored one.
    in.password = field(body, "password", QString());
    in.testAddress = field(body, "test_address", stored.msj_ePostaTestAdres);
    const QJsonValue enabled = body.value(QStringLiteral("mail_enabled"));
    // mail_enabled counts only as a JSON bool; any other value keeps the stored flag.
    in.mailEnabled = enabled.isBool() ? enabled.toBool() : stored.msj_ePostaAcik;
    in.hourlyCap = field(body, "hourly_cap", QString::number(stored.msj_ePostaSaatlikMailAdet));
    in.intervalMinutes =
        field(body, "interval_minutes", QString::number(stored.msj_KontrolDakikaAraligi));
    // A missing or non-object oauth gives an empty object, so every OAuth field keeps its stored
    // value and the client secret is empty.
    const QJsonObject oauth = body.value(QStringLiteral("oauth")).toObject();
    const OAuthSettings& so = stored.oauth;
    in.oauth.method = field(oauth, "method", so.method);
    in.oauth.grant = field(oauth, "grant", so.grant);
    in.oauth.tokenUrl = field(oauth, "token_url", so.tokenUrl);
    in.oauth.deviceUrl = field(oauth, "device_url", so.deviceUrl);
    in.oauth.authorizeUrl = field(oauth, "authorize_url", so.authorizeUrl);
    in.oauth.clientId = field(oauth, "client_id", so.clientId);
    in.oauth.clientSecret = field(oauth, "client_secret", QString());
    in.oauth.scope = field(oauth, "scope", so.scope);
    // Method and grant are checked after the merge, so a body that omits them passes only when the
    // stored values are among the allowed words.
    if (in.oauth.method != QLatin1String(OAuthSettings::kPassword) &&
        in.oauth.method != QLatin1String(OAuthSettings::kOAuth2))
        return WebResponse::error(
            400, QStringLiteral("Giriş yöntemi \"password\" ya da \"oauth2\" olmalı."));
    if (in.oauth.grant != QLatin1String(OAuthSettings::kClientCredentials) &&
        in.oauth.grant != QLatin1String(OAuthSettings::kRefreshToken))
        return WebResponse::error(
            400,
            QStringLiteral("Yetki türü \"client_credentials\" ya da \"refresh_token\" olmalı."));

    const SettingsForm::Outcome form =
        SettingsForm::apply(stored, in, SettingsForm::EmptySecret::Keeps);
    try {
        context.settings.AyarlariKaydet(form.record);
    } catch (const std::exception& e) {
        // The new password and client secret are also scrubbed from the error text, since the
        // failed write held them.
        const QString reason = SecretScrubber::scrub(
            errorText(e), {form.record.msj_ePostaSifre, form.record.oauth.clientSecret});
        context.console.KonsolaYaz(
            errorLine(
                QStringLiteral("Web: %1 ayarları kaydedemedi: %2").arg(request.author(), reason)),
            Renk::Red);
        // Reconnects for the next request, as DataAnswers::unavailable does, but only after the
        // console line.
        DataAnswers::reconnect(context.dm);
        return WebResponse::error(503, QStringLiteral("Ayarlar kaydedilemedi: ") + reason);
    }
    // The program is told of the new record only after the write has succeeded.
    context.control.settingsSaved(form.record);
    context.console.KonsolaYaz(QStringLiteral("Web: %1 ayarları kaydetti.").arg(request.author()),
                               Renk::Black);
    QJsonObject corrections;
    // Each correction that apply made goes back under the same key the page sends, so Port goes
    // back as "port".
    for (const SettingsForm::Correction& c : form.corrections)
        corrections.insert(correctionKey(c.field), c.value);
    return WebResponse::json(
        QJsonObject{{QStringLiteral("saved"), true}, {QStringLiteral("corrections"), corrections}});
}

WebResponse Api::testMail(const WebRequest& request, WebContext& context) {
    try {
        // The saved settings: the browser has no unsaved inputs the mail could take.
        context.settings.AyarlariGetir();
    } catch (const std::exception& e) {
        return DataAnswers::unavailable(context.dm, QStringLiteral("Ayarlar okunamadı"), e);
    }
    // send returns false while a test mail is still running, which answers 409; otherwise the
    // answer is 202 with no result yet, and testMailStatus reports the result later.
    if (!context.testMail.send(context.settings.record()))
        return WebResponse::error(409, QStringLiteral("Bir test mesajı zaten gönderiliyor."));
    context.console.KonsolaYaz(QStringLiteral("Web: %1 test mesajı istedi.").arg(request.author()),
                               Renk::Black);
    return WebResponse::json(
        QJsonObject{{QStringLiteral("message"), QStringLiteral("Test mesajı gönderiliyor…")}}, 202);
}

WebResponse Api::testMailStatus(const WebRequest&, WebContext& context) {
    const TestMailRunner::State s = context.testMail.state();
    QJsonValue last(QJsonValue::Null);
    // last stays null until the runner holds a finished attempt.
    if (s.last)
        last = QJsonObject{{QStringLiteral("time"), DataAnswers::time(s.last->time)},
                           {QStringLiteral("sent"), s.last->sent},
                           {QStringLiteral("message"), s.last->message}};
    return WebResponse::json(
        QJsonObject{{QStringLiteral("running"), s.running}, {QStringLiteral("last"), last}});
}
