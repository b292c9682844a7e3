#include "console/Renk.h"

#include <iterator>

namespace {
struct ColourName {
    Renk colour;
    const char16_t* word;
    const char16_t* asciiWord;  // the same word without dotted capitals; null when equal
};

// The one table of colour words, in the order a word is looked up.
constexpr ColourName kColourNames[] = {
    {Renk::Red, u"KIRMIZI", nullptr},
    {Renk::Black, u"SİYAH", u"SIYAH"},
    {Renk::Blue, u"MAVİ", u"MAVI"},
    {Renk::Green, u"YEŞİL", u"YESIL"},
};
}  // namespace

QString colourWord(Renk colour) {
    for (const ColourName& s : kColourNames)
        if (s.colour == colour) return QString::fromUtf16(s.word);
    return QString();
}

std::optional<Renk> colourNamed(const QString& word) {
    for (const ColourName& s : kColourNames) {
        if (word == QString::fromUtf16(s.word)) return s.colour;
        if (s.asciiWord && word == QString::fromUtf16(s.asciiWord)) return s.colour;
    }
    return std::nullopt;
}
