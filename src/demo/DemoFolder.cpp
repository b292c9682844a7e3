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

QString prepare(const QString& klasor) {
    using Kind = AppError::Kind;
    QDir dir(klasor);
    if (!dir.exists() && !QDir().mkpath(klasor))
        throw AppError(Kind::File, QStringLiteral("Demo klasörü oluşturulamadı: %1").arg(klasor));
    const QString ayarDosyasi = dir.absoluteFilePath(QStringLiteral("zorirederer.ini"));
    if (!QFile::exists(ayarDosyasi)) {
        QSaveFile f(ayarDosyasi);
        const QByteArray ini =
            "; ZorirEderer demo: the embedded SQLite database and the pickup folder\n"
            "[database]\ndriver=sqlite\npath=demo.sqlite\n\n"
            "[mail]\ntransport=pickup\npickup_dir=outbox\n\n"
            "[paths]\nwork_dir=.\n";
        if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size() || !f.commit())
            throw AppError(Kind::File,
                           QStringLiteral("Demo ayar dosyası yazılamadı: %1").arg(ayarDosyasi));
        QFile::setPermissions(ayarDosyasi, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString db = dir.absoluteFilePath(QStringLiteral("demo.sqlite"));
    if (QFile::exists(db)) return ayarDosyasi;

    // Built under a temporary name and renamed when complete, so that a failed first run never
    // leaves a half-filled demo database behind.
    const QString yeni = db + QStringLiteral(".yeni");
    QFile::remove(yeni);
    try {
        DatabaseConfig cfg;
        cfg.driver = QStringLiteral("sqlite");
        cfg.path = yeni;
        cfg.createSqlite = true;
        TDM1 dm;
        if (!dm.DataModuleCreate(cfg).connected) throw DatabaseError(TDM1::connectFailedLine());
        StandInSchema::build(dm);
        SchemaUpgrade(dm).run();
        DemoData::ornekVeriYukle(dm, QDate::currentDate());
        SecretBox kasa(SecretBox::keyFileFor(ayarDosyasi));
        SettingsStore ayarlar(dm, kasa);
        ayarlar.AyarlariGetir();
        SettingsRecord demoAyarlari = ayarlar.record();
        demoAyarlari.msj_ePostaAcik = true;
        demoAyarlari.msj_ePostaHesapAdi = QStringLiteral("bildirim@ornek-gumruk.com.tr");
        ayarlar.AyarlariKaydet(demoAyarlari);
    } catch (const std::exception& e) {
        QFile::remove(yeni);
        throw AppError(Kind::Database,
                       QStringLiteral("Demo veritabanı oluşturulamadı: %1").arg(errorText(e)));
    }
    if (!QFile::rename(yeni, db))
        throw AppError(Kind::File, QStringLiteral("Demo veritabanı yerine konamadı: %1").arg(db));
    return ayarDosyasi;
}

}  // namespace DemoFolder
