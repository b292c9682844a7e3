#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "os/Platform.h"

// The operating system's side of the program, on the platform the tests run on.
class TestOsPlatform : public QObject {
    Q_OBJECT

private slots:
    // The per-user runtime folder is taken only when it is there; otherwise the temporary
    // folder, so that the lock and the socket always have a place.
    void runtimeFolder_data() {
        QTest::addColumn<bool>("tanimli");
        QTest::addColumn<bool>("var");
        QTest::newRow("set and present") << true << true;
        QTest::newRow("set but missing") << true << false;
        QTest::newRow("not set") << false << false;
    }

    void runtimeFolder() {
        QFETCH(bool, tanimli);
        QFETCH(bool, var);
        const QByteArray eski = qgetenv("XDG_RUNTIME_DIR");
        const bool eskiVar = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        QTemporaryDir klasor;
        QVERIFY(klasor.isValid());
        const QString yol = var ? klasor.path() : klasor.filePath(QStringLiteral("yok"));
        if (tanimli)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(yol));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString bulunan = Os::runtimeDir();
        if (eskiVar)
            qputenv("XDG_RUNTIME_DIR", eski);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(bulunan, tanimli && var ? yol : QDir::tempPath());
    }

    void userIdentityAndSocketName() {
        const QString kimlik = Os::userId();
        QVERIFY(!kimlik.isEmpty());
        // The socket lives in the folder it was given, under the name it was given.
        const QString soket = Os::localServerName(QStringLiteral("/calisma"), QStringLiteral("ad"));
        QCOMPARE(QFileInfo(soket).absolutePath(), QStringLiteral("/calisma"));
        QVERIFY(QFileInfo(soket).fileName().startsWith(QStringLiteral("ad")));
    }

    void aFileIsNoTerminal() {
        QTemporaryDir klasor;
        QVERIFY(klasor.isValid());
        FILE* f = std::fopen(QFile::encodeName(klasor.filePath(QStringLiteral("cikti"))), "w");
        QVERIFY(f);
        QVERIFY(!Os::isColourTerminal(f));
        std::fclose(f);
    }

    // A stop request ends the event loop through the loop itself: without the handler the
    // signal would end this test program instead.
    void stopRequestEndsTheEventLoop_data() {
        QTest::addColumn<int>("sinyal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void stopRequestEndsTheEventLoop() {
        QFETCH(int, sinyal);
        Os::quitOnStopRequest(*QCoreApplication::instance());
        QTimer::singleShot(0, [sinyal] { std::raise(sinyal); });
        // Only when the request is lost: the loop would otherwise never end.
        QTimer kayip;
        kayip.setSingleShot(true);
        connect(&kayip, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        kayip.start(30000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOsPlatform)
#include "test_os_platform.moc"
