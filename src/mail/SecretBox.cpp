/*
 * Seals secrets with libsodium's secretbox under a random key read from a key file, which only
 * protect may create. protect puts a fresh random nonce before the MAC and ciphertext,
 * base64-encodes the lot and puts kPrefix in front. reveal reverses these steps and hands back any
 * text without the prefix unchanged. Each call loads the key into a Key object that zeroes its
 * bytes when it goes, and the clear buffers are zeroed once they have been used.
 */
#include "mail/SecretBox.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kPrefix = QStringLiteral("ZS1:");
const QString kKeyFileName = QStringLiteral("zorirederer.key");

void initSodium() {
    // sodium_init is safe to call more than once, but once is enough for the whole run.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw SecretError(QStringLiteral("Şifreleme kitaplığı başlatılamadı."));
}

// The key, wiped from memory when it goes.
class Key {
public:
    // Sized crypto_secretbox_KEYBYTES (32 bytes), then filled by readKey or by keygen.
    Key() : bytes_(crypto_secretbox_KEYBYTES, '\0') {}
    ~Key() { sodium_memzero(bytes_.data(), size_t(bytes_.size())); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    QByteArray& bytes() { return bytes_; }
    const unsigned char* data() const {
        return reinterpret_cast<const unsigned char*>(bytes_.constData());
    }

private:
    QByteArray bytes_;
};

void readKey(const QString& path, Key& key) {
    QFile f(path);
    if (!f.exists())
        throw SecretError(QStringLiteral("Şifre anahtar dosyası bulunamadı: %1. Kayıtlı "
                                         "şifreler bu dosya olmadan açılamaz; dosyayı geri "
                                         "yükleyin ya da şifreleri ayarlardan yeniden girin.")
                              .arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw SecretError(
            QStringLiteral("Şifre anahtar dosyası okunamadı: %1 (%2)").arg(path, f.errorString()));
    // Reading one byte more than a key lets a longer file show up as the wrong size: a 32-byte
    // file gives 32 and is accepted, while a 40-byte file gives 33 and is refused.
    QByteArray content = f.read(crypto_secretbox_KEYBYTES + 1);
    const bool rightSize = content.size() == int(crypto_secretbox_KEYBYTES);
    if (rightSize) key.bytes() = content;
    sodium_memzero(content.data(), size_t(content.size()));
    if (!rightSize) throw SecretError(QStringLiteral("Şifre anahtar dosyası bozuk: %1").arg(path));
}

// Creates the key file with owner-only permissions from its first byte on; a file that another
// process made in the meantime is used as it is.
void createOrReadKey(const QString& path, Key& key) {
    if (QFileInfo::exists(path)) return readKey(path, key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // NewOnly fails when the file already exists, so if another process created it meanwhile
        // its key is read rather than overwritten.
        if (QFileInfo::exists(path)) return readKey(path, key);
        throw SecretError(QStringLiteral("Şifre anahtar dosyası oluşturulamadı: %1 (%2)")
                              .arg(path, f.errorString()));
    }
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.bytes().data()));
    const bool written = f.write(key.bytes()) == key.bytes().size() && f.flush();
    f.close();
    // A half-written file is removed, so the next call creates a fresh key instead of failing on a
    // damaged one.
    if (!written) {
        f.remove();
        throw SecretError(QStringLiteral("Şifre anahtar dosyası yazılamadı: %1").arg(path));
    }
}
}  // namespace

SecretBox::SecretBox(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString SecretBox::keyFileFor(const QString& configFile) {
    return QFileInfo(configFile).absoluteDir().filePath(kKeyFileName);
}

bool SecretBox::isProtected(const QString& stored) {
    return stored.startsWith(kPrefix);
}

QString SecretBox::protect(const QString& clear) {
    // The empty text neither initialises the library nor creates the key file.
    if (clear.isEmpty()) return clear;
    initSodium();
    Key key;
    createOrReadKey(keyFile_, key);
    QByteArray plain = clear.toUtf8();
    // The layout is nonce, then MAC, then ciphertext: a 10-byte UTF-8 text gives 24 + 16 + 10 = 50
    // bytes, which makes 68 base64 characters, or 72 with the prefix.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                    '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          quint64(plain.size()), nonce, key.data());
    sodium_memzero(plain.data(), size_t(plain.size()));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QString SecretBox::reveal(const QString& stored) {
    // A password written in the clear by an earlier installation is used as it is.
    if (!isProtected(stored)) return stored;
    initSodium();
    // With AbortOnBase64DecodingErrors an invalid encoding decodes to an empty array, which the
    // size check below refuses.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
    const int minSize = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (sealed.size() < minSize)
        throw SecretError(QStringLiteral("Kayıtlı şifre bozuk; ayarlardan yeniden girin."));
    Key key;
    readKey(keyFile_, key);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray plain(sealed.size() - minSize, '\0');
    // The length passed covers the MAC and the ciphertext; a nonzero return means a wrong key or
    // altered bytes, and both raise the same error.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            quint64(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce, key.data()) != 0)
        throw SecretError(QStringLiteral("Kayıtlı şifre, şifre anahtar dosyasıyla "
                                         "açılamadı: %1. Anahtar dosyası bu şifreyi kaydeden "
                                         "dosya değil; şifreleri ayarlardan yeniden girin.")
                              .arg(keyFile_));
    const QString result = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return result;
}
