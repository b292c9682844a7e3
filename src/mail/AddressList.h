#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "mail/MailTransport.h"

// A comma-separated address list as the program stores it ("a@x.com, Ali Veli <b@y.com>").
// Every non-blank entry must be exactly one mailbox with an "@" in it: an entry that does not
// read is an error that names it, never a recipient silently dropped or one invented from stray
// header text.
class AddressList {
public:
    struct Address {
        QString name;     // display name, may be empty
        QString address;  // the bare address, local@domain
    };

    // The entries in order; blank entries are skipped, so an empty or blank list gives none.
    // CR and LF count as blanks. Throws MailError naming the first entry that does not read.
    static QList<Address> parse(const QString& list);

    // The addresses for RCPT TO. Throws MailError when there is none or an entry does not read.
    static QStringList envelopeAddresses(const QString& list);

    // Whom a mail went to, as its console line names them: the list as it stands when no
    // recipient was refused, else the accepted addresses joined with ",".
    static QString acceptedOf(const QString& list, const QList<RefusedRecipient>& refused);
};
