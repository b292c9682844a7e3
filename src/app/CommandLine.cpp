/*
 * Turns the program's words into a CommandLine: the action to run, its values, and a Turkish error
 * text when the words do not fit. wordError walks the raw words itself, so an unknown option, a
 * missing value or a value given to a flag each gets its own message before QCommandLineParser
 * sees them. parse then takes out --forecast with its optional value, hands the rest to the
 * parser, and checks which options may stand together, while needsNoWindow uses the same word
 * rules to decide whether a run must stay off the display. An option the parser is given must also
 * be in one of the name lists here, or wordError reports it as unknown.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

#include "app/FirstStart.h"
#include "data/AppConfig.h"
#include "helpers/ErrorText.h"

namespace {
// Options that always take a value, given as --name value or --name=value; wordError steps over
// the value word after them.
const QStringList optionsWithValue{
    QStringLiteral("config"), QStringLiteral("demo"),  QStringLiteral("balance-report"),
    QStringLiteral("output"), QStringLiteral("retry"), QStringLiteral("web-user"),
    QStringLiteral("role")};
// Flags: a word such as --once=x is refused for them. "h" is listed because help is declared with
// that short name as well.
const QStringList optionsWithoutValue{QStringLiteral("delete"),  QStringLiteral("headless"),
                                      QStringLiteral("once"),    QStringLiteral("test-mail"),
                                      QStringLiteral("help"),    QStringLiteral("h"),
                                      QStringLiteral("version"), QStringLiteral("status"),
                                      QStringLiteral("json"),    QStringLiteral("oauth-login")};
// Options whose value may be left out: the value is the next word when that is no option.
const QStringList optionsWithOptionalValue{QStringLiteral("forecast")};

// The option name of one word ("--demo=x" and "-demo" both give "demo"), or a null text when
// the word is no option.
QString optionName(const QString& word) {
    // A word not beginning with "-", and a lone "-", are no option. Two dashes are stripped first,
    // so "---once" gives "-once", which no list holds and is then reported as unknown.
    if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) return QString();
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equalsAt = name.indexOf(QLatin1Char('='));
    return equalsAt < 0 ? name : name.left(equalsAt);
}

// The parser's own messages are English; every text the operator sees is Turkish, so the
// words are checked here first and each fault gets its own message.
QString wordError(const QStringList& args) {
    // Starts at 1 because args[0] is the program path.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& word = args.at(i);
        // A "--" ends the options: anything after it is reported as an unexpected argument, while
        // a bare trailing "--" is let through.
        if (word == QLatin1String("--")) {
            if (i + 1 < args.size())
                return errorLine(QStringLiteral("Beklenmeyen komut satırı bağımsız değişkeni: %1"))
                    .arg(args.mid(i + 1).join(QLatin1Char(' ')));
            return QString();
        }
        const QString name = optionName(word);
        if (name.isNull())
            return errorLine(QStringLiteral("Beklenmeyen komut satırı bağımsız değişkeni: %1"))
                .arg(word);
        const bool hasEquals = word.contains(QLatin1Char('='));
        // written is the word as typed up to any "=", so messages quote the operator's own
        // spelling, e.g. "-retry" rather than "--retry".
        const QString written = hasEquals ? word.left(word.indexOf(QLatin1Char('='))) : word;
        if (optionsWithValue.contains(name)) {
            // --name=value carries its value in the same word, even an empty one such as
            // "--config=".
            if (hasEquals) continue;
            if (i + 1 >= args.size())
                return errorLine(QStringLiteral("%1 seçeneğinden sonra bir değer yazılmalı."))
                    .arg(written);
            // A value is never taken from the next option: "--retry --config x" would
            // otherwise release the row "--config" and read the default settings file. A value
            // that does begin with "-" is written as --option=value.
            const QString next = args.at(i + 1);
            if (!optionName(next).isNull() || next == QLatin1String("--"))
                return errorLine(QStringLiteral(
                                     "%1 seçeneğinden sonra bir değer yazılmalı; %2 bir seçenek. "
                                     "\"-\" ile başlayan bir değer %1=DEĞER biçiminde yazılır."))
                    .arg(written, next);
            // The value word is consumed here so the loop does not read it as an option or a stray
            // argument.
            ++i;
            continue;
        }
        if (optionsWithOptionalValue.contains(name)) {
            // Example: "--forecast 30" takes "30" as its value, while "--forecast --json" takes
            // none and leaves --json to be checked on its own turn.
            if (!hasEquals && i + 1 < args.size() && optionName(args.at(i + 1)).isNull() &&
                args.at(i + 1) != QLatin1String("--"))
                ++i;
            continue;
        }
        if (optionsWithoutValue.contains(name)) {
            if (hasEquals)
                return errorLine(QStringLiteral("%1 seçeneği bir değer almaz.")).arg(written);
            continue;
        }
        // Any other name, a misspelling included, is unknown.
        return errorLine(QStringLiteral("Bilinmeyen seçenek: %1")).arg(written);
    }
    return QString();
}
}  // namespace

bool CommandLine::needsNoWindow(int argc, char** argv) {
    // Any word that names a mode without a window, in any of its spellings ("--once",
    // "-once", "--demo=DIR"), keeps the window away: a faulty command line then gets its
    // message on standard error instead of a box that waits for a click that never comes.
    static const QStringList windowlessOptions{
        QStringLiteral("headless"),       QStringLiteral("once"),     QStringLiteral("demo"),
        QStringLiteral("balance-report"), QStringLiteral("output"),   QStringLiteral("test-mail"),
        QStringLiteral("help"),           QStringLiteral("h"),        QStringLiteral("version"),
        QStringLiteral("status"),         QStringLiteral("retry"),    QStringLiteral("json"),
        QStringLiteral("oauth-login"),    QStringLiteral("web-user"), QStringLiteral("role"),
        QStringLiteral("delete"),         QStringLiteral("forecast")};
    QStringList args;
    // Converted from the local 8-bit encoding so the words go through the same optionName and
    // wordError rules that parse uses.
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // One word naming a windowless option is enough, even when its value is missing. Every known
    // option except config is listed, so a run with --config alone or no options at all still
    // opens the window.
    for (qsizetype i = 1; i < args.size(); ++i)
        if (windowlessOptions.contains(optionName(args.at(i)))) return true;
    // A mistyped word ("--hedless", "---once") gets its message on standard error as well:
    // whoever typed it may have meant the service, which has no display to open a window on.
    return !wordError(args).isEmpty();
}

// Both %1 and the first-start section are filled from AppConfig::defaultPath(), so the help shows
// the same default settings file in both places.
QString CommandLine::helpText() {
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
               "  --oauth-login             ePosta hesabı için OAuth2 oturumu açar (tarayıcıyla, "
               "bir kez) ve yenileme anahtarını kaydeder\n"
               "  --status                  Giden e-posta kuyruğunun durumunu gösterir (başarısız "
               "ya da bekletilen satır varsa çıkış kodu 6)\n"
               "  --json                    --status ve --forecast çıktısını JSON olarak yazar\n"
               "  --retry ID|all            Bir kuyruk satırının (ya da hepsinin) deneme kaydını "
               "ve bekletmesini kaldırır; satır bir sonraki kontrolde gönderilir\n"
               "  --forecast [GÜN]          Önümüzdeki GÜN günde (varsayılan 7, en çok 366) "
               "gönderilecek süre uyarılarını listeler; --json ile JSON olarak yazar\n"
               "  --web-user AD             Web konsolu kullanıcısı ekler ya da parolasını ve "
               "rolünü değiştirir; parola terminalden (ekrana yazılmadan) ya da standart "
               "girdiden bir satır olarak okunur\n"
               "  --role ROL                --web-user ile: izleyici (yalnızca okur, varsayılan) "
               "ya da yonetici (anahtarı, kuyruğu, ayarları ve test ePostasını da yönetir)\n"
               "  --delete                  --web-user ile: kullanıcıyı siler\n"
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

CommandLine CommandLine::parse(const QStringList& words) {
    CommandLine c;
    // Any fault found in the words is returned before the parser runs, so the operator gets the
    // Turkish message for it.
    c.error = wordError(words);
    if (!c.error.isEmpty()) return c;
    // The value of --forecast is optional, which the parser does not know: it is taken out of
    // the words here, and --forecast goes to the parser as an option without a value.
    QStringList args;
    bool forecastSet = false;
    // words[0], the program name, is kept because the parser takes the first word as that;
    // --forecast and the value it takes are left out of args.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (i > 0 && optionName(word) == QLatin1String("forecast")) {
            forecastSet = true;
            const qsizetype equalsAt = word.indexOf(QLatin1Char('='));
            if (equalsAt >= 0) {
                // "--forecast=" gives an empty forecastDays; a bare --forecast leaves forecastDays
                // as it was and only sets forecastSet.
                c.forecastDays = word.mid(equalsAt + 1);
            } else if (i + 1 < words.size() && optionName(words.at(i + 1)).isNull() &&
                       words.at(i + 1) != QLatin1String("--")) {
                c.forecastDays = words.at(++i);
            }
            continue;
        }
        args << word;
    }
    QCommandLineParser p;
    // With ParseAsLongOptions "-once" is read as --once, matching optionName, which accepts one
    // dash as well as two.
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
    const QCommandLineOption oauthLogin(QStringLiteral("oauth-login"));
    const QCommandLineOption webUser(QStringLiteral("web-user"), QString(), QStringLiteral("AD"));
    const QCommandLineOption role(QStringLiteral("role"), QString(), QStringLiteral("ROL"));
    const QCommandLineOption deleteUser(QStringLiteral("delete"));
    p.addOptions({config, headless, once, demo, report, output, testMail, help, version, status,
                  json, retry, oauthLogin, webUser, role, deleteUser});
    // A failure here gets a Turkish message of its own in place of the parser's English text.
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
    // modes counts the actions asked for. Each block below overwrites action, so when two are
    // given the last one checked is kept and the modes check further down sets the error.
    int modes = 0;
    if (p.isSet(help)) {
        c.action = Action::Help;
        ++modes;
    }
    if (p.isSet(version)) {
        c.action = Action::Version;
        ++modes;
    }
    if (p.isSet(demo)) {
        c.action = Action::Demo;
        c.demoDir = p.value(demo);
        if (c.demoDir.isEmpty()) {
            // An empty folder name would quietly put the demo into the current folder.
            c.error = errorLine(QStringLiteral("--demo seçeneğine bir klasör adı yazılmalı."));
            return c;
        }
        ++modes;
    }
    if (p.isSet(report)) {
        c.action = Action::BalanceReport;
        c.dosyaId = p.value(report);
        ++modes;
    }
    if (p.isSet(testMail)) {
        c.action = Action::TestMail;
        ++modes;
    }
    if (p.isSet(oauthLogin)) {
        c.action = Action::OAuthLogin;
        ++modes;
    }
    if (p.isSet(status)) {
        c.action = Action::QueueStatus;
        ++modes;
    }
    if (p.isSet(retry)) {
        c.action = Action::Retry;
        // The value is trimmed, so " 12 " gives "12"; whether it is an ID or "all" is not checked
        // here.
        c.retryTarget = p.value(retry).trimmed();
        ++modes;
    }
    if (p.isSet(webUser)) {
        c.action = Action::WebUser;
        c.webUser = p.value(webUser).trimmed();
        ++modes;
    }
    if (forecastSet) {
        c.action = Action::Forecast;
        ++modes;
    }
    c.json = p.isSet(json);
    // --once and --headless choose the action only when nothing else did, and --once wins over
    // --headless; beside another action they are ignored rather than counted as a clash.
    if (modes == 0 && p.isSet(once)) {
        c.action = Action::Once;
        ++modes;
    } else if (modes == 0 && p.isSet(headless)) {
        c.action = Action::Service;
        ++modes;
    }
    // Example: "--status --retry 5" makes modes 2 and picks the --status/--retry message; with
    // --forecast in the set its own message is chosen first, whatever the others are.
    if (modes > 1)
        c.error =
            forecastSet
                ? errorLine(QStringLiteral("--forecast başka bir komutla birlikte kullanılamaz."))
            : p.isSet(status) || p.isSet(retry)
                ? errorLine(QStringLiteral(
                      "--status ve --retry birbiriyle ya da --demo, --balance-report, "
                      "--test-mail ile birlikte kullanılamaz."))
                : errorLine(QStringLiteral(
                      "--demo, --balance-report ve --test-mail birlikte kullanılamaz."));
    // Each of the following checks overwrites c.error, so when several rules are broken only the
    // last one checked is reported.
    if (c.outputFile.size() && c.action != Action::BalanceReport)
        c.error = errorLine(QStringLiteral("--output yalnızca --balance-report ile kullanılır."));
    // --json is allowed only with the two actions that write JSON output.
    if (c.json && c.action != Action::QueueStatus && c.action != Action::Forecast)
        c.error =
            errorLine(QStringLiteral("--json yalnızca --status ya da --forecast ile kullanılır."));
    // --role and --delete are refused unless the action chosen in the end is WebUser.
    if ((p.isSet(role) || p.isSet(deleteUser)) && c.action != Action::WebUser)
        c.error =
            errorLine(QStringLiteral("--role ve --delete yalnızca --web-user ile kullanılır."));
    if (c.action == Action::WebUser) {
        c.webUserDelete = p.isSet(deleteUser);
        if (p.isSet(role)) c.webRole = p.value(role).trimmed();
        // With --web-user among several actions this message replaces the one set above; --delete
        // with --role is refused before the role's value is looked at, and otherwise the role must
        // read exactly izleyici or yonetici after trimming.
        if (modes > 1)
            c.error =
                errorLine(QStringLiteral("--web-user başka bir komutla birlikte kullanılamaz."));
        else if (c.webUserDelete && p.isSet(role))
            c.error = errorLine(QStringLiteral("--delete ile --role birlikte kullanılamaz."));
        else if (c.webRole != QLatin1String("izleyici") && c.webRole != QLatin1String("yonetici"))
            c.error =
                errorLine(QStringLiteral("--role izleyici ya da yonetici olmalı; yazılan: \"%1\"."))
                    .arg(c.webRole);
    }
    return c;
}

QString CommandLine::settingsFile() const {
    // An empty --config, such as "--config=", falls back to the default path just like no --config
    // at all.
    return configFile.isEmpty() ? AppConfig::defaultPath() : configFile;
}
