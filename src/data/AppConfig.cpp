#include "data/AppConfig.h"

#include <ini.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {
// The settings file as it is written, read by inih, which hands every value over as it stands:
// a backslash stays a backslash ("SUNUCU\SQLEXPRESS", the way a named SQL Server instance is
// always written), a comma is an ordinary letter. On top of that a doubled backslash gives one
// (so a file once written for QSettings reads the same), ";" starts a comment, and a value in
// double quotes may hold ";" (and \" for a quote). Section and key names ignore case.
class AyarDosyasi {
public:
    explicit AyarDosyasi(const QByteArray& icerik) {
        // Lines go to the parser one at a time through satirVer, which shapes them first.
        satirlar_ = icerik.split('\n');
        hataliSatir_ = ini_parse_stream(&AyarDosyasi::satirVer, this, &AyarDosyasi::isle, this);
        if (cokUzunSatir_ > 0) hataliSatir_ = cokUzunSatir_;
    }

    // The first line the parser could not read (a line that is neither a section, a key with
    // its value nor a comment); 0 when there is none.
    int hataliSatir() const { return hataliSatir_; }

    // The value of "bolum/anahtar" as written; nullopt when the file does not have the key.
    // Every key asked for is a key the program knows, whether the file has it or not.
    std::optional<QString> oku(const QString& anahtar) const {
        bilinenler_.insert(anahtar.toLower());
        const auto it = degerler_.constFind(anahtar.toLower());
        if (it == degerler_.constEnd()) return std::nullopt;
        return it.value();
    }

    QString metin(const QString& anahtar, const QString& varsayilan = QString()) const {
        return oku(anahtar).value_or(varsayilan);
    }

    // "true"/"false" (and 1/0, yes/no, on/off); anything else is the default.
    bool dogruMu(const QString& anahtar, bool varsayilan) const {
        const QString d = metin(anahtar).trimmed().toLower();
        if (d == QLatin1String("true") || d == QLatin1String("1") || d == QLatin1String("yes") ||
            d == QLatin1String("on"))
            return true;
        if (d == QLatin1String("false") || d == QLatin1String("0") || d == QLatin1String("no") ||
            d == QLatin1String("off"))
            return false;
        return varsayilan;
    }

    // The keys of the file that no reading asked for, with the line each stands on: typing
    // errors ("conect_timeout") that would otherwise leave the default in force without a word.
    // Asked after all readings.
    QList<std::pair<QString, int>> bilinmeyenler() const {
        QList<std::pair<QString, int>> out;
        for (const auto& [anahtar, satir] : sira_anahtarlar_)
            if (!bilinenler_.contains(anahtar)) out.append({anahtar, satir});
        return out;
    }

    // The keys asked for so far ("bolum/anahtar").
    QStringList bilinenAnahtarlar() const {
        return QStringList(bilinenler_.begin(), bilinenler_.end());
    }

private:
    // The parser's inline comments need a blank before ";", and it takes an indented line for
    // the continuation of the value above. Here an indented line is a line like any other, and
    // inside a quoted value a blank before ";" is hidden from the parser (isle restores it).
    static char* satirVer(char* tampon, int boyut, void* kendisi) {
        auto* self = static_cast<AyarDosyasi*>(kendisi);
        if (self->sira_ >= self->satirlar_.size() || boyut < 2) return nullptr;
        QByteArray satir = self->satirlar_.at(self->sira_++);
        if (self->sira_ == 1 && satir.startsWith("\xEF\xBB\xBF")) satir.remove(0, 3);
        while (!satir.isEmpty() && (satir.front() == ' ' || satir.front() == '\t'))
            satir.remove(0, 1);
        const qsizetype esit = satir.indexOf('=');
        if (esit > 0 && satir.mid(esit + 1).trimmed().startsWith('"')) {
            for (qsizetype i = esit + 1; i + 1 < satir.size(); ++i)
                if (satir.at(i + 1) == ';' && (satir.at(i) == ' ' || satir.at(i) == '\t'))
                    satir[i] = satir.at(i) == ' ' ? kGizliBosluk : kGizliSekme;
        }
        satir.append('\n');
        // A line longer than the parser's buffer would reach it cut, a wrong value read as
        // right: reading stops there and the file is refused with that line's number.
        if (satir.size() > boyut - 1) {
            self->cokUzunSatir_ = static_cast<int>(self->sira_);
            return nullptr;
        }
        std::memcpy(tampon, satir.constData(), static_cast<size_t>(satir.size()));
        tampon[satir.size()] = '\0';
        return tampon;
    }

