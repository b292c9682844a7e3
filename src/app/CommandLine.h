#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do. Without any of the headless options it is the tray program.
struct CommandLine {
    enum class Action {
        Window,
        Service,
        Once,
        Demo,
        BalanceReport,
        TestMail,
        QueueStatus,
        Retry,
        Help,
        Version,
        OAuthLogin,  // --oauth-login
        WebUser,     // --web-user NAME [--role izleyici|yonetici | --delete]
        Forecast     // --forecast [DAYS]
    };

    Action action = Action::Window;
    QString configFile;  // empty: the per-user default
    QString demoDir;
    QString dosyaId;                               // --balance-report
    QString outputFile;                            // --output
    bool json = false;                             // --status --json, --forecast --json
    QString forecastDays;  // --forecast: the days asked for; empty for the default
    QString retryTarget;                           // --retry: an EPOSTAQUEID or "all"
    QString webUser;                               // --web-user
    QString webRole = QStringLiteral("izleyici");  // --role
    bool webUserDelete = false;                    // --delete
    QString error;                                 // a Turkish message when the words are off

    // True when the arguments ask for a run without a display, or are faulty, decided before
    // any application object exists (a QApplication without a display would abort).
    static bool needsNoWindow(int argc, char** argv);

    static CommandLine parse(const QStringList& args);
    static QString helpText();

    QString settingsFile() const;  // configFile or the default
};
