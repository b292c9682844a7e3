#include "rules/QueueDrain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <utility>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/SqlValue.h"
#include "helpers/ErrorText.h"
#include "mail/AddressList.h"
#include "mail/MessageComposer.h"
#include "mail/MessageId.h"
#include "mail/SetMailSettings.h"
#include "mail/SettingsInput.h"
#include "os/FileLock.h"
#include "plan/CheckObserver.h"
#include "plan/MessagePlan.h"
#include "rules/HourlyCap.h"
#include "rules/MailQueue.h"

namespace {

QString field(const QSqlRecord& row, const char* name) {
    return SqlValue::text(row.value(QLatin1String(name)));
}

const char* const attachmentNameColumns[] = {"EKI1ADI", "EKI2ADI", "EKI3ADI"};
const char* const attachmentContentColumns[] = {"EKI1", "EKI2", "EKI3"};

QString folderFailure(const QString& folder) {
    return QStringLiteral("Ek dosyaları için geçici klasör oluşturulamadı: %1")
        .arg(QDir::toNativeSeparators(folder));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The drain's folder

DrainFolder::DrainFolder(QString databaseFolder) : databaseFolder_(std::move(databaseFolder)) {}

DrainFolder::~DrainFolder() {
    if (path_.isEmpty()) return;
    QDir(path_).removeRecursively();
    QFile::remove(path_ + lockSuffix());
    lock_.reset();
    // Gone too when no other drain has a folder in it, so that an idle work folder is empty.
    QDir().rmdir(databaseFolder_);
}

QString DrainFolder::lockSuffix() {
    return QStringLiteral(".kilit");
}

QString DrainFolder::path() {
    if (!path_.isEmpty()) return path_;
    if (!QDir().mkpath(databaseFolder_)) throw AttachmentFileError(folderFailure(databaseFolder_));
    const QString name =
        QStringLiteral("%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const QString folder = QDir(databaseFolder_).filePath(name);
    auto lock = std::make_unique<OsFileLock>(folder + lockSuffix());
    if (!lock->tryLock())
        throw AttachmentFileError(folderFailure(folder) +
                              QStringLiteral(" (%1)").arg(lock->error().isEmpty()
                                                              ? QStringLiteral("kilit alınamadı")
                                                              : lock->error()));
    if (!QDir().mkdir(folder)) {
        lock.reset();
        QFile::remove(folder + lockSuffix());
        throw AttachmentFileError(folderFailure(folder));
    }
    lock_ = std::move(lock);
    path_ = folder;
    return path_;
}

// ---------------------------------------------------------------------------------------------
// The transaction opened ahead

// The transaction of the next log row, opened while the mail is still on the wire, so that
// writing the row takes three round trips to the database once the mail is out, not four. It
// only ever holds that log row: before any other statement it is given back, empty.
class QueueDrain::PreOpenedTransaction {
public:
    explicit PreOpenedTransaction(const TDM1& dm) : dm_(dm) {}
    ~PreOpenedTransaction() { unlock(); }
    PreOpenedTransaction(const PreOpenedTransaction&) = delete;
    PreOpenedTransaction& operator=(const PreOpenedTransaction&) = delete;

    // An opening that fails (a connection lost meanwhile) is left to the log row itself, which
    // then meets the same error with its mail in hand and reports it.
    void open() noexcept {
        if (open_) return;
        try {
            dm_.transaction();
            open_ = true;
        } catch (...) {
        }
    }
    // Nothing was written in it: rolling back only ends it.
    void unlock() noexcept {
        if (!open_) return;
        open_ = false;
        try {
            dm_.rollback();
        } catch (...) {
        }
    }
    // Hands the open transaction to the log row; false when there is none.
    bool takeOver() { return std::exchange(open_, false); }

private:
    const TDM1& dm_;
    bool open_ = false;
};

// ---------------------------------------------------------------------------------------------
// Start and end

QList<QSqlRecord> QueueDrain::readQueue(const TDM1& dm) {
    try {
        return dm.readAll(MailQueue::queueStatement(dm));
    } catch (const DatabaseError& e) {
        throw DatabaseError(
            QStringLiteral("Giden e-posta kuyruğu (EPOSTAQUE) okunamadı! %1").arg(e.text()));
    }
}

namespace {

// Records of rows that are gone (sent elsewhere, or deleted by their own program) go in one
// statement; then the rows with a record, held or not, are known before any of them could be
// tried. The check lock keeps other instances from adding records meanwhile.
QHash<qint64, bool> freshRecords(QueueAttempts& attempts) {
    attempts.removeOrphans();
    return attempts.records();
}

}  // namespace

QueueDrain::QueueDrain(MailQueue& queue, QList<QSqlRecord> rows)
    : queue_(queue),
      rows_(std::move(rows)),
      records_(freshRecords(queue.attempts_)),
      databaseIdentity_(DatabaseIdentity::read(queue.dm_)),
      folder_(queue.databaseFolder(databaseIdentity_)),
      line_(queue.transport_) {
    // The hourly count is read once here and kept while the rows go out.
    queue_.cap_.start(queue_.plan_);
    // One connection for every row, closed when the drain ends.
    session_ = std::make_unique<MailSession>(queue_.transport_);
    transaction_ = std::make_unique<PreOpenedTransaction>(queue_.dm_);
}

// The line goes first (its member is the last): it withdraws what has no decision and waits for
// the mail under way, before the mails, their files, the transaction and the session go.
QueueDrain::~QueueDrain() = default;

void QueueDrain::run() {
    try {
        sendRows();
        collectOldest();
        logSent();
    } catch (...) {
        withdrawAll();
        throw;
    }
}

// The drain ends early. A mail short of its point of no return is withdrawn; a mail that went
// out gets its log row if the database still takes it, and otherwise stays queued and goes
// again at the next check.
void QueueDrain::withdrawAll() {
    line_.withdrawAll();
    writeHeldLines();
    logSentIfPossible();
    while (!inFlight_.empty()) {
        try {
            collectOldest(false);
        } catch (...) {
            // What ended the drain is what is reported.
        }
        logSentIfPossible();
    }
}

// ---------------------------------------------------------------------------------------------
// The queue

// A held row costs nothing: no cap, no file, no connection.
qsizetype QueueDrain::nextDueRow(qsizetype from) const {
    qsizetype i = from;
    while (
        i < rows_.size() && queue_.maxPermanentFailures_ > 0 &&
        records_.value(SqlValue::integer(rows_.at(i).value(QStringLiteral("EPOSTAQUEID"))), false))
        ++i;
    return i;
}

// The cap before a row that was not started ahead. Where the kept count alone cannot decide, the
// cap is asked after the log row of the mail before it is written, exactly as when mails go one
// by one. True when the cap is reached: its report is written and the drain ends.
bool QueueDrain::capReached() {
    HourlyCap& cap = queue_.cap_;
    if (toLog_ && !cap.openByKeptCount(HourlyCap::addressCount(toLog_->to))) logSent();
    // The log is read outside of any transaction.
    if (!cap.openByKeptCount(0)) transaction_->unlock();
    int sentMails = 0;
    if (!cap.capReached(sentMails)) return false;
    logSent();
    cap.writeCapReport(sentMails);
    return true;
}

// The row's mail, with its attachment files written. Throws AttachmentFileError. With compose the
// message is composed too (OutgoingMail::precomposed).
QueueDrain::OutgoingRow QueueDrain::prepare(const QSqlRecord& row, bool compose) {
    OutgoingRow g;
    g.queueIdValue = row.value(QStringLiteral("EPOSTAQUEID"));
    g.queueId = SqlValue::integer(g.queueIdValue);
    g.dosyaId = static_cast<int>(SqlValue::integer(row.value(QStringLiteral("DOSYAID"))));
    g.smtp = SetMailSettings(queue_.input_);
    g.to = field(row, "KIMEGIDECEK");
    g.subject = field(row, "KONU");

    OutgoingMail& message = g.message;
    message.from = queue_.input_.accountText();
    message.to = g.to;
    message.subject = g.subject;
    message.body = field(row, "MESAJ");
    // The contents as the filling program stored them, byte for byte (the statement asked the
    // server for their bytes).
    QList<QByteArray> contents;
    for (const char* c : attachmentContentColumns)
        contents << SqlValue::bytes(row.value(QLatin1String(c)));
    message.messageId = MessageId::forQueuedMail(databaseIdentity_, g.queueId,
                                              MailQueue::rowDigest(row, contents), message.from);
    writeAttachments(row, contents, g);
    // Composed here, when the drain's side has the time, so that the transport's own work on
    // this mail is only the exchange. A mail that cannot be composed is left to the transport,
    // which then fails it the usual way.
    if (compose) {
        try {
            message.precomposed = MessageComposer::build(message, QDateTime::currentDateTime());
        } catch (const MailError&) {
        }
    }
    return g;
}

// Each row writes into a folder of its own, named after its EPOSTAQUEID and made unique, and each
// attachment into a numbered folder inside it: no two rows, no two instances and no two
// attachments of one row whose names are alike (Windows does not tell "a.txt" from "A.TXT") ever
// share a file. The folder goes with the row, whether its send succeeded, failed or an error
// ended the drain.
void QueueDrain::writeAttachments(const QSqlRecord& row, const QList<QByteArray>& contents,
                                  OutgoingRow& g) {
    for (int i = 0; i < 3; ++i) {
        const QString stored = field(row, attachmentNameColumns[i]);
        if (stored.isEmpty()) continue;
        // A name ends at its first NUL, as the program that stored it reads it:
        // "fatura.pdf\0.exe" is fatura.pdf. Nothing before the NUL: the neutral name.
        const QString name = stored.left(stored.indexOf(QChar(0)));
        g.attachmentNames.append(name.isEmpty() ? MailQueue::neutralAttachmentName(name, i + 1) : name);
        g.message.attachments.append(writeAttachment(rowFolder(row, g), i + 1, name, contents.at(i)));
    }
}

// The row's own folder inside the drain's, made for its first attachment.
QString QueueDrain::rowFolder(const QSqlRecord& row, OutgoingRow& g) {
    if (g.folder) return g.folder->path();
    const QString drainFolder = folder_.path();
    g.folder = std::make_unique<QTemporaryDir>(
        QDir(drainFolder).filePath(field(row, "EPOSTAQUEID") + QStringLiteral("-XXXXXX")));
    if (!g.folder->isValid())
        throw AttachmentFileError(folderFailure(drainFolder) +
                              QStringLiteral(" (%1)").arg(g.folder->errorString()));
    return g.folder->path();
}

// Attachment `number` (1..3) in its numbered folder, under its bare name or, where this system's
// files cannot carry that (too long, or a character the file system forbids), the neutral one;
// only when that fails too is the folder at fault. Returns the file's path.
QString QueueDrain::writeAttachment(const QString& rowFolder, int number, const QString& name,
                                    const QByteArray& content) {
    const QString folder = QDir(rowFolder).filePath(QString::number(number));
    if (!QDir().mkpath(folder)) throw AttachmentFileError(folderFailure(folder));
    QString failure;
    auto write = [&](const QString& fileName) {
        const QString path = QDir(folder).filePath(fileName);
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                             file.write(content) == content.size() && file.flush();
        failure = QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString());
        return written ? path : QString();
    };
    const QString fileName = MailQueue::attachmentFileName(name, number);
    QString path = write(fileName);
    const QString neutral = MailQueue::neutralAttachmentName(name, number);
    if (path.isEmpty() && fileName != neutral) path = write(neutral);
    if (path.isEmpty())
        throw AttachmentFileError(QStringLiteral("Ek dosyası yazılamadı: %1").arg(failure));
    return path;
}

// A row whose attachment file could not be written: its red line and its failed attempt.
void QueueDrain::attachmentFailed(const QSqlRecord& row, const QString& reason) {
    const qint64 id = SqlValue::integer(row.value(QStringLiteral("EPOSTAQUEID")));
    queue_.console_.KonsolaYaz(errorLine(QStringLiteral("(")) + field(row, "KONU") +
                                   QStringLiteral(") konulu mesaj gönderilemedi! ") + reason,
                               Renk::Red);
    queue_.transport_.notSent();
    // A fault of this computer's work folder, not of the row: it never counts towards holding.
    queue_.attempts_.recordFailure(id, queue_.plan_.clock().now(), QStringLiteral("dosya"), false,
                                      reason, QString(), queue_.maxPermanentFailures_);
}

// ---------------------------------------------------------------------------------------------
// The pipeline

void QueueDrain::sendRows() {
    for (qsizetype i = nextDueRow(0); i < rows_.size(); i = nextDueRow(i + 1)) {
        // The mail on its way ends first: a server gone away ends the drain, and a mail handed
        // over counts towards the cap.
        collectOldest();
        if (startedAhead_ != i) {
            if (capReached()) return;
            if (!startRow(i)) continue;
        }
        startedAhead_ = -1;
        handOver();
        if (!line_.inBackground()) {
            // Sent already: its log row is written before the next row is looked at.
            collectOldest();
            logSent();
            continue;
        }
        startNextAhead(i);
    }
}

// Starts the row, prepared ahead or now. A row whose attachment cannot be written fails alone
// (false): a work folder that is read-only or full fails the rows that carry an attachment, one
// by one, while the rows without one still go.
bool QueueDrain::startRow(qsizetype row) {
    std::optional<OutgoingRow> g;
    try {
        g = takePrepared(row);
    } catch (const AttachmentFileError& e) {
        logSent();
        attachmentFailed(rows_.at(row), e.text());
        return false;
    }
    start(std::move(*g));
    return true;
}

// The row's mail: the one prepared ahead when it is this row's (with what preparing it threw),
// else prepared now.
QueueDrain::OutgoingRow QueueDrain::takePrepared(qsizetype row) {
    const bool ready = preparedRow_ == row;
    preparedRow_ = -1;
    std::optional<OutgoingRow> prepared = std::exchange(prepared_, std::nullopt);
    const std::exception_ptr error = std::exchange(preparedError_, nullptr);
    if (!ready) return prepare(rows_.at(row), false);
    if (error) std::rethrow_exception(error);
    return std::move(*prepared);
}

void QueueDrain::start(OutgoingRow g) {
    line_.start(g.smtp, g.message);
    inFlight_.push_back(std::move(g));
}

// The mail last started may be handed over once the mail before it has its log row. The console
// lines of that mail are written once this one is let through.
void QueueDrain::handOver() {
    logSent(true);
    line_.decide(true);
    writeHeldLines();
}

void QueueDrain::prepareAhead(qsizetype row) {
    preparedRow_ = row;
    prepared_.reset();
    preparedError_ = nullptr;
    if (row >= rows_.size()) return;
    try {
        // When the last mail had to wait for its log row, the log is what holds the drain back,
        // and the message is better composed by the transport.
        prepared_ = prepare(rows_.at(row), !line_.waitedAtGate());
    } catch (...) {
        preparedError_ = std::current_exception();
    }
}

// The next row is made ready while this one is on the wire. When the kept count lets it go
// whatever becomes of this one, it is started too: it goes as soon as this one is out (not after
// a failure, until the drain has seen it), and still waits at its end for this one's log row.
void QueueDrain::startNextAhead(qsizetype current) {
    const qsizetype next = nextDueRow(current + 1);
    prepareAhead(next);
    if (next >= rows_.size() || !prepared_ ||
        !queue_.cap_.openByKeptCount(HourlyCap::addressCount(inFlight_.back().to)))
        return;
    start(std::move(*prepared_));
    prepared_.reset();
    preparedRow_ = -1;
    startedAhead_ = next;
}

// Takes the result of the oldest mail started. One that went out waits for its log row; after
// one that did not, the row started after it is let go on.
void QueueDrain::collectOldest(bool openTransaction) {
    if (inFlight_.empty()) return;
    OutgoingRow g = std::move(inFlight_.front());
    inFlight_.pop_front();
    // While the mail finishes on the wire, its log row's transaction is opened.
    if (openTransaction && line_.inBackground() && !toLog_) transaction_->open();
    if (takeResult(g))
        toLog_ = std::move(g);
    else if (!inFlight_.empty())
        line_.resume();
}

// The result of the row's send: true when it was handed over (its console lines are written with
// its log row). A failure is reported and recorded here; one that ends the check's sending is
// rethrown. An unused transaction opened ahead is given back before a failure is recorded.
bool QueueDrain::takeResult(OutgoingRow& g) {
    bool sent = false;
    try {
        g.refused = line_.result().refused;
        sent = true;
    } catch (const SendWithdrawn&) {
        // Withdrawn by this drain as it ended: nothing went out and nothing failed.
    } catch (const MailError& e) {
        transaction_->unlock();
        g.folder.reset();
        recordSendFailure(g, e);
        if (e.stopsSending()) throw;
    } catch (const std::exception& e) {
        transaction_->unlock();
        const QString text = QString::fromUtf8(e.what());
        queue_.console_.KonsolaYaz(errorLine(QStringLiteral("(")) + g.subject +
                                       QStringLiteral(") konulu mesaj gönderilemedi!") + text,
                                   Renk::Red);
        queue_.attempts_.recordFailure(g.queueId, queue_.plan_.clock().now(),
                                          QStringLiteral("diger"), false, text, g.smtp.password,
                                          queue_.maxPermanentFailures_);
    }
    g.folder.reset();
    return sent;
}

// A server that cannot be reached or refuses the login ends the check's sending (the caller
// rethrows it); the row stays for the next check, and the attempt is recorded, but never as a
// refusal of this row. Any other failure is this row's: its red line, its attempt, and the line
// that says it is held when this refusal makes it so.
void QueueDrain::recordSendFailure(const OutgoingRow& g, const MailError& e) {
    QueueAttempts& attempts = queue_.attempts_;
    const int limit = queue_.maxPermanentFailures_;
    if (e.stopsSending()) {
        attempts.recordFailure(g.queueId, queue_.plan_.clock().now(), QueueAttempts::failureKind(e),
                                 false, e.text(), g.smtp.password, limit);
        return;
    }
    queue_.console_.KonsolaYaz(errorLine(QStringLiteral("(")) + g.subject +
                                   QStringLiteral(") konulu mesaj gönderilemedi!") + e.text(),
                               Renk::Red);
    if (attempts.recordFailure(g.queueId, queue_.plan_.clock().now(), QueueAttempts::failureKind(e),
                                 QueueAttempts::refusedForGood(e), e.text(), g.smtp.password, limit))
        queue_.console_.KonsolaYaz(MailQueue::heldLine(g.queueId, g.subject, limit, e.text()),
                                   Renk::Red);
}

// A mail is reported as sent only once its log row stands. When the database does not take the
// log row, the red line says that the mail went out but stays queued, and the error ends the
// drain. With holdLines the lines wait for the next mail to be let through.
void QueueDrain::logSent(bool holdLines) {
    if (!toLog_) return;
    const OutgoingRow g = std::move(*toLog_);
    toLog_.reset();
    QString warning;
    try {
        warning = logAndDelete(g);
    } catch (const std::exception& e) {
        holdLine(MailQueue::logFailedLine(g.subject, errorText(e)), Renk::Red);
        writeHeldLines();
        throw;
    } catch (...) {
        holdLine(MailQueue::logFailedLine(g.subject, QString()), Renk::Red);
        writeHeldLines();
        throw;
    }
    queueSentLines(g, warning);
    if (!holdLines) writeHeldLines();
}

// As the drain ends: when the database no longer takes the log row, its red line has been
// written, and what ended the drain is what is reported.
void QueueDrain::logSentIfPossible() {
    try {
        logSent();
    } catch (...) {
    }
}

// The log row and the deletion of a row that went out, in one transaction: the one opened ahead,
// if there is one. Returns the red line to write when the row was gone already.
QString QueueDrain::logAndDelete(const OutgoingRow& g) {
    // The log row and the deletion stand or fall together: a logged mail never stays queued and
    // a queued mail is never deleted unlogged. When either fails, the row stays and goes again
    // at the next check. The deletion must take exactly this one row: when it is gone already,
    // someone else sent it too, and this log row would count it twice.
    const TDM1& dm = queue_.dm_;
    if (!transaction_->takeOver()) dm.transaction();
    int deleted = 0;
    try {
        queue_.plan_.appendLogRow(
            g.dosyaId, 1, 0, g.to, g.subject,
            MessagePlan::withNote(MailQueue::logMessage(g.message.body, g.attachmentNames),
                                  refusedNote(g.refused)),
            QVariant(), g.message.messageId);
        deleted = dm.exec(QStringLiteral("DELETE FROM EPOSTAQUE WHERE EPOSTAQUEID = ?"),
                          {g.queueIdValue});
        if (deleted == 1) {
            // The row's failures go with it: a later row that happens to get the same
            // EPOSTAQUEID starts clean. A row that never failed has nothing to remove, and the
            // usual mail costs no statement for it.
            if (records_.contains(g.queueId)) dm.exec(QueueAttempts::deleteStatement(), {g.queueId});
            dm.commit();
            if (CheckObserver* observer = queue_.plan_.observer()) observer->mailLogged(1);
        }
    } catch (...) {
        dm.rollback();
        throw;
    }
    if (deleted == 1) return QString();
    dm.rollback();
    return errorLine(QStringLiteral("(")) + g.subject +
           QStringLiteral(
               ") konulu mesajın kuyruk kaydı silinemedi (silinen satır: %1); "
               "günlük kaydı geri alındı. Mesaj başka bir iş istasyonundan da "
               "gönderilmiş olabilir.")
               .arg(deleted);
}

// The black line naming the addresses that got the mail; a red line for each address the server
// refused; the warning of a row that was gone already.
void QueueDrain::queueSentLines(const OutgoingRow& g, const QString& warning) {
    holdLine(AddressList::acceptedOf(g.to, g.refused) + QStringLiteral(" adres(ler)ine (") +
                 g.subject + QStringLiteral(") konulu mesaj gönderildi."),
             Renk::Black);
    for (const RefusedRecipient& r : std::as_const(g.refused))
        holdLine(errorLine(QStringLiteral("(")) + g.subject +
                     QStringLiteral(") konulu mesaj bu adrese gönderilemedi: ") + refusedText(r),
                 Renk::Red);
    if (!warning.isEmpty()) holdLine(warning, Renk::Red);
}

// ---------------------------------------------------------------------------------------------
// The held-back console lines

void QueueDrain::holdLine(const QString& text, Renk colour) {
    heldLines_.append({text, colour});
}

void QueueDrain::writeHeldLines() {
    for (const auto& [text, colour] : std::as_const(heldLines_))
        queue_.console_.KonsolaYaz(text, colour);
    heldLines_.clear();
}
