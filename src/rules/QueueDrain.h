#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "console/Renk.h"
#include "mail/SendLine.h"
#include "mail/MailTransport.h"
#include "mail/OutgoingMail.h"

class MailQueue;
class OsFileLock;
class TDM1;

// One drain's folder for its rows' attachment files, under the database's own folder. A lock
// file beside it, held for as long as the drain lives, tells a running drain from one that was
// killed: the operating system drops the lock with the process, however it ends. The lock file
// is made and locked before the folder, so a folder without a held lock file is a left-over.
class DrainFolder {
public:
    explicit DrainFolder(QString databaseFolder);
    ~DrainFolder();
    DrainFolder(const DrainFolder&) = delete;
    DrainFolder& operator=(const DrainFolder&) = delete;

    static QString lockSuffix();

    // The folder, made on first use. Throws AttachmentFileError when it cannot be made.
    QString path();

private:
    QString databaseFolder_;
    QString path_;
    std::unique_ptr<OsFileLock> lock_;
};

// One drain of the outgoing queue: the rows read at its start, sent one after another over one
// connection, each logged and deleted once it went out. It lives for one call of
// MailQueue::TescilKontrolEtMesajGonder and owns everything that call works with:
//
// - the rows and the attempt records read at its start; a held row is passed over without the
//   cap, a file or the server;
// - the pipeline: at most one mail on the wire and one mail that went out and waits for its log
//   row. While a mail is on the wire the next row is prepared (its files written, its message
//   composed) and, where the kept hourly count allows, started; it waits at its point of no
//   return until the log row of the mail before it stands (see SendLine);
// - the console lines of a mail that went out, held back until the mail after it is let
//   through, so that a line saying "gönderildi" is never written before its log row stands.
//
// However the drain ends, every mail short of its point of no return is withdrawn, and a mail
// that went out gets its log row if the database still takes it (else a red line says it stays
// queued); the error that ended the drain is what passes to the caller.
class QueueDrain {
public:
    // The statement's rows, in the order the database returns them. Throws DatabaseError that
    // names the queue table.
    static QList<QSqlRecord> readQueue(const TDM1& dm);

    // Reads the rows' attempt records and the database's identity, starts the hourly count and
    // opens the transport's session. `rows` is not empty.
    QueueDrain(MailQueue& queue, QList<QSqlRecord> rows);
    ~QueueDrain();
    QueueDrain(const QueueDrain&) = delete;
    QueueDrain& operator=(const QueueDrain&) = delete;

    // Sends every due row until the queue or the hourly cap ends. Throws what ended it early
    // (DatabaseError, AttachmentFileError, a MailError that ends the check's sending).
    void run();

private:
    // One queue row on its way out: the mail, and what its log row and its failures need.
    struct OutgoingRow {
        qint64 queueId = 0;
        QVariant queueIdValue;  // as read, for the deletion
        int dosyaId = 0;
        QString to;
        QString subject;
        QStringList attachmentNames;
        SmtpSettings smtp;
        OutgoingMail message;
        // The recipients the server refused while the mail went to the others.
        QList<RefusedRecipient> refused;
        // The row's attachment files: removed once its send has ended, however it ended.
        std::unique_ptr<QTemporaryDir> folder;
    };
    class PreOpenedTransaction;

    // --- The queue: which row is next, the cap, the rows' mails.
    qsizetype nextDueRow(qsizetype from) const;
    bool capReached();
    OutgoingRow prepare(const QSqlRecord& row, bool compose);
    void writeAttachments(const QSqlRecord& row, const QList<QByteArray>& contents,
                          OutgoingRow& g);
    QString rowFolder(const QSqlRecord& row, OutgoingRow& g);
    static QString writeAttachment(const QString& rowFolder, int number, const QString& name,
                                   const QByteArray& content);
    void attachmentFailed(const QSqlRecord& row, const QString& reason);

    // --- The pipeline.
    void sendRows();
    bool startRow(qsizetype row);
    OutgoingRow takePrepared(qsizetype row);
    void start(OutgoingRow g);
    void handOver();
    void prepareAhead(qsizetype row);
    void startNextAhead(qsizetype current);
    void collectOldest(bool openTransaction = true);
    bool takeResult(OutgoingRow& g);
    void recordSendFailure(const OutgoingRow& g, const MailError& e);
    void logSent(bool holdLines = false);
    void logSentIfPossible();
    QString logAndDelete(const OutgoingRow& g);
    void queueSentLines(const OutgoingRow& g, const QString& warning);
    void withdrawAll();

    // --- The held-back console lines.
    void holdLine(const QString& text, Renk colour);
    void writeHeldLines();

    MailQueue& queue_;
    const QList<QSqlRecord> rows_;
    // EPOSTAQUEID -> held, for every row with a failed attempt on record.
    QHash<qint64, bool> records_;
    QString databaseIdentity_;
    // Made when the first attachment needs it; outlives every row's send.
    DrainFolder folder_;
    std::unique_ptr<MailSession> session_;
    std::unique_ptr<PreOpenedTransaction> transaction_;
    std::deque<OutgoingRow> inFlight_;  // started, in order; results not yet taken
    std::optional<OutgoingRow> toLog_;  // handed over; its log row not yet written
    // The row due next, prepared while the one before it is on the wire; what preparing it
    // threw waits for its turn.
    qsizetype preparedRow_ = -1;
    std::optional<OutgoingRow> prepared_;
    std::exception_ptr preparedError_;
    qsizetype startedAhead_ = -1;  // the row started before its turn came
    QList<QPair<QString, Renk>> heldLines_;
    // Made last, so that it is gone first: however the drain ends, its thread has finished with
    // the mails and their files before they go.
    SendLine line_;
};