    static int isle(void* kendisi, const char* bolum, const char* ad, const char* deger) {
        auto* self = static_cast<AyarDosyasi*>(kendisi);
        QByteArray ham(deger);
        ham.replace(kGizliBosluk, ' ').replace(kGizliSekme, '\t');
        const QString anahtar = QString::fromUtf8(bolum).trimmed().toLower() + QLatin1Char('/') +
                                QString::fromUtf8(ad).trimmed().toLower();
        if (!self->degerler_.contains(anahtar))
            self->sira_anahtarlar_.append({anahtar, static_cast<int>(self->sira_)});
        self->degerler_.insert(anahtar, cozumle(QString::fromUtf8(ham).trimmed()));
        return 1;
    }

    static QString cozumle(const QString& yazilan) {
        QString out;
        const bool tirnakli = yazilan.startsWith(QLatin1Char('"'));
        for (qsizetype i = tirnakli ? 1 : 0; i < yazilan.size(); ++i) {
            const QChar c = yazilan.at(i);
            const QChar sonraki = i + 1 < yazilan.size() ? yazilan.at(i + 1) : QChar();
            if (c == QLatin1Char('\\') &&
                (sonraki == QLatin1Char('\\') || (tirnakli && sonraki == QLatin1Char('"')))) {
                out += sonraki;
                ++i;
            } else if (tirnakli && c == QLatin1Char('"')) {
                return out;
            } else if (!tirnakli && c == QLatin1Char(';')) {
                break;
            } else {
                out += c;
            }
        }
        return tirnakli ? out : out.trimmed();
    }

    static constexpr char kGizliBosluk = '\x01';
    static constexpr char kGizliSekme = '\x02';

    QList<QByteArray> satirlar_;
    qsizetype sira_ = 0;
    int hataliSatir_ = 0;
    int cokUzunSatir_ = 0;
    QHash<QString, QString> degerler_;
    QList<std::pair<QString, int>> sira_anahtarlar_;  // each key once, with its first line
    mutable QSet<QString> bilinenler_;
};

// The number of single-letter edits that turn a into b.
int duzeltmeUzakligi(const QString& a, const QString& b) {
    QList<int> onceki(b.size() + 1), simdiki(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) onceki[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        simdiki[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int degis = onceki[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            simdiki[j] = std::min({onceki[j] + 1, simdiki[j - 1] + 1, degis});
        }
        std::swap(onceki, simdiki);
    }
    return onceki[b.size()];
}

// Of the names, the one nearest to ad (the first of equals in sorted order).
QString enYakin(const QString& ad, QStringList adlar) {
    adlar.sort();
    QString enIyi;
    int enIyiUzaklik = std::numeric_limits<int>::max();
    for (const QString& aday : adlar) {
        const int u = duzeltmeUzakligi(ad, aday);
        if (u < enIyiUzaklik) {
            enIyiUzaklik = u;
            enIyi = aday;
        }
    }
    return enIyi;
}

// One warning line for every key of the file that the program does not know: the key, its
// section and line, and the known key (or section) nearest to it. The key has no effect.
QStringList bilinmeyenAnahtarUyarilari(const AyarDosyasi& s, const QString& dosya) {
    QHash<QString, QStringList> bolumler;  // known section -> its known keys
    for (const QString& tam : s.bilinenAnahtarlar()) {
        const qsizetype bolu = tam.indexOf(QLatin1Char('/'));
        bolumler[tam.left(bolu)] << tam.mid(bolu + 1);
    }
    QStringList out;
    for (const auto& [tam, satir] : s.bilinmeyenler()) {
        const qsizetype bolu = tam.indexOf(QLatin1Char('/'));
        const QString bolum = tam.left(bolu);
        const QString anahtar = tam.mid(bolu + 1);
        if (bolumler.contains(bolum)) {
            out << QStringLiteral(
                       "UYARI: Ayar dosyasının [%1] bölümünde bilinmeyen ayar \"%2\" (satır %3) "
                       "yok sayıldı; en yakın bilinen ayar: %4. Dosya: %5")
                       .arg(bolum, anahtar)
                       .arg(satir)
                       .arg(enYakin(anahtar, bolumler.value(bolum)), dosya);
        } else {
            out << QStringLiteral(
                       "UYARI: Ayar dosyasında bilinmeyen bölüm [%1]: içindeki \"%2\" ayarı "
                       "(satır %3) yok sayıldı; en yakın bilinen bölüm: [%4]. Dosya: %5")
                       .arg(bolum, anahtar)
                       .arg(satir)
                       .arg(enYakin(bolum, bolumler.keys()), dosya);
        }
    }
    return out;
}
}  // namespace

