#include "app/CommandLine.h"

#include <QCommandLineParser>

#include "app/FirstStart.h"
#include "data/AppConfig.h"
#include "helpers/ErrorText.h"

namespace {
const QStringList degerliSecenekler{QStringLiteral("config"), QStringLiteral("demo"),
                                    QStringLiteral("balance-report"), QStringLiteral("output"),
                                    QStringLiteral("retry")};
const QStringList degersizSecenekler{QStringLiteral("headless"),  QStringLiteral("once"),
                                     QStringLiteral("test-mail"), QStringLiteral("help"),
                                     QStringLiteral("h"),         QStringLiteral("version"),
                                     QStringLiteral("status"),    QStringLiteral("json")};

// The option name of one word ("--demo=x" and "-demo" both give "demo"), or a null text when
// the word is no option.
QString secenekAdi(const QString& kelime) {
    if (!kelime.startsWith(QLatin1Char('-')) || kelime == QLatin1String("-")) return QString();
    QString name = kelime.mid(kelime.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype esittir = name.indexOf(QLatin1Char('='));
    return esittir < 0 ? name : name.left(esittir);
}

// The parser's own messages are English; every text the operator sees is Turkish, so the
// words are checked here first and each fault gets its own message.
QString kelimeHatasi(const QStringList& args) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& kelime = args.at(i);
        if (kelime == QLatin1String("--")) {
            if (i + 1 < args.size())
                return errorLine(QStringLiteral("Beklenmeyen komut satırı bağımsız değişkeni: %1"))
                    .arg(args.mid(i + 1).join(QLatin1Char(' ')));
            return QString();
        }
        const QString name = secenekAdi(kelime);
        if (name.isNull())
            return errorLine(QStringLiteral("Beklenmeyen komut satırı bağımsız değişkeni: %1"))
                .arg(kelime);
        const bool esittirli = kelime.contains(QLatin1Char('='));
        const QString yazilan = esittirli ? kelime.left(kelime.indexOf(QLatin1Char('='))) : kelime;
        if (degerliSecenekler.contains(name)) {
            if (esittirli) continue;
            if (i + 1 >= args.size())
                return errorLine(QStringLiteral("%1 seçeneğinden sonra bir değer yazılmalı."))
                    .arg(yazilan);
            // A value is never taken from the next option: "--retry --config x" would
            // otherwise release the row "--config" and read the default settings file. A value
            // that does begin with "-" is written as --option=value.
            const QString next = args.at(i + 1);
            if (!secenekAdi(next).isNull() || next == QLatin1String("--"))
                return errorLine(QStringLiteral(
                                     "%1 seçeneğinden sonra bir değer yazılmalı; %2 bir seçenek. "
                                     "\"-\" ile başlayan bir değer %1=DEĞER biçiminde yazılır."))
                    .arg(yazilan, next);
            ++i;
            continue;
        }
        if (degersizSecenekler.contains(name)) {
            if (esittirli)
                return errorLine(QStringLiteral("%1 seçeneği bir değer almaz.")).arg(yazilan);
            continue;
        }
        return errorLine(QStringLiteral("Bilinmeyen seçenek: %1")).arg(yazilan);
    }
    return QString();
}
}  // namespace

bool CommandLine::pencereGerekmez(int argc, char** argv) {
    // Any word that names a mode without a window, in any of its spellings ("--once",
    // "-once", "--demo=DIR"), keeps the window away: a faulty command line then gets its
    // message on standard error instead of a box that waits for a click that never comes.
    static const QStringList pencereyeGerekYok{
        QStringLiteral("headless"),       QStringLiteral("once"),   QStringLiteral("demo"),
        QStringLiteral("balance-report"), QStringLiteral("output"), QStringLiteral("test-mail"),
        QStringLiteral("help"),           QStringLiteral("h"),      QStringLiteral("version"),
        QStringLiteral("status"),         QStringLiteral("retry"),  QStringLiteral("json")};
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    for (qsizetype i = 1; i < args.size(); ++i)
        if (pencereyeGerekYok.contains(secenekAdi(args.at(i)))) return true;
    // A mistyped word ("--hedless", "---once") gets its message on standard error as well:
    // whoever typed it may have meant the service, which has no display to open a window on.
    return !kelimeHatasi(args).isEmpty();
}

