#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class Clock;
class TDM1;

// The deadline notices the scan will send on each of the next days if nothing else changes: no
// record is closed or extended, the plan and the switch stay, and every notice goes out on its
// day (so a notice the forecast lists for one day is not listed again on a later day with the
// same day count). Built on the scan's own rules (DueNotices) and the notice mail's own choice
// of recipients; a notice without any recipient address is never sent and so not listed. The
// hourly cap is left out: it may delay a notice to a later check of the same day.
//
// Read in one pass over the open records for all days, plus the plan, the log's pairs and the
// recipients of each listed notice. Database errors pass to the caller.
class NoticeForecast {
public:
    static constexpr int MaxDays = 366;
    static constexpr int DefaultDays = 7;

    struct Notice {
        QDate date;  // the day the scan sends it
        int dosyaId = 0;
        int daysLeft = 0;  // KACGUNKALA on that day
        QString registrationNumber;
        QString customer;
        QString declarationKind;
        QStringList recipients;
    };

    QDate from;  // today
    QDate to;    // the last day listed
    int days = 0;
    bool noticesEnabled = false;  // the master switch: off lists nothing
    QList<Notice> notices;        // by date, then DOSYAID

    // The notices of `days` days (1..MaxDays) from today on.
    static NoticeForecast read(const TDM1& dm, const Clock& clock, int days);

    // The object of --forecast --json and the web console.
    QJsonObject json() const;
    // The readable table for a terminal.
    QString plainText() const;
};
