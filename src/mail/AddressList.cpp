#include "mail/AddressList.h"

#include <algorithm>
#include <memory>

#include "mail/GMimeSupport.h"
#include "mail/MailTransport.h"
#include "mail/MessageComposer.h"

namespace {

// Splits at the commas that separate entries, keeping commas inside a quoted display name
// ("Doe, John" <j@x.com>), an angle-bracket address or a comment.
QStringList splitEntries(const QString& list) {
    QStringList entries;
    QString entry;
    bool inQuotes = false;
    bool escaped = false;
    int angleDepth = 0;
    int parenDepth = 0;
    for (const QChar c : list) {
        if (escaped) {
            escaped = false;
        } else if (inQuotes) {
            if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inQuotes = false;
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == u'<') {
            ++angleDepth;
        } else if (c == u'>' && angleDepth > 0) {
            --angleDepth;
        } else if (c == u'(') {
            ++parenDepth;
        } else if (c == u')' && parenDepth > 0) {
            --parenDepth;
        } else if (c == u',' && angleDepth == 0 && parenDepth == 0) {
            entries.append(entry);
            entry.clear();
            continue;
        }
        entry.append(c);
    }
    entries.append(entry);
    return entries;
}

void countWarning(gint64, GMimeParserWarning, const gchar*, gpointer count) {
    ++*static_cast<int*>(count);
}

MailError invalidEntry(const QString& entry) {
    return MailError(QStringLiteral("Geçersiz alıcı adresi: \"%1\"").arg(entry));
}

// Exactly one mailbox with an "@", read without a single parser complaint.
AddressList::Address parseEntry(const QString& entry) {
    int warnings = 0;
    GMimeParserOptions* options = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(options, countWarning, &warnings);
    InternetAddressList* parsed =
        internet_address_list_parse(options, entry.toUtf8().constData());
    g_mime_parser_options_free(options);
    const GPtr<InternetAddressList> owner(parsed);

    if (!parsed || warnings > 0 || internet_address_list_length(parsed) != 1) throw invalidEntry(entry);
    InternetAddress* address = internet_address_list_get_address(parsed, 0);
    if (!INTERNET_ADDRESS_IS_MAILBOX(address)) throw invalidEntry(entry);

    const QString addrSpec =
        QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    const qsizetype at = addrSpec.indexOf(u'@');
    if (at <= 0 || at == addrSpec.size() - 1) throw invalidEntry(entry);

    const char* name = internet_address_get_name(address);
    return {name ? QString::fromUtf8(name) : QString(), addrSpec};
}

}  // namespace

QList<AddressList::Address> AddressList::parse(const QString& list) {
    MessageComposer::initLibrary();
    QString text = list;
    text.replace(u'\r', u' ').replace(u'\n', u' ');

    QList<Address> addresses;
    for (const QString& entry : splitEntries(text)) {
        const QString trimmedEntry = entry.trimmed();
        if (trimmedEntry.isEmpty()) continue;
        addresses.append(parseEntry(trimmedEntry));
    }
    return addresses;
}

QStringList AddressList::envelopeAddresses(const QString& list) {
    QStringList zarf;
    for (const Address& a : parse(list)) zarf.append(a.address);
    if (zarf.isEmpty()) throw MailError(QStringLiteral("Alıcı adresi yok."));
    return zarf;
}

QString AddressList::acceptedOf(const QString& list, const QList<RefusedRecipient>& refused) {
    if (refused.isEmpty()) return list;
    QStringList accepted;
    for (const Address& a : parse(list)) {
        const bool wasRefused = std::any_of(refused.cbegin(), refused.cend(), [&](const auto& r) {
            return r.address.compare(a.address, Qt::CaseInsensitive) == 0;
        });
        if (!wasRefused) accepted << a.address;
    }
    return accepted.join(QLatin1Char(','));
}