QString CommandLine::yardimMetni() {
    return QStringLiteral(
               "Kullanım: zorirederer [seçenekler]\n"
               "\n"
               "Seçenek verilmezse bildirim alanında çalışan pencereli program açılır.\n"
               "\n"
               "  --config DOSYA            Ayar dosyası (varsayılan: %1)\n"
               "  --headless                Penceresiz hizmet olarak çalışır; konsol satırları "
               "standart çıktıya yazılır\n"
               "  --once                    Tek bir kontrol yapar ve çıkar\n"
               "  --demo KLASÖR             Örnek SQLite veritabanıyla bir kontrol çalıştırır; "
               "postalar KLASÖR/outbox içine .eml olarak yazılır\n"
               "  --balance-report DOSYAID  Bir geçici beyannamenin bakiye listesini üretir\n"
               "  --output DOSYA            Bakiye listesinin yazılacağı dosya (verilmezse "
               "standart çıktı; terminal değilse)\n"
               "  --test-mail               Kayıtlı ayarlarla test ePostası gönderir\n"
               "  --status                  Giden e-posta kuyruğunun durumunu gösterir (başarısız "
               "ya da bekletilen satır varsa çıkış kodu 6)\n"
               "  --json                    --status çıktısını JSON olarak yazar\n"
               "  --retry ID|all            Bir kuyruk satırının (ya da hepsinin) deneme kaydını "
               "ve bekletmesini kaldırır; satır bir sonraki kontrolde gönderilir\n"
               "  --help                    Bu yardımı gösterir\n"
               "  --version                 Sürümü gösterir\n"
               "\n"
               "Değeri \"-\" ile başlayan bir seçenek --seçenek=DEĞER biçiminde yazılır.\n"
               "Bakiye listesi (--balance-report) --output verilmezse terminale yazılmaz; "
               "çıktı bir dosyaya yönlendirilebilir.\n"
               "\n"
               "%2")
        .arg(AppConfig::defaultPath(), FirstStart::helpSection(AppConfig::defaultPath()));
}

CommandLine CommandLine::coz(const QStringList& args) {
    CommandLine c;
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("DOSYA"));
    const QCommandLineOption headless(QStringLiteral("headless"));
    const QCommandLineOption once(QStringLiteral("once"));
    const QCommandLineOption demo(QStringLiteral("demo"), QString(), QStringLiteral("KLASOR"));
    const QCommandLineOption report(QStringLiteral("balance-report"), QString(),
                                    QStringLiteral("DOSYAID"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("DOSYA"));
    const QCommandLineOption testMail(QStringLiteral("test-mail"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption status(QStringLiteral("status"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption retry(QStringLiteral("retry"), QString(), QStringLiteral("ID"));
    p.addOptions({config, headless, once, demo, report, output, testMail, help, version, status,
                  json, retry});
    c.error = kelimeHatasi(args);
    if (!c.error.isEmpty()) return c;
    if (!p.parse(args)) {
        c.error = errorLine(QStringLiteral("Komut satırı anlaşılamadı."));
        return c;
    }
    if (!p.positionalArguments().isEmpty()) {
        c.error = errorLine(QStringLiteral("Beklenmeyen komut satırı bağımsız değişkeni: %1"))
                     .arg(p.positionalArguments().join(QLatin1Char(' ')));
        return c;
    }
    c.configFile = p.value(config);
    c.outputFile = p.value(output);
    int modes = 0;
    if (p.isSet(help)) {
        c.is = Is::Yardim;
        ++modes;
    }
    if (p.isSet(version)) {
        c.is = Is::Version;
        ++modes;
    }
    if (p.isSet(demo)) {
        c.is = Is::Demo;
        c.demoDir = p.value(demo);
        if (c.demoDir.isEmpty()) {
            // An empty folder name would quietly put the demo into the current folder.
            c.error = errorLine(QStringLiteral("--demo seçeneğine bir klasör adı yazılmalı."));
            return c;
        }
        ++modes;
    }
    if (p.isSet(report)) {
        c.is = Is::BakiyeRaporu;
        c.dosyaId = p.value(report);
        ++modes;
    }
    if (p.isSet(testMail)) {
        c.is = Is::TestPostasi;
        ++modes;
    }
    if (p.isSet(status)) {
        c.is = Is::KuyrukDurumu;
        ++modes;
    }
    if (p.isSet(retry)) {
        c.is = Is::YenidenDene;
        c.yenidenDenenecek = p.value(retry).trimmed();
        ++modes;
    }
    c.json = p.isSet(json);
    if (modes == 0 && p.isSet(once)) {
        c.is = Is::TekKontrol;
        ++modes;
    } else if (modes == 0 && p.isSet(headless)) {
        c.is = Is::Servis;
        ++modes;
    }
    if (modes > 1)
        c.error = p.isSet(status) || p.isSet(retry)
                     ? errorLine(QStringLiteral(
                           "--status ve --retry birbiriyle ya da --demo, --balance-report, "
                           "--test-mail ile birlikte kullanılamaz."))
                     : errorLine(QStringLiteral(
                           "--demo, --balance-report ve --test-mail birlikte kullanılamaz."));
    if (c.outputFile.size() && c.is != Is::BakiyeRaporu)
        c.error = errorLine(QStringLiteral("--output yalnızca --balance-report ile kullanılır."));
    if (c.json && c.is != Is::KuyrukDurumu)
        c.error = errorLine(QStringLiteral("--json yalnızca --status ile kullanılır."));
    return c;
}

QString CommandLine::ayarDosyasi() const {
    return configFile.isEmpty() ? AppConfig::defaultPath() : configFile;
}
