#include "mail/MessageComposer.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <mutex>

#include "mail/AddressList.h"
#include "mail/GMimeSupport.h"
#include "mail/MailTransport.h"
#include "mail/MessageId.h"

namespace {

struct FormatBirak {
    void operator()(GMimeFormatOptions* o) const { g_mime_format_options_free(o); }
};

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

// RFC 2231 lets us name the charset of a parameter; left alone the library picks the smallest
// single-byte one that fits, which some readers get wrong. UTF-8 is what every reader knows.
void parametreUtf8(GMimeParamList* liste, const char* ad) {
    if (!liste) return;
    if (GMimeParam* p = g_mime_param_list_get_parameter(liste, ad))
        g_mime_param_set_charset(p, "UTF-8");
}

GMimeObject* govdeOlustur(const QString& body) {
    // The library writes every line break as CR LF on output; give it bare line feeds so that a
    // CR LF in the text does not turn into an encoded lone CR.
    QString metin = body;
    metin.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // The bytes go in as UTF-8 as they are: setting the text through the library would convert
    // it to whichever charset it finds smallest, while the header promises UTF-8.
    const QByteArray bayt = utf8(metin);
    GPtr<GMimeStream> akis(g_mime_stream_mem_new_with_buffer(bayt.constData(), bayt.size()));
    GPtr<GMimeDataWrapper> sarici(
        g_mime_data_wrapper_new_with_stream(akis.get(), GMIME_CONTENT_ENCODING_DEFAULT));

    GMimeTextPart* govde = g_mime_text_part_new_with_subtype("plain");
    g_mime_part_set_content(GMIME_PART(govde), sarici.get());
    g_mime_text_part_set_charset(govde, "UTF-8");
    g_mime_part_set_content_encoding(GMIME_PART(govde), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(govde);
}

GMimeObject* ekOlustur(const QString& yol) {
    QFile dosya(yol);
    if (!dosya.open(QIODevice::ReadOnly))
        throw MailError(
            QStringLiteral("Ek dosyası okunamadı: %1 (%2)").arg(yol, dosya.errorString()));
    const QByteArray icerik = dosya.readAll();
    if (dosya.error() != QFileDevice::NoError)
        throw MailError(
            QStringLiteral("Ek dosyası okunamadı: %1 (%2)").arg(yol, dosya.errorString()));

    GPtr<GMimeStream> akis(g_mime_stream_mem_new_with_buffer(icerik.constData(), icerik.size()));
    GPtr<GMimeDataWrapper> sarici(
        g_mime_data_wrapper_new_with_stream(akis.get(), GMIME_CONTENT_ENCODING_DEFAULT));

    GMimePart* ek = g_mime_part_new_with_type("application", "octet-stream");
    g_mime_part_set_content(ek, sarici.get());
    g_mime_part_set_content_encoding(ek, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(ek), "attachment");
    const QString ad = MessageComposer::basliktaTek(QFileInfo(yol).fileName());
    g_mime_part_set_filename(ek, utf8(ad).constData());
    parametreUtf8(g_mime_content_disposition_get_parameters(
                      g_mime_object_get_content_disposition(GMIME_OBJECT(ek))),
                  "filename");
    parametreUtf8(
        g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(ek))),
        "name");
    return GMIME_OBJECT(ek);
}

GDateTime* gTarih(const QDateTime& now) {
    GTimeZone* bolge = g_time_zone_new_offset(now.offsetFromUtc());
    const QDate d = now.date();
    const QTime t = now.time();
    GDateTime* tarih =
        g_date_time_new(bolge, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    g_time_zone_unref(bolge);
    return tarih;
}

}  // namespace

void MessageComposer::kutuphaneyiHazirla() {
    static std::once_flag bayrak;
    std::call_once(bayrak, [] { g_mime_init(); });
}

QString MessageComposer::basliktaTek(const QString& value) {
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    return v;
}

QByteArray MessageComposer::icerik(const OutgoingMail& m) {
    // The clock is read only when there is something to compose: reading local time asks the
    // system for its time zone every time.
    return m.hazirIcerik.isEmpty() ? build(m, QDateTime::currentDateTime()) : m.hazirIcerik;
}

QByteArray MessageComposer::icerik(const OutgoingMail& m, const QDateTime& now) {
    return m.hazirIcerik.isEmpty() ? build(m, now) : m.hazirIcerik;
}

QByteArray MessageComposer::build(const OutgoingMail& m, const QDateTime& now) {
    kutuphaneyiHazirla();
    const QList<AddressList::Adres> alicilar = AddressList::ayristir(m.to);
    const QString from = basliktaTek(m.from).trimmed();

    GPtr<GMimeMessage> mesaj(g_mime_message_new(TRUE));

    GPtr<InternetAddress> gonderen(internet_address_mailbox_new(nullptr, utf8(from).constData()));
    internet_address_list_add(g_mime_message_get_addresses(mesaj.get(), GMIME_ADDRESS_TYPE_FROM),
                              gonderen.get());

    InternetAddressList* kime = g_mime_message_get_addresses(mesaj.get(), GMIME_ADDRESS_TYPE_TO);
    for (const AddressList::Adres& a : alicilar) {
        const QByteArray ad = utf8(a.ad);
        GPtr<InternetAddress> alici(internet_address_mailbox_new(
            a.ad.isEmpty() ? nullptr : ad.constData(), utf8(a.adres).constData()));
        internet_address_list_add(kime, alici.get());
    }

    g_mime_message_set_subject(mesaj.get(), utf8(basliktaTek(m.subject)).constData(), "UTF-8");

    GDateTime* tarih = gTarih(now);
    g_mime_message_set_date(mesaj.get(), tarih);
    g_date_time_unref(tarih);

    if (!m.messageId.isEmpty()) {
        // The library writes the angle brackets itself.
        QString kimlik = basliktaTek(m.messageId).trimmed();
        if (kimlik.startsWith(u'<') && kimlik.endsWith(u'>'))
            kimlik = kimlik.mid(1, kimlik.size() - 2);
        g_mime_message_set_message_id(mesaj.get(), utf8(kimlik).constData());
    } else {
        char* kimlik = g_mime_utils_generate_message_id(utf8(MessageId::alan(from)).constData());
        g_mime_message_set_message_id(mesaj.get(), kimlik);
        g_free(kimlik);
    }

    GPtr<GMimeObject> govde(govdeOlustur(m.body));
    if (m.attachments.isEmpty()) {
        g_mime_message_set_mime_part(mesaj.get(), govde.get());
    } else {
        GPtr<GMimeMultipart> karisik(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(karisik.get(), govde.get());
        for (const QString& yol : m.attachments) {
            GPtr<GMimeObject> ek(ekOlustur(yol));
            g_mime_multipart_add(karisik.get(), ek.get());
        }
        g_mime_message_set_mime_part(mesaj.get(), GMIME_OBJECT(karisik.get()));
    }

    std::unique_ptr<GMimeFormatOptions, FormatBirak> secenekler(g_mime_format_options_new());
    g_mime_format_options_set_newline_format(secenekler.get(), GMIME_NEWLINE_FORMAT_DOS);
    char* metin = g_mime_object_to_string(GMIME_OBJECT(mesaj.get()), secenekler.get());
    const QByteArray sonuc(metin);
    g_free(metin);
    return sonuc;
}
