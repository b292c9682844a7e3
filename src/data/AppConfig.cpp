#include "data/AppConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <optional>

namespace {
// The connection texts as they are written in the file. QSettings reads a backslash as the
// start of an escape, a comma as a list separator and drops both: "SUNUCU\SQLEXPRESS", the way
// a named SQL Server instance is always written, would become "SUNUCUQLEXPRESS", and a password
// with a comma would be read as empty. Here a backslash is kept as it stands (a doubled one
// gives one, so a file written for QSettings reads the same), a comma is an ordinary letter,
// ";" starts a comment, and a value in double quotes may hold ";" (and \" for a quote).
class DuzMetinler {
public:
    explicit DuzMetinler(const QString& dosya) {
        QFile f(dosya);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
        QString bolum;
        QString icerik = QString::fromUtf8(f.readAll());
        if (icerik.startsWith(QChar(0xFEFF))) icerik.remove(0, 1);  // Notepad's byte-order mark
        const QStringList satirlar = icerik.split(QLatin1Char('\n'));
        for (const QString& ham : satirlar) {
            const QString satir = ham.trimmed();
            if (satir.startsWith(QLatin1Char('[')) && satir.endsWith(QLatin1Char(']'))) {
                bolum = satir.mid(1, satir.size() - 2).trimmed().toLower();
                continue;
            }
            const qsizetype esit = satir.indexOf(QLatin1Char('='));
            if (esit <= 0 || satir.startsWith(QLatin1Char(';')) ||
                satir.startsWith(QLatin1Char('#')))
                continue;
            const QString anahtar = bolum + QLatin1Char('/') + satir.left(esit).trimmed().toLower();
            degerler_.insert(anahtar, deger(satir.mid(esit + 1).trimmed()));
        }
    }

    // The value of "bolum/anahtar" as written; nullopt when the file does not have the key.
    std::optional<QString> oku(const QString& anahtar) const {
        const auto it = degerler_.constFind(anahtar.toLower());
        if (it == degerler_.constEnd()) return std::nullopt;
        return it.value();
    }

private:
    static QString deger(const QString& yazilan) {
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

    QHash<QString, QString> degerler_;
};
}  // namespace

QString AppConfig::defaultPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("zorirederer/zorirederer.ini"));
}

