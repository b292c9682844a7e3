#pragma once

#include <QString>

// Message-IDs that are stable for what a mail is about, so that a mail sent again after a crash
// (the server may accept it just before the process dies) carries the same Message-ID and the
// recipients' mail programs can fold the two. Every form holds the database's identity hash
// (DatabaseIdentity), since queue numbers and file keys repeat across databases. The values
// come with their angle brackets, as they stand in the header and in GIDENMESAJLOG.MESAJID.
class MessageId {
public:
    // A queued mail: its EPOSTAQUEID and a digest of what the row holds (rowDigest), since a
    // queue number comes back for another mail once its row is gone (a table emptied or
    // restored, an id reused by the database).
    static QString forQueuedMail(const QString& databaseId, qint64 queueId,
                                const QString& rowDigest, const QString& sender);
    // A deadline notice: its DOSYAID and day count.
    static QString forNotice(const QString& databaseId, qint64 dosyaId, int daysLeft,
                               const QString& sender);

    // The right-hand side: the sender's own domain, else this machine's name.
    static QString domain(const QString& sender);
};
