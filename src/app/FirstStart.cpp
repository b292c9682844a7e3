#include "app/FirstStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString quoted(const QString& path) {
#ifdef _WIN32
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
#else
    // Plain words stay as they are, so the command reads easily; anything else goes into
    // single quotes, a quote inside written as '\''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+@%=,-]+\\z"));
    if (plain.match(path).hasMatch()) return path;
    // A home folder written as "~" (the manual page's way) stays outside the quotes, where the
    // shell still reads it as the home folder.
    if (path.startsWith(QLatin1String("~/"))) return QStringLiteral("~/") + quoted(path.mid(2));
    QString s = path;
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
#endif
}

// Where a problem with the example is explained: the example found, or why there is none.
QString exampleLines(const QString& example) {
    if (!example.isEmpty())
        return QStringLiteral("Örnek ayar dosyası: %1").arg(QDir::toNativeSeparators(example));
    return QStringLiteral(
               "Örnek ayar dosyası bu bilgisayarda bulunamadı; paket onu %1 olarak kurar.")
        .arg(QString::fromLatin1(FirstStart::packagedExample));
}

}  // namespace

namespace FirstStart {

QString exampleFile() {
    QStringList candidates;
    const QString programDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!programDir.isEmpty())
        candidates << QDir(programDir)
                          .filePath(
                              QStringLiteral("../share/doc/zorirederer/zorirederer.ini.example"));
    candidates << QString::fromLatin1(packagedExample);
    // A program run from its build folder: the source tree is a few folders up.
    if (!programDir.isEmpty()) {
        QDir dir(programDir);
        for (int level = 0; level < 4 && dir.cdUp(); ++level)
            candidates << dir.filePath(QStringLiteral("packaging/zorirederer.ini.example"));
    }
    for (const QString& candidate : candidates) {
        const QFileInfo fi(candidate);
        if (fi.isFile() && fi.isReadable()) return QDir::cleanPath(fi.absoluteFilePath());
    }
    return QString();
}

QString copyCommand(const QString& example, const QString& settingsFile) {
#ifdef _WIN32
    return QStringLiteral("mkdir %1 & copy %2 %3")
        .arg(quoted(QFileInfo(settingsFile).absolutePath()), quoted(example), quoted(settingsFile));
#else
    return QStringLiteral("install -D -m 600 %1 %2").arg(quoted(example), quoted(settingsFile));
#endif
}

namespace {
// The message's parts, each a paragraph; the commands stand on paragraphs of their own, so the
// box can keep them on one line (and the operator can copy them whole).
struct Paragraph {
    QString text;
    bool command = false;
};

QList<Paragraph> missingSettingsParagraphs(const QString& settingsFile) {
    const QString example = FirstStart::exampleFile();
    const QString source =
        example.isEmpty() ? QString::fromLatin1(FirstStart::packagedExample) : example;
    return {
        {QStringLiteral("Ayar dosyası bulunamadı: %1").arg(QDir::toNativeSeparators(settingsFile))},
        {QStringLiteral("ZorirEderer hangi veritabanına bağlanacağını ve postaları nasıl "
                        "göndereceğini bu dosyadan okur.")},
        {exampleLines(example)},
        {QStringLiteral("Ayar dosyasını örnekten oluşturmak için:")},
        {FirstStart::copyCommand(source, settingsFile), true},
        {QStringLiteral("Ardından dosyadaki [database] bölümüne kendi veritabanınızın "
                        "bilgilerini yazıp programı yeniden başlatınız.")},
        {QStringLiteral("Veritabanı olmadan denemek için:")},
        {QStringLiteral("zorirederer --demo %1")
             .arg(quoted(QDir(QDir::tempPath()).filePath(QStringLiteral("zorirederer-demo")))),
         true},
    };
}

// The message without the "HATA: " its first line starts with.
QString missingSettingsReport(const QString& settingsFile) {
    QStringList lines;
    for (const Paragraph& p : missingSettingsParagraphs(settingsFile)) {
        lines << (p.command ? QStringLiteral("    ") + p.text : p.text);
        if (lines.size() == 1) lines << QString();  // the error, then what to do
    }
    return lines.join(QLatin1Char('\n'));
}
}  // namespace

QString missingSettingsText(const QString& settingsFile) {
    return AppError::consoleLine(AppError::Kind::Settings, missingSettingsReport(settingsFile));
}

AppError missingSettingsError(const QString& settingsFile) {
    return AppError(AppError::Kind::Settings, missingSettingsReport(settingsFile));
}

QString missingSettingsHtml(const QString& settingsFile) {
    QString html;
    QList<Paragraph> paragraphs = missingSettingsParagraphs(settingsFile);
    paragraphs.first().text = AppError::consoleLine(AppError::Kind::Settings, paragraphs.first().text);
    for (const Paragraph& p : paragraphs) {
        html += p.command ? QStringLiteral("<pre style=\"margin-left:16px\">%1</pre>")
                                .arg(p.text.toHtmlEscaped())
                          : QStringLiteral("<p>%1</p>").arg(p.text.toHtmlEscaped());
    }
    return html;
}

QString helpSection(const QString& defaultSettingsFile) {
    // The same text wherever the program runs (a man page is made from it): the package's
    // place of the example, and where it is in the source tree.
    const QString example = QString::fromLatin1(packagedExample);
    return QStringLiteral(
               "Ayar dosyası yoksa program hangi dosyayı aradığını ve örnekten nasıl "
               "oluşturulacağını söyleyip çıkar.\n"
               "Örnek ayar dosyası: %1 (kaynak ağacında: packaging/zorirederer.ini.example)\n"
               "Varsayılan ayar dosyasını örnekten oluşturmak için:\n"
               "    %2")
        .arg(example, copyCommand(example, defaultSettingsFile));
}

}  // namespace FirstStart
