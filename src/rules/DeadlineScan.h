#pragma once

#include <QDate>
#include <QList>
#include <QSet>

#include "declaration/WatchedDeclaration.h"

class TDM1;
class Console;
class Clock;
class HourlyCap;
class MessagePlan;
class NoticeMail;

// Walks every open temporary-regime record; for each whose day count the plan names and the log
// has not seen, builds the balance list and hands it to the notice mail. Stops when the hourly
// cap is reached; the records it did not come to wait for the next check.
//
// The switch, the plan's day counts and the log's (record, day count) pairs are read once; the
// open records are streamed and only the due ones kept. Right before each send the switch, the
// plan row and the log are asked again, so another workstation's change is respected.
class DeadlineScan {
public:
    DeadlineScan(const TDM1& dm, Console& console, HourlyCap& cap, MessagePlan& plan,
                 NoticeMail& notice, const Clock& clock);

    // Database errors are not caught: they end the scan and pass to the check.
    void BeyannameKontrolEtMesajGonder();

private:
    // The open records whose day count is in days and whose pair is not in sentPairs, in the
    // statement's order. moreRecordsFollow: some open record came after the last one kept.
    QList<WatchedDeclaration> collectCandidates(const QDate& today, const QSet<int>& days,
                                          const QSet<qint64>& sentPairs, bool& moreRecordsFollow);

    const TDM1& dm_;
    Console& console_;
    HourlyCap& cap_;
    MessagePlan& plan_;
    NoticeMail& notice_;
    const Clock& clock_;
};
