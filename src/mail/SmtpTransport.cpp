#include "mail/SmtpTransport.h"

#include <curl/curl.h>

#include <QHostInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "helpers/SecretScrubber.h"
#include "mail/AddressList.h"
#include "mail/MessageComposer.h"
#include "os/Platform.h"

namespace {

void curlHazirla() {
    static std::once_flag bayrak;
    std::call_once(bayrak, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one exchange has seen, gathered through libcurl's debug callback. Only command verbs
// are kept: the lines that answer an AUTH challenge carry the user name and password.
struct Oturum {
    QByteArray yuk;
    qsizetype konum = 0;

    QByteArray sonKomut;     // EHLO, HELO, STARTTLS, AUTH, MAIL, RCPT, DATA, QUIT ...
    QByteArray sonHata;      // a 4xx or 5xx reply to the last command, before QUIT
    bool kapaniyor = false;  // QUIT sent: later replies say nothing about the mail
    bool authSunuldu = false;
    bool loginSunuldu = false;
    bool mailBasladi = false;   // MAIL FROM sent: the session stood, what fails now is this mail
    bool mailKabul = false;     // MAIL FROM answered 2xx: from here on a failure is this mail's
    bool zamanAsimi = false;    // libcurl gave up waiting for the server
    bool yeniBaglanti = false;  // this exchange opened its own connection (not a kept one)
    // Asked before the end of the message is given to libcurl: the dot after it hands the mail
    // over. Null: always handed over.
    const std::function<bool()>* teslimOnayi = nullptr;
    bool teslimSoruldu = false;
    bool teslimDurduruldu = false;  // withdrawn there: the connection closes without the dot
    // The replies to this exchange's RCPT TO commands, in the order of the list given to libcurl
    // (it sends one and waits for its reply before the next), a reply of several lines joined.
    QList<QByteArray> rcptYanitlari;
    bool rcptYanitiBitti = true;  // the last reply's final line has come
    // The list has an address whose local part is not ASCII: it may go only over SMTPUTF8.
    bool utf8Gerekli = false;
    bool utf8Eksik = false;  // withdrawn before the message: the server does not offer SMTPUTF8
    // Belong to the connection, which may outlive one exchange.
    curl_socket_t soket = CURL_SOCKET_BAD;
    bool smtputf8 = false;  // its EHLO reply listed SMTPUTF8

    // Ready for the next exchange; what is known of a kept connection stays.
    void yeniGonderim(const QByteArray& mesaj, const std::function<bool()>* onay) {
        const curl_socket_t s = soket;
        const bool u = smtputf8;
        *this = Oturum();
        soket = s;
        smtputf8 = u;
        yuk = mesaj;
        teslimOnayi = onay && *onay ? onay : nullptr;
    }
};

// A local part beyond ASCII (RFC 6531) can be given to a server only over its SMTPUTF8
// extension; a domain beyond ASCII is sent in its ASCII (IDNA) form by libcurl.
bool asciiDisiYerelKisim(const QString& adres) {
    const QStringView yerel =
        QStringView(adres).left(std::max<qsizetype>(0, adres.lastIndexOf(u'@')));
    return std::any_of(yerel.begin(), yerel.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

const QString utf8YokNedeni = QStringLiteral(
    "SMTP sunucusu SMTPUTF8 desteği sunmuyor; ASCII dışı harfli (ör. Türkçe harfli) bu adrese "
    "gönderilemez");

bool bilinenKomut(const QByteArray& fiil) {
    static const QList<QByteArray> komutlar{"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                            "RCPT", "DATA", "QUIT",     "RSET", "NOOP"};
    return komutlar.contains(fiil);
}

void komutGoruldu(Oturum& o, const QByteArray& satir) {
    // "DATA" and "QUIT" come without an argument: the verb is then the whole line.
    const qsizetype bosluk = satir.indexOf(' ');
    const QByteArray fiil = (bosluk < 0 ? satir : satir.left(bosluk)).trimmed().toUpper();
    if (!bilinenKomut(fiil)) return;  // an AUTH answer: keep nothing of it
    if (fiil == "QUIT") {
        // What failed is what came before the goodbye.
        o.kapaniyor = true;
        return;
    }
    o.sonKomut = fiil;
    if (fiil == "MAIL") o.mailBasladi = true;
    if (fiil == "RCPT") {
        o.rcptYanitlari.append(QByteArray());
        o.rcptYanitiBitti = false;
    }
    o.sonHata.clear();  // a refused EHLO says nothing about a later failure
    if (fiil == "EHLO" || fiil == "HELO") {
        o.authSunuldu = false;
        o.loginSunuldu = false;
        o.smtputf8 = false;
    }
}

void yanitGoruldu(Oturum& o, const QByteArray& satir) {
    if (o.kapaniyor || satir.isEmpty()) return;
    if (satir.size() >= 3 && (satir[0] == '4' || satir[0] == '5')) o.sonHata = satir;
    if (o.sonKomut == "MAIL" && satir.startsWith('2')) o.mailKabul = true;
    if (o.sonKomut == "RCPT" && !o.rcptYanitiBitti && !o.rcptYanitlari.isEmpty()) {
        QByteArray& yanit = o.rcptYanitlari.last();
        if (!yanit.isEmpty()) yanit += ' ';
        yanit += satir;
        // "250-..." goes on, "250 ..." (or a bare code) ends the reply.
        o.rcptYanitiBitti = satir.size() <= 3 || satir[3] != '-';
    }
    // A capability line of the EHLO reply: "250-AUTH LOGIN PLAIN" or the old "250-AUTH=LOGIN".
    // Only EHLO replies carry it: the other replies of a mail are not matched at all.
    if (o.sonKomut != "EHLO") return;
    static const QRegularExpression auth(QStringLiteral("^250[- ]AUTH[ =](.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = auth.match(QString::fromLatin1(satir));
    if (m.hasMatch()) {
        o.authSunuldu = true;
        const QStringList mekanizmalar =
            m.captured(1).split(QRegularExpression(QStringLiteral("[ =]")), Qt::SkipEmptyParts);
        for (const QString& mek : mekanizmalar)
            if (mek.compare(QStringLiteral("LOGIN"), Qt::CaseInsensitive) == 0)
                o.loginSunuldu = true;
    }
    static const QRegularExpression utf8(QStringLiteral("^250[- ]SMTPUTF8\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (utf8.match(QString::fromLatin1(satir)).hasMatch()) o.smtputf8 = true;
}

// libcurl reports a time-out as a text line ("server response timeout", "Connection timed out
// after ...") before it closes the connection. A connection whose server went silent is cut at
// that moment: otherwise libcurl says QUIT to the silent server and waits the whole reply time
// once more for its goodbye.
void zamanAsimiGoruldu(Oturum& o, const QByteArray& metin) {
    const QByteArray k = metin.toLower();
    if (!k.contains("timeout") && !k.contains("timed out")) return;
    o.zamanAsimi = true;
    if (o.soket != CURL_SOCKET_BAD) Os::shutdownSocket(static_cast<std::intptr_t>(o.soket));
}

int soketAcildi(void* kullanici, curl_socket_t soket, curlsocktype) {
    auto& o = *static_cast<Oturum*>(kullanici);
    o.soket = soket;
    o.yeniBaglanti = true;
    o.smtputf8 = false;  // a new connection: its own EHLO will say
    return CURL_SOCKOPT_OK;
}

int hataAyikla(CURL*, curl_infotype tur, char* veri, size_t boy, void* kullanici) {
    auto& o = *static_cast<Oturum*>(kullanici);
    if (tur == CURLINFO_TEXT) {
        zamanAsimiGoruldu(o, QByteArray(veri, static_cast<qsizetype>(boy)));
        return 0;
    }
    if (tur != CURLINFO_HEADER_OUT && tur != CURLINFO_HEADER_IN) return 0;
    const QByteArray parca(veri, static_cast<qsizetype>(boy));
    for (const QByteArray& satir : parca.split('\n')) {
        const QByteArray s = satir.trimmed();
        if (s.isEmpty()) continue;
        if (tur == CURLINFO_HEADER_OUT)
            komutGoruldu(o, s);
        else
            yanitGoruldu(o, s);
    }
    return 0;
}

size_t oku(char* hedef, size_t boy, size_t adet, void* kullanici) {
    auto& o = *static_cast<Oturum*>(kullanici);
    if (o.konum == 0 && o.utf8Gerekli && !o.smtputf8) {
        // Before the first byte of the message: a server that did not offer SMTPUTF8 has been
        // given an address it cannot take as it stands. Nothing is handed over; the mail goes
        // again without that address.
        o.utf8Eksik = true;
        return CURL_READFUNC_ABORT;
    }
    const qsizetype kalan = o.yuk.size() - o.konum;
    if (kalan == 0 && o.teslimOnayi && !o.teslimSoruldu) {
        // Every byte of the message is with the server; only the end of DATA is still to come.
        o.teslimSoruldu = true;
        if (!(*o.teslimOnayi)()) {
            o.teslimDurduruldu = true;
            return CURL_READFUNC_ABORT;
        }
    }
    const qsizetype n = std::min<qsizetype>(kalan, static_cast<qsizetype>(boy * adet));
    if (n > 0) std::memcpy(hedef, o.yuk.constData() + o.konum, static_cast<size_t>(n));
    o.konum += n;
    return static_cast<size_t>(n);
}

struct ListeBirak {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The failure of a mail that no recipient accepted. One recipient: the server's reply, which
// names the address; several: each with its reason. Temporary when any of them may take mail
// later.
MailError hicbirAliciKabulEtmedi(const QList<RefusedRecipient>& reddedilenler,
                                 const QString& sunucuAdi, const QString& sifre) {
    QString metin;
    bool gecici = false;
    for (const RefusedRecipient& r : reddedilenler) gecici = gecici || r.temporary;
    // The server's own reply stands alone, as for any refusal; the program's names the address.
    if (reddedilenler.size() == 1 && reddedilenler[0].reason == utf8YokNedeni)
        metin = QStringLiteral("Alıcı reddedildi: ") + refusedText(reddedilenler[0]);
    else if (reddedilenler.size() == 1)
        metin = QStringLiteral("Alıcı reddedildi: ") + reddedilenler[0].reason;
    else {
        QStringList parcalar;
        for (const RefusedRecipient& r : reddedilenler) parcalar << refusedText(r);
        metin = QStringLiteral("Alıcıların hiçbiri kabul edilmedi: ") +
                parcalar.join(QStringLiteral("; "));
    }
    return MailError(SecretScrubber::scrub(metin, {sifre}), MailError::Kind::RecipientRefused, gecici,
                     sunucuAdi);
}

// The operator's reading of a failed exchange: what went wrong, then the server's own words
// where it said any, else libcurl's; and what kind of failure it was. `reddedilenler` are the
// recipients refused so far, `sifre` the password no text may repeat.
MailError hata(CURLcode sonuc, const Oturum& o, const char* tampon, const QString& sunucuAdi,
               const QList<RefusedRecipient>& reddedilenler, const QString& sifre) {
    using Kind = MailError::Kind;
    const QString curlMetni =
        *tampon ? QString::fromUtf8(tampon) : QString::fromUtf8(curl_easy_strerror(sonuc));
    const QString sunucu = o.sonHata.isEmpty() ? curlMetni : QString::fromUtf8(o.sonHata);
    // A 4xx reply asks to try again later; a 5xx reply will not change by itself.
    const bool gecici = o.sonHata.isEmpty() || o.sonHata.startsWith('4');
    // A server may quote what it was sent, the login included: no secret goes further.
    auto e = [&](const QString& metin, Kind tur, bool g) {
        return MailError(SecretScrubber::scrub(metin, {sifre}), tur, g, sunucuAdi);
    };

    switch (sonuc) {
        case CURLE_LOGIN_DENIED:
            return e(QStringLiteral("Kimlik doğrulama reddedildi: %1").arg(sunucu),
                     Kind::MailLogin, gecici && !o.sonHata.isEmpty());
        case CURLE_COULDNT_RESOLVE_HOST:
            return e(QStringLiteral("SMTP sunucusu bulunamadı: %1").arg(curlMetni), Kind::MailConnection,
                     true);
        case CURLE_COULDNT_CONNECT:
            return e(QStringLiteral("SMTP sunucusuna bağlanılamadı: %1").arg(curlMetni),
                     Kind::MailConnection, true);
        case CURLE_OPERATION_TIMEDOUT:
            // A server that stops answering is down for this check, wherever it stopped.
            return e(QStringLiteral("SMTP sunucusu zamanında yanıt vermedi: %1").arg(curlMetni),
                     Kind::MailConnection, true);
        case CURLE_PEER_FAILED_VERIFICATION:
            return e(
                QStringLiteral("SMTP sunucusunun sertifikası doğrulanamadı: %1").arg(curlMetni),
                Kind::MailConnection, false);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
            return e(
                QStringLiteral("SMTP sunucusuyla şifreli bağlantı kurulamadı: %1").arg(curlMetni),
                Kind::MailConnection, false);
        case CURLE_USE_SSL_FAILED:
            return e(QStringLiteral("SMTP sunucusu şifreli bağlantı (STARTTLS) sunmuyor; ayar "
                                    "dosyasındaki tls=required nedeniyle giriş yapılmadı: %1")
                         .arg(curlMetni),
                     Kind::MailConnection, false);
        default:
            break;
    }
    if (!o.sonHata.isEmpty()) {
        // Every recipient was refused: a mail that went to some of them does not fail.
        if (o.sonKomut == "RCPT" && !reddedilenler.isEmpty())
            return hicbirAliciKabulEtmedi(reddedilenler, sunucuAdi, sifre);
        if (o.sonKomut == "RCPT")
            return e(QStringLiteral("Alıcı reddedildi: %1").arg(sunucu), Kind::RecipientRefused,
                     gecici);
        if (o.sonKomut == "MAIL")
            return e(QStringLiteral("Gönderen adresi reddedildi: %1").arg(sunucu),
                     Kind::MessageRefused, gecici);
        if (o.sonKomut == "DATA")
            return e(QStringLiteral("Mesaj reddedildi: %1").arg(sunucu), Kind::MessageRefused,
                     gecici);
        if (o.sonKomut == "AUTH")
            return e(QStringLiteral("Kimlik doğrulama reddedildi: %1").arg(sunucu),
                     Kind::MailLogin, gecici);
        if (o.sonKomut.isEmpty() || o.sonKomut == "EHLO" || o.sonKomut == "HELO" ||
            o.sonKomut == "STARTTLS")
            return e(QStringLiteral("SMTP sunucusu bağlantıyı reddetti: %1").arg(sunucu),
                     Kind::MailConnection, gecici);
        return e(QStringLiteral("SMTP sunucusu hata bildirdi: %1").arg(sunucu),
                 o.mailBasladi ? Kind::MessageRefused : Kind::MailConnection, gecici);
    }
    // No reply to go by: before MAIL FROM the session never stood; after it, the connection
    // went during this mail, which may be the mail's own doing, so it fails alone.
    const Kind tur = o.mailBasladi ? Kind::MessageRefused : Kind::MailConnection;
    switch (sonuc) {
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return e(QStringLiteral("SMTP bağlantısı koptu: %1").arg(curlMetni), tur, true);
        default:
            return e(QStringLiteral("ePosta gönderilemedi: %1").arg(curlMetni), tur, true);
    }
}

QByteArray sunucuAdresi(const SmtpSettings& smtp, const QString& makine) {
    const QString host = smtp.host.trimmed();
    // Settings every mail of the check shares: each would fail the same way.
    using Kind = MailError::Kind;
    if (host.isEmpty()) throw MailError(QStringLiteral("SMTP sunucu adı boş."), Kind::MailConnection);
    if (smtp.port < 1 || smtp.port > 65535)
        throw MailError(QStringLiteral("Geçersiz SMTP port numarası: %1").arg(smtp.port),
                        Kind::MailConnection);

    QUrl url;
    url.setScheme(smtp.port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    // Strict mode: a host text with "/", "@" or "?" is refused, not read as another URL part.
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw MailError(QStringLiteral("Geçersiz SMTP sunucu adı: %1").arg(host), Kind::MailConnection);
    url.setPort(smtp.port);
    // The path is the name the client gives in EHLO.
    return url.toString(QUrl::FullyEncoded).toLatin1() + '/' + QUrl::toPercentEncoding(makine);
}

}  // namespace

// One libcurl handle and the connection it keeps between exchanges, with what the exchanges on
// it have seen. The handle is cleaned up (QUIT said, connection closed) while the record its
// callbacks write into still exists.
struct SmtpTransport::CurlHandle {
    CURL* h = nullptr;
    Oturum oturum;
    char hata[CURL_ERROR_SIZE] = {};

    CurlHandle() : h(curl_easy_init()) {}
    ~CurlHandle() {
        if (h) curl_easy_cleanup(h);
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
};

namespace {

class Gonderim {
public:
    Gonderim(const MailConfig& cfg, const SmtpSettings& smtp, QByteArray url, QByteArray from,
             const QStringList& alicilar, const QByteArray& mesaj,
             const std::function<bool()>& teslimOnayi)
        : cfg_(cfg),
          smtp_(smtp),
          url_(std::move(url)),
          from_(std::move(from)),
          mesaj_(mesaj),
          teslimOnayi_(teslimOnayi) {
        for (const QString& a : alicilar) {
            rcpt_.append('<' + a.toUtf8() + '>');
            utf8Gerekli_ = utf8Gerekli_ || asciiDisiYerelKisim(a);
        }
    }

    // One exchange on b's handle: over the connection it keeps from the previous exchange when
    // there is one and the server still holds it, else over a new one. With kimlikle false no
    // AUTH is tried even when a user name is set. With tut false the connection is closed at
    // the end of the exchange.
    CURLcode calistir(SmtpTransport::CurlHandle& b, bool kimlikle, bool tut) {
        if (!b.h) throw MailError(QStringLiteral("SMTP bağlantısı hazırlanamadı."));
        b.oturum.yeniGonderim(mesaj_, &teslimOnayi_);
        b.oturum.utf8Gerekli = utf8Gerekli_;
        b.hata[0] = '\0';
        std::unique_ptr<curl_slist, ListeBirak> liste;
        for (const QByteArray& r : rcpt_) {
            curl_slist* yeni = curl_slist_append(liste.get(), r.constData());
            if (!yeni) throw MailError(QStringLiteral("SMTP bağlantısı hazırlanamadı."));
            liste.release();
            liste.reset(yeni);
        }
        const QByteArray user = smtp_.username.toUtf8();
        const QByteArray pass = smtp_.password.toUtf8();
        const QByteArray ca = cfg_.caFile.toLocal8Bit();
        CURL* h = b.h;

        curl_easy_setopt(h, CURLOPT_URL, url_.constData());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, tut ? 0L : 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, b.hata);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // feeds the debug callback, prints nothing
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, hataAyikla);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &b.oturum);
        curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, soketAcildi);
        curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &b.oturum);

        // "required": no STARTTLS, no login and no mail; otherwise plain text when the server
        // offers no TLS at all.
        curl_easy_setopt(h, CURLOPT_USE_SSL,
                         static_cast<long>(cfg_.tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        const long dogrula = cfg_.tlsVerify ? 1L : 0L;
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, dogrula);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, cfg_.tlsVerify ? 2L : 0L);
        // The CA file takes the place of the default bundle file; the system's certificate
        // folder stays in use beside it.
        if (!cfg_.caFile.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());

        // A silent or stalled server must not hold a check for ever.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(cfg_.connectTimeout));
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(cfg_.replyTimeout));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(cfg_.replyTimeout));

        if (kimlikle && !user.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
            curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        } else {
            curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
            curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
            curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, nullptr);
        }

        curl_easy_setopt(h, CURLOPT_MAIL_FROM, from_.constData());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, liste.get());
        // A refused recipient does not stop the mail: it goes to every address the server
        // accepts, and fails only when none is accepted. (Spelt with three Ls before 8.2.0.)
#if LIBCURL_VERSION_NUM >= 0x080200
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, oku);
        curl_easy_setopt(h, CURLOPT_READDATA, &b.oturum);

        const CURLcode sonuc = curl_easy_perform(h);
        // The list and the texts above go with this call; the handle may live on.
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
        curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        return sonuc;
    }

private:
    const MailConfig& cfg_;
    const SmtpSettings& smtp_;
    QByteArray url_;
    QByteArray from_;
    QByteArray mesaj_;
    const std::function<bool()>& teslimOnayi_;
    QList<QByteArray> rcpt_;
    bool utf8Gerekli_ = false;
};

}  // namespace

SmtpTransport::SmtpTransport(MailConfig cfg) : cfg_(std::move(cfg)) {}

SmtpTransport::~SmtpTransport() = default;

void SmtpTransport::oturumuAc() {
    ++oturumDerinligi_;
}

bool SmtpTransport::baskaIsParcacigindaGonderir() const {
    return true;
}

void SmtpTransport::oturumuKapat() {
    if (oturumDerinligi_ > 0 && --oturumDerinligi_ == 0) baglantiyiKapat();
}

void SmtpTransport::baglantiyiKapat() {
    baglanti_.reset();
    kimliksiz_ = false;
}

DeliveryResult SmtpTransport::gonder(const SmtpSettings& smtp, const OutgoingMail& mail) {
    curlHazirla();
    // Everything that can fail without the server fails before a connection is made.
    QStringList alicilar = AddressList::zarfAdresleri(mail.to);
    const QByteArray mesaj = MessageComposer::icerik(mail);
    // This machine's name, asked once per session: a run of mails says the same name.
    if (makine_.isEmpty() || oturumDerinligi_ == 0) {
        makine_ = QHostInfo::localHostName();
        if (makine_.isEmpty()) makine_ = QStringLiteral("localhost");
    }
    const QByteArray url = sunucuAdresi(smtp, makine_);
    const QByteArray from = '<' + MessageComposer::basliktaTek(mail.from).trimmed().toUtf8() + '>';
    const QString sunucuAdi = QStringLiteral("%1:%2").arg(smtp.host.trimmed()).arg(smtp.port);

    // Settings read again for every mail may have changed since the kept connection was made:
    // it then belongs to another server or account and is closed.
    const QByteArray anahtar = url + '\n' + smtp.username.toUtf8() + '\n' + smtp.password.toUtf8();
    if (anahtar != baglantiAnahtari_) {
        baglantiyiKapat();
        baglantiAnahtari_ = anahtar;
        utf8Yok_ = false;
    }
    const bool tut = oturumDerinligi_ > 0;

    // Addresses this server cannot take as they stand, refused here; the rest still get the mail.
    QList<RefusedRecipient> bizimReddettiklerimiz;
    auto utf8Ayikla = [&] {
        for (qsizetype i = alicilar.size() - 1; i >= 0; --i) {
            if (!asciiDisiYerelKisim(alicilar[i])) continue;
            bizimReddettiklerimiz.prepend({alicilar[i], utf8YokNedeni, false});
            alicilar.removeAt(i);
        }
        if (alicilar.isEmpty())
            throw hicbirAliciKabulEtmedi(bizimReddettiklerimiz, sunucuAdi, smtp.password);
    };
    if (utf8Yok_) utf8Ayikla();

    auto dene = [&](Gonderim& gonderim) {
        if (!baglanti_) baglanti_ = std::make_unique<CurlHandle>();
        CURLcode sonuc = gonderim.calistir(*baglanti_, !kimliksiz_, tut);
        // A server that offers AUTH but not LOGIN gets the mail without authentication. libcurl
        // stops such an exchange before MAIL FROM, so nothing has gone out yet. The rest of
        // the session goes the same way.
        const Oturum& o = baglanti_->oturum;
        if (sonuc == CURLE_LOGIN_DENIED && o.authSunuldu && !o.loginSunuldu) {
            baglanti_ = std::make_unique<CurlHandle>();
            kimliksiz_ = true;
            sonuc = gonderim.calistir(*baglanti_, false, tut);
        }
        return sonuc;
    };
    auto gonderimYap = [&] {
        Gonderim gonderim(cfg_, smtp, url, from, alicilar, mesaj, mail.teslimOnayi);
        CURLcode sonuc = dene(gonderim);
        // A kept connection that the server has closed meanwhile (idle too long, or enough
        // mails for one session) fails before its MAIL FROM is taken: nothing of this mail has
        // gone out, so it goes once more over a new connection.
        if (sonuc != CURLE_OK && !baglanti_->oturum.yeniBaglanti && !baglanti_->oturum.mailKabul) {
            baglanti_.reset();
            sonuc = dene(gonderim);
        }
        return sonuc;
    };

    CURLcode sonuc = gonderimYap();
    if (sonuc != CURLE_OK && baglanti_->oturum.utf8Eksik) {
        // Withdrawn before the message: the server does not offer SMTPUTF8. The mail goes over a
        // new connection to the addresses it can take, and the rest of the session knows.
        baglantiyiKapat();
        utf8Yok_ = true;
        utf8Ayikla();
        sonuc = gonderimYap();
    }
    if (sonuc != CURLE_OK && baglanti_->oturum.teslimDurduruldu) {
        // Closed without the dot: the server drops what it has of this mail.
        baglantiyiKapat();
        throw TeslimDurduruldu();
    }

    // What the server said to each RCPT TO, in the order of the list.
    DeliveryResult sonucu;
    sonucu.refused = bizimReddettiklerimiz;
    const Oturum& o = baglanti_->oturum;
    for (qsizetype i = 0; i < o.rcptYanitlari.size() && i < alicilar.size(); ++i) {
        const QByteArray& yanit = o.rcptYanitlari[i];
        if (yanit.startsWith('2')) continue;
        RefusedRecipient r;
        r.address = alicilar[i];
        // A server without SMTPUTF8 that refused the address it should never have been given:
        // the reason is the program's, and it will not pass by itself.
        const bool bizim = !o.smtputf8 && asciiDisiYerelKisim(alicilar[i]);
        r.reason = bizim ? utf8YokNedeni
                         : SecretScrubber::scrub(yanit.isEmpty() ? QStringLiteral("yanıt yok")
                                                                 : QString::fromUtf8(yanit),
                                                 {smtp.password});
        r.temporary = !bizim && yanit.startsWith('4');
        sonucu.refused.append(r);
    }

    if (sonuc != CURLE_OK) {
        const MailError e =
            hata(sonuc, o, baglanti_->hata, sunucuAdi, sonucu.refused, smtp.password);
        // Whatever state the exchange left the connection in, the next mail starts clean.
        baglantiyiKapat();
        throw e;
    }
    if (!tut) baglantiyiKapat();
    return sonucu;
}
