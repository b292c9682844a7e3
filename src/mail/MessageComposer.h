#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "mail/OutgoingMail.h"

// Turns one OutgoingMail into the complete RFC 5322 message that both transports hand on:
// From (address only), To, Subject (encoded words when not ASCII), Date, Message-ID (the
// mail's own when it has one, else a new one),
// MIME-Version, the body as UTF-8 quoted-printable text, and the attachments as base64
// application/octet-stream parts under their file names. Lines end in CR LF.
class MessageComposer {
public:
    // Throws MailError when an attachment cannot be read or the To list does not read.
    static QByteArray build(const OutgoingMail& m, const QDateTime& now);
    // The mail's precomposed where it has one, else build(m, now()).
    static QByteArray content(const OutgoingMail& m);
    static QByteArray content(const OutgoingMail& m, const QDateTime& now);

    // Header values never carry a line break: CR and LF become blanks, so that no text of ours
    // can start a header of its own.
    static QString singleLine(const QString& value);

    // Prepares the MIME library once per process; safe from any thread.
    static void initLibrary();
};
