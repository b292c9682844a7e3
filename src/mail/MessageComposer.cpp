/*
 * Turns an OutgoingMail into the bytes of a complete message through the GMime library. content()
 * returns a mail's precomposed bytes untouched and otherwise calls build(). build() parses the To
 * list, fills From, To, Subject, Date and Message-ID, and attaches either a lone UTF-8 text part
 * or a multipart/mixed made of that part followed by one part per attachment file. The anonymous
 * helpers make those parts and convert the time, and singleLine() is applied to every header value
 * taken from the mail and to each attachment name. build() calls initLibrary() itself, so callers
 * need no set-up step.
 */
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

struct FreeFormatOptions {
    void operator()(GMimeFormatOptions* o) const { g_mime_format_options_free(o); }
};

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

// RFC 2231 lets us name the charset of a parameter; left alone the library picks the smallest
// single-byte one that fits, which some readers get wrong. UTF-8 is what every reader knows.
void setParamsUtf8(GMimeParamList* params, const char* name) {
    // A missing list, or a list without a parameter called `name`, is left as it is.
    if (!params) return;
    if (GMimeParam* p = g_mime_param_list_get_parameter(params, name))
        g_mime_param_set_charset(p, "UTF-8");
}

GMimeObject* makeBodyPart(const QString& body) {
    // The library writes every line break as CR LF on output; give it bare line feeds so that a
    // CR LF in the text does not turn into an encoded lone CR.
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // The bytes go in as UTF-8 as they are: setting the text through the library would convert
    // it to whichever charset it finds smallest, while the header promises UTF-8.
    const QByteArray bytes = utf8(text);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), bytes.size()));
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));

    GMimeTextPart* bodyPart = g_mime_text_part_new_with_subtype("plain");
    g_mime_part_set_content(GMIME_PART(bodyPart), wrapper.get());
    g_mime_text_part_set_charset(bodyPart, "UTF-8");
    // Quoted-printable keeps ASCII text readable and carries the UTF-8 bytes of other letters as
    // =XX escapes.
    g_mime_part_set_content_encoding(GMIME_PART(bodyPart), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(bodyPart);
}

GMimeObject* makeAttachmentPart(const QString& path) {
    QFile file(path);
    // There are two checks: open() can fail, and readAll() can stop with an error set after
    // returning whatever it had read so far.
    if (!file.open(QIODevice::ReadOnly))
        throw MailError(
            QStringLiteral("Ek dosyası okunamadı: %1 (%2)").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MailError(
            QStringLiteral("Ek dosyası okunamadı: %1 (%2)").arg(path, file.errorString()));

    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content.constData(), content.size()));
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));

    // Every attachment is typed application/octet-stream and base64-encoded, whatever the file
    // holds.
    GMimePart* attachment = g_mime_part_new_with_type("application", "octet-stream");
    g_mime_part_set_content(attachment, wrapper.get());
    g_mime_part_set_content_encoding(attachment, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(attachment), "attachment");
    // Only the last path element goes out, with any CR or LF turned into a blank as in a header
    // value.
    const QString name = MessageComposer::singleLine(QFileInfo(path).fileName());
    g_mime_part_set_filename(attachment, utf8(name).constData());
    // Setting the file name fills both the Content-Disposition filename and the Content-Type name,
    // so the charset is set on each.
    setParamsUtf8(g_mime_content_disposition_get_parameters(
                      g_mime_object_get_content_disposition(GMIME_OBJECT(attachment))),
                  "filename");
    setParamsUtf8(
        g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(attachment))),
        "name");
    return GMIME_OBJECT(attachment);
}

GDateTime* toGDateTime(const QDateTime& now) {
    // The zone is a fixed offset in seconds and only whole seconds are passed, so 14:05:09.750 at
    // UTC+3 becomes 14:05:09 with offset 10800.
    GTimeZone* zone = g_time_zone_new_offset(now.offsetFromUtc());
    const QDate d = now.date();
    const QTime t = now.time();
    GDateTime* date =
        g_date_time_new(zone, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    // The GDateTime keeps its own reference to the zone, so this one is released here.
    g_time_zone_unref(zone);
    return date;
}

}  // namespace

void MessageComposer::initLibrary() {
    // call_once runs g_mime_init a single time, even when several threads build mails at once.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QString MessageComposer::singleLine(const QString& value) {
    QString v = value;
    // Each character is replaced one for one, so the length is unchanged: a, CR, LF, b becomes "a
    // b" with two blanks.
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    return v;
}

QByteArray MessageComposer::content(const OutgoingMail& m) {
    // The clock is read only when there is something to compose: reading local time asks the
    // system for its time zone every time.
    return m.precomposed.isEmpty() ? build(m, QDateTime::currentDateTime()) : m.precomposed;
}

QByteArray MessageComposer::content(const OutgoingMail& m, const QDateTime& now) {
    return m.precomposed.isEmpty() ? build(m, now) : m.precomposed;
}

QByteArray MessageComposer::build(const OutgoingMail& m, const QDateTime& now) {
    initLibrary();
    // The To list is parsed before anything is built, so a list that does not read throws before
    // the message is made.
    const QList<AddressList::Address> recipients = AddressList::parse(m.to);
    const QString from = singleLine(m.from).trimmed();

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));

    GPtr<InternetAddress> sender(internet_address_mailbox_new(nullptr, utf8(from).constData()));
    internet_address_list_add(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_FROM),
                              sender.get());

    InternetAddressList* toList = g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO);
    for (const AddressList::Address& a : recipients) {
        const QByteArray name = utf8(a.name);
        // An empty name goes in as null, so the mailbox carries no name at all.
        GPtr<InternetAddress> recipient(internet_address_mailbox_new(
            a.name.isEmpty() ? nullptr : name.constData(), utf8(a.address).constData()));
        internet_address_list_add(toList, recipient.get());
    }

    g_mime_message_set_subject(message.get(), utf8(singleLine(m.subject)).constData(), "UTF-8");

    GDateTime* date = toGDateTime(now);
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);

    if (!m.messageId.isEmpty()) {
        // The library writes the angle brackets itself.
        QString messageId = singleLine(m.messageId).trimmed();
        if (messageId.startsWith(u'<') && messageId.endsWith(u'>'))
            messageId = messageId.mid(1, messageId.size() - 2);
        g_mime_message_set_message_id(message.get(), utf8(messageId).constData());
    } else {
        // A new ID is made on the sender's domain, or on the machine name when the sender gives
        // none that can be used.
        char* messageId = g_mime_utils_generate_message_id(utf8(MessageId::domain(from)).constData());
        g_mime_message_set_message_id(message.get(), messageId);
        g_free(messageId);
    }

    GPtr<GMimeObject> bodyPart(makeBodyPart(m.body));
    if (m.attachments.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), bodyPart.get());
    } else {
        // The body part comes first, then the attachments in list order; an unreadable file throws
        // out of build() and nothing is returned.
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), bodyPart.get());
        for (const QString& path : m.attachments) {
            GPtr<GMimeObject> attachment(makeAttachmentPart(path));
            g_mime_multipart_add(mixed.get(), attachment.get());
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    std::unique_ptr<GMimeFormatOptions, FreeFormatOptions> options(g_mime_format_options_new());
    // DOS newlines give CR LF line ends throughout, and the body's bare line feeds from
    // makeBodyPart come out the same way.
    g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
    char* text = g_mime_object_to_string(GMIME_OBJECT(message.get()), options.get());
    const QByteArray result(text);
    g_free(text);
    return result;
}
