/*
 * Runs a Python SMTP peer script for tests and reads back what it stored. Each SmtpPeer starts the
 * script as a child process with its own temporary folder and takes the listening port from the
 * script's first output line. It then reads per-message .json records with their .eml files, and
 * an auth.jsonl log, from that folder's "in" subfolder. ParsedMail starts the same script with
 * --parse so that messages are read by Python's parser, and fromJson maps the resulting JSON into
 * C++ fields. The destructor ends the process.
 */
#include "support/SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Debian's own Python holds aiosmtpd; the python3 first on PATH may be another one. -I keeps
// the user's site folder and PYTHON* variables out.
const QString Python = QStringLiteral("/usr/bin/python3");

// The folder comes from the ZR_TEST_PEERS_DIR macro at build time, so the script is found wherever
// the test runs from.
QString peerScript() {
    return QStringLiteral(ZR_TEST_PEERS_DIR "/smtp_peer.py");
}

QList<QPair<QString, QString>> pairs(const QJsonArray& a) {
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& v : a) {
        const QJsonArray p = v.toArray();
        out.append({p.at(0).toString(), p.at(1).toString()});
    }
    return out;
}

// Keys that are missing yield empty strings and lists. Body and attachment bytes arrive as base64,
// so bytes that are not valid UTF-8 survive the trip through JSON.
ParsedMail fromJson(const QJsonObject& o) {
    ParsedMail m;
    m.headers = pairs(o.value(QStringLiteral("headers")).toArray());
    m.to = pairs(o.value(QStringLiteral("to")).toArray());
    m.contentType = o.value(QStringLiteral("content_type")).toString();
    m.bodyContentType = o.value(QStringLiteral("body_content_type")).toString();
    m.bodyCharset = o.value(QStringLiteral("body_charset")).toString();
    m.bodyTransferEncoding = o.value(QStringLiteral("body_transfer_encoding")).toString();
    m.body = QByteArray::fromBase64(o.value(QStringLiteral("body_b64")).toString().toLatin1());
    for (const QJsonValue& v : o.value(QStringLiteral("attachments")).toArray()) {
        const QJsonObject a = v.toObject();
        m.attachments.append(
            {a.value(QStringLiteral("filename")).toString(),
             a.value(QStringLiteral("content_type")).toString(),
             a.value(QStringLiteral("disposition")).toString(),
             a.value(QStringLiteral("transfer_encoding")).toString(),
             QByteArray::fromBase64(a.value(QStringLiteral("data_b64")).toString().toLatin1())});
    }
    for (const QJsonValue& v : o.value(QStringLiteral("defects")).toArray())
        m.defects.append(v.toString());
    return m;
}

// Returns false on an unreadable file, on bad JSON, or when the top level is not an object; out is
// then left untouched.
bool readJson(const QString& path, QJsonObject& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    out = doc.object();
    return true;
}

}  // namespace

QString ParsedMail::header(const QString& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return QString();
}

int ParsedMail::headerCount(const QString& name) const {
    int n = 0;
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) ++n;
    return n;
}

// The parser only takes file paths, so the bytes go through a temporary file first. The flush
// makes sure Python sees every byte while the file is still open.
bool ParsedMail::parse(const QByteArray& raw, ParsedMail& out, QString& error) {
    QTemporaryFile file;
    if (!file.open() || file.write(raw) != raw.size() || !file.flush()) {
        error = QStringLiteral("cannot write the message to a temporary file");
        return false;
    }
    QList<ParsedMail> readings;
    if (!parseFiles({file.fileName()}, readings, error)) return false;
    // On success, parseFiles with one path has appended exactly one reading.
    out = readings.first();
    return true;
}

bool ParsedMail::parseFiles(const QStringList& paths, QList<ParsedMail>& out, QString& error) {
    out.clear();
    // An empty list succeeds without starting Python.
    if (paths.isEmpty()) return true;
    QProcess p;
    p.start(Python,
            QStringList{QStringLiteral("-I"), peerScript(), QStringLiteral("--parse")} + paths);
    // A timeout of 120 s, a crash or a nonzero exit all fail the call, with the parser's stderr as
    // the reason.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("parser failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &err);
    if (err.error != QJsonParseError::NoError) {
        error = err.errorString();
        return false;
    }
    // With one path the output is read as a single object; with several paths it is read as an
    // array in the same order.
    if (paths.size() == 1) {
        out << fromJson(doc.object());
        return true;
    }
    for (const QJsonValue& v : doc.array()) out << fromJson(v.toObject());
    // For example, 3 paths and an array of 2 give "parser read 2 of 3 messages", and out keeps the
    // 2 it read.
    if (out.size() != paths.size()) {
        error = QStringLiteral("parser read %1 of %2 messages").arg(out.size()).arg(paths.size());
        return false;
    }
    return true;
}

SmtpPeer::SmtpPeer() : SmtpPeer(Options()) {}

