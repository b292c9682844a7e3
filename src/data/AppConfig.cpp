#include "data/AppConfig.h"

#include <ini.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {
// The settings file as it is written, read by inih, which hands every value over as it stands:
// a backslash stays a backslash ("SUNUCU\SQLEXPRESS", the way a named SQL Server instance is
// always written), a comma is an ordinary letter. On top of that a doubled backslash gives one
// (so a file once written for QSettings reads the same), ";" starts a comment, and a value in
// double quotes may hold ";" (and \" for a quote). Section and key names ignore case.
class SettingsFile {
public:
    explicit SettingsFile(const QByteArray& content) {
        // Lines go to the parser one at a time through nextLine, which shapes them first.
        lines_ = content.split('\n');
        badLine_ = ini_parse_stream(&SettingsFile::nextLine, this, &SettingsFile::onValue, this);
        if (tooLongLine_ > 0) badLine_ = tooLongLine_;
    }

    // The first line the parser could not read (a line that is neither a section, a key with
    // its value nor a comment); 0 when there is none.
    int badLine() const { return badLine_; }

    // The value of "bolum/anahtar" as written; nullopt when the file does not have the key.
    // Every key asked for is a key the program knows, whether the file has it or not.
    std::optional<QString> read(const QString& key) const {
        known_.insert(key.toLower());
        const auto it = values_.constFind(key.toLower());
        if (it == values_.constEnd()) return std::nullopt;
        return it.value();
    }

    QString text(const QString& key, const QString& defaultValue = QString()) const {
        return read(key).value_or(defaultValue);
    }

    // "true"/"false" (and 1/0, yes/no, on/off); anything else is the default.
    bool boolValue(const QString& key, bool defaultValue) const {
        const QString d = text(key).trimmed().toLower();
        if (d == QLatin1String("true") || d == QLatin1String("1") || d == QLatin1String("yes") ||
            d == QLatin1String("on"))
            return true;
        if (d == QLatin1String("false") || d == QLatin1String("0") || d == QLatin1String("no") ||
            d == QLatin1String("off"))
            return false;
        return defaultValue;
    }

    // The keys of the file that no reading asked for, with the line each stands on: typing
    // errors ("conect_timeout") that would otherwise leave the default in force without a word.
    // Asked after all readings.
    QList<std::pair<QString, int>> unknownKeys() const {
        QList<std::pair<QString, int>> out;
        for (const auto& [key, line] : keysInOrder_)
            if (!known_.contains(key)) out.append({key, line});
        return out;
    }

    // The keys asked for so far ("bolum/anahtar").
    QStringList knownKeys() const { return QStringList(known_.begin(), known_.end()); }

private:
    // The parser's inline comments need a blank before ";", and it takes an indented line for
    // the continuation of the value above. Here an indented line is a line like any other, and
    // inside a quoted value a blank before ";" is hidden from the parser (isle restores it).
    static char* nextLine(char* buffer, int capacity, void* context) {
        auto* self = static_cast<SettingsFile*>(context);
        if (self->lineNo_ >= self->lines_.size() || capacity < 2) return nullptr;
        QByteArray line = self->lines_.at(self->lineNo_++);
        if (self->lineNo_ == 1 && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
        while (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) line.remove(0, 1);
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.mid(equals + 1).trimmed().startsWith('"')) {
            for (qsizetype i = equals + 1; i + 1 < line.size(); ++i)
                if (line.at(i + 1) == ';' && (line.at(i) == ' ' || line.at(i) == '\t'))
                    line[i] = line.at(i) == ' ' ? kHiddenSpace : kHiddenTab;
        }
        line.append('\n');
        // A line longer than the parser's buffer would reach it cut, a wrong value read as
        // right: reading stops there and the file is refused with that line's number.
        if (line.size() > capacity - 1) {
            self->tooLongLine_ = static_cast<int>(self->lineNo_);
            return nullptr;
        }
        std::memcpy(buffer, line.constData(), static_cast<size_t>(line.size()));
        buffer[line.size()] = '\0';
        return buffer;
    }

