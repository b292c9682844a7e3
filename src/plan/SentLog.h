#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TDM1;

// The sent-mail log (GIDENMESAJLOG) read a page at a time, newest first, for a person looking
// for a mail: what went to a customer last month, whether Monday's notices went out. The filters
// are values bound to the statement; the text ones find their text anywhere in the column,
// ignoring letter case, and take "%" and "_" as the characters they are. EKI is never read (it
// holds a whole report): only whether there is one.
class SentLog {
public:
    static constexpr int DefaultPageSize = 50;
    static constexpr int MaxPageSize = 200;

    struct Filter {
        QDate from;         // first day (invalid: no lower bound)
        QDate to;           // last day, whole (invalid: no upper bound)
        QString recipient;  // within KIMEGITTI
        QString subject;    // within KONU
        std::optional<int> dosyaId;
    };

    struct Row {
        qint64 id = 0;
        QDateTime time;
        int dosyaId = 0;
        int kind = 0;  // KONUTURU: 0 a deadline notice, 1 a queued mail
        int daysLeft = 0;
        QString recipients;
        QString subject;
        QString messageId;
        bool hasAttachment = false;
    };

    struct Page {
        int page = 1;  // from 1
        int pageSize = DefaultPageSize;
        bool hasMore = false;  // a later page has rows
        QList<Row> rows;
    };

    // One page (page from 1, pageSize 1..MaxPageSize; out-of-range values are brought into
    // range). DatabaseError passes to the caller.
    static Page read(const TDM1& dm, const Filter& filter, int page, int pageSize);

    // The text as a LIKE pattern that finds it anywhere, with '!' as the escape character:
    // "%", "_", "[" and "!" typed by a person stand for themselves.
    static QString containsPattern(const QString& text);
};
