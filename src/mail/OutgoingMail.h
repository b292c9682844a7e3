#pragma once

#include <QString>
#include <QStringList>

#include "data/SettingsTable.h"

// Where an SMTP transport connects and how it logs in.
struct SmtpSettings {
    QString host;
    int port = Ayar::EPostaSunucuPort.varsayilan;
    QString username;
    QString password;  // never printed
};

// One message as the program means it; the composer turns it into RFC 5322 bytes.
struct OutgoingMail {
    QString from;  // address only
    QString to;    // comma-separated address list, as stored
    QString subject;
    QString body;             // lines joined with CR LF
    QStringList attachments;  // paths of files to attach, in order
    // "<...@...>", stable for what the mail is about (MessageId); empty: a new one is made.
    QString messageId;

    void clear() { *this = OutgoingMail(); }
};
