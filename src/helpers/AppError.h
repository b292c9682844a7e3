#pragma once

#include <QString>
#include <stdexcept>

// How a run without a window ends (and the tray program, where they apply), each with the exit
// code README lists: the one table of exit codes. A run that got to its end returns one of these;
// a run that an error ended takes the one its kind gives (AppError::cikisKodu). Nothing else
// picks a number.
enum class CikisKodu : int {
    Tamam = 0,
    IslemHatasi = 1,      // the work could not be done
    AyarHatasi = 2,       // the command line or the settings file is wrong
    BaglantiHatasi = 3,   // the database could not be reached
    AyarKaydiHatasi = 4,  // the settings row could not be loaded
    GonderimHatasi = 5,   // --once ran to its end, but some mail could not be sent
    KuyrukSorunu = 6,     // --status: some queued mail is failing or held
    CheckFailing = 7,     // --status: a program's latest check failed, or no check ran lately
};

inline int cikisSayisi(CikisKodu c) {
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
    enum class Tur {
        Veritabani,            // a statement failed or the connection was lost
        VeritabaniBaglantisi,  // the database could not be reached at start
        Baglanti,              // mail: no session (not reached, time-out, TLS, greeting refused)
        KimlikDogrulama,       // mail: the server refused the login
        AliciReddedildi,       // mail: RCPT refused
        MesajReddedildi,       // mail: the sender or the message refused, or not composable
        Dosya,                 // a file or folder could not be written, read or locked
        Ayar,                  // the command line or the settings file
        AyarKaydi,             // the settings row could not be loaded
        Sifre,                 // a stored password could not be opened or protected
        NotFound,  // what a command names is not there: a declaration file or its open temporary
                   // record, a queue row, the test address
    };

    AppError(Tur tur, const QString& text, bool gecici = false, const QString& sunucu = QString())
        : std::runtime_error(text.toStdString()),
          text_(text),
          tur_(tur),
          gecici_(gecici),
          sunucu_(sunucu) {}

    QString text() const { return text_; }
    Tur tur() const { return tur_; }
    bool gecici() const { return gecici_; }
    bool kalici() const { return !gecici_; }
    // "host:port" of the SMTP server, or the pickup folder; empty when none was reached for.
    QString sunucu() const { return sunucu_; }

    bool postaHatasi() const {
        return tur_ == Tur::Baglanti || tur_ == Tur::KimlikDogrulama ||
               tur_ == Tur::AliciReddedildi || tur_ == Tur::MesajReddedildi;
    }
    // A mail failure that every further send of this check would meet too.
    bool gonderimiDurdurur() const { return tur_ == Tur::Baglanti || tur_ == Tur::KimlikDogrulama; }

    // The exit code a run without a window ends with when this error ends it.
    CikisKodu cikisKodu() const { return cikisKodu(tur_); }
    // The whole line: "HATA: ", the kind's lead-in, the text.
    QString konsolMetni() const { return konsolMetni(tur_, text_); }

    // What the operator should look at for this kind of failure, as one Turkish sentence
    // (empty for a kind whose text says it already).
    QString neDenetlenmeli() const { return neDenetlenmeli(tur_); }
    static QString neDenetlenmeli(Tur tur);

    // e as the program's error: itself when it is one, otherwise its text with the kind
    // `foreign` (an exception a library threw while doing work of that kind).
    static AppError of(const std::exception& e, Tur foreign);

    // The one table of kinds: the outcome (and with it the exit code) and the lead-in.
    static CikisKodu cikisKodu(Tur tur);
    static QString konsolMetni(Tur tur, const QString& text);

private:
    QString text_;
    Tur tur_;
    bool gecici_;
    QString sunucu_;
};
