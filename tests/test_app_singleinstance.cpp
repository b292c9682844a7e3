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
QString newKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondIsRefusedFirstComesToFront() {
        const QString key = newKey();
        auto first = std::make_unique<SingleInstance>(key);
        QVERIFY(first->isFirst());
        QSignalSpy requests(first.get(), &SingleInstance::bringToFrontRequested);

        SingleInstance second(key);
        QVERIFY(!second.isFirst());
        QVERIFY(second.bringToFront());
        QVERIFY(requests.wait());
        QCOMPARE(requests.size(), 1);

        // Once the first is gone, a new start runs normally.
        first.reset();
        SingleInstance third(key);
        QVERIFY(third.isFirst());
    }

    void bringToFrontFailsWithoutFirst() {
        SingleInstance alone(newKey());
        QVERIFY(!alone.bringToFront());
    }

    void differentKeysRunApart() {
        SingleInstance a(newKey());
        SingleInstance b(newKey());
        QVERIFY(a.isFirst());
        QVERIFY(b.isFirst());
        QVERIFY(a.name() != b.name());
        QVERIFY(!a.name().contains(QLatin1Char('/')));
    }

    // A lock file that cannot be made at all (the runtime folder takes no new files: /proc
    // refuses them even to root) says nothing about another instance: every start runs,
    // unprotected, and learns why.
    void runsUnguardedWhenLockFails() {
        const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/proc");
        const QString key = newKey();
        SingleInstance first(key);
        SingleInstance second(key);
        qputenv("XDG_RUNTIME_DIR", old);

        QCOMPARE(first.claim(), SingleInstance::State::LockUnavailable);
        QVERIFY2(first.lockError().contains(QDir::toNativeSeparators(first.lockFile())),
                 qPrintable(first.lockError()));
        QCOMPARE(second.claim(), SingleInstance::State::LockUnavailable);
        // Neither listens, so neither can be mistaken for the running one.
        QVERIFY(!second.bringToFront());
    }

    // A run that crashed leaves its lock (with a process id that no longer runs) and its socket
    // file behind; the next start must not take them for a running instance.
    void crashedRunLeftoversDoNotBlock() {
        const QString key = newKey();
        SingleInstance fresh(key);

        // A genuine lock file whose owner then ends without unlocking it.
        QByteArray content;
        {
            QLockFile actual(fresh.lockFile());
            QVERIFY(actual.tryLock(0));
            QFile readBack(fresh.lockFile());
            QVERIFY(readBack.open(QIODevice::ReadOnly));
            content = readBack.readAll();
        }
        QProcess finished;
        finished.start(QStringLiteral("/bin/true"));
        QVERIFY(finished.waitForStarted());
        const qint64 deadPid = finished.processId();
        QVERIFY(finished.waitForFinished());
        QList<QByteArray> rows = content.split('\n');
        rows[0] = QByteArray::number(deadPid);
        QFile lock(fresh.lockFile());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(rows.join('\n'));
        lock.close();
        QFile sock(fresh.socketName());
        QVERIFY(sock.open(QIODevice::WriteOnly));
        sock.close();

        QVERIFY(fresh.isFirst());
        QSignalSpy requests(&fresh, &SingleInstance::bringToFrontRequested);
        SingleInstance next(key);
        QVERIFY(!next.isFirst());
        QVERIFY(next.bringToFront());
        QVERIFY(requests.wait());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_app_singleinstance.moc"
