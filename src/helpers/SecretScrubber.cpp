#include "helpers/SecretScrubber.h"

#include <QByteArray>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>

namespace {

std::mutex rememberedLock;
QStringList& remembered() {
    static QStringList list;
    return list;
}
// A process that sees its password changed many times keeps the latest ones only.
constexpr qsizetype kMaxRemembered = 32;

// The end (exclusive) of a value that starts at `from`: in braces (ODBC, "}}" stands for "}"),
// in double or single quotes (doubled or backslash-escaped quote inside), or bare up to ";",
// white space or a quote.
qsizetype valueEnd(const QString& t, qsizetype from) {
    const qsizetype n = t.size();
    if (from >= n) return from;
    const QChar open = t.at(from);
    if (open == u'{' || open == u'"' || open == u'\'') {
        const QChar close = open == u'{' ? QChar(u'}') : open;
        for (qsizetype i = from + 1; i < n; ++i) {
            if (open != u'{' && t.at(i) == u'\\' && i + 1 < n) {
                ++i;
                continue;
            }
            if (t.at(i) != close) continue;
            if (i + 1 < n && t.at(i + 1) == close) {
                ++i;  // doubled: part of the value
                continue;
            }
            return i + 1;
        }
        return n;  // never closed: everything after it may be the secret
    }
    qsizetype i = from;
    while (i < n && t.at(i) != u';' && !t.at(i).isSpace() && t.at(i) != u'"' && t.at(i) != u'\'')
        ++i;
    return i;
}

// password=..., pwd=..., passwd=..., and the secrets of an OAuth2 form (client_secret=...,
// refresh_token=..., ...): the value goes, the key stays.
QString hideKeyValues(const QString& text) {
    static const QRegularExpression key(
        QStringLiteral("\\b(?:password|passwd|pwd|client_secret|access_token|refresh_token|"
                       "id_token|device_code|code_verifier)\\s*=\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype done = 0;
    auto it = key.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < done) continue;  // inside a value already hidden
        const qsizetype start = m.capturedEnd();
        const qsizetype end = valueEnd(text, start);
        out += QStringView(text).mid(done, start - done);
        if (end > start) out += SecretScrubber::mask();
        done = end;
    }
    if (done == 0) return text;
    out += QStringView(text).mid(done);
    return out;
}

// The same secrets as members of a JSON object ("access_token": "...") and a bearer token
// after its scheme ("Bearer eyJ..."): the value goes.
QString hideTokens(QString text) {
    static const QRegularExpression json(
        QStringLiteral("(\"(?:access_token|refresh_token|id_token|client_secret|device_code)\"\\s*:"
                       "\\s*\")(?:[^\"\\\\]|\\\\.)*(\")"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(json, QStringLiteral("\\1") + SecretScrubber::mask() + QStringLiteral("\\2"));
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer\\s+)[A-Za-z0-9\\-._~+/]+=*"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.replace(bearer, QStringLiteral("\\1") + SecretScrubber::mask());
    return text;
}

// scheme://user:password@host: the password goes.
QString hideUrlPasswords(QString text) {
    static const QRegularExpression url(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://[^\\s/?#@:]*):([^\\s/?#@]+)@"));
    text.replace(url, QStringLiteral("\\1:") + SecretScrubber::mask() + QStringLiteral("@"));
    return text;
}

bool hasControlBytes(const QByteArray& b) {
    return std::any_of(b.cbegin(), b.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool readableUtf8(const QByteArray& b) {
    return !hasControlBytes(b) && QString::fromUtf8(b).toUtf8() == b;
}

// "[authzid]\0user\0password", as AUTH PLAIN sends it.
bool plainLogin(const QByteArray& d) {
    if (d.count('\0') != 2) return false;
    const QList<QByteArray> parts = d.split('\0');
    return parts.size() == 3 && !parts[1].isEmpty() && !parts[2].isEmpty() &&
           readableUtf8(parts[0]) && readableUtf8(parts[1]) && readableUtf8(parts[2]);
}

bool carriesSecret(const QByteArray& decoded, const QList<QByteArray>& secrets) {
    if (plainLogin(decoded)) return true;
    if (decoded.contains("\x01"
                         "auth="))
        return true;  // XOAUTH2 / OAUTHBEARER
    for (const QByteArray& s : secrets) {
        if (decoded == s) return true;
        if (s.size() >= SecretScrubber::kLongSecret && decoded.contains(s)) return true;
    }
    return false;
}

// Words of the base64 alphabet that decode to a login or a known secret.
QString hideBase64Logins(const QString& text, const QList<QByteArray>& secrets) {
    static const QRegularExpression word(
        QStringLiteral("(?<![A-Za-z0-9+/=])[A-Za-z0-9+/]{4,}={0,2}(?![A-Za-z0-9+/=])"));
    QString out;
    qsizetype done = 0;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QByteArray w = m.captured().toLatin1();
        while (w.endsWith('=')) w.chop(1);
        if (w.size() % 4 == 1) continue;
        while (w.size() % 4 != 0) w.append('=');
        const auto decoded = QByteArray::fromBase64Encoding(
            w, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !carriesSecret(*decoded, secrets)) continue;
        out += QStringView(text).mid(done, m.capturedStart() - done);
        out += SecretScrubber::mask();
        done = m.capturedEnd();
    }
    if (done == 0) return text;
    out += QStringView(text).mid(done);
    return out;
}

bool wordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Letters alone or digits alone: such a text is also an ordinary word or number ("server",
// "5432") of the messages it would be cut out of.
bool wordOrNumber(const QString& s) {
    const bool letters = std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
    const bool digits = std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
    return letters || digits;
}

// A known secret written out, where hiding it cannot garble ordinary words.
QString hideWrittenSecret(const QString& text, const QString& secret) {
    if (secret.size() < SecretScrubber::kShortestSecret) return text;
    const bool anywhere = secret.size() >= SecretScrubber::kLongSecret;
    if (!anywhere && wordOrNumber(secret)) return text;
    QString out;
    qsizetype done = 0;
    for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at + 1)) {
        if (at < done) continue;
        const qsizetype end = at + secret.size();
        if (!anywhere) {
            // On its own: no letter or digit of the text runs on into the secret's own.
            if (at > 0 && wordChar(secret.front()) && wordChar(text.at(at - 1))) continue;
            if (end < text.size() && wordChar(secret.back()) && wordChar(text.at(end))) continue;
        }
        out += QStringView(text).mid(done, at - done);
        out += SecretScrubber::mask();
        done = end;
    }
    if (done == 0) return text;
    out += QStringView(text).mid(done);
    return out;
}

}  // namespace

void SecretScrubber::remember(const QString& secret) {
    if (secret.isEmpty()) return;
    std::lock_guard lock(rememberedLock);
    QStringList& list = remembered();
    list.removeAll(secret);
    list.append(secret);
    while (list.size() > kMaxRemembered) list.removeFirst();
}

void SecretScrubber::forgetAll() {
    std::lock_guard lock(rememberedLock);
    remembered().clear();
}

QString SecretScrubber::scrub(const QString& text, const QStringList& secrets) {
    if (text.isEmpty()) return text;
    QStringList all;
    {
        std::lock_guard lock(rememberedLock);
        all = remembered();
    }
    for (const QString& s : secrets)
        if (!s.isEmpty() && !all.contains(s)) all.append(s);
    // The longest first, so that a secret that holds another is hidden whole.
    std::sort(all.begin(), all.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QList<QByteArray> bytes;
    bytes.reserve(all.size());
    for (const QString& s : std::as_const(all)) bytes.append(s.toUtf8());

    // Written secrets first: a password with a blank in it is then hidden whole even where a
    // connection string holds it bare.
    QString out = text;
    for (const QString& s : std::as_const(all)) out = hideWrittenSecret(out, s);
    out = hideKeyValues(out);
    out = hideTokens(out);
    out = hideUrlPasswords(out);
    return hideBase64Logins(out, bytes);
}
