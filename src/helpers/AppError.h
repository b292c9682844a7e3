#pragma once

#include <QString>
#include <stdexcept>

// How a run without a window ends (and the tray program, where they apply), each with the exit
// code README lists: the one table of exit codes. A run that got to its end returns one of these;
// a run that an error ended takes the one its kind gives (AppError::exitCode). Nothing else
// picks a number.
enum class ExitCode : int {
    Ok = 0,
    WorkFailed = 1,      // the work could not be done
    BadSettings = 2,       // the command line or the settings file is wrong
    DatabaseUnreachable = 3,   // the database could not be reached
    SettingsRowUnreadable = 4,  // the settings row could not be loaded
    MailUnsent = 5,   // --once ran to its end, but some mail could not be sent
    QueueFailing = 6,     // --status: some queued mail is failing or held
    CheckFailing = 7,     // --status: a program's latest check failed, or no check ran lately
};

inline int exitStatus(ExitCode c) {
    return static_cast<int>(c);
}

// Every failure the program reports: a kind and a Turkish text. The text is what the operator
// reads after the kind's lead-in ("HATA: " and, for some kinds, what was being done); it carries
// the database's or the server's own words where there are any. what() gives the same text as
// UTF-8.
//
// The kind decides how the failure is handled: how far a mail came (and so whether the sends
// after it would fail too), whether a run ends and with which exit code. For mail, temporary (a
// 4xx reply, a time-out, a lost connection) is a failure that may pass by itself; permanent (a
// 5xx reply, a mail that cannot be composed) comes back the same until someone changes the
// settings or the mail.
class AppError : public std::runtime_error {
public:
    enum class Kind {
        Database,            // a statement failed or the connection was lost
        DatabaseUnreachable,  // the database could not be reached at start
        MailConnection,              // mail: no session (not reached, time-out, TLS, greeting refused)
        MailLogin,       // mail: the server refused the login
        RecipientRefused,       // mail: RCPT refused
        MessageRefused,       // mail: the sender or the message refused, or not composable
        File,                 // a file or folder could not be written, read or locked
        Settings,                  // the command line or the settings file
        SettingsRow,             // the settings row could not be loaded
        Password,                 // a stored password could not be opened or protected
        NotFound,  // what a command names is not there: a declaration file or its open temporary
                   // record, a queue row, the test address
    };

    AppError(Kind kind, const QString& text, bool temporary = false, const QString& server = QString())
        : std::runtime_error(text.toStdString()),
          text_(text),
          kind_(kind),
          temporary_(temporary),
          server_(server) {}

    QString text() const { return text_; }
    Kind kind() const { return kind_; }
    bool temporary() const { return temporary_; }
    bool permanent() const { return !temporary_; }
    // "host:port" of the SMTP server, or the pickup folder; empty when none was reached for.
    QString server() const { return server_; }

    bool isMailError() const {
        return kind_ == Kind::MailConnection || kind_ == Kind::MailLogin ||
               kind_ == Kind::RecipientRefused || kind_ == Kind::MessageRefused;
    }
    // A mail failure that every further send of this check would meet too.
    bool stopsSending() const { return kind_ == Kind::MailConnection || kind_ == Kind::MailLogin; }

    // The exit code a run without a window ends with when this error ends it.
    ExitCode exitCode() const { return exitCode(kind_); }
    // The whole line: "HATA: ", the kind's lead-in, the text.
    QString consoleLine() const { return consoleLine(kind_, text_); }

    // What the operator should look at for this kind of failure, as one Turkish sentence
    // (empty for a kind whose text says it already).
    QString whatToCheck() const { return whatToCheck(kind_); }
    static QString whatToCheck(Kind kind);

    // e as the program's error: itself when it is one, otherwise its text with the kind
    // `foreign` (an exception a library threw while doing work of that kind).
    static AppError of(const std::exception& e, Kind foreign);

    // The one table of kinds: the outcome (and with it the exit code) and the lead-in.
    static ExitCode exitCode(Kind kind);
    static QString consoleLine(Kind kind, const QString& text);

private:
    QString text_;
    Kind kind_;
    bool temporary_;
    QString server_;
};
