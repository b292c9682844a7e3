#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What a mail reader makes of one message: Python's own e-mail parser reads it (see
// tests/peers/smtp_peer.py), so the composer is judged by a reader that shares no code with it.
struct ParsedMail {
    struct Attachment {
        QString filename;
        QString contentType;
        QString disposition;
        QString transferEncoding;
        QByteArray data;
    };

    QList<QPair<QString, QString>> headers;  // decoded values, in order
    QList<QPair<QString, QString>> to;       // display name, address
    QString contentType;
    QString bodyContentType;
    QString bodyCharset;
    QString bodyTransferEncoding;
    QByteArray body;  // the text part's bytes after transfer decoding
    QList<Attachment> attachments;
    QStringList defects;

    // The decoded value of the first header of that name, or a null text.
    QString header(const QString& name) const;
    int headerCount(const QString& name) const;

    // Reads raw message bytes. On failure returns false with the reason in error.
    static bool parse(const QByteArray& raw, ParsedMail& out, QString& error);
    // Reads many stored messages with one start of the parser, in the order given.
    static bool parseFiles(const QStringList& paths, QList<ParsedMail>& out, QString& error);
};

// The loopback SMTP server of the tests (Debian's python3-aiosmtpd), started on a free port for
// one test and stopped with the object.
class SmtpPeer {
public:
    struct Options {
        QString auth;  // "user:password": offer AUTH (LOGIN and PLAIN) and accept only this pair
        bool noLogin = false;      // with auth: offer PLAIN only
        bool starttls = false;     // offer STARTTLS with a throwaway certificate for 127.0.0.1
        bool implicitTls = false;  // TLS from the first byte with that certificate (port 465)
        quint16 port = 0;          // 0: a free port
        QStringList refuseRcpt;    // answered with 550
        bool dropData = false;     // close the connection at the end of DATA
        bool noEhlo = false;       // refuse EHLO with 502
        bool smtputf8 = false;     // offer SMTPUTF8 (without it, a non-ASCII command is refused)
    };

    struct Received {
        QString mailFrom;
        QStringList mailOptions;  // the parameters of MAIL FROM, e.g. "SMTPUTF8"
        QStringList rcptTos;
        QString hostName;  // as given in EHLO or HELO
        bool tls = false;
        QString login;  // the user that logged in, empty when none did
        QByteArray raw;
        ParsedMail parsed;
    };

    struct AuthAttempt {
        QString mechanism;
        QString user;
        bool ok = false;
        bool tls = false;
    };

    SmtpPeer();
    explicit SmtpPeer(const Options& options);
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    bool ok() const { return port_ != 0; }
    QString error() const { return error_; }
    quint16 port() const { return port_; }
    // The certificate the server shows under STARTTLS; also its own trust anchor.
    QString certFile() const;

    // The messages accepted so far, in order. On a damaged record the test fails.
    QList<Received> received() const;
    // How many messages it has accepted so far, without reading them.
    int receivedCount() const;
    QList<AuthAttempt> authAttempts() const;

    // A port on which nothing listens (bound, read and released again).
    static quint16 closedPort();

private:
    bool makeCertificate();

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};
