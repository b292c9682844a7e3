#include "mail/AddressList.h"

#include <algorithm>
#include <memory>

#include "mail/GMimeSupport.h"
#include "mail/MailTransport.h"
#include "mail/MessageComposer.h"

namespace {

// Splits at the commas that separate entries, keeping commas inside a quoted display name
// ("Doe, John" <j@x.com>), an angle-bracket address or a comment.
QStringList girdilereBol(const QString& list) {
    QStringList girdiler;
    QString girdi;
    bool tirnakIcinde = false;
    bool kacis = false;
    int acili = 0;
    int parantez = 0;
    for (const QChar c : list) {
        if (kacis) {
            kacis = false;
        } else if (tirnakIcinde) {
            if (c == u'\\')
                kacis = true;
            else if (c == u'"')
                tirnakIcinde = false;
        } else if (c == u'"') {
            tirnakIcinde = true;
        } else if (c == u'<') {
            ++acili;
        } else if (c == u'>' && acili > 0) {
            --acili;
        } else if (c == u'(') {
            ++parantez;
        } else if (c == u')' && parantez > 0) {
            --parantez;
        } else if (c == u',' && acili == 0 && parantez == 0) {
            girdiler.append(girdi);
            girdi.clear();
            continue;
        }
        girdi.append(c);
    }
    girdiler.append(girdi);
    return girdiler;
}

void uyariSay(gint64, GMimeParserWarning, const gchar*, gpointer sayac) {
    ++*static_cast<int*>(sayac);
}

MailError okunamadi(const QString& girdi) {
    return MailError(QStringLiteral("Geçersiz alıcı adresi: \"%1\"").arg(girdi));
}

// Exactly one mailbox with an "@", read without a single parser complaint.
AddressList::Adres girdiyiOku(const QString& girdi) {
    int uyarilar = 0;
    GMimeParserOptions* secenekler = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(secenekler, uyariSay, &uyarilar);
    InternetAddressList* liste =
        internet_address_list_parse(secenekler, girdi.toUtf8().constData());
    g_mime_parser_options_free(secenekler);
    const GPtr<InternetAddressList> sahip(liste);

    if (!liste || uyarilar > 0 || internet_address_list_length(liste) != 1) throw okunamadi(girdi);
    InternetAddress* adres = internet_address_list_get_address(liste, 0);
    if (!INTERNET_ADDRESS_IS_MAILBOX(adres)) throw okunamadi(girdi);

    const QString addrSpec =
        QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(adres)));
    const qsizetype at = addrSpec.indexOf(u'@');
    if (at <= 0 || at == addrSpec.size() - 1) throw okunamadi(girdi);

    const char* ad = internet_address_get_name(adres);
    return {ad ? QString::fromUtf8(ad) : QString(), addrSpec};
}

}  // namespace

QList<AddressList::Adres> AddressList::ayristir(const QString& list) {
    MessageComposer::kutuphaneyiHazirla();
    QString metin = list;
    metin.replace(u'\r', u' ').replace(u'\n', u' ');

    QList<Adres> adresler;
    for (const QString& girdi : girdilereBol(metin)) {
        const QString temiz = girdi.trimmed();
        if (temiz.isEmpty()) continue;
        adresler.append(girdiyiOku(temiz));
    }
    return adresler;
}

QStringList AddressList::zarfAdresleri(const QString& list) {
    QStringList zarf;
    for (const Adres& a : ayristir(list)) zarf.append(a.adres);
    if (zarf.isEmpty()) throw MailError(QStringLiteral("Alıcı adresi yok."));
    return zarf;
}

QString AddressList::gidenler(const QString& list, const QList<RefusedRecipient>& refused) {
    if (refused.isEmpty()) return list;
    QStringList kabul;
    for (const Adres& a : ayristir(list)) {
        const bool reddedildi = std::any_of(refused.cbegin(), refused.cend(), [&](const auto& r) {
            return r.address.compare(a.adres, Qt::CaseInsensitive) == 0;
        });
        if (!reddedildi) kabul << a.adres;
    }
    return kabul.join(QLatin1Char(','));
}
