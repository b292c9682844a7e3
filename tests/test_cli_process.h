#pragma once

// Running the zorirederer binary from the end-to-end tests: its environment, its settings
// file, one run to its end and the console lines it printed.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace cli {

inline QString binary() {
    return QStringLiteral(ZR_BINARY_PATH);
}

// A Turkish, display-less environment whose per-user folders all lie in `home`, so that no run
// reads the real user's settings or meets another test's running instance.
inline QProcessEnvironment environment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("tr_TR.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("tr_TR.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    const QString runtime = QDir(home).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

struct Result {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
    // What went wrong, for a failing check's message.
    QByteArray describe() const {
        return "exit " + QByteArray::number(exitCode) + "\n--- stdout:\n" + out +
               "\n--- stderr:\n" + err;
    }
};

// One run to its end. A run that does not end within the limit is killed and reported as
// not finished, so a hanging program fails its test instead of the whole test program.
inline Result run(const QStringList& args, const QProcessEnvironment& env,
                  const QString& workingDir = QString(), int limitMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(binary(), args);
    Result r;
    if (!p.waitForStarted(30000)) return r;
    r.finished = p.waitForFinished(limitMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(10000);
    }
    r.status = p.exitStatus();
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Writes a settings file (owner-only, as the README asks). False when it could not be written.
inline bool writeIni(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = f.write(content) == content.size();
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return ok;
}

// A console line on standard output: "<short date> <long time>> text". The binary runs with
// Turkish regional settings here, so the stamp reads like "14.12.2015 09:05:03".
inline const QRegularExpression& lineFormat() {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2})> (.*)$"));
    return re;
}

// The texts of the console lines, in order. Returns a description of the first line of standard
// output that does not have the console's line format, or an empty text when all have it.
inline QString consoleTexts(const QByteArray& out, QStringList& texts) {
    texts.clear();
    QString all = QString::fromUtf8(out);
    if (all.endsWith(QLatin1Char('\n'))) all.chop(1);
    if (all.isEmpty()) return QString();
    for (const QString& line : all.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = lineFormat().match(line);
        if (!m.hasMatch()) return QStringLiteral("not a console line: \"%1\"").arg(line);
        texts << m.captured(2);
    }
    return QString();
}

}  // namespace cli
