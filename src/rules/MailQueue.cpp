#include "rules/MailQueue.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <algorithm>
#include <utility>

#include "data/DataModule.h"
#include "data/DatabaseIdentity.h"
#include "data/SqlValue.h"
#include "helpers/ErrorText.h"
#include "os/FileLock.h"
#include "rules/QueueDrain.h"

namespace {

const QString tempFolderName = QStringLiteral("epostatemp");

const char* const attachmentNameColumns[] = {"EKI1ADI", "EKI2ADI", "EKI3ADI"};
const char* const attachmentContentColumns[] = {"EKI1", "EKI2", "EKI3"};

}  // namespace

QString MailQueue::queueStatement(const TDM1& dm) {
    const SqlDialect& d = dm.dialect();
    QHash<QString, QString> types;  // lower-case column name -> type
    for (const QSqlRecord& r : dm.readAll(d.columnTypesQuery(QStringLiteral("EPOSTAQUE"))))
        types.insert(SqlValue::text(r.value(0)).toLower(), SqlValue::text(r.value(1)));
    // No columns: the table is not there (or not visible), and the database's own error says so.
    if (types.isEmpty()) return QStringLiteral("SELECT * FROM EPOSTAQUE");
    // Only the program's own column names go into the statement, never a name from the catalog.
    static const char* const read[] = {"EPOSTAQUEID", "DOSYAID",      "KIMEGIDECEK", "KONU",
                                       "MESAJ",       "EKLEMEZAMANI", "EKI1ADI",     "EKI1",
                                       "EKI2ADI",     "EKI2",         "EKI3ADI",     "EKI3"};
    QStringList columns;
    for (const char* c : read) {
        const QString name = QString::fromLatin1(c);
        const auto type = types.constFind(name.toLower());
        if (type == types.constEnd()) continue;
        const bool content =
            std::any_of(std::begin(attachmentContentColumns), std::end(attachmentContentColumns),
                        [&](const char* k) { return name == QLatin1String(k); });
        const QString bytes = content ? d.storedBytesExpression(name, *type) : QString();
        columns << (bytes.isEmpty() ? name : bytes + QStringLiteral(" AS ") + name);
    }
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM EPOSTAQUE");
}

QString MailQueue::rowDigest(const QSqlRecord& row, const QList<QByteArray>& contents) {
    // Every field with its length before it, so that no two different rows give the same
    // input by moving text from one field to the next.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&hash](const QByteArray& field) {
        const QByteArray length = QByteArray::number(field.size()) + ':';
        hash.addData(length);
        hash.addData(field);
    };
    const QVariant queued = row.value(QStringLiteral("EKLEMEZAMANI"));
    const QDateTime when = SqlValue::dateTime(queued);
    add(when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1()
                       : SqlValue::text(queued).toUtf8());
    for (const char* c : {"DOSYAID", "KIMEGIDECEK", "KONU", "MESAJ"})
        add(SqlValue::text(row.value(QLatin1String(c))).toUtf8());
    for (const char* c : attachmentNameColumns)
        add(SqlValue::text(row.value(QLatin1String(c))).toUtf8());
    for (const QByteArray& content : contents) add(content);
    return QString::fromLatin1(hash.result().toHex().left(12));
}

MailQueue::MailQueue(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                     SettingsInput& input, MailTransport& transport, const QString& workDir)
    : dm_(dm),
      console_(console),
      cap_(cap),
      plan_(plan),
      input_(input),
      transport_(transport),
      workDir_(workDir),
      attempts_(dm) {}

QString MailQueue::heldLine(qint64 queueId, const QString& subject, int limit,
                                 const QString& reason) {
    return errorLine(
        QStringLiteral(
            "%1 numaralı kuyruk satırı (%2) art arda %3 kez kalıcı olarak reddedildi; "
            "bekletmeye alındı ve artık gönderilmeyecek. Son hata: %4 Yeniden denemek için: "
            "zorirederer --retry %1")
            .arg(queueId)
            .arg(subject)
            .arg(limit)
            .arg(reason));
}

