#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <cstring>

#include "data/AppConfig.h"

bool CommandLine::pencereGerekmez(int argc, char** argv) {
    static const char* const headless[] = {"--headless",  "--once", "--demo", "--balance-report",
                                           "--test-mail", "--help", "-h",     "--version"};
    for (int i = 1; i < argc; ++i)
        for (const char* h : headless)
            if (std::strcmp(argv[i], h) == 0 || std::strncmp(argv[i], "--demo=", 7) == 0 ||
                std::strncmp(argv[i], "--balance-report=", 17) == 0)
                return true;
    return false;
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
               "standart çıktı)\n"
               "  --test-mail               Kayıtlı ayarlarla test ePostası gönderir\n"
               "  --help                    Bu yardımı gösterir\n"
               "  --version                 Sürümü gösterir\n")
        .arg(AppConfig::defaultPath());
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
    p.addOptions({config, headless, once, demo, report, output, testMail, help, version});
    if (!p.parse(args)) {
        c.hata = QStringLiteral("HATA: Komut satırı anlaşılamadı: %1").arg(p.errorText());
        return c;
    }
    if (!p.positionalArguments().isEmpty()) {
        c.hata = QStringLiteral("HATA: Beklenmeyen komut satırı bağımsız değişkeni: %1")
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
        c.is = Is::Surum;
        ++modes;
    }
    if (p.isSet(demo)) {
        c.is = Is::Demo;
        c.demoDir = p.value(demo);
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
    if (modes == 0 && p.isSet(once)) {
        c.is = Is::TekKontrol;
        ++modes;
    } else if (modes == 0 && p.isSet(headless)) {
        c.is = Is::Servis;
        ++modes;
    }
    if (modes > 1)
        c.hata =
            QStringLiteral("HATA: --demo, --balance-report ve --test-mail birlikte kullanılamaz.");
    if (c.outputFile.size() && c.is != Is::BakiyeRaporu)
        c.hata = QStringLiteral("HATA: --output yalnızca --balance-report ile kullanılır.");
    return c;
}

QString CommandLine::ayarDosyasi() const {
    return configFile.isEmpty() ? AppConfig::defaultPath() : configFile;
}
