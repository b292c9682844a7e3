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
        QTest::addColumn<bool>("defined");
        QTest::addColumn<bool>("var");
        QTest::newRow("set and present") << true << true;
        QTest::newRow("set but missing") << true << false;
        QTest::newRow("not set") << false << false;
    }

    void runtimeFolder() {
        QFETCH(bool, defined);
        QFETCH(bool, var);
        const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
        const bool hadOld = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = var ? folder.path() : folder.filePath(QStringLiteral("yok"));
        if (defined)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString found = Os::runtimeDir();
        if (hadOld)
            qputenv("XDG_RUNTIME_DIR", old);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(found, defined && var ? path : QDir::tempPath());
    }

    void userIdentityAndSocketName() {
        const QString identity = Os::userId();
        QVERIFY(!identity.isEmpty());
        // The socket lives in the folder it was given, under the name it was given.
        const QString sock = Os::localServerName(QStringLiteral("/calisma"), QStringLiteral("ad"));
        QCOMPARE(QFileInfo(sock).absolutePath(), QStringLiteral("/calisma"));
        QVERIFY(QFileInfo(sock).fileName().startsWith(QStringLiteral("ad")));
    }

    void aFileIsNoTerminal() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        FILE* f = std::fopen(QFile::encodeName(folder.filePath(QStringLiteral("cikti"))), "w");
        QVERIFY(f);
        QVERIFY(!Os::isColourTerminal(f));
        std::fclose(f);
    }

    // A stop request ends the event loop through the loop itself: without the handler the
    // signal would end this test program instead.
    void stopRequestEndsTheEventLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void stopRequestEndsTheEventLoop() {
        QFETCH(int, signal);
        Os::quitOnStopRequest(*QCoreApplication::instance());
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // Only when the request is lost: the loop would otherwise never end.
        QTimer lost;
        lost.setSingleShot(true);
        connect(&lost, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        lost.start(30000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOsPlatform)
#include "test_os_platform.moc"
