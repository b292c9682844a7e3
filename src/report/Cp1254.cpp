#include "report/Cp1254.h"

#include <iconv.h>

#include <QHash>
#include <array>
#include <cerrno>

namespace {

// The code page as the system converter sees it, built once by decoding each of the 256 bytes.
struct Tablo {
    std::array<char32_t, 256> bayttanKarakter{};
    QHash<char32_t, unsigned char> karakterdenBayt;

    Tablo() {
        bayttanKarakter.fill(0xFFFD);
        iconv_t cd = iconv_open("UTF-32LE", "CP1254");
        if (cd == reinterpret_cast<iconv_t>(-1)) qFatal("iconv cannot convert from CP1254");
        for (int b = 0; b < 256; ++b) {
            char giris = static_cast<char>(b);
            unsigned char cikis[8] = {};
            char* gp = &giris;
            char* cp = reinterpret_cast<char*>(cikis);
            size_t gKalan = 1;
            size_t cKalan = sizeof cikis;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
            if (iconv(cd, &gp, &gKalan, &cp, &cKalan) == static_cast<size_t>(-1)) continue;
            if (sizeof cikis - cKalan != 4) continue;
            const char32_t k =
                static_cast<char32_t>(cikis[0]) | (static_cast<char32_t>(cikis[1]) << 8) |
                (static_cast<char32_t>(cikis[2]) << 16) | (static_cast<char32_t>(cikis[3]) << 24);
            bayttanKarakter[b] = k;
            if (!karakterdenBayt.contains(k))
                karakterdenBayt.insert(k, static_cast<unsigned char>(b));
        }
        iconv_close(cd);
    }
};

const Tablo& tablo() {
    static const Tablo t;
    return t;
}

}  // namespace

namespace Cp1254 {

QByteArray encode(const QString& text) {
    const Tablo& t = tablo();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t k = text.at(i).unicode();
        // The markup is nearly all ASCII, which the code page keeps as it is.
        if (k < 0x80 && t.bayttanKarakter[k] == k) {
            out.append(static_cast<char>(k));
            continue;
        }
        if (QChar::isHighSurrogate(k) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            k = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(k)) {
            k = 0xFFFD;
        }
        const auto it = t.karakterdenBayt.constFind(k);
        if (it != t.karakterdenBayt.constEnd()) {
            out.append(static_cast<char>(it.value()));
        } else {
            out.append("&#");
            out.append(QByteArray::number(static_cast<quint32>(k)));
            out.append(';');
        }
    }
    return out;
}

QString decode(const QByteArray& bytes) {
    const Tablo& t = tablo();
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const char32_t k = t.bayttanKarakter[static_cast<unsigned char>(c)];
        out.append(QChar::fromUcs4(k));
    }
    return out;
}

}  // namespace Cp1254
