/*
 * Converts between text and Windows-1254 bytes through one table built on first use, which every
 * function here shares: a byte-to-character array and its reverse hash. encode and append write
 * characters the code page lacks as "&#N;" references, so they never fail; decode turns undefined
 * bytes into U+FFFD. decodeLossless and encodeExact instead carry each undefined byte as the
 * control character of the same number, so bytes survive a round trip through text.
 */
#include "report/Cp1254.h"

#include <QHash>
#include <array>

namespace {

// This is also the replacement character, so it is kept out of byteOfChar; encoding a real U+FFFD
// therefore writes "&#65533;".
constexpr char16_t kUndefined = 0xFFFD;

// Bytes 0x80-0x9F: where the code page differs from ISO 8859-1 the most. kUndefined marks the
// bytes it leaves undefined.
constexpr std::array<char16_t, 32> k80To9F = {
    0x20AC,    kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,    0x2020,    0x2021,     // 80-87
    0x02C6,    0x2030,    0x0160, 0x2039, 0x0152, kUndefined, kUndefined, kUndefined,  // 88-8F
    kUndefined, 0x2018,    0x2019, 0x201C, 0x201D, 0x2022,    0x2013,    0x2014,     // 90-97
    0x02DC,    0x2122,    0x0161, 0x203A, 0x0153, kUndefined, kUndefined, 0x0178,     // 98-9F
};

// Bytes 0xA0-0xFF are ISO 8859-1 except the six Turkish letters that replace Icelandic ones.
char16_t upperHalf(unsigned char b) {
    // For example, 0xDD gives U+0130 (İ), while 0xE9 stays U+00E9 as in ISO 8859-1.
    switch (b) {
        case 0xD0:
            return 0x011E;  // Ğ
        case 0xDD:
            return 0x0130;  // İ
        case 0xDE:
            return 0x015E;  // Ş
        case 0xF0:
            return 0x011F;  // ğ
        case 0xFD:
            return 0x0131;  // ı
        case 0xFE:
            return 0x015F;  // ş
        default:
            return b;
    }
}

struct Table {
    std::array<char16_t, 256> charOfByte{};
    QHash<char16_t, unsigned char> byteOfChar;

    Table() {
        for (int b = 0; b < 256; ++b) {
            const char16_t k = b < 0x80   ? static_cast<char16_t>(b)
                               : b < 0xA0 ? k80To9F[b - 0x80]
                                          : upperHalf(static_cast<unsigned char>(b));
            charOfByte[b] = k;
            // Only defined bytes get a reverse entry, so a lookup that finds nothing means the
            // character needs a reference.
            if (k != kUndefined) byteOfChar.insert(k, static_cast<unsigned char>(b));
        }
    }

    bool isUndefined(unsigned char b) const { return charOfByte[b] == kUndefined; }
};

// The function-local static is built once, on the first call, with initialization the language
// makes thread-safe.
const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

namespace Cp1254 {

QByteArray encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    append(out, text);
    return out;
}

void append(QByteArray& out, QStringView text) {
    const Table& t = table();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t k = text.at(i).unicode();
        // The markup is nearly all ASCII, which the code page keeps as it is.
        if (k < 0x80) {
            out.append(static_cast<char>(k));
            continue;
        }
        // A pair is combined first: U+1F600 is above 0xFFFF, skips the lookup and becomes
        // "&#128512;".
        if (QChar::isHighSurrogate(k) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            k = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(k)) {
            // A lone surrogate has no byte, so it comes out as "&#65533;".
            k = 0xFFFD;
        }
        const auto it = k <= 0xFFFF ? t.byteOfChar.constFind(static_cast<char16_t>(k))
                                    : t.byteOfChar.constEnd();
        if (it != t.byteOfChar.constEnd()) {
            out.append(static_cast<char>(it.value()));
        } else {
            out.append("&#");
            out.append(QByteArray::number(static_cast<quint32>(k)));
            out.append(';');
        }
    }
}

QString decode(const QByteArray& bytes) {
    const Table& t = table();
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) out.append(QChar(t.charOfByte[static_cast<unsigned char>(c)]));
    return out;
}

QString decodeLossless(const QByteArray& bytes) {
    const Table& t = table();
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x81 is undefined and becomes U+0081, not U+FFFD, so encodeExact can give it back.
        out.append(QChar(t.isUndefined(b) ? char16_t(b) : t.charOfByte[b]));
    }
    return out;
}

std::optional<QByteArray> encodeExact(const QString& text) {
    const Table& t = table();
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t k = c.unicode();
        if (k < 0x80) {
            out.append(static_cast<char>(k));
            continue;
        }
        // This mirrors decodeLossless. U+00D0 is not caught here because 0xD0 is defined as Ğ, so
        // it reaches the lookup, finds nothing and fails.
        if (k < 0x100 && t.isUndefined(static_cast<unsigned char>(k))) {
            out.append(static_cast<char>(k));
            continue;
        }
        const auto it = t.byteOfChar.constFind(k);
        if (it == t.byteOfChar.constEnd()) return std::nullopt;
        out.append(static_cast<char>(it.value()));
    }
    return out;
}

}  // namespace Cp1254