QString MailQueue::logFailedLine(const QString& subject, const QString& reason) {
    QString line = errorLine(QStringLiteral("(")) + subject +
                   QStringLiteral(
                       ") konulu mesaj gönderildi ancak günlüğe yazılamadı; kuyrukta "
                       "kaldı ve bir sonraki kontrolde yeniden gönderilecek.");
    if (!reason.isEmpty()) line += QLatin1Char(' ') + reason;
    return line;
}

QString MailQueue::tempFolder() const {
    return QDir(workDir_).filePath(tempFolderName);
}

QString MailQueue::bareFileName(const QString& name) {
    // The names come from other programs: a folder or drive part must never steer the file out
    // of the temporary folder, on Windows or elsewhere.
    const qsizetype separator =
        std::max({name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')),
                  name.lastIndexOf(QLatin1Char(':'))});
    const QString bare = name.mid(separator + 1);
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QString();
    return bare;
}

QString MailQueue::neutralAttachmentName(const QString& name, int number) {
    QString neutral = QStringLiteral("ek%1").arg(number);
    const QString bare = bareFileName(name);
    const qsizetype dot = bare.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        // Kept so that the recipient's mail reader still knows what opens it.
        const QString extension = bare.mid(dot);
        if (extension.size() > 1 && extension.toUtf8().size() <= 16) neutral += extension;
    }
    return neutral;
}

QString MailQueue::attachmentFileName(const QString& name, int number) {
    const QString bare = bareFileName(name);
    // A file name holds at most 255 bytes on Linux; the column holds 255 letters, and a Turkish
    // letter takes two bytes.
    if (bare.isEmpty() || bare.toUtf8().size() > 255 || bare.contains(QChar(0)))
        return neutralAttachmentName(name, number);
    return bare;
}

QString MailQueue::logMessage(const QString& message, const QStringList& attachmentNames) {
    QString text =
        message + QStringLiteral("\r\r") + QStringLiteral("Mesaj Ekleri (Bilgi amaçlıdır) ");
    for (const QString& name : attachmentNames)
        if (!name.isEmpty()) text += QStringLiteral("  ") + name;
    return text;
}

QString MailQueue::databaseFolder(const QString& databaseIdentity) const {
    return QDir(tempFolder()).filePath(databaseIdentity);
}

QStringList MailQueue::removeLeftovers() {
    QStringList failures;
    const QDir temp(tempFolder());
    // The usual case, an empty or missing folder, costs no statement.
    if (temp.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return failures;
    if (databaseIdentity_.isEmpty()) databaseIdentity_ = DatabaseIdentity::read(dm_);
    const QDir own(databaseFolder(databaseIdentity_));
    if (!own.exists()) return failures;
    const QString suffix = DrainFolder::lockSuffix();
    const QFileInfoList entries =
        own.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            // Never made by a drain: only the link goes, never what it points to.
            if (!QFile::remove(entry.absoluteFilePath()))
                failures << QDir::toNativeSeparators(entry.absoluteFilePath());
            continue;
        }
        QString folder;
        if (entry.isDir())
            folder = entry.absoluteFilePath();
        else if (entry.fileName().endsWith(suffix))
            folder = entry.absoluteFilePath().chopped(suffix.size());
        else
            continue;
        // The lock file of a folder is seen once, with the folder or alone.
        if (!entry.isDir() && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) continue;
        // Taken only when no drain holds it: its owner has ended (or never made it).
        OsFileLock lock(folder + suffix);
        if (!lock.tryLock()) {
            if (!lock.error().isEmpty()) failures << QDir::toNativeSeparators(folder);
            continue;
        }
        const bool removed = !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
        QFile::remove(folder + suffix);
        if (!removed) failures << QDir::toNativeSeparators(folder);
    }
    QDir().rmdir(own.absolutePath());
    return failures;
}

void MailQueue::TescilKontrolEtMesajGonder() {
    // The folder is only needed for attachments: when it cannot be made, a row that carries one
    // fails at its write, while rows without attachments (and an empty queue) go on.
    QDir().mkpath(tempFolder());
    QList<QSqlRecord> rows = QueueDrain::readQueue(dm_);
    // An empty queue costs two statements (the column types and the queue): the records of
    // rows that are gone wait for the next drain that has work, and nothing reads them
    // meanwhile (the status joins the queue).
    if (rows.isEmpty()) return;
    QueueDrain(*this, std::move(rows)).run();
}