    static int onValue(void* context, const char* section, const char* name, const char* value) {
        auto* self = static_cast<SettingsFile*>(context);
        QByteArray raw(value);
        raw.replace(kHiddenSpace, ' ').replace(kHiddenTab, '\t');
        const QString key = QString::fromUtf8(section).trimmed().toLower() + QLatin1Char('/') +
                            QString::fromUtf8(name).trimmed().toLower();
        if (!self->values_.contains(key))
            self->keysInOrder_.append({key, static_cast<int>(self->lineNo_)});
        self->values_.insert(key, unquote(QString::fromUtf8(raw).trimmed()));
        return 1;
    }

    static QString unquote(const QString& written) {
        QString out;
        const bool quoted = written.startsWith(QLatin1Char('"'));
        for (qsizetype i = quoted ? 1 : 0; i < written.size(); ++i) {
            const QChar c = written.at(i);
            const QChar next = i + 1 < written.size() ? written.at(i + 1) : QChar();
            if (c == QLatin1Char('\\') &&
                (next == QLatin1Char('\\') || (quoted && next == QLatin1Char('"')))) {
                out += next;
                ++i;
            } else if (quoted && c == QLatin1Char('"')) {
                return out;
            } else if (!quoted && c == QLatin1Char(';')) {
                break;
            } else {
                out += c;
            }
        }
        return quoted ? out : out.trimmed();
    }

    static constexpr char kHiddenSpace = '\x01';
    static constexpr char kHiddenTab = '\x02';

    QList<QByteArray> lines_;
    qsizetype lineNo_ = 0;
    int badLine_ = 0;
    int tooLongLine_ = 0;
    QHash<QString, QString> values_;
    QList<std::pair<QString, int>> keysInOrder_;  // each key once, with its first line
    mutable QSet<QString> known_;
};

// The number of single-letter edits that turn a into b.
int editDistance(const QString& a, const QString& b) {
    QList<int> previous(b.size() + 1), current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitute = previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// Of the names, the one nearest to ad (the first of equals in sorted order).
QString nearest(const QString& name, QStringList names) {
    names.sort();
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& candidate : names) {
        const int u = editDistance(name, candidate);
        if (u < bestDistance) {
            bestDistance = u;
            best = candidate;
        }
    }
    return best;
}

// One warning line for every key of the file that the program does not know: the key, its
// section and line, and the known key (or section) nearest to it. The key has no effect.
QStringList unknownKeyWarnings(const SettingsFile& s, const QString& file) {
    QHash<QString, QStringList> sections;  // known section -> its known keys
    for (const QString& fullKey : s.knownKeys()) {
        const qsizetype slash = fullKey.indexOf(QLatin1Char('/'));
        sections[fullKey.left(slash)] << fullKey.mid(slash + 1);
    }
    QStringList out;
    for (const auto& [fullKey, line] : s.unknownKeys()) {
        const qsizetype slash = fullKey.indexOf(QLatin1Char('/'));
        const QString section = fullKey.left(slash);
        const QString key = fullKey.mid(slash + 1);
        if (sections.contains(section)) {
            out << QStringLiteral(
                       "UYARI: Ayar dosyasının [%1] bölümünde bilinmeyen ayar \"%2\" (satır %3) "
                       "yok sayıldı; en yakın bilinen ayar: %4. Dosya: %5")
                       .arg(section, key)
                       .arg(line)
                       .arg(nearest(key, sections.value(section)), file);
        } else {
            out << QStringLiteral(
                       "UYARI: Ayar dosyasında bilinmeyen bölüm [%1]: içindeki \"%2\" ayarı "
                       "(satır %3) yok sayıldı; en yakın bilinen bölüm: [%4]. Dosya: %5")
                       .arg(section, key)
                       .arg(line)
                       .arg(nearest(section, sections.keys()), file);
        }
    }
    return out;
}
}  // namespace

QString AppConfig::defaultPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("zorirederer/zorirederer.ini"));
}

