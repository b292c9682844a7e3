#include "report/Cp1254.h"

#include <QHash>
#include <array>

namespace {

constexpr char16_t kTanimsiz = 0xFFFD;

// Bytes 0x80-0x9F: where the code page differs from ISO 8859-1 the most. kTanimsiz marks the
// bytes it leaves undefined.
constexpr std::array<char16_t, 32> k80ile9F = {
    0x20AC,    kTanimsiz, 0x201A, 0x0192, 0x201E, 0x2026,    0x2020,    0x2021,     // 80-87
    0x02C6,    0x2030,    0x0160, 0x2039, 0x0152, kTanimsiz, kTanimsiz, kTanimsiz,  // 88-8F
    kTanimsiz, 0x2018,    0x2019, 0x201C, 0x201D, 0x2022,    0x2013,    0x2014,     // 90-97
    0x02DC,    0x2122,    0x0161, 0x203A, 0x0153, kTanimsiz, kTanimsiz, 0x0178,     // 98-9F
};

// Bytes 0xA0-0xFF are ISO 8859-1 except the six Turkish letters that replace Icelandic ones.
char16_t ustYari(unsigned char b) {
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

struct Tablo {
    std::array<char16_t, 256> bayttanKarakter{};
    QHash<char16_t, unsigned char> karakterdenBayt;

    Tablo() {
        for (int b = 0; b < 256; ++b) {
            const char16_t k = b < 0x80   ? static_cast<char16_t>(b)
                               : b < 0xA0 ? k80ile9F[b - 0x80]
                                          : ustYari(static_cast<unsigned char>(b));
            bayttanKarakter[b] = k;
            if (k != kTanimsiz) karakterdenBayt.insert(k, static_cast<unsigned char>(b));
        }
    }

    bool tanimsiz(unsigned char b) const { return bayttanKarakter[b] == kTanimsiz; }
};

const Tablo& tablo() {
    static const Tablo t;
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
    const Tablo& t = tablo();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t k = text.at(i).unicode();
        // The markup is nearly all ASCII, which the code page keeps as it is.
        if (k < 0x80) {
            out.append(static_cast<char>(k));
            continue;
        }
        if (QChar::isHighSurrogate(k) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            k = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(k)) {
            k = 0xFFFD;
        }
        const auto it = k <= 0xFFFF ? t.karakterdenBayt.constFind(static_cast<char16_t>(k))
                                    : t.karakterdenBayt.constEnd();
        if (it != t.karakterdenBayt.constEnd()) {
            out.append(static_cast<char>(it.value()));
        } else {
            out.append("&#");
            out.append(QByteArray::number(static_cast<quint32>(k)));
            out.append(';');
        }
    }
}

QString decode(const QByteArray& bytes) {
    const Tablo& t = tablo();
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) out.append(QChar(t.bayttanKarakter[static_cast<unsigned char>(c)]));
    return out;
}

QString decodeLossless(const QByteArray& bytes) {
    const Tablo& t = tablo();
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(QChar(t.tanimsiz(b) ? char16_t(b) : t.bayttanKarakter[b]));
    }
    return out;
}

std::optional<QByteArray> encodeExact(const QString& text) {
    const Tablo& t = tablo();
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t k = c.unicode();
        if (k < 0x80) {
            out.append(static_cast<char>(k));
            continue;
        }
        if (k < 0x100 && t.tanimsiz(static_cast<unsigned char>(k))) {
            out.append(static_cast<char>(k));
            continue;
        }
        const auto it = t.karakterdenBayt.constFind(k);
        if (it == t.karakterdenBayt.constEnd()) return std::nullopt;
        out.append(static_cast<char>(it.value()));
    }
    return out;
}

}  // namespace Cp1254
