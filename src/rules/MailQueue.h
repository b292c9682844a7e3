#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "helpers/AppError.h"
#include "rules/QueueAttempts.h"

class Console;
class QSqlRecord;
class HourlyCap;
class MailTransport;
class MessagePlan;
class SettingsInput;
class TDM1;

// The temporary folder or an attachment file could not be written. Ends the drain like a
// database error does; the rows not yet sent wait for the next check.
class AttachmentFileError : public AppError {
public:
    explicit AttachmentFileError(const QString& text) : AppError(Kind::File, text) {}
};

// Delivery of the mails other programs put into EPOSTAQUE. Every row present when the drain
// starts is sent with the current mail settings; a sent row is logged (subject type 1) and
// deleted, a failed row stays for the next check. The hourly cap is tested before each row.
//
// Attachments: the content of EKI1, EKI2 and EKI3 is written to the file byte for byte as the
// filling program stored it, whatever the column's type (the server hands over its bytes, see
// SqlDialect::storedBytesExpression), in the "epostatemp" folder under the work folder, under
// the bare file name of EKInADI (a name that cannot be a file name goes under "ek1", "ek2" or
// "ek3" instead). A row whose file cannot be written (a read-only or full work folder) fails
// alone; the other rows go.
// The third attachment goes out too, so that deleting a sent row never drops stored content.
//
// Failed attempts are recorded per row (QueueAttempts). A row refused for good by the server at
// its last maxPermanentFailures() attempts is held: passed over without SMTP traffic until released,
// with one red line when it becomes held. A successful send removes the row's record together
// with the log row and the queue row.
class MailQueue {
public:
    MailQueue(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
              SettingsInput& input, MailTransport& transport, const QString& workDir);

    // Drains the queue once. Send errors are reported per row on the console and the drain goes
    // on. DatabaseError (missing queue table, a failed log write or deletion) and AttachmentFileError
    // end the drain and pass to the caller; the row in hand then stays in the queue.
    void TescilKontrolEtMesajGonder();

    // Permanent refusals in a row after which a row is held; 0 holds nothing. The settings
    // file's [mail] max_permanent_failures.
    void setMaxPermanentFailures(int limit) { maxPermanentFailures_ = limit; }
    int maxPermanentFailures() const { return maxPermanentFailures_; }

    // The red line written once, when a row becomes held.
    static QString heldLine(qint64 queueId, const QString& subject, int limit,
                                 const QString& reason);

    // The red line of a mail that went out but whose log row the database did not take.
    static QString logFailedLine(const QString& subject, const QString& reason);

    // The folder the attachment files are written to. Every database has a folder of its own
    // in it (named by its identity), and every drain a folder in that, which holds one folder
    // per row.
    QString tempFolder() const;

    // Removes what drains of this database left in the temporary folder when they were killed
    // (a crash, a power cut): the folders of every drain that no longer runs, here or in
    // another program sharing the work folder. Run under the check lock. Returns the folders
    // that could not be removed.
    QStringList removeLeftovers();

    // The last component of a stored attachment name, whether its folder parts were written with
    // "/" or "\" or it starts with a drive. Empty when nothing usable remains ("", "." or "..").
    static QString bareFileName(const QString& name);

    // The file name attachment number `number` (1..3) is written under: the bare name, or where
    // that cannot be a file name (nothing left of it, longer than a file name may be) the
    // neutral "ek<sira>" with the original extension, so that the content still goes out.
    static QString attachmentFileName(const QString& name, int number);
    static QString neutralAttachmentName(const QString& name, int number);

    // The statement the drain reads the queue with: the columns it uses that the table has,
    // each attachment's content as the bytes its program stored. "SELECT * FROM EPOSTAQUE"
    // when the catalog shows no such table, so that the database's own error tells why.
    static QString queueStatement(const TDM1& dm);
    // Twelve hexadecimal digits that stand for what a queue row holds (time queued, file,
    // recipients, subject, body, attachment names and contents): the same for the same row at
    // every attempt, different for another mail that reuses its EPOSTAQUEID.
    static QString rowDigest(const QSqlRecord& row, const QList<QByteArray>& contents);

    // The MESAJ text of a queue row's log entry: the body, two carriage returns, the attachment
    // heading, and two blanks before every attachment name.
    static QString logMessage(const QString& message, const QStringList& attachmentNames);

private:
    // The drain of one call of TescilKontrolEtMesajGonder works with this queue's parts.
    friend class QueueDrain;

    // The folder of one database's drains inside the temporary folder.
    QString databaseFolder(const QString& databaseIdentity) const;

    const TDM1& dm_;
    Console& console_;
    HourlyCap& cap_;
    MessagePlan& plan_;
    SettingsInput& input_;
    MailTransport& transport_;
    QString workDir_;
    QueueAttempts attempts_;
    int maxPermanentFailures_ = QueueAttempts::DefaultMaxPermanentFailures;
    QString databaseIdentity_;  // read once, for the removal of left-overs
};
