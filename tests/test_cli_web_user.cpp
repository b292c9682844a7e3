// zorirederer --web-user: adding, changing and deleting users of the web console from the
// command line, the password read from standard input.

#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>

#include "test_cli_process.h"
#include "web/PasswordHash.h"
#include "web/UserFile.h"

namespace {
// One run with input on standard input.
cli::Result runWithInput(const QStringList& args, const QProcessEnvironment& env,
                         const QByteArray& input) {
    // Runs the program with the given arguments and feeds input on its standard input. If the
    // program does not start within 30 seconds, the Result comes back as default-constructed. A
    // run that takes longer than 120 seconds is killed, reaped and reported with finished false.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cli::binary(), args);
    cli::Result r;
    if (!p.waitForStarted(30000)) return r;
    p.write(input);
    // Closing the write channel gives the program end of file right after the input. With empty
    // input, the password read therefore fails at once instead of waiting.
    p.closeWriteChannel();
    r.finished = p.waitForFinished(120000);
    if (!r.finished) {
        // After a kill the process is still waited for, so its exit status and any output are read
        // from a process that has ended.
        p.kill();
        p.waitForFinished(10000);
    }
    r.status = p.exitStatus();
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
}  // namespace

class TestCliWebUser : public QObject {
    Q_OBJECT

private:
    // All test functions share this home folder, and the ini and users files live in it. That
    // sharing is why refusals deletes the users file before each row.
    QTemporaryDir home_;
    QString ini_;
    QString users_;

    // Every run puts --config with the ini path ahead of the caller's arguments and uses an
    // environment rooted at the temporary home.
    cli::Result run(const QStringList& args, const QByteArray& input = {}) {
        return runWithInput(QStringList{QStringLiteral("--config"), ini_} + args,
                            cli::environment(home_.path()), input);
    }

private slots:
    void initTestCase() {
        ini_ = home_.filePath(QStringLiteral("zorirederer.ini"));
        users_ = home_.filePath(QStringLiteral("zorirederer.users"));
        // The ini has only a database section, and the user commands are expected to work with
        // nothing more.
        QVERIFY(cli::writeIni(ini_, "[database]\ndriver=sqlite\npath=yok.sqlite\n"));
    }

    // Add, change the password and role, delete; the file stays its owner's and holds a hash.
    void addChangeAndDelete() {
        // The name holds a non-ASCII letter, and the role yonetici is later read back from the
        // file as WebRole::Manager.
        cli::Result r = run({QStringLiteral("--web-user"), QStringLiteral("ayşe"),
                             QStringLiteral("--role"), QStringLiteral("yonetici")},
                            "ilk parola 1\n");
        QVERIFY2(r.finished && r.exitCode == 0, r.describe());
        QVERIFY2(r.outText().contains(
                     QStringLiteral("\"ayşe\" web kullanıcısı eklendi (rol: yonetici)")),
                 r.describe());
        const UserFile users(users_);
        std::optional<WebUser> user = users.find(QStringLiteral("ayşe"));
        QVERIFY(user);
        QCOMPARE(user->role, WebRole::Manager);
        // The file stores an Argon2id hash that verifies against the input without its newline.
        // The file's raw bytes never contain the password text.
        QVERIFY(user->passwordHash.startsWith("$argon2id$"));
        QVERIFY(PasswordHash::verify(user->passwordHash, "ilk parola 1"));
        QFile file(users_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("ilk parola"));
        // The mode is masked with 0777 to drop the file-type bits, so 0600 means only the owner
        // may read or write.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(users_).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // Without --role: izleyici; a Windows line end is not part of the password.
        r = run({QStringLiteral("--web-user"), QStringLiteral("ayşe")}, "ikinci parola 2\r\n");
        QVERIFY2(r.finished && r.exitCode == 0, r.describe());
        // A second run for an existing name updates that user instead of adding one. The role
        // falls back to WebRole::Viewer, the old password stops verifying, and the file still
        // holds exactly one user.
        QVERIFY(r.outText().contains(QStringLiteral("güncellendi (rol: izleyici)")));
        user = users.find(QStringLiteral("ayşe"));
        QVERIFY(user);
        QCOMPARE(user->role, WebRole::Viewer);
        QVERIFY(PasswordHash::verify(user->passwordHash, "ikinci parola 2"));
        QVERIFY(!PasswordHash::verify(user->passwordHash, "ilk parola 1"));
        QCOMPARE(users.read().size(), 1);

        // Deleting leaves the file with no users. Deleting the same name again must end with a
        // nonzero exit and a message naming the missing user.
        r = run({QStringLiteral("--web-user"), QStringLiteral("ayşe"), QStringLiteral("--delete")});
        QVERIFY2(r.finished && r.exitCode == 0, r.describe());
        QVERIFY(r.outText().contains(QStringLiteral("\"ayşe\" web kullanıcısı silindi")));
        QVERIFY(users.read().isEmpty());

        r = run({QStringLiteral("--web-user"), QStringLiteral("ayşe"), QStringLiteral("--delete")});
        QVERIFY2(r.finished && r.exitCode != 0, r.describe());
        QVERIFY2(r.errText().contains(QStringLiteral("\"ayşe\" adında bir web kullanıcısı yok")),
                 r.describe());
    }

