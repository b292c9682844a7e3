#include "mail/TestMail.h"

#include "console/Console.h"
#include "helpers/Clock.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/MailTransport.h"
#include "mail/SetMailSettings.h"
#include "mail/SettingsInput.h"

namespace {
const QString Konu = QStringLiteral("ZORIREDERER TEST MESAJI");
}

TestMail::TestMail(Console& console, SettingsInput& input, MailTransport& transport,
                   const Clock& clock)
    : console_(console), input_(input), transport_(transport), clock_(clock) {}

OutgoingMail TestMail::mesaj() const {
    OutgoingMail m;
    m.from = input_.hesapAdiText();
    m.subject = Konu;
    const QStringList satirlar{
        Konu,
        QString(),
        QStringLiteral("BU MESAJ TEST AMACLI GONDERILMISTIR. EGER BU MESAJI ALDIYSANIZ MESAJ "
                       "AYARLARINIZ DUZGUN BIR SEKILDE CALISMAKTADIR."),
        QStringLiteral("IYI CALISMALAR."),
        QString(),
        QStringLiteral("ZorirEderer"),
        RegionalFormat::instance().dateFieldText(clock_.now()),
    };
    for (const QString& satir : satirlar) m.body += satir + QStringLiteral("\r\n");
    m.to = input_.testAdresText();
    return m;
}

TestMail::Sonuc TestMail::gonder() {
    // The settings are read (and a bad port replaced by the default) even when nothing is sent.
    const SmtpSettings smtp = SetMailSettings(input_);
    const OutgoingMail m = mesaj();
    if (m.to.isEmpty()) return Sonuc::AdresYok;

    DeliveryResult sonuc;
    try {
        sonuc = transport_.gonder(smtp, m);
    } catch (const MailError& e) {
        console_.KonsolaYaz(errorLine(e.text()), Renk::Red);
        return Sonuc::Hata;
    }
    console_.KonsolaYaz(m.to + QStringLiteral(" kullanıcısına TEST ePostası gönderildi "),
                        Renk::Black);
    for (const RefusedRecipient& r : std::as_const(sonuc.refused))
        console_.KonsolaYaz(
            errorLine(QStringLiteral("TEST ePostası bu adrese gönderilemedi: ")) + refusedText(r),
            Renk::Red);
    return Sonuc::Gonderildi;
}
