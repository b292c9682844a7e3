#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TDM1;

// How the latest check of every program working on the database ended (table KONTROLDURUMU),
// so that --status can tell a monitoring system that checks fail, or that none runs, even
// while the queue looks quiet.
//
// A program is one kind of run (service, tray program, --once, demo) of one user on one
// computer; its row is updated at each of its checks. A check:
//  - ok: it ran to its end and every mail it tried went out (or none was due);
//  - failed: an error ended it half-way (the database, the work folder), the mail server could
//    not be used (not reached, the login refused), a mail it tried could not be sent, or e-mail
//    sending is switched off: in each case mail that is due does not go out;
//  - skipped: another program held the check lock and did the work;
//  - running: started and not ended (a check that hangs, or a program killed during one).
// The error text is stored through the secret scrubber, with the passwords the caller names.
class CheckOutcomes {
public:
    enum class Outcome { Running, Ok, Failed, Skipped };

    // The program's identity: its kind ("hizmet", "tepsi", "tek kontrol", "demo"), this
    // computer's name and the user it runs as.
    CheckOutcomes(const TDM1& dm, const QString& program);

    void setProgram(const QString& program) { program_ = program; }
    QString program() const { return program_; }

    // A check has started / was skipped / has ended. Each is one statement (two for a program's
    // first row). Throws DatabaseError.
    void started(const QDateTime& at);
    void skipped(const QDateTime& at);
    void ended(const QDateTime& at, Outcome outcome, const QString& errorKind,
               const QString& errorText, int unsent, const QStringList& secrets);

    // The texts stored in SONUC, and the words of --status --json.
    static QString storedText(Outcome outcome);
    static Outcome fromStored(const QString& text);
    static QString jsonText(Outcome outcome);
    // Turkish, for the readable status.
    static QString displayText(Outcome outcome);

    // The longest error text kept.
    static constexpr int ErrorTextLimit = 500;
    // A program whose latest check started longer ago than this is removed from the table.
    static constexpr int ForgetAfterDays = 30;

    struct Row {
        QString program;
        QString host;
        QString user;
        QDateTime start;
        QDateTime end;  // invalid while running
        Outcome outcome = Outcome::Running;
        QString errorKind;
        QString errorText;
        int unsent = 0;
    };
    // Every program's row, the latest check first. Throws DatabaseError.
    static QList<Row> read(const TDM1& dm);

private:
    QString key() const;
    // Inserts the program's row when the update before found none.
    void insert(const QDateTime& start, const QDateTime& end, Outcome outcome,
                const QString& errorKind, const QString& errorText, int unsent);

    const TDM1& dm_;
    QString program_;
    QString host_;
    QString user_;
    QDateTime startedAt_;
    bool pruned_ = false;
};