    // Faulty words and passwords are refused in Turkish and change nothing.
    void refusals_data() {
        // Each row gives the arguments, the standard input and a fragment expected in standard
        // error.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown role")
            << QStringList{QStringLiteral("--web-user"), QStringLiteral("ali"),
                           QStringLiteral("--role"), QStringLiteral("patron")}
            << QByteArray("uzun bir parola\n")
            << QStringLiteral("--role izleyici ya da yonetici olmalı; yazılan: \"patron\"");
        QTest::newRow("role with delete")
            << QStringList{QStringLiteral("--web-user"), QStringLiteral("ali"),
                           QStringLiteral("--role"), QStringLiteral("yonetici"),
                           QStringLiteral("--delete")}
            << QByteArray() << QStringLiteral("--delete ile --role birlikte kullanılamaz");
        QTest::newRow("role alone")
            << QStringList{QStringLiteral("--role"), QStringLiteral("yonetici")} << QByteArray()
            << QStringLiteral("yalnızca --web-user ile kullanılır");
        // "kisa" has four characters, under the eight-character minimum.
        QTest::newRow("short password")
            << QStringList{QStringLiteral("--web-user"), QStringLiteral("ali")}
            << QByteArray("kisa\n") << QStringLiteral("en az 8 karakter");
        QTest::newRow("no password")
            << QStringList{QStringLiteral("--web-user"), QStringLiteral("ali")} << QByteArray()
            << QStringLiteral("parola okunamadı");
        // A colon is refused in a name; "ali:yonetici" must not be taken as a name and a role.
        QTest::newRow("colon in name")
            << QStringList{QStringLiteral("--web-user"), QStringLiteral("ali:yonetici")}
            << QByteArray("uzun bir parola\n") << QStringLiteral("\":\" kullanılamaz");
        QTest::newRow("with another command")
            << QStringList{QStringLiteral("--web-user"), QStringLiteral("ali"),
                           QStringLiteral("--status")}
            << QByteArray("uzun bir parola\n") << QStringLiteral("birlikte kullanılamaz");
    }

    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        // The users file is removed first, so its absence after the run shows that a refusal wrote
        // nothing.
        QFile::remove(users_);
        const cli::Result r = run(args, input);
        QVERIFY2(r.finished && r.exitCode != 0, r.describe());
        // The fragment is matched without regard to case, so it may stand anywhere in the error
        // text.
        QVERIFY2(r.errText().contains(message, Qt::CaseInsensitive), r.describe());
        QVERIFY(!QFile::exists(users_));
    }
};

// QTEST_GUILESS_MAIN runs the test slots under a core application without a GUI, so no display is
// needed.
QTEST_GUILESS_MAIN(TestCliWebUser)
#include "test_cli_web_user.moc"
