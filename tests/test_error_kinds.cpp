/*
 * Table-driven check that each way of raising an error is caught as AppError with the expected
 * kind, exit status, console line and stop-sending flag. The rows cover an AppError built
 * directly, one returned by AppConfig::load, a wrapped std::runtime_error, and the DatabaseError,
 * SecretError, AttachmentFileError and MailError types. Each row holds a std::function that
 * throws, and the test slot compares inside its catch. A second slot checks that a mail error
 * keeps its temporary flag and server.
 */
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

// Registers std::function with the meta-type system so it can be stored in a QTest data column and
// read back with QFETCH.
Q_DECLARE_METATYPE(std::function<void()>)

// Every error of the program is one AppError with a kind; the kind alone gives the exit code
// README documents and the line the operator reads.
class TestErrorKinds : public QObject {
    Q_OBJECT

private slots:
    void kindsGiveExitCodeAndLine_data() {
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("stops");

        using T = AppError::Kind;
        QTest::newRow("settings file: 2") << std::function<void()>([] {
            throw AppError(T::Settings, QStringLiteral("Ayar dosyası bulunamadı: x"));
        }) << int(T::Settings) << 2 << QStringLiteral("HATA: Ayar dosyası bulunamadı: x")
                                          << false;
        // The settings file's own refusal: the kind, and the text without a lead-in of its
        // own, so the line has "HATA: " once.
        QTest::newRow("settings file as loaded: 2")
            << std::function<void()>([] {
                   // Loads from a path that does not exist and throws the returned error, so it
                   // takes the same catch path as the other rows.
                   const Result<AppConfig> loaded =
                       AppConfig::load(QStringLiteral("/yok/zorirederer.ini"));
                   if (!loaded) throw loaded.error();
               })
            << int(T::Settings) << 2
            << QStringLiteral("HATA: Ayar dosyası bulunamadı: /yok/zorirederer.ini") << false;
        // A library's exception takes the kind of the work it interrupted.
        QTest::newRow("foreign exception as a file error: 1") << std::function<void()>([] {
            // of() takes the foreign exception's message as the text and the kind passed with it,
            // here File with exit status 1.
            throw AppError::of(std::runtime_error("disk dolu"), T::File);
        }) << int(T::File) << 1 << QStringLiteral("HATA: disk dolu")
                                                              << false;
        QTest::newRow("database not reached: 3")
            << std::function<void()>([] {
                   throw AppError(T::DatabaseUnreachable,
                                  QStringLiteral("Veritabanı bağlantısı kurulamadı!"));
               })
            << int(T::DatabaseUnreachable) << 3
            << QStringLiteral("HATA: Veritabanı bağlantısı kurulamadı!") << false;
        // SettingsRow puts "Ayarlar yüklenemedi: " between "HATA: " and the message, and gives
        // exit status 4.
        QTest::newRow("settings row: 4, with what was being done")
            << std::function<void()>(
                   [] { throw AppError(T::SettingsRow, QStringLiteral("Kayıtlı şifre bozuk")); })
            << int(T::SettingsRow) << 4
            << QStringLiteral("HATA: Ayarlar yüklenemedi: Kayıtlı şifre bozuk") << false;
        // DatabaseError, SecretError and AttachmentFileError are all caught through AppError, with
        // the kinds Database, Password and File.
        QTest::newRow("database statement: 1")
            << std::function<void()>([] { throw DatabaseError(QStringLiteral("tablo yok")); })
            << int(T::Database) << 1 << QStringLiteral("HATA: tablo yok") << false;
        QTest::newRow("secret: 1")
            << std::function<void()>([] { throw SecretError(QStringLiteral("anahtar yok")); })
            << int(T::Password) << 1 << QStringLiteral("HATA: anahtar yok") << false;
        QTest::newRow("attachment file: 1")
            << std::function<void()>([] { throw AttachmentFileError(QStringLiteral("yazılamadı")); })
            << int(T::File) << 1 << QStringLiteral("HATA: yazılamadı") << false;
        QTest::newRow("what a command names is not there: 1") << std::function<void()>([] {
            throw AppError(T::NotFound, QStringLiteral("7 numaralı kuyruk satırı yok."));
        }) << int(T::NotFound) << 1 << QStringLiteral("HATA: 7 numaralı kuyruk satırı yok.")
                                                              << false;
        // The third argument is the temporary flag (see the last slot). Connection and login kinds
        // stop sending whether or not it is set, while a refused recipient does not.
        QTest::newRow("mail server not reached stops the sending") << std::function<void()>([] {
            throw MailError(QStringLiteral("bağlanılamadı"), T::MailConnection, true);
        }) << int(T::MailConnection) << 1 << QStringLiteral("HATA: bağlanılamadı")
                                                                   << true;
        QTest::newRow("login refused stops the sending") << std::function<void()>([] {
            throw MailError(QStringLiteral("535"), T::MailLogin);
        }) << int(T::MailLogin) << 1 << QStringLiteral("HATA: 535")
                                                         << true;
        QTest::newRow("recipient refused concerns one mail") << std::function<void()>([] {
            throw MailError(QStringLiteral("550"), T::RecipientRefused);
        }) << int(T::RecipientRefused) << 1 << QStringLiteral("HATA: 550")
                                                             << false;
        // A MailError built from text alone takes the kind MessageRefused.
        QTest::newRow("a mail error without a kind is about the message")
            << std::function<void()>([] { throw MailError(QStringLiteral("Alıcı adresi yok.")); })
            << int(T::MessageRefused) << 1 << QStringLiteral("HATA: Alıcı adresi yok.") << false;
    }

    // caught stays false when the thrower returns normally, and the final QVERIFY then fails the
    // row.
    void kindsGiveExitCodeAndLine() {
        QFETCH(std::function<void()>, thrower);
        QFETCH(int, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, row);
        QFETCH(bool, stops);
        bool caught = false;
        try {
            thrower();
        } catch (const AppError& e) {
            caught = true;
            QCOMPARE(int(e.kind()), kind);
            // The kind's exit code goes through exitStatus() before comparison, so the row's
            // number is the process exit status.
            QCOMPARE(exitStatus(e.exitCode()), exitCode);
            QCOMPARE(e.consoleLine(), row);
            QCOMPARE(e.stopsSending(), stops);
            // what() carries the text alone, for the places that add their own lead-in.
            QVERIFY(row.endsWith(errorText(e)));
        }
        QVERIFY(caught);
    }

    // The kind's temporary or permanent flag and the server travel with a mail error.
    void mailErrorKeepsItsFlagAndServer() {
        // Caught through the AppError base, so the flag and the server must be readable there and
        // not only on MailError.
        try {
            throw MailError(QStringLiteral("421"), AppError::Kind::MessageRefused, true,
                            QStringLiteral("127.0.0.1:2525"));
        } catch (const AppError& e) {
            // Here temporary() and permanent() give opposite answers.
            QVERIFY(e.temporary());
            QVERIFY(!e.permanent());
            QVERIFY(e.isMailError());
            QCOMPARE(e.server(), QStringLiteral("127.0.0.1:2525"));
            // Returning from the catch skips the QFAIL that would report the exception as not
            // caught.
            return;
        }
        QFAIL("not caught as AppError");
    }
};

QTEST_GUILESS_MAIN(TestErrorKinds)
#include "test_error_kinds.moc"
