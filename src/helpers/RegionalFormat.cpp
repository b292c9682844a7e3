#include "helpers/RegionalFormat.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "os/Platform.h"

RegionalFormat& RegionalFormat::instance() {
    static RegionalFormat rf;
    return rf;
}

RegionalFormat::RegionalFormat() {
    configure();
}

void RegionalFormat::configure(const QString& localeName) {
    Os::readTimeZoneOnce();
    QLocale loc = localeName.isEmpty() ? QLocale::system() : QLocale(localeName);
    if (loc.language() == QLocale::C) loc = QLocale(QLocale::Turkish, QLocale::Turkey);
    locale_ = loc;

    // A two-digit year loses the century on a form that brokers file; show four digits.
    QString df = loc.dateFormat(QLocale::ShortFormat);
    if (!df.contains(QStringLiteral("yyyy")) && df.contains(QStringLiteral("yy")))
        df.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    shortDateFormat_ = df;

    // Qt's long time format carries a time-zone name ("t") that the regional long time lacks.
    QString tf = loc.timeFormat(QLocale::LongFormat);
    tf.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    longTimeFormat_ = tf.trimmed();

    decimal_ = loc.decimalPoint();
}

QString RegionalFormat::kisaTarih(const QDate& d) const {
    return locale_.toString(d, shortDateFormat_);
}

QString RegionalFormat::uzunSaat(const QTime& t) const {
    return locale_.toString(t, longTimeFormat_);
}

QString RegionalFormat::tarihSaat(const QDateTime& dt) const {
    return kisaTarih(dt.date()) + QLatin1Char(' ') + uzunSaat(dt.time());
}

QString RegionalFormat::tarihAlanMetni(const QDateTime& dt) const {
    if (!dt.isValid()) return QString();
    if (dt.time() == QTime(0, 0)) return kisaTarih(dt.date());
    return tarihSaat(dt);
}

namespace {
// The significant digits and the exponent of a positive value in scientific notation.
void bilimselRakamlar(double value, int hassasiyet, char* tampon, std::size_t boyut, char* rakamlar,
                      int& rakamSayisi, int& exponent) {
    const auto sonuc =
        std::to_chars(tampon, tampon + boyut, value, std::chars_format::scientific, hassasiyet);
    const char* const e = std::find(tampon, sonuc.ptr, 'e');
    rakamSayisi = 0;
    for (const char* p = tampon; p != e; ++p)
        if (*p != '.') rakamlar[rakamSayisi++] = *p;
    std::from_chars(e + 1 + (e[1] == '+'), sonuc.ptr, exponent);
}

// A positive value rounded to fifteen significant digits, as Qt's number conversion does it:
// correctly, and an exact tie away from zero (std::to_chars rounds a tie to even).
void onbesRakam(double value, char* rakamlar, int& rakamSayisi, int& exponent) {
    char tampon[48];
    char ilkRakamlar[24];
    int ilkSayisi = 0;
    bilimselRakamlar(value, 20, tampon, sizeof tampon, ilkRakamlar, ilkSayisi, exponent);
    bool yariMi = ilkRakamlar[15] == '5' && std::all_of(ilkRakamlar + 16, ilkRakamlar + ilkSayisi,
                                                        [](char c) { return c == '0'; });
    if (yariMi) {
        // Only a value whose exact expansion ends right there is a tie; 770 digits hold the
        // exact expansion of any double.
        std::vector<char> uzun(800);
        std::vector<char> tumRakamlar(800);
        int tumSayisi = 0;
        int us = 0;
        bilimselRakamlar(value, 770, uzun.data(), uzun.size(), tumRakamlar.data(), tumSayisi, us);
        yariMi = std::all_of(tumRakamlar.begin() + 16, tumRakamlar.begin() + tumSayisi,
                             [](char c) { return c == '0'; });
    }
    if (!yariMi) {
        bilimselRakamlar(value, 14, tampon, sizeof tampon, rakamlar, rakamSayisi, exponent);
        return;
    }
    std::copy(ilkRakamlar, ilkRakamlar + 15, rakamlar);
    rakamSayisi = 15;
    int i = 14;
    while (i >= 0 && rakamlar[i] == '9') rakamlar[i--] = '0';
    if (i >= 0) {
        ++rakamlar[i];
    } else {
        rakamlar[0] = '1';
        ++exponent;
    }
}
}  // namespace

QString RegionalFormat::genelSayi(double value) const {
    if (value == 0.0 || std::isnan(value)) return QStringLiteral("0");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    // Fifteen significant digits, rounded once; the exponent is that of the rounded value.
    // std::to_chars never follows the process locale (printf would write a comma under Turkish
    // settings) and writes into a buffer on the stack: a large balance list writes tens of
    // thousands of numbers, and the text is allocated once.
    char rakamlar[16];
    int rakamSayisi = 0;
    int exponent = 0;
    onbesRakam(std::fabs(value), rakamlar, rakamSayisi, exponent);
    while (rakamSayisi > 1 && rakamlar[rakamSayisi - 1] == '0') --rakamSayisi;

    // Room for a sign, 15 digits, up to five leading zeros, the separator and an exponent.
    QString metin(24 + decimal_.size(), Qt::Uninitialized);
    QChar* const out = metin.data();
    int n = 0;
    const auto rakam = [&](int i) { out[n++] = QLatin1Char(rakamlar[i]); };
    const auto ondalik = [&] {
        for (const QChar c : decimal_) out[n++] = c;
    };
    if (value < 0) out[n++] = QLatin1Char('-');
    if (exponent >= 15 || exponent < -5) {
        rakam(0);
        if (rakamSayisi > 1) {
            ondalik();
            for (int i = 1; i < rakamSayisi; ++i) rakam(i);
        }
        out[n++] = QLatin1Char('E');
        char us[8];
        const auto u = std::to_chars(us, us + sizeof us, exponent);
        for (const char* p = us; p != u.ptr; ++p) out[n++] = QLatin1Char(*p);
    } else if (exponent >= 0) {
        const int tamUzunluk = exponent + 1;
        for (int i = 0; i < tamUzunluk; ++i)
            out[n++] = QLatin1Char(i < rakamSayisi ? rakamlar[i] : '0');
        if (rakamSayisi > tamUzunluk) {
            ondalik();
            for (int i = tamUzunluk; i < rakamSayisi; ++i) rakam(i);
        }
    } else {
        out[n++] = QLatin1Char('0');
        ondalik();
        for (int i = 0; i < -exponent - 1; ++i) out[n++] = QLatin1Char('0');
        for (int i = 0; i < rakamSayisi; ++i) rakam(i);
    }
    metin.truncate(n);
    return metin;
}
