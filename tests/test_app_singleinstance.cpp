#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "app/SingleInstance.h"

namespace {
// Each test uses its own key, so parallel test programs and a running copy never meet.
QString yeniAnahtar() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void ikinciReddedilirIlkOneGelir() {
        const QString key = yeniAnahtar();
        auto ilk = std::make_unique<SingleInstance>(key);
        QVERIFY(ilk->isFirst());
        QSignalSpy istekler(ilk.get(), &SingleInstance::bringToFrontRequested);

        SingleInstance ikinci(key);
        QVERIFY(!ikinci.isFirst());
        QVERIFY(ikinci.bringToFront());
        QVERIFY(istekler.wait());
        QCOMPARE(istekler.size(), 1);

        // Once the first is gone, a new start runs normally.
        ilk.reset();
        SingleInstance ucuncu(key);
        QVERIFY(ucuncu.isFirst());
    }

    void ilkYokkenOneGetirmeBasarisiz() {
        SingleInstance yalniz(yeniAnahtar());
        QVERIFY(!yalniz.bringToFront());
    }

    void farkliAnahtarlarAyriCalisir() {
        SingleInstance a(yeniAnahtar());
        SingleInstance b(yeniAnahtar());
        QVERIFY(a.isFirst());
        QVERIFY(b.isFirst());
        QVERIFY(a.name() != b.name());
        QVERIFY(!a.name().contains(QLatin1Char('/')));
    }

    // A lock file that cannot be made at all (the runtime folder takes no new files: /proc
    // refuses them even to root) says nothing about another instance: every start runs,
    // unprotected, and learns why.
    void kilitKurulamazsaKorumasizCalisir() {
        const QByteArray eski = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/proc");
        const QString key = yeniAnahtar();
        SingleInstance ilk(key);
        SingleInstance ikinci(key);
        qputenv("XDG_RUNTIME_DIR", eski);

        QCOMPARE(ilk.claim(), SingleInstance::State::LockUnavailable);
        QVERIFY2(ilk.lockError().contains(QDir::toNativeSeparators(ilk.lockFile())),
                 qPrintable(ilk.lockError()));
        QCOMPARE(ikinci.claim(), SingleInstance::State::LockUnavailable);
        // Neither listens, so neither can be mistaken for the running one.
        QVERIFY(!ikinci.bringToFront());
    }

    // A run that crashed leaves its lock (with a process id that no longer runs) and its socket
    // file behind; the next start must not take them for a running instance.
    void cokmusCalismaninKalintilariEngelOlmaz() {
        const QString key = yeniAnahtar();
        SingleInstance yeni(key);

        // A genuine lock file whose owner then ends without unlocking it.
        QByteArray icerik;
        {
            QLockFile gercek(yeni.lockFile());
            QVERIFY(gercek.tryLock(0));
            QFile okunan(yeni.lockFile());
            QVERIFY(okunan.open(QIODevice::ReadOnly));
            icerik = okunan.readAll();
        }
        QProcess biten;
        biten.start(QStringLiteral("/bin/true"));
        QVERIFY(biten.waitForStarted());
        const qint64 olmusPid = biten.processId();
        QVERIFY(biten.waitForFinished());
        QList<QByteArray> rows = icerik.split('\n');
        rows[0] = QByteArray::number(olmusPid);
        QFile kilit(yeni.lockFile());
        QVERIFY(kilit.open(QIODevice::WriteOnly));
        kilit.write(rows.join('\n'));
        kilit.close();
        QFile soket(yeni.socketName());
        QVERIFY(soket.open(QIODevice::WriteOnly));
        soket.close();

        QVERIFY(yeni.isFirst());
        QSignalSpy istekler(&yeni, &SingleInstance::bringToFrontRequested);
        SingleInstance next(key);
        QVERIFY(!next.isFirst());
        QVERIFY(next.bringToFront());
        QVERIFY(istekler.wait());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_app_singleinstance.moc"
