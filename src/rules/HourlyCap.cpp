#include "rules/HourlyCap.h"

#include <QSqlRecord>
#include <algorithm>

#include "console/Console.h"
#include "data/DataModule.h"
#include "data/SettingsTable.h"
#include "data/SqlValue.h"
#include "mail/SettingsInput.h"
#include "plan/MessagePlan.h"

namespace {

// How near the cap the kept count may come before the log is read again.
qint64 yenidenOkumaPayi(qint64 sinir) {
    return std::max<qint64>(10, sinir / 10);
}

}  // namespace

HourlyCap::HourlyCap(const TDM1& dm, Console& console, SettingsInput& input)
    : dm_(dm), console_(console), input_(input) {}

int HourlyCap::sinirOku(const QString& text) {
    // The whole text is read, as the operator typed it; the field itself is left unchanged.
    return Settings::inputNumber(text, Settings::SaatlikMailAdedi).value;
}

int HourlyCap::adresSayisi(const QString& sentTo) {
    int sayi = 0;
    const QStringList parcalar = sentTo.split(QLatin1Char(','));
    for (const QString& parca : parcalar)
        if (!parca.trimmed().isEmpty()) ++sayi;
    return sayi;
}

bool HourlyCap::SonBirSaatteFazlaMesajVar(int& GidenMesajSayisi) {
    const int sinir = sinirOku(input_.hourlyCapText());
    GidenMesajSayisi = 0;
    const QList<QSqlRecord> rows = dm_.readAll(dm_.dialect().lastHourQuery());
    for (const QSqlRecord& row : rows)
        GidenMesajSayisi += adresSayisi(SqlValue::text(row.value(QStringLiteral("KIMEGITTI"))));
    return GidenMesajSayisi >= sinir;
}

void HourlyCap::start(MessagePlan& plan) {
    int sayi = 0;
    SonBirSaatteFazlaMesajVar(sayi);
    tutulan_ = sayi;
    okundu_ = true;
    plan.onLogged = [this](const QString& sentTo) { tutulan_ += adresSayisi(sentTo); };
}

bool HourlyCap::SinirDoldu(int& GidenMesajSayisi, bool tazele) {
    const qint64 sinir = sinirOku(input_.hourlyCapText());
    if (!okundu_ || tazele || tutulan_ + yenidenOkumaPayi(sinir) >= sinir) {
        int sayi = 0;
        const bool doldu = SonBirSaatteFazlaMesajVar(sayi);
        tutulan_ = sayi;
        okundu_ = true;
        GidenMesajSayisi = sayi;
        return doldu;
    }
    GidenMesajSayisi = static_cast<int>(tutulan_);
    return tutulan_ >= sinir;
}

bool HourlyCap::bellektenAcik(int bekleyenAdres) const {
    const qint64 sinir = sinirOku(input_.hourlyCapText());
    return okundu_ && tutulan_ + bekleyenAdres + yenidenOkumaPayi(sinir) < sinir;
}

void HourlyCap::limitRaporuYaz(int GidenMesajSayisi) {
    console_.KonsolaYaz(
        QStringLiteral(
            "Son bir saat içerisinde belirlenen limitlerin üzerinde mesaj gönderimi var!"),
        Renk::Red);
    console_.KonsolaYaz(QStringLiteral("Belirli bir süre geçmeden yeni mesaj gönderilemez."),
                        Renk::Red);
    console_.KonsolaYaz(QStringLiteral("Son 1 saat içerisinde gönderilen mesaj sayısı: ") +
                            QString::number(GidenMesajSayisi),
                        Renk::Black);
}
