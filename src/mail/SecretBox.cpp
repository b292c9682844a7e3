#include "mail/SecretBox.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kOnEk = QStringLiteral("ZS1:");
const QString kAnahtarDosyaAdi = QStringLiteral("zorirederer.key");

void sodiumHazirla() {
    // sodium_init is safe to call more than once, but once is enough for the whole run.
    static const bool hazir = sodium_init() >= 0;
    if (!hazir) throw SecretError(QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
}

// The key, wiped from memory when it goes.
class Anahtar {
public:
    Anahtar() : bayt_(crypto_secretbox_KEYBYTES, '\0') {}
    ~Anahtar() { sodium_memzero(bayt_.data(), size_t(bayt_.size())); }
    Anahtar(const Anahtar&) = delete;
    Anahtar& operator=(const Anahtar&) = delete;
    QByteArray& bayt() { return bayt_; }
    const unsigned char* veri() const {
        return reinterpret_cast<const unsigned char*>(bayt_.constData());
    }

private:
    QByteArray bayt_;
};

void anahtarOku(const QString& dosya, Anahtar& anahtar) {
    QFile f(dosya);
    if (!f.exists())
        throw SecretError(QStringLiteral("Şifre anahtar dosyası bulunamadı: %1. Kayıtlı "
                                         "şifreler bu dosya olmadan açılamaz; dosyayı geri "
                                         "yükleyin ya da şifreleri ayarlardan yeniden girin.")
                              .arg(dosya));
    if (!f.open(QIODevice::ReadOnly))
        throw SecretError(
            QStringLiteral("Şifre anahtar dosyası okunamadı: %1 (%2)").arg(dosya, f.errorString()));
    QByteArray icerik = f.read(crypto_secretbox_KEYBYTES + 1);
    const bool uygun = icerik.size() == int(crypto_secretbox_KEYBYTES);
    if (uygun) anahtar.bayt() = icerik;
    sodium_memzero(icerik.data(), size_t(icerik.size()));
    if (!uygun) throw SecretError(QStringLiteral("Şifre anahtar dosyası bozuk: %1").arg(dosya));
}

// Creates the key file with owner-only permissions from its first byte on; a file that another
// process made in the meantime is used as it is.
void anahtarOlusturYaDaOku(const QString& dosya, Anahtar& anahtar) {
    if (QFileInfo::exists(dosya)) return anahtarOku(dosya, anahtar);
    QDir().mkpath(QFileInfo(dosya).absolutePath());
    QFile f(dosya);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (QFileInfo::exists(dosya)) return anahtarOku(dosya, anahtar);
        throw SecretError(QStringLiteral("Şifre anahtar dosyası oluşturulamadı: %1 (%2)")
                              .arg(dosya, f.errorString()));
    }
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(anahtar.bayt().data()));
    const bool yazildi = f.write(anahtar.bayt()) == anahtar.bayt().size() && f.flush();
    f.close();
    if (!yazildi) {
        f.remove();
        throw SecretError(QStringLiteral("Şifre anahtar dosyası yazılamadı: %1").arg(dosya));
    }
}
}  // namespace

SecretBox::SecretBox(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString SecretBox::keyFileFor(const QString& configFile) {
    return QFileInfo(configFile).absoluteDir().filePath(kAnahtarDosyaAdi);
}

bool SecretBox::korumaliMi(const QString& stored) {
    return stored.startsWith(kOnEk);
}

QString SecretBox::koru(const QString& clear) {
    if (clear.isEmpty()) return clear;
    sodiumHazirla();
    Anahtar anahtar;
    anahtarOlusturYaDaOku(keyFile_, anahtar);
    QByteArray acik = clear.toUtf8();
    QByteArray kutu(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + acik.size(),
                    '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(kutu.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(acik.constData()),
                          quint64(acik.size()), nonce, anahtar.veri());
    sodium_memzero(acik.data(), size_t(acik.size()));
    return kOnEk + QString::fromLatin1(kutu.toBase64());
}

QString SecretBox::ac(const QString& stored) {
    // A password written in the clear by an earlier installation is used as it is.
    if (!korumaliMi(stored)) return stored;
    sodiumHazirla();
    const QByteArray kutu = QByteArray::fromBase64(stored.mid(kOnEk.size()).toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
    const int enAz = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (kutu.size() < enAz)
        throw SecretError(QStringLiteral("Kayıtlı şifre bozuk; ayarlardan yeniden girin."));
    Anahtar anahtar;
    anahtarOku(keyFile_, anahtar);
    const auto* nonce = reinterpret_cast<const unsigned char*>(kutu.constData());
    QByteArray acik(kutu.size() - enAz, '\0');
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(acik.data()), nonce + crypto_secretbox_NONCEBYTES,
            quint64(kutu.size()) - crypto_secretbox_NONCEBYTES, nonce, anahtar.veri()) != 0)
        throw SecretError(QStringLiteral("Kayıtlı şifre, şifre anahtar dosyasıyla "
                                         "açılamadı: %1. Anahtar dosyası bu şifreyi kaydeden "
                                         "dosya değil; şifreleri ayarlardan yeniden girin.")
                              .arg(keyFile_));
    const QString sonuc = QString::fromUtf8(acik);
    sodium_memzero(acik.data(), size_t(acik.size()));
    return sonuc;
}
