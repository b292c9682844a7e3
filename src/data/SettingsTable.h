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

struct Metin {
    const char* anahtar;  // "section/key" of the settings file, or the column of MESAJAYAR
    const char* varsayilan;
    QString ad() const { return QString::fromLatin1(anahtar); }
    // Never null: an empty default is stored as an empty text, not as NULL.
    QString deger() const {
        return *varsayilan ? QString::fromUtf8(varsayilan) : QStringLiteral("");
    }
};

struct Sayi {
    const char* anahtar;
    int varsayilan;
    QString ad() const { return QString::fromLatin1(anahtar); }
};

struct Secim {
    const char* anahtar;
    bool varsayilan;
    QString ad() const { return QString::fromLatin1(anahtar); }
};

// --- The settings file: how to reach the database, how mail leaves the machine, the folders.
inline constexpr Metin VeritabaniSurucusu{"database/driver", ""};  // mssql, postgres or sqlite
inline constexpr Metin Sunucu{"database/server", ""};
inline constexpr Sayi VeritabaniPortu{"database/port", 0};  // 0: the driver's own default
inline constexpr Metin VeritabaniAdi{"database/database", ""};
inline constexpr Metin Kullanici{"database/user", ""};
inline constexpr Metin Parola{"database/password", ""};
inline constexpr Metin SqliteYolu{"database/path", ""};
inline constexpr Metin OdbcSurucusu{"database/odbc_driver", ""};
inline constexpr Secim Sifreleme{"database/encrypt", false};
inline constexpr Secim SertifikayaGuven{"database/trust_server_certificate", false};
inline constexpr Metin TdsSurumu{"database/tds_version", "7.4"};
// SQLite: how many seconds a statement waits while another program holds the write lock.
inline constexpr Sayi BusyTimeout{"database/busy_timeout", 30};
inline constexpr Metin PostaYolu{"mail/transport", "smtp"};  // smtp or pickup
inline constexpr Metin PickupKlasoru{"mail/pickup_dir", ""};
inline constexpr Secim TlsDogrula{"mail/tls_verify", true};
inline constexpr Metin CaDosyasi{"mail/ca_file", ""};
inline constexpr Metin Tls{"mail/tls", "try"};  // try or required
// The longest waits of one send, in seconds: for the connection, and for any one reply.
inline constexpr Sayi BaglantiZamanAsimi{"mail/connect_timeout", 30};
inline constexpr Sayi YanitZamanAsimi{"mail/reply_timeout", 60};
// A queued mail refused for good this many times in a row is held; 0 never holds one.
inline constexpr Sayi KaliciHataSiniri{"mail/max_permanent_failures", 3};
inline constexpr Metin CalismaKlasoru{"paths/work_dir", ""};  // empty: beside the file
inline constexpr Metin Bolge{"general/locale", ""};

// --- The settings row MESAJAYAR. The three addresses of a new row are examples the operator
// replaces on the settings tab.
inline constexpr Metin EPostaSunucuAdi{"EPOSTASUNUCUADI", "smtp.ornek.com.tr"};
inline constexpr Metin EPostaHesapAdi{"EPOSTAHESAPADI", "bildirim@ornek.com.tr"};
inline constexpr Sayi EPostaSunucuPort{"EPOSTASUNUCUPORT", 587};
inline constexpr Metin EPostaSifre{"EPOSTASIFRE", ""};
inline constexpr Metin EPostaTestAdres{"EPOSTATESTADRES", "test@ornek.com.tr"};
inline constexpr Secim EPostaAcik{"EPOSTAACIK", false};
inline constexpr Metin SMSServisAdres{"SMSSERVISADRES", ""};
inline constexpr Metin SMSKullaniciAdi{"SMSKULLANICIADI", ""};
inline constexpr Metin SMSSifre{"SMSSIFRE", ""};
inline constexpr Metin SMSTestNumber{"SMSTESTNUMBER", ""};
inline constexpr Secim SMSAcik{"SMSACIK", false};
inline constexpr Sayi KontrolDakikaAraligi{"KONTROLDAKIKAARALIGI", 60};
inline constexpr Sayi SaatlikMailAdedi{"SAATLIKMAILADEDI", 80};

// The whole-number rule of the settings inputs: optional leading blanks and sign, decimal
// digits, nothing else, within the 32-bit signed range. None for anything else.
std::optional<int> tamSayiOku(const QString& metin);

// A number typed into the settings tab, as a save or a send takes it: a text that is not a
// whole number (a blank one included) gives the setting's default, and the input is then to
// show that default.
struct GirdiSayisi {
    int deger;
    bool varsayilanAlindi;  // the text did not read
};
GirdiSayisi girdiSayisi(const QString& metin, const Sayi& ayar);

// A number stored in the settings row; one that does not read as a whole number gives the
// setting's default.
int saklananSayi(const QVariant& deger, const Sayi& ayar);

}  // namespace Settings
