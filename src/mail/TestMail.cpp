/*
 * Builds a fixed test message from what the settings input holds and sends it once through the
 * given transport. message() takes From and To from the input as text and joins the body lines
 * with CRLF. send() reads the SMTP settings first and stops when To is empty. Otherwise it calls
 * the transport and writes the console lines. outcomeText_ is replaced on every call, with one
 * extra line for each address the transport reports as refused.
 */
#include "mail/TestMail.h"

#include "console/Console.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/MailTransport.h"
#include "mail/SetMailSettings.h"
#include "mail/SettingsInput.h"

namespace {
const QString kSubject = QStringLiteral("ZORIREDERER TEST MESAJI");
}

TestMail::TestMail(Console& console, SettingsInput& input, MailTransport& transport,
                   const Clock& clock)
    : console_(console), input_(input), transport_(transport), clock_(clock) {}

OutgoingMail TestMail::message() const {
    OutgoingMail m;
    m.from = input_.accountText();
    m.subject = kSubject;
    const QStringList lines{
        kSubject,
        QString(),
        QStringLiteral("BU MESAJ TEST AMACLI GONDERILMISTIR. EGER BU MESAJI ALDIYSANIZ MESAJ "
                       "AYARLARINIZ DUZGUN BIR SEKILDE CALISMAKTADIR."),
        QStringLiteral("IYI CALISMALAR."),
        QString(),
        QStringLiteral("ZorirEderer"),
        RegionalFormat::instance().dateFieldText(clock_.now()),
    };
    // Every line gets CRLF, the last one too, so the seven lines give a body of seven CRLF-ended
    // lines.
    for (const QString& line : lines) m.body += line + QStringLiteral("\r\n");
    m.to = input_.testAddressText();
    return m;
}

TestMail::Outcome TestMail::send() {
    // The settings are read (and a bad port replaced by the default) even when nothing is sent.
    const SmtpSettings smtp = SetMailSettings(input_);
    const OutgoingMail m = message();
    // The check is on the To text as it stands. Nothing is written to the console in this case;
    // only outcomeText_ says why.
    if (m.to.isEmpty()) {
        outcomeText_ = QStringLiteral("Test adresi boş; test mesajı gönderilmedi.");
        return Outcome::NoAddress;
    }

    DeliveryResult result;
    try {
        result = transport_.send(smtp, m);
    } catch (const MailError& e) {
        outcomeText_ = e.text();
        console_.KonsolaYaz(errorLine(e.text()), Renk::Red);
        return Outcome::Error;
    }
    outcomeText_ = m.to + QStringLiteral(" kullanıcısına TEST ePostası gönderildi ");
    console_.KonsolaYaz(outcomeText_, Renk::Black);
    // A send that returns with refused addresses still counts as Sent. Each refused address adds
    // one line to outcomeText_ and one red console line.
    for (const RefusedRecipient& r : std::as_const(result.refused)) {
        const QString refused =
            QStringLiteral("TEST ePostası bu adrese gönderilemedi: ") + refusedText(r);
        outcomeText_ += QLatin1Char('\n') + refused;
        console_.KonsolaYaz(errorLine(refused), Renk::Red);
    }
    return Outcome::Sent;
}
