#pragma once

#include <QByteArray>
#include <QString>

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

    // `beyanname` is the scan's current record; `rapor` the finished report in its stored form.
    // Send failures are reported on the console and leave the notice unlogged; database errors
    // of the lookups pass to the caller.
    void MailGonder(const WatchedDeclaration& beyanname, const QByteArray& rapor);

    struct Iletisim {
        bool bulundu = false;
        QString eposta;
        QString ceptel;
    };
    Iletisim YoneticiIletisimGetir() const;
    Iletisim KullaniciIletisimGetir(int kullaniciId) const;
    Iletisim FirmaIletisimGetir(int adresId) const;

    // Year, "_" and the number padded to six digits, cut to 16 characters: 2015_000042.
    static QString DosyaNoGetir(int yil, int numara);
    // The report file's name: the registration number, or the file key, plus ".html". Characters
    // a file name cannot hold become "_", so the name never leaves the folder.
    static QString raporDosyaAdi(const QString& tescilNo, int yil, int numara);

    // The eleven body lines, each followed by CR LF.
    QString govde(const WatchedDeclaration& beyanname, const QString& companyName) const;

    QString raporKlasoru() const;

private:
    Iletisim iletisim(const QString& sql) const;

    const TDM1& dm_;
    Console& console_;
    MessagePlan& plan_;
    SettingsInput& input_;
    MailTransport& transport_;
    const Clock& clock_;
    QString workDir_;
    QString veritabaniKimligi_;  // read once, at the first notice
};
