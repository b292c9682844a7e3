#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "data/OAuthSettings.h"
#include "data/SettingsTable.h"

// Where an SMTP transport connects and how it logs in.
struct SmtpSettings {
    QString host;
    int port = Settings::EPostaSunucuPort.defaultValue;
    QString username;
    QString password;  // never printed
    // With oauth.enabled() the login is an OAuth2 bearer token for `username`, not the password.
    OAuthSettings oauth;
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
    // The message as MessageComposer::build makes it from the fields above, composed ahead by
    // a caller that had the time; empty: the transport composes it.
    QByteArray precomposed;
    // Asked once by the transport at the point of no return (before the dot that ends DATA,
    // before the file is put in place), when the message has gone as far as it can without
    // being handed over. false: it is not handed over and the send throws SendWithdrawn.
    // Empty: always handed over.
    std::function<bool()> mayHandOver;

    void clear() { *this = OutgoingMail(); }
};