SmtpPeer::SmtpPeer(const Options& options) {
    // The script stores each accepted message and the auth log in the "in" folder; received(),
    // receivedCount() and authAttempts() read them from there.
    QStringList args{QStringLiteral("-I"), peerScript(), dir_.filePath(QStringLiteral("in"))};
    if (!options.auth.isEmpty()) args << QStringLiteral("--auth") << options.auth;
    if (options.noLogin) args << QStringLiteral("--no-login");
    if (options.port != 0) args << QStringLiteral("--port") << QString::number(options.port);
    // Both TLS modes need a certificate. If it cannot be made, the constructor returns with error_
    // set and port_ still 0, so ok() is false.
    if (options.starttls || options.implicitTls) {
        if (!makeCertificate()) return;
        // If both TLS options are set, STARTTLS is chosen.
        args << (options.starttls ? QStringLiteral("--starttls") : QStringLiteral("--implicit-tls"))
             << certFile() << dir_.filePath(QStringLiteral("key.pem"));
    }
    // Each refused address gets its own flag.
    for (const QString& a : options.refuseRcpt) args << QStringLiteral("--refuse-rcpt") << a;
    if (options.dropData) args << QStringLiteral("--drop-data");
    if (options.noEhlo) args << QStringLiteral("--no-ehlo");
    if (options.smtputf8) args << QStringLiteral("--smtputf8");

    // The server's own log goes to a file: an unread pipe would fill up and stall it.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // The log file is also what the error message shows if the port never arrives.
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("peer.log")));
    process_.start(Python, args);
    if (!process_.waitForStarted(30000)) {
        error_ = QStringLiteral("cannot start the SMTP peer: ") + process_.errorString();
        return;
    }
    // The first line of output is the port; wait for it, or for the process to give up.
    QByteArray line;
    // Output can come in pieces, so chunks are gathered until a newline ends the port line.
    while (!line.contains('\n')) {
        if (!process_.waitForReadyRead(30000)) {
            QFile log(dir_.filePath(QStringLiteral("peer.log")));
            error_ = QStringLiteral("SMTP peer did not report its port: ") +
                     (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString());
            return;
        }
        line += process_.readAllStandardOutput();
    }
    bool isNumber = false;
    // Only a number from 1 to 65535 is taken. For example, "0\n" or "abc\n" sets error_ and leaves
    // ok() false.
    const uint port = line.trimmed().toUInt(&isNumber);
    if (isNumber && port > 0 && port < 65536)
        port_ = static_cast<quint16>(port);
    else
        error_ = QStringLiteral("SMTP peer printed no port: ") + QString::fromUtf8(line);
}

// Asks the process to end first and kills it only after 10 s without exit, so the script can shut
// down.
SmtpPeer::~SmtpPeer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QString SmtpPeer::certFile() const {
    return dir_.filePath(QStringLiteral("cert.pem"));
}

// Makes a self-signed certificate with an unencrypted key (-nodes), valid for two days, naming
// localhost and 127.0.0.1. Clients that check by host name and clients that check by IP both
// accept it.
bool SmtpPeer::makeCertificate() {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"),
                   dir_.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certFile()});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        error_ = QStringLiteral("openssl could not make a certificate: ") +
                 QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    return true;
}

// Only the .json records count, so the .eml files and auth.jsonl are not included.
int SmtpPeer::receivedCount() const {
    return int(QDir(dir_.filePath(QStringLiteral("in")))
                   .entryList({QStringLiteral("*.json")}, QDir::Files)
                   .size());
}

QList<SmtpPeer::Received> SmtpPeer::received() const {
    QList<Received> out;
    const QDir in(dir_.filePath(QStringLiteral("in")));
    // Sorted by file name, so the order follows the names the peer gives its records.
    const QStringList metas = in.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& meta : metas) {
        QJsonObject o;
        // A damaged record fails the test and returns the records read before it.
        if (!readJson(in.filePath(meta), o)) {
            QTest::qFail(qPrintable(QStringLiteral("damaged record ") + meta), __FILE__, __LINE__);
            return out;
        }
        Received r;
        r.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("rcpt_tos")).toArray())
            r.rcptTos.append(v.toString());
        r.hostName = o.value(QStringLiteral("host_name")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("mail_options")).toArray())
            r.mailOptions << v.toString();
        r.tls = o.value(QStringLiteral("tls")).toBool();
        r.login = o.value(QStringLiteral("login")).toString();
        // The raw message sits beside its record under the same complete base name, e.g.
        // "0001.json" with "0001.eml". If the .eml is missing, raw stays empty.
        QFile eml(in.filePath(QFileInfo(meta).completeBaseName() + QStringLiteral(".eml")));
        if (eml.open(QIODevice::ReadOnly)) r.raw = eml.readAll();
        // The parse comes from the peer's own record; it is not parsed again here.
        r.parsed = fromJson(o.value(QStringLiteral("parsed")).toObject());
        out.append(r);
    }
    return out;
}

QList<SmtpPeer::AuthAttempt> SmtpPeer::authAttempts() const {
    QList<AuthAttempt> out;
    // If the log file is missing, no login was tried, and the list is empty.
    QFile f(QDir(dir_.filePath(QStringLiteral("in"))).filePath(QStringLiteral("auth.jsonl")));
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A line that is not a JSON object gives an entry with empty strings and false flags.
        if (line.trimmed().isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.append({o.value(QStringLiteral("mechanism")).toString(),
                    o.value(QStringLiteral("user")).toString(),
                    o.value(QStringLiteral("ok")).toBool(),
                    o.value(QStringLiteral("tls")).toBool()});
    }
    return out;
}

// Port 0 lets the system choose a free port, which is read and released; if listening fails, 1 is
// returned.
quint16 SmtpPeer::closedPort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 1;
    const quint16 port = s.serverPort();
    s.close();
    return port;
}