bool AppConfig::load(const QString& file, AppConfig& out, QString& error) {
    const QFileInfo fi(file);
    if (!fi.exists()) {
        error = QStringLiteral("HATA: Ayar dosyası bulunamadı: %1").arg(file);
        return false;
    }
    if (!fi.isFile() || !fi.isReadable()) {
        error = QStringLiteral("HATA: Ayar dosyası okunamadı: %1").arg(file);
        return false;
    }
    {
        // Windows Notepad's "Unicode" is UTF-16: the INI reader would see no key at all and the
        // operator a misleading "unknown driver". Such a file is refused by name.
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bas = f.read(512);
            if (bas.startsWith("\xFF\xFE") || bas.startsWith("\xFE\xFF") || bas.contains('\0')) {
                error = QStringLiteral(
                            "HATA: Ayar dosyası UTF-16 (\"Unicode\") olarak kaydedilmiş; "
                            "lütfen UTF-8 olarak kaydediniz: %1")
                            .arg(file);
                return false;
            }
        }
    }
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        error = QStringLiteral("HATA: Ayar dosyası okunamadı (biçim hatası): %1").arg(file);
        return false;
    }
    AppConfig c;
    c.file = fi.absoluteFilePath();
    const QDir here = fi.absoluteDir();
    auto path = [&](const QString& p) {
        return p.isEmpty() ? p : QDir::cleanPath(here.absoluteFilePath(p));
    };

    const DuzMetinler yazilan(file);
    auto metin = [&](const QString& anahtar) {
        const std::optional<QString> d = yazilan.oku(QStringLiteral("database/") + anahtar);
        return d ? *d : s.value(anahtar).toString();  // called inside the [database] group
    };

    s.beginGroup(QStringLiteral("database"));
    c.database.driver = s.value(QStringLiteral("driver")).toString().trimmed().toLower();
    c.database.server = metin(QStringLiteral("server"));
    c.database.port = s.value(QStringLiteral("port"), 0).toInt();
    c.database.database = metin(QStringLiteral("database"));
    c.database.user = metin(QStringLiteral("user"));
    c.database.password = metin(QStringLiteral("password"));
    c.database.path = path(metin(QStringLiteral("path")));
    c.database.odbcDriver = metin(QStringLiteral("odbc_driver"));
    c.database.encrypt = s.value(QStringLiteral("encrypt"), false).toBool();
    c.database.trustServerCertificate =
        s.value(QStringLiteral("trust_server_certificate"), false).toBool();
    c.database.tdsVersion =
        s.value(QStringLiteral("tds_version"), QStringLiteral("7.4")).toString();
    s.endGroup();

    s.beginGroup(QStringLiteral("mail"));
    c.mail.transport =
        s.value(QStringLiteral("transport"), QStringLiteral("smtp")).toString().trimmed().toLower();
    c.mail.pickupDir = path(s.value(QStringLiteral("pickup_dir")).toString());
    c.mail.tlsVerify = s.value(QStringLiteral("tls_verify"), true).toBool();
    c.mail.caFile = path(s.value(QStringLiteral("ca_file")).toString());
    const QString tls =
        s.value(QStringLiteral("tls"), QStringLiteral("try")).toString().trimmed().toLower();
    c.mail.tlsZorunlu = tls == QLatin1String("required");
    bool connectOk = true, replyOk = true;
    if (s.contains(QStringLiteral("connect_timeout")))
        c.mail.connectTimeout = s.value(QStringLiteral("connect_timeout")).toInt(&connectOk);
    if (s.contains(QStringLiteral("reply_timeout")))
        c.mail.replyTimeout = s.value(QStringLiteral("reply_timeout")).toInt(&replyOk);
    bool bekletmeOk = true;
    if (s.contains(QStringLiteral("max_permanent_failures")))
        c.mail.maxPermanentFailures = s.value(QStringLiteral("max_permanent_failures"))
                                          .toString()
                                          .trimmed()
                                          .toInt(&bekletmeOk);
    s.endGroup();
    if (!bekletmeOk || c.mail.maxPermanentFailures < 0) {
        error = QStringLiteral(
                    "HATA: Ayar dosyasında max_permanent_failures sıfır ya da pozitif bir tam "
                    "sayı olmalı: %1")
                    .arg(file);
        return false;
    }
    if (tls != QLatin1String("try") && tls != QLatin1String("required")) {
        error = QStringLiteral(
                    "HATA: Ayar dosyasında bilinmeyen tls değeri \"%1\" (try veya required "
                    "olmalı): %2")
                    .arg(tls, file);
        return false;
    }
    if (!connectOk || !replyOk || c.mail.connectTimeout < 1 || c.mail.replyTimeout < 1) {
        error = QStringLiteral(
                    "HATA: Ayar dosyasında connect_timeout ve reply_timeout birer pozitif tam "
                    "sayı (saniye) olmalı: %1")
                    .arg(file);
        return false;
    }

    c.workDir = path(s.value(QStringLiteral("paths/work_dir")).toString());
    if (c.workDir.isEmpty()) c.workDir = here.absolutePath();
    c.localeName = s.value(QStringLiteral("general/locale")).toString();

    const QStringList drivers{QStringLiteral("mssql"), QStringLiteral("postgres"),
                              QStringLiteral("sqlite")};
    if (!drivers.contains(c.database.driver)) {
        error = QStringLiteral(
                    "HATA: Ayar dosyasında bilinmeyen veritabanı sürücüsü \"%1\" (mssql, postgres "
                    "veya sqlite olmalı): %2")
                    .arg(c.database.driver, file);
        return false;
    }
    if (c.database.driver == QLatin1String("sqlite") && c.database.path.isEmpty()) {
        error =
            QStringLiteral("HATA: Ayar dosyasında SQLite veritabanı yolu (path) yok: %1").arg(file);
        return false;
    }
    const QStringList transports{QStringLiteral("smtp"), QStringLiteral("pickup")};
    if (!transports.contains(c.mail.transport)) {
        error = QStringLiteral(
                    "HATA: Ayar dosyasında bilinmeyen posta gönderim yolu \"%1\" (smtp veya pickup "
                    "olmalı): %2")
                    .arg(c.mail.transport, file);
        return false;
    }
    if (c.mail.transport == QLatin1String("pickup") && c.mail.pickupDir.isEmpty()) {
        error = QStringLiteral("HATA: Ayar dosyasında pickup_dir yok: %1").arg(file);
        return false;
    }
    out = c;
    return true;
}
