#include "console/Renk.h"

#include <iterator>

namespace {
struct RenkSozcugu {
    Renk renk;
    const char16_t* kelime;
    const char16_t* asciiKelime;  // the same word without dotted capitals; null when equal
};

// The one table of colour words, in the order a word is looked up.
constexpr RenkSozcugu kRenkler[] = {
    {Renk::Kirmizi, u"KIRMIZI", nullptr},
    {Renk::Siyah, u"SİYAH", u"SIYAH"},
    {Renk::Mavi, u"MAVİ", u"MAVI"},
    {Renk::Yesil, u"YEŞİL", u"YESIL"},
};
}  // namespace

QString renkKelimesi(Renk renk) {
    for (const RenkSozcugu& s : kRenkler)
        if (s.renk == renk) return QString::fromUtf16(s.kelime);
    return QString();
}

std::optional<Renk> renkOku(const QString& kelime) {
    for (const RenkSozcugu& s : kRenkler) {
        if (kelime == QString::fromUtf16(s.kelime)) return s.renk;
        if (s.asciiKelime && kelime == QString::fromUtf16(s.asciiKelime)) return s.renk;
    }
    return std::nullopt;
}
