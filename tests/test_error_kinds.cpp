#include <QTest>
#include <functional>
#include <stdexcept>

#include "data/AppConfig.h"
#include "data/DatabaseError.h"
#include "helpers/AppError.h"
#include "helpers/ErrorText.h"
#include "mail/MailTransport.h"
#include "mail/SecretBox.h"
#include "rules/MailQueue.h"

Q_DECLARE_METATYPE(std::function<void()>)

// Every error of the program is one AppError with a kind; the kind alone gives the exit code
// README documents and the line the operator reads.
class TestErrorKinds : public QObject {
    Q_OBJECT

private slots:
    void kindsGiveExitCodeAndLine_data() {
        QTest::addColumn<std::function<void()>>("firlat");
        QTest::addColumn<int>("tur");
        QTest::addColumn<int>("cikis");
        QTest::addColumn<QString>("satir");
        QTest::addColumn<bool>("durdurur");

        using T = AppError::Tur;
        QTest::newRow("settings file: 2") << std::function<void()>([] {
            throw AppError(T::Ayar, QStringLiteral("Ayar dosyası bulunamadı: x"));
        }) << int(T::Ayar) << 2 << QStringLiteral("HATA: Ayar dosyası bulunamadı: x")
                                          << false;
        // The settings file's own refusal: the kind, and the text without a lead-in of its
        // own, so the line has "HATA: " once.
        QTest::newRow("settings file as loaded: 2")
            << std::function<void()>([] {
                   const Result<AppConfig> yuklenen =
                       AppConfig::load(QStringLiteral("/yok/zorirederer.ini"));
                   if (!yuklenen) throw yuklenen.error();
               })
            << int(T::Ayar) << 2
            << QStringLiteral("HATA: Ayar dosyası bulunamadı: /yok/zorirederer.ini") << false;
        // A library's exception takes the kind of the work it interrupted.
        QTest::newRow("foreign exception as a file error: 1") << std::function<void()>([] {
            throw AppError::of(std::runtime_error("disk dolu"), T::Dosya);
        }) << int(T::Dosya) << 1 << QStringLiteral("HATA: disk dolu")
                                                              << false;
        QTest::newRow("database not reached: 3")
            << std::function<void()>([] {
                   throw AppError(T::VeritabaniBaglantisi,
                                  QStringLiteral("Veritabanı bağlantısı kurulamadı!"));
               })
            << int(T::VeritabaniBaglantisi) << 3
            << QStringLiteral("HATA: Veritabanı bağlantısı kurulamadı!") << false;
        QTest::newRow("settings row: 4, with what was being done")
            << std::function<void()>(
                   [] { throw AppError(T::AyarKaydi, QStringLiteral("Kayıtlı şifre bozuk")); })
            << int(T::AyarKaydi) << 4
            << QStringLiteral("HATA: Ayarlar yüklenemedi: Kayıtlı şifre bozuk") << false;
        QTest::newRow("database statement: 1")
            << std::function<void()>([] { throw DatabaseError(QStringLiteral("tablo yok")); })
            << int(T::Veritabani) << 1 << QStringLiteral("HATA: tablo yok") << false;
        QTest::newRow("secret: 1")
            << std::function<void()>([] { throw SecretError(QStringLiteral("anahtar yok")); })
            << int(T::Sifre) << 1 << QStringLiteral("HATA: anahtar yok") << false;
        QTest::newRow("attachment file: 1")
            << std::function<void()>([] { throw EkDosyasiHatasi(QStringLiteral("yazılamadı")); })
            << int(T::Dosya) << 1 << QStringLiteral("HATA: yazılamadı") << false;
        QTest::newRow("what a command names is not there: 1") << std::function<void()>([] {
            throw AppError(T::NotFound, QStringLiteral("7 numaralı kuyruk satırı yok."));
        }) << int(T::NotFound) << 1 << QStringLiteral("HATA: 7 numaralı kuyruk satırı yok.")
                                                              << false;
        QTest::newRow("mail server not reached stops the sending") << std::function<void()>([] {
            throw MailError(QStringLiteral("bağlanılamadı"), T::Baglanti, true);
        }) << int(T::Baglanti) << 1 << QStringLiteral("HATA: bağlanılamadı")
                                                                   << true;
        QTest::newRow("login refused stops the sending") << std::function<void()>([] {
            throw MailError(QStringLiteral("535"), T::KimlikDogrulama);
        }) << int(T::KimlikDogrulama) << 1 << QStringLiteral("HATA: 535")
                                                         << true;
        QTest::newRow("recipient refused concerns one mail") << std::function<void()>([] {
            throw MailError(QStringLiteral("550"), T::AliciReddedildi);
        }) << int(T::AliciReddedildi) << 1 << QStringLiteral("HATA: 550")
                                                             << false;
        QTest::newRow("a mail error without a kind is about the message")
            << std::function<void()>([] { throw MailError(QStringLiteral("Alıcı adresi yok.")); })
            << int(T::MesajReddedildi) << 1 << QStringLiteral("HATA: Alıcı adresi yok.") << false;
    }

    void kindsGiveExitCodeAndLine() {
        QFETCH(std::function<void()>, firlat);
        QFETCH(int, tur);
        QFETCH(int, cikis);
        QFETCH(QString, satir);
        QFETCH(bool, durdurur);
        bool yakalandi = false;
        try {
            firlat();
        } catch (const AppError& e) {
            yakalandi = true;
            QCOMPARE(int(e.tur()), tur);
            QCOMPARE(cikisSayisi(e.cikisKodu()), cikis);
            QCOMPARE(e.konsolMetni(), satir);
            QCOMPARE(e.gonderimiDurdurur(), durdurur);
            // what() carries the text alone, for the places that add their own lead-in.
            QVERIFY(satir.endsWith(hataMetni(e)));
        }
        QVERIFY(yakalandi);
    }

    // The kind's temporary or permanent flag and the server travel with a mail error.
    void mailErrorKeepsItsFlagAndServer() {
        try {
            throw MailError(QStringLiteral("421"), AppError::Tur::MesajReddedildi, true,
                            QStringLiteral("127.0.0.1:2525"));
        } catch (const AppError& e) {
            QVERIFY(e.gecici());
            QVERIFY(!e.kalici());
            QVERIFY(e.postaHatasi());
            QCOMPARE(e.sunucu(), QStringLiteral("127.0.0.1:2525"));
            return;
        }
        QFAIL("not caught as AppError");
    }
};

QTEST_GUILESS_MAIN(TestErrorKinds)
#include "test_error_kinds.moc"