QString AppConfig::defaultPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("zorirederer/zorirederer.ini"));
}

Result<AppConfig> AppConfig::load(const QString& file) {
    // Every failure here is the settings file's: the exit code and the line say so.
    auto refused = [](const QString& text) { return AppError(AppError::Kind::Settings, text); };
    const QFileInfo fi(file);
    if (!fi.exists()) {
        return refused(QStringLiteral("Ayar dosyası bulunamadı: %1").arg(file));
    }
    if (!fi.isFile() || !fi.isReadable()) {
        return refused(QStringLiteral("Ayar dosyası okunamadı: %1").arg(file));
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return refused(QStringLiteral("Ayar dosyası okunamadı: %1").arg(file));
    }
    const QByteArray icerik = f.readAll();
    // Windows Notepad's "Unicode" is UTF-16: the INI reader would see no key at all and the
    // operator a misleading "unknown driver". Such a file is refused by name.
    const QByteArray bas = icerik.left(512);
    if (bas.startsWith("\xFF\xFE") || bas.startsWith("\xFE\xFF") || bas.contains('\0')) {
        return refused(QStringLiteral("Ayar dosyası UTF-16 (\"Unicode\") olarak kaydedilmiş; "
                                      "lütfen UTF-8 olarak kaydediniz: %1")
                           .arg(file));
    }
    const AyarDosyasi s(icerik);
    if (s.hataliSatir() > 0) {
        return refused(QStringLiteral("Ayar dosyası okunamadı (biçim hatası, satır %1): %2")
                           .arg(s.hataliSatir())
                           .arg(file));
    }
    AppConfig c;
    c.file = fi.absoluteFilePath();
    const QDir here = fi.absoluteDir();
    auto path = [&](const QString& p) {
        return p.isEmpty() ? p : QDir::cleanPath(here.absoluteFilePath(p));
    };
    using namespace Settings;
    auto metin = [&](const Metin& ayar) { return s.metin(ayar.ad(), ayar.deger()); };
    auto secim = [&](const Secim& ayar) { return s.dogruMu(ayar.ad(), ayar.varsayilan); };
    // A missing key gives the default; a key that is there must hold a whole number (ok).
    auto tamSayi = [&](const Sayi& ayar, bool* ok) {
        const std::optional<QString> d = s.oku(ayar.ad());
        if (!d) return ayar.varsayilan;
        return d->trimmed().toInt(ok);
    };

    c.database.driver = metin(VeritabaniSurucusu).trimmed().toLower();
    c.database.server = metin(Sunucu);
    bool portOk = true;
    c.database.port = tamSayi(VeritabaniPortu, &portOk);
    // The driver's default, as an empty value gives.
    if (!portOk) c.database.port = VeritabaniPortu.varsayilan;
    c.database.database = metin(VeritabaniAdi);
    c.database.user = metin(Kullanici);
    c.database.password = metin(Parola);
    c.database.path = path(metin(SqliteYolu));
    c.database.odbcDriver = metin(OdbcSurucusu);
    c.database.encrypt = secim(Sifreleme);
    c.database.trustServerCertificate = secim(SertifikayaGuven);
    c.database.tdsVersion = metin(TdsSurumu);
    bool busyOk = true;
    c.database.busyTimeout = tamSayi(BusyTimeout, &busyOk);
    if (!busyOk || c.database.busyTimeout < 0 || c.database.busyTimeout > 3600) {
        return refused(
            QStringLiteral("Ayar dosyasında busy_timeout 0 ile 3600 arasında bir tam sayı (saniye) "
                           "olmalı: %1")
                .arg(file));
    }

    c.mail.transport = metin(PostaYolu).trimmed().toLower();
    c.mail.pickupDir = path(metin(PickupKlasoru));
    c.mail.tlsVerify = secim(TlsDogrula);
    c.mail.caFile = path(metin(CaDosyasi));
    const QString tls = metin(Tls).trimmed().toLower();
    c.mail.tlsZorunlu = tls == QLatin1String("required");
    bool connectOk = true, replyOk = true;
    c.mail.connectTimeout = tamSayi(BaglantiZamanAsimi, &connectOk);
    c.mail.replyTimeout = tamSayi(YanitZamanAsimi, &replyOk);
    bool bekletmeOk = true;
    c.mail.maxPermanentFailures = tamSayi(KaliciHataSiniri, &bekletmeOk);
    if (!bekletmeOk || c.mail.maxPermanentFailures < 0) {
        return refused(
            QStringLiteral("Ayar dosyasında max_permanent_failures sıfır ya da pozitif bir tam "
                           "sayı olmalı: %1")
                .arg(file));
    }
    if (tls != QLatin1String("try") && tls != QLatin1String("required")) {
        return refused(
            QStringLiteral("Ayar dosyasında bilinmeyen tls değeri \"%1\" (try veya required "
                           "olmalı): %2")
                .arg(tls, file));
    }
    if (!connectOk || !replyOk || c.mail.connectTimeout < 1 || c.mail.replyTimeout < 1) {
        return refused(
            QStringLiteral("Ayar dosyasında connect_timeout ve reply_timeout birer pozitif tam "
                           "sayı (saniye) olmalı: %1")
                .arg(file));
    }

    c.workDir = path(metin(CalismaKlasoru));
    if (c.workDir.isEmpty()) c.workDir = here.absolutePath();
    c.localeName = metin(Bolge);

    const QStringList drivers{QStringLiteral("mssql"), QStringLiteral("postgres"),
                              QStringLiteral("sqlite")};
    if (!drivers.contains(c.database.driver)) {
        return refused(
            QStringLiteral("Ayar dosyasında bilinmeyen veritabanı sürücüsü \"%1\" (mssql, postgres "
                           "veya sqlite olmalı): %2")
                .arg(c.database.driver, file));
    }
    if (c.database.driver == QLatin1String("sqlite") && c.database.path.isEmpty()) {
        return refused(
            QStringLiteral("Ayar dosyasında SQLite veritabanı yolu (path) yok: %1").arg(file));
    }
    const QStringList transports{QStringLiteral("smtp"), QStringLiteral("pickup")};
    if (!transports.contains(c.mail.transport)) {
        return refused(
            QStringLiteral(
                "Ayar dosyasında bilinmeyen posta gönderim yolu \"%1\" (smtp veya pickup "
                "olmalı): %2")
                .arg(c.mail.transport, file));
    }
    if (c.mail.transport == QLatin1String("pickup") && c.mail.pickupDir.isEmpty()) {
        return refused(QStringLiteral("Ayar dosyasında pickup_dir yok: %1").arg(file));
    }
    c.uyarilar = bilinmeyenAnahtarUyarilari(s, c.file);
    return c;
}

QString DatabaseConfig::tanim() const {
    if (driver == QLatin1String("sqlite")) return QStringLiteral("SQLite %1").arg(path);
    const QString kind = driver == QLatin1String("mssql")      ? QStringLiteral("SQL Server")
                        : driver == QLatin1String("postgres") ? QStringLiteral("PostgreSQL")
                                                              : driver;
    QString yer = server.isEmpty() ? QStringLiteral("yerel sunucu") : server;
    if (port > 0) yer += QStringLiteral(":%1").arg(port);
    QString out = QStringLiteral("%1 %2, veritabanı %3").arg(kind, yer, database);
    if (!user.isEmpty()) out += QStringLiteral(", kullanıcı %1").arg(user);
    return out;
}