Result<AppConfig> AppConfig::load(const QString& file) {
    // Every failure here is the settings file's: the exit code and the line say so.
    auto refused = [](const QString& text) { return AppError(AppError::Kind::Settings, text); };
    const QFileInfo fi(file);
    if (!fi.exists()) {
        return refused(QStringLiteral("Ayar dosyası bulunamadı: %1").arg(file));
    }
    if (!fi.isFile() || !fi.isReadable()) {
        return refused(QStringLiteral("Ayar dosyası okunamadı: %1").arg(file));
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return refused(QStringLiteral("Ayar dosyası okunamadı: %1").arg(file));
    }
    const QByteArray content = f.readAll();
    // Windows Notepad's "Unicode" is UTF-16: the INI reader would see no key at all and the
    // operator a misleading "unknown driver". Such a file is refused by name.
    const QByteArray head = content.left(512);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") || head.contains('\0')) {
        return refused(QStringLiteral("Ayar dosyası UTF-16 (\"Unicode\") olarak kaydedilmiş; "
                                      "lütfen UTF-8 olarak kaydediniz: %1")
                           .arg(file));
    }
    const SettingsFile s(content);
    if (s.badLine() > 0) {
        return refused(QStringLiteral("Ayar dosyası okunamadı (biçim hatası, satır %1): %2")
                           .arg(s.badLine())
                           .arg(file));
    }
    AppConfig c;
    c.file = fi.absoluteFilePath();
    const QDir here = fi.absoluteDir();
    auto path = [&](const QString& p) {
        return p.isEmpty() ? p : QDir::cleanPath(here.absoluteFilePath(p));
    };
    using namespace Settings;
    auto text = [&](const Text& setting) { return s.text(setting.name(), setting.value()); };
    auto flag = [&](const Flag& setting) {
        return s.boolValue(setting.name(), setting.defaultValue);
    };
    // A missing key gives the default; a key that is there must hold a whole number (ok).
    auto number = [&](const Number& setting, bool* ok) {
        const std::optional<QString> d = s.read(setting.name());
        if (!d) return setting.defaultValue;
        return d->trimmed().toInt(ok);
    };

    c.database.driver = text(DatabaseDriver).trimmed().toLower();
    c.database.server = text(Server);
    bool portOk = true;
    c.database.port = number(DatabasePort, &portOk);
    // The driver's default, as an empty value gives.
    if (!portOk) c.database.port = DatabasePort.defaultValue;
    c.database.database = text(DatabaseName);
    c.database.user = text(User);
    c.database.password = text(Password);
    c.database.path = path(text(SqlitePath));
    c.database.odbcDriver = text(OdbcDriver);
    c.database.encrypt = flag(Encrypt);
    c.database.trustServerCertificate = flag(TrustServerCertificate);
    c.database.tdsVersion = text(TdsVersion);
    bool busyOk = true;
    c.database.busyTimeout = number(BusyTimeout, &busyOk);
    if (!busyOk || c.database.busyTimeout < 0 || c.database.busyTimeout > 3600) {
        return refused(
            QStringLiteral("Ayar dosyasında busy_timeout 0 ile 3600 arasında bir tam sayı (saniye) "
                           "olmalı: %1")
                .arg(file));
    }

    c.mail.transport = text(Transport).trimmed().toLower();
    c.mail.pickupDir = path(text(PickupDir));
    c.mail.tlsVerify = flag(TlsVerify);
    c.mail.caFile = path(text(CaFile));
    const QString tls = text(Tls).trimmed().toLower();
    c.mail.tlsRequired = tls == QLatin1String("required");
    c.mail.tlsOff = tls == QLatin1String("off");
    bool connectOk = true, replyOk = true;
    c.mail.connectTimeout = number(ConnectTimeout, &connectOk);
    c.mail.replyTimeout = number(ReplyTimeout, &replyOk);
    bool holdOk = true;
    c.mail.maxPermanentFailures = number(MaxPermanentFailures, &holdOk);
    if (!holdOk || c.mail.maxPermanentFailures < 0) {
        return refused(
            QStringLiteral("Ayar dosyasında max_permanent_failures sıfır ya da pozitif bir tam "
                           "sayı olmalı: %1")
                .arg(file));
    }
    if (tls != QLatin1String("try") && tls != QLatin1String("required") &&
        tls != QLatin1String("off")) {
        return refused(
            QStringLiteral("Ayar dosyasında bilinmeyen tls değeri \"%1\" (try, required veya off "
                           "olmalı): %2")
                .arg(tls, file));
    }
    bool marginOk = true;
    c.mail.oauthExpiryMargin = number(OAuthExpiryMargin, &marginOk);
    if (!marginOk || c.mail.oauthExpiryMargin < 0) {
        return refused(
            QStringLiteral("Ayar dosyasında oauth_expiry_margin sıfır ya da pozitif bir tam sayı "
                           "(saniye) olmalı: %1")
                .arg(file));
    }
    if (!connectOk || !replyOk || c.mail.connectTimeout < 1 || c.mail.replyTimeout < 1) {
        return refused(
            QStringLiteral("Ayar dosyasında connect_timeout ve reply_timeout birer pozitif tam "
                           "sayı (saniye) olmalı: %1")
                .arg(file));
    }

    c.web.listen = text(WebListen).trimmed();
    c.web.tlsCert = path(text(WebTlsCert).trimmed());
    c.web.tlsKey = path(text(WebTlsKey).trimmed());
    c.web.metricsToken = text(WebMetricsToken).trimmed();
    c.web.usersFile = here.filePath(QStringLiteral("zorirederer.users"));
    bool sessionOk = true;
    c.web.sessionMinutes = number(WebSessionMinutes, &sessionOk);
    if (!sessionOk || c.web.sessionMinutes < 1) {
        return refused(
            QStringLiteral("Ayar dosyasında [web] session_minutes pozitif bir tam sayı (dakika) "
                           "olmalı: %1")
                .arg(file));
    }

    c.workDir = path(text(WorkDir));
    if (c.workDir.isEmpty()) c.workDir = here.absolutePath();
    c.localeName = text(Locale);

    const QStringList drivers{QStringLiteral("mssql"), QStringLiteral("postgres"),
                              QStringLiteral("sqlite")};
    if (!drivers.contains(c.database.driver)) {
        return refused(
            QStringLiteral("Ayar dosyasında bilinmeyen veritabanı sürücüsü \"%1\" (mssql, postgres "
                           "veya sqlite olmalı): %2")
                .arg(c.database.driver, file));
    }
    if (c.database.driver == QLatin1String("sqlite") && c.database.path.isEmpty()) {
        return refused(
            QStringLiteral("Ayar dosyasında SQLite veritabanı yolu (path) yok: %1").arg(file));
    }
    const QStringList transports{QStringLiteral("smtp"), QStringLiteral("pickup")};
    if (!transports.contains(c.mail.transport)) {
        return refused(
            QStringLiteral(
                "Ayar dosyasında bilinmeyen posta gönderim yolu \"%1\" (smtp veya pickup "
                "olmalı): %2")
                .arg(c.mail.transport, file));
    }
    if (c.mail.transport == QLatin1String("pickup") && c.mail.pickupDir.isEmpty()) {
        return refused(QStringLiteral("Ayar dosyasında pickup_dir yok: %1").arg(file));
    }
    c.warnings = unknownKeyWarnings(s, c.file);
    return c;
}

QString DatabaseConfig::description() const {
    if (driver == QLatin1String("sqlite")) return QStringLiteral("SQLite %1").arg(path);
    const QString kind = driver == QLatin1String("mssql")      ? QStringLiteral("SQL Server")
                         : driver == QLatin1String("postgres") ? QStringLiteral("PostgreSQL")
                                                               : driver;
    QString where = server.isEmpty() ? QStringLiteral("yerel sunucu") : server;
    if (port > 0) where += QStringLiteral(":%1").arg(port);
    QString out = QStringLiteral("%1 %2, veritabanı %3").arg(kind, where, database);
    if (!user.isEmpty()) out += QStringLiteral(", kullanıcı %1").arg(user);
    return out;
}
