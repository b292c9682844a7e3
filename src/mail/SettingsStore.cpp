#include "mail/SettingsStore.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"
#include "mail/SecretBox.h"

namespace {
// Widths of the text columns; a longer text is stored cut to them.
constexpr int kFieldWidth = 100;
constexpr int kSmsServiceWidth = 255;
constexpr int kSmsTestNumberWidth = 13;

QString cut(const QString& text, int width) {
    return text.left(width);
}

int bit(bool b) {
    return b ? 1 : 0;
}

// The values of a row in the column order of kInsertCommand, the passwords in their stored form.
QVariantList rowValues(const SettingsRecord& a, const QString& emailPassword,
                            const QString& smsPassword) {
    return {cut(a.msj_ePostaSunucuAdi, kFieldWidth),
            cut(a.msj_ePostaHesapAdi, kFieldWidth),
            a.msj_ePostaSunucuPort,
            emailPassword,
            cut(a.msj_ePostaTestAdres, kFieldWidth),
            bit(a.msj_ePostaAcik),
            cut(a.msj_SMSServisAdres, kSmsServiceWidth),
            cut(a.msj_SMSKullaniciAdi, kFieldWidth),
            smsPassword,
            cut(a.msj_SMSTestNumber, kSmsTestNumberWidth),
            bit(a.msj_SMSAcik),
            a.msj_KontrolDakikaAraligi,
            a.msj_ePostaSaatlikMailAdet};
}

const QString kSettingsQuery = QStringLiteral("SELECT * FROM MESAJAYAR");
// Appends the row, the record's columns in the order of the table.
const QString kInsertCommand = QStringLiteral(
    "INSERT INTO MESAJAYAR (EPOSTASUNUCUADI, EPOSTAHESAPADI, EPOSTASUNUCUPORT, EPOSTASIFRE, "
    "EPOSTATESTADRES, EPOSTAACIK, SMSSERVISADRES, SMSKULLANICIADI, SMSSIFRE, SMSTESTNUMBER, "
    "SMSACIK, KONTROLDAKIKAARALIGI, SAATLIKMAILADEDI) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)");

// The settings row among the rows of kSettingsQuery: the one with the lowest key. SQL Server
// returns that one first; PostgreSQL moves a row behind the others once it is updated, so
// taking whichever comes first would load and save a different row after the first save
// when a table holds more than one.
const QSqlRecord& settingsRow(const QList<QSqlRecord>& rows) {
    qsizetype first = 0;
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (SqlValue::integer(rows.at(i).value(QStringLiteral("MESAJAYARID"))) <
            SqlValue::integer(rows.at(first).value(QStringLiteral("MESAJAYARID"))))
            first = i;
    return rows.at(first);
}
}  // namespace

SettingsStore::SettingsStore(TDM1& dm, SecretBox& secrets) : dm_(dm), secrets_(secrets) {}

QString SettingsStore::keyFile() const {
    return secrets_.keyFile();
}

