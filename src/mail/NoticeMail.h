#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "declaration/WatchedDeclaration.h"

class TDM1;
class Console;
class Clock;
class MessagePlan;
class SettingsInput;
class MailTransport;

// One due temporary declaration becomes one warning mail: the balance list is written to a file
// in "tempmail", attached, sent to the people the plan names, reported and logged, and the file
// is removed again.
class NoticeMail {
public:
    NoticeMail(const TDM1& dm, Console& console, MessagePlan& plan, SettingsInput& input,
               MailTransport& transport, const Clock& clock, const QString& workDir);

    // `declaration` is the scan's current record; `report` the finished report in its stored form.
    // Send failures are reported on the console and leave the notice unlogged; database errors
    // of the lookups pass to the caller.
    void MailGonder(const WatchedDeclaration& declaration, const QByteArray& report);

    struct Contact {
        bool found = false;
        QString email;
        QString mobile;
    };
    Contact YoneticiIletisimGetir() const;
    Contact KullaniciIletisimGetir(int userId) const;
    Contact FirmaIletisimGetir(int addressId) const;

    // The addresses the notice of `declaration` goes to, as the plan's flags for its day count
    // name them, each once (ignoring letter case), in the order creator, registrant,
    // administrator, customer. Empty when the plan names nobody with an address: nothing is
    // sent then. The scan's forecast asks the same. Database errors pass to the caller.
    static QStringList recipients(const TDM1& dm, MessagePlan& plan,
                                  const WatchedDeclaration& declaration);

    // Year, "_" and the number padded to six digits, cut to 16 characters: 2015_000042.
    static QString DosyaNoGetir(int year, int number);
    // The report file's name: the registration number, or the file key, plus ".html". Characters
    // a file name cannot hold become "_", so the name never leaves the folder.
    static QString reportFileName(const QString& tescilNo, int year, int number);

    // The eleven body lines, each followed by CR LF.
    QString noticeBody(const WatchedDeclaration& declaration, const QString& companyName) const;

    QString reportFolder() const;

private:
    static Contact contact(const TDM1& dm, const QString& sql);
    static Contact managerContact(const TDM1& dm);
    static Contact userContact(const TDM1& dm, int userId);
    static Contact companyContact(const TDM1& dm, int addressId);

    const TDM1& dm_;
    Console& console_;
    MessagePlan& plan_;
    SettingsInput& input_;
    MailTransport& transport_;
    const Clock& clock_;
    QString workDir_;
    QString databaseId_;  // read once, at the first notice
};
