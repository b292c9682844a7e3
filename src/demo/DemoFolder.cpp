#include "demo/DemoFolder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "data/AppConfig.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "data/SchemaUpgrade.h"
#include "demo/DemoData.h"
#include "demo/StandInSchema.h"
#include "helpers/AppError.h"
#include "helpers/ErrorText.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"

namespace DemoFolder {

QString prepare(const QString& folder) {
    using Kind = AppError::Kind;
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        throw AppError(Kind::File, QStringLiteral("Demo klasörü oluşturulamadı: %1").arg(folder));
    const QString settingsFile = dir.absoluteFilePath(QStringLiteral("zorirederer.ini"));
    // An existing settings file is kept as it is, so edits made to it survive later runs.
    if (!QFile::exists(settingsFile)) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write never leaves half a settings file.
        QSaveFile f(settingsFile);
        const QByteArray ini =
            "; ZorirEderer demo: the embedded SQLite database and the pickup folder\n"
            "[database]\ndriver=sqlite\npath=demo.sqlite\n\n"
            "[mail]\ntransport=pickup\npickup_dir=outbox\n\n"
            "[paths]\nwork_dir=.\n";
        if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size() || !f.commit())
            throw AppError(Kind::File,
                           QStringLiteral("Demo ayar dosyası yazılamadı: %1").arg(settingsFile));
        // Restricts the settings file to the owner, since the key file used by SecretBox is looked
        // up beside it.
        QFile::setPermissions(settingsFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString db = dir.absoluteFilePath(QStringLiteral("demo.sqlite"));
    // An existing database is used as it is, even when the settings file was only just written.
    if (QFile::exists(db)) return settingsFile;

    // Built under a temporary name and renamed when complete, so that a failed first run never
    // leaves a half-filled demo database behind.
    const QString newFile = db + QStringLiteral(".yeni");
    // Clears anything left behind by an earlier run that failed partway.
    QFile::remove(newFile);
    try {
        DatabaseConfig cfg;
        cfg.driver = QStringLiteral("sqlite");
        cfg.path = newFile;
        cfg.createSqlite = true;
        TDM1 dm;
        // A failed connection is turned into a DatabaseError, so the catch below handles it like
        // any other failure.
        if (!dm.DataModuleCreate(cfg).connected) throw DatabaseError(TDM1::connectFailedLine());
        StandInSchema::build(dm);
        // The upgrade must run before loadSample, which fills the columns and tables that the
        // upgrade adds.
        SchemaUpgrade(dm).run();
        DemoData::loadSample(dm, QDate::currentDate());
        SecretBox secrets(SecretBox::keyFileFor(settingsFile));
        SettingsStore settingsStore(dm, secrets);
        // Loads the row first so that only the two mail fields change; loadSample does not write
        // the settings row.
        settingsStore.AyarlariGetir();
        SettingsRecord demoSettings = settingsStore.record();
        demoSettings.msj_ePostaAcik = true;
        demoSettings.msj_ePostaHesapAdi = QStringLiteral("bildirim@ornek-gumruk.com.tr");
        settingsStore.AyarlariKaydet(demoSettings);
    } catch (const std::exception& e) {
        QFile::remove(newFile);
        throw AppError(Kind::Database,
                       QStringLiteral("Demo veritabanı oluşturulamadı: %1").arg(errorText(e)));
    }
    // QFile::rename does not replace an existing file; the database was missing at the check
    // above.
    if (!QFile::rename(newFile, db))
        throw AppError(Kind::File, QStringLiteral("Demo veritabanı yerine konamadı: %1").arg(db));
    return settingsFile;
}

}  // namespace DemoFolder
