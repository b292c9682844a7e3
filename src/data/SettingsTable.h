#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Every setting of the program in one table, with the value it takes when nothing says
// otherwise: the keys of the deployment's settings file ("section/key", what a missing key
// gives) and the columns of the settings row MESAJAYAR (what a new row gets). The settings file
// reader, the settings record and its store, the window and the service take their defaults and
// their fallbacks for numbers that do not read from here, and from nowhere else.
namespace Settings {

struct Text {
    const char* key;  // "section/key" of the settings file, or the column of MESAJAYAR
    const char* defaultValue;
    QString name() const { return QString::fromLatin1(key); }
    // Never null: an empty default is stored as an empty text, not as NULL.
    QString value() const {
        return *defaultValue ? QString::fromUtf8(defaultValue) : QStringLiteral("");
    }
};

struct Number {
    const char* key;
    int defaultValue;
    QString name() const { return QString::fromLatin1(key); }
};

struct Flag {
    const char* key;
    bool defaultValue;
    QString name() const { return QString::fromLatin1(key); }
};

// --- The settings file: how to reach the database, how mail leaves the machine, the folders.
inline constexpr Text DatabaseDriver{"database/driver", ""};  // mssql, postgres or sqlite
inline constexpr Text Server{"database/server", ""};
inline constexpr Number DatabasePort{"database/port", 0};  // 0: the driver's own default
inline constexpr Text DatabaseName{"database/database", ""};
inline constexpr Text User{"database/user", ""};
inline constexpr Text Password{"database/password", ""};
inline constexpr Text SqlitePath{"database/path", ""};
inline constexpr Text OdbcDriver{"database/odbc_driver", ""};
inline constexpr Flag Encrypt{"database/encrypt", false};
inline constexpr Flag TrustServerCertificate{"database/trust_server_certificate", false};
inline constexpr Text TdsVersion{"database/tds_version", "7.4"};
// SQLite: how many seconds a statement waits while another program holds the write lock.
inline constexpr Number BusyTimeout{"database/busy_timeout", 30};
inline constexpr Text Transport{"mail/transport", "smtp"};  // smtp or pickup
inline constexpr Text PickupDir{"mail/pickup_dir", ""};
inline constexpr Flag TlsVerify{"mail/tls_verify", true};
inline constexpr Text CaFile{"mail/ca_file", ""};
inline constexpr Text Tls{"mail/tls", "try"};  // try, required or off
// The longest waits of one send, in seconds: for the connection, and for any one reply.
inline constexpr Number ConnectTimeout{"mail/connect_timeout", 30};
inline constexpr Number ReplyTimeout{"mail/reply_timeout", 60};
// A queued mail refused for good this many times in a row is held; 0 never holds one.
inline constexpr Number MaxPermanentFailures{"mail/max_permanent_failures", 3};
// An OAuth2 access token is taken as expired this many seconds before the provider says.
inline constexpr Number OAuthExpiryMargin{"mail/oauth_expiry_margin", 120};
inline constexpr Text WorkDir{"paths/work_dir", ""};  // empty: beside the file
inline constexpr Text Locale{"general/locale", ""};
// The web console: off while listen is empty. listen is ADDRESS:PORT; an address other than
// loopback needs tls_cert and tls_key (PEM files). A session ends after session_minutes without
// a request. metrics_token lets monitoring read /metrics without a session (empty: not at all).
inline constexpr Text WebListen{"web/listen", ""};
inline constexpr Text WebTlsCert{"web/tls_cert", ""};
inline constexpr Text WebTlsKey{"web/tls_key", ""};
inline constexpr Number WebSessionMinutes{"web/session_minutes", 480};
inline constexpr Text WebMetricsToken{"web/metrics_token", ""};

// --- The settings row MESAJAYAR. The three addresses of a new row are examples the operator
// replaces on the settings tab.
inline constexpr Text EPostaSunucuAdi{"EPOSTASUNUCUADI", "smtp.ornek.com.tr"};
inline constexpr Text EPostaHesapAdi{"EPOSTAHESAPADI", "bildirim@ornek.com.tr"};
inline constexpr Number EPostaSunucuPort{"EPOSTASUNUCUPORT", 587};
inline constexpr Text EPostaSifre{"EPOSTASIFRE", ""};
inline constexpr Text EPostaTestAdres{"EPOSTATESTADRES", "test@ornek.com.tr"};
inline constexpr Flag EPostaAcik{"EPOSTAACIK", false};
inline constexpr Text SMSServisAdres{"SMSSERVISADRES", ""};
inline constexpr Text SMSKullaniciAdi{"SMSKULLANICIADI", ""};
inline constexpr Text SMSSifre{"SMSSIFRE", ""};
inline constexpr Text SMSTestNumber{"SMSTESTNUMBER", ""};
inline constexpr Flag SMSAcik{"SMSACIK", false};
inline constexpr Number KontrolDakikaAraligi{"KONTROLDAKIKAARALIGI", 60};
inline constexpr Number SaatlikMailAdedi{"SAATLIKMAILADEDI", 80};
// How the mail account logs in, and its OAuth2 client (columns added by a later upgrade step).
inline constexpr Text SmtpAuthMethod{"SMTPAUTHMETHOD", "password"};    // password or oauth2
inline constexpr Text OAuthGrant{"OAUTHGRANT", "client_credentials"};  // or refresh_token
inline constexpr Text OAuthTokenUrl{"OAUTHTOKENURL", ""};
inline constexpr Text OAuthDeviceUrl{"OAUTHDEVICEURL", ""};
inline constexpr Text OAuthAuthorizeUrl{"OAUTHAUTHORIZEURL", ""};
inline constexpr Text OAuthClientId{"OAUTHCLIENTID", ""};
inline constexpr Text OAuthClientSecret{"OAUTHCLIENTSECRET", ""};  // stored protected
inline constexpr Text OAuthScope{"OAUTHSCOPE", ""};
inline constexpr Text OAuthRefreshToken{"OAUTHREFRESHTOKEN", ""};  // stored protected

// The whole-number rule of the settings inputs: optional leading blanks and sign, decimal
// digits, nothing else, within the 32-bit signed range. None for anything else.
std::optional<int> readInt(const QString& text);

// A number typed into the settings tab, as a save or a send takes it: a text that is not a
// whole number (a blank one included) gives the setting's default, and the input is then to
// show that default.
struct InputNumber {
    int value;
    bool tookDefault;  // the text did not read
};
InputNumber inputNumber(const QString& text, const Number& setting);

// A number stored in the settings row; one that does not read as a whole number gives the
// setting's default.
int storedNumber(const QVariant& value, const Number& setting);

}  // namespace Settings