void SettingsStore::AyarlariGetir() {
    QList<QSqlRecord> rows = dm_.readAll(kSettingsQuery);
    if (rows.isEmpty()) {
        // The new row's passwords are empty: stored as they are, they need no key.
        dm_.exec(kInsertCommand, rowValues(SettingsRecord::newRow(), Settings::EPostaSifre.value(),
                                             Settings::SMSSifre.value()));
        rows = dm_.readAll(kSettingsQuery);
    }
    const QSqlRecord& r = settingsRow(rows);
    // Open the passwords first, so a key problem leaves the record as it was.
    const QString emailPassword = secrets_.reveal(SqlValue::text(r.value(Settings::EPostaSifre.name())));
    const QString smsPassword = secrets_.reveal(SqlValue::text(r.value(Settings::SMSSifre.name())));
    SecretScrubber::remember(emailPassword);
    SecretScrubber::remember(smsPassword);

    using namespace Settings;
    SettingsRecord a;
    a.msj_ePostaSunucuAdi = SqlValue::text(r.value(EPostaSunucuAdi.name()));
    a.msj_ePostaHesapAdi = SqlValue::text(r.value(EPostaHesapAdi.name()));
    a.msj_ePostaSunucuPort = storedNumber(r.value(EPostaSunucuPort.name()), EPostaSunucuPort);
    a.msj_ePostaSifre = emailPassword;
    a.msj_ePostaTestAdres = SqlValue::text(r.value(EPostaTestAdres.name()));
    a.msj_ePostaAcik = SqlValue::boolean(r.value(EPostaAcik.name()));
    a.msj_SMSServisAdres = SqlValue::text(r.value(SMSServisAdres.name()));
    a.msj_SMSKullaniciAdi = SqlValue::text(r.value(SMSKullaniciAdi.name()));
    a.msj_SMSSifre = smsPassword;
    a.msj_SMSTestNumber = SqlValue::text(r.value(SMSTestNumber.name()));
    a.msj_SMSAcik = SqlValue::boolean(r.value(SMSAcik.name()));
    // The cap is taken as it stands; a null column counts as 0.
    a.msj_ePostaSaatlikMailAdet = int(SqlValue::integer(r.value(SaatlikMailAdedi.name())));
    a.msj_KontrolDakikaAraligi =
        storedNumber(r.value(KontrolDakikaAraligi.name()), KontrolDakikaAraligi);
    a.oauth = readOAuth(r, secrets_);
    record_ = a;
}

OAuthSettings SettingsStore::readOAuth(const QSqlRecord& r, SecretBox& secrets) {
    using namespace Settings;
    // A row the upgrade has not given the columns yet reads as a password login.
    auto text = [&](const Text& column) {
        const QString v =
            r.contains(column.name()) ? SqlValue::text(r.value(column.name())) : QString();
        return v.isEmpty() ? column.value() : v;
    };
    OAuthSettings o;
    o.method = text(SmtpAuthMethod).trimmed().toLower() == QLatin1String(OAuthSettings::kOAuth2)
                   ? QString::fromLatin1(OAuthSettings::kOAuth2)
                   : QString::fromLatin1(OAuthSettings::kPassword);
    o.grant = text(OAuthGrant).trimmed().toLower() == QLatin1String(OAuthSettings::kRefreshToken)
                  ? QString::fromLatin1(OAuthSettings::kRefreshToken)
                  : QString::fromLatin1(OAuthSettings::kClientCredentials);
    o.tokenUrl = text(OAuthTokenUrl);
    o.deviceUrl = text(OAuthDeviceUrl);
    o.authorizeUrl = text(OAuthAuthorizeUrl);
    o.clientId = text(OAuthClientId);
    o.scope = text(OAuthScope);
    o.clientSecret = secrets.reveal(text(OAuthClientSecret));
    o.refreshToken = secrets.reveal(text(OAuthRefreshToken));
    SecretScrubber::remember(o.clientSecret);
    SecretScrubber::remember(o.refreshToken);
    return o;
}

namespace {
// The protected form of a password cut to its column's width. Throws SecretError when even
// that does not fit the widened password column (only passwords with very many non-ASCII
// letters get there), so that no stored password is ever cut in its protected form.
QString protectedPassword(SecretBox& box, const QString& password, const char* which) {
    const QString sealed = box.protect(cut(password, kFieldWidth));
    if (sealed.size() > SchemaUpgrade::kPasswordColumnWidth)
        throw SecretError(QStringLiteral("%1 korumalı olarak kaydedilemeyecek kadar uzun; "
                                         "daha kısa ya da daha az Türkçe harf içeren bir şifre "
                                         "girin.")
                              .arg(QString::fromUtf8(which)));
    return sealed;
}
}  // namespace

QString SettingsStore::protectedClientSecret(const QString& secret) {
    const QString sealed = secrets_.protect(secret);
    if (sealed.size() > SchemaUpgrade::kClientSecretColumnWidth)
        throw SecretError(
            QStringLiteral("OAuth2 istemci sırrı korumalı olarak kaydedilemeyecek "
                           "kadar uzun."));
    return sealed;
}

