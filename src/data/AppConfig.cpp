#include "data/AppConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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

    s.beginGroup(QStringLiteral("database"));
    c.database.driver = s.value(QStringLiteral("driver")).toString().trimmed().toLower();
    c.database.server = s.value(QStringLiteral("server")).toString();
    c.database.port = s.value(QStringLiteral("port"), 0).toInt();
    c.database.database = s.value(QStringLiteral("database")).toString();
    c.database.user = s.value(QStringLiteral("user")).toString();
    c.database.password = s.value(QStringLiteral("password")).toString();
    c.database.path = path(s.value(QStringLiteral("path")).toString());
    c.database.odbcDriver = s.value(QStringLiteral("odbc_driver")).toString();
    c.database.encrypt = s.value(QStringLiteral("encrypt"), false).toBool();
    c.database.tdsVersion =
        s.value(QStringLiteral("tds_version"), QStringLiteral("7.4")).toString();
    s.endGroup();

    s.beginGroup(QStringLiteral("mail"));
    c.mail.transport =
        s.value(QStringLiteral("transport"), QStringLiteral("smtp")).toString().trimmed().toLower();
    c.mail.pickupDir = path(s.value(QStringLiteral("pickup_dir")).toString());
    c.mail.tlsVerify = s.value(QStringLiteral("tls_verify"), true).toBool();
    c.mail.caFile = path(s.value(QStringLiteral("ca_file")).toString());
    s.endGroup();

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