void SettingsStore::storeRefreshToken(const QString& token) {
    const QString sealed = secrets_.protect(token);
    if (sealed.size() > SchemaUpgrade::kRefreshTokenColumnWidth)
        throw SecretError(QStringLiteral("OAuth2 yenileme anahtarı korumalı olarak "
                                         "kaydedilemeyecek kadar uzun (%1 karakter).")
                              .arg(token.size()));
    const QList<QSqlRecord> rows = dm_.readAll(kSettingsQuery);
    if (rows.isEmpty())
        throw DatabaseError(QStringLiteral("MESAJAYAR tablosunda ayar satırı yok."));
    dm_.exec(QStringLiteral("UPDATE MESAJAYAR SET OAUTHREFRESHTOKEN = ? WHERE MESAJAYARID = ?"),
             {sealed, settingsRow(rows).value(QStringLiteral("MESAJAYARID"))});
    SecretScrubber::remember(token);
    record_.oauth.refreshToken = token;
}

void SettingsStore::AyarlariKaydet(const SettingsRecord& record) {
    record_ = record;
    const QString emailPassword = protectedPassword(secrets_, record.msj_ePostaSifre, "ePosta şifresi");
    const QString smsPassword = protectedPassword(secrets_, record.msj_SMSSifre, "SMS şifresi");
    QVariantList values = rowValues(record, emailPassword, smsPassword);

    const QList<QSqlRecord> rows = dm_.readAll(kSettingsQuery);
    if (rows.isEmpty()) {
        dm_.exec(kInsertCommand, values);
        return;
    }
    const QSqlRecord& line = settingsRow(rows);
    values << line.value(QStringLiteral("MESAJAYARID"));
    if (line.contains(Settings::SmtpAuthMethod.name())) {
        // The login method and the OAuth2 client go with the rest of the row. The refresh token
        // is not among them: it is written where it is obtained or rotated, so a save never
        // puts back one that a refresh has replaced meanwhile.
        const QString secret = protectedClientSecret(record.oauth.clientSecret);
        const OAuthSettings& o = record.oauth;
        QVariantList oauth{o.enabled() ? QString::fromLatin1(OAuthSettings::kOAuth2)
                                       : QString::fromLatin1(OAuthSettings::kPassword),
                           o.refreshGrant()
                               ? QString::fromLatin1(OAuthSettings::kRefreshToken)
                               : QString::fromLatin1(OAuthSettings::kClientCredentials),
                           cut(o.tokenUrl.trimmed(), 255),
                           cut(o.deviceUrl.trimmed(), 255),
                           cut(o.authorizeUrl.trimmed(), 255),
                           cut(o.clientId.trimmed(), 255),
                           secret,
                           cut(o.scope.trimmed(), 255),
                           line.value(QStringLiteral("MESAJAYARID"))};
        dm_.exec(QStringLiteral("UPDATE MESAJAYAR SET SMTPAUTHMETHOD = ?, OAUTHGRANT = ?, "
                                "OAUTHTOKENURL = ?, OAUTHDEVICEURL = ?, OAUTHAUTHORIZEURL = ?, "
                                "OAUTHCLIENTID = ?, OAUTHCLIENTSECRET = ?, OAUTHSCOPE = ? "
                                "WHERE MESAJAYARID = ?"),
                 oauth);
    }
    dm_.exec(QStringLiteral(
                 "UPDATE MESAJAYAR SET EPOSTASUNUCUADI = ?, EPOSTAHESAPADI = ?, "
                 "EPOSTASUNUCUPORT = ?, EPOSTASIFRE = ?, EPOSTATESTADRES = ?, EPOSTAACIK = ?, "
                 "SMSSERVISADRES = ?, SMSKULLANICIADI = ?, SMSSIFRE = ?, SMSTESTNUMBER = ?, "
                 "SMSACIK = ?, KONTROLDAKIKAARALIGI = ?, SAATLIKMAILADEDI = ? "
                 "WHERE MESAJAYARID = ?"),
             values);
}
