/*
 * Counts the recipient addresses in the last hour's sent-message log and compares them with a cap
 * that is parsed again from the settings input at every call. start reads the log once and hooks
 * plan.onLogged, so each logged row adds its addresses to the kept count. After that, capReached
 * answers from memory until the count comes within the reread margin of the cap, and then reads
 * the log again.
 */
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
qint64 rereadMargin(qint64 cap) {
    // For a cap of 50 the margin is max(10, 5) = 10; for a cap of 1000 it is 100, so kept 899 is
    // answered from memory and kept 900 rereads the log.
    return std::max<qint64>(10, cap / 10);
}

}  // namespace

HourlyCap::HourlyCap(const TDM1& dm, Console& console, SettingsInput& input)
    : dm_(dm), console_(console), input_(input) {}

int HourlyCap::parseCap(const QString& text) {
    // The whole text is read, as the operator typed it; the field itself is left unchanged.
    return Settings::inputNumber(text, Settings::SaatlikMailAdedi).value;
}

int HourlyCap::addressCount(const QString& sentTo) {
    int count = 0;
    // For "a@x, ,b@y" the blank middle part is skipped, giving 2.
    const QStringList parts = sentTo.split(QLatin1Char(','));
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty()) ++count;
    return count;
}

bool HourlyCap::SonBirSaatteFazlaMesajVar(int& GidenMesajSayisi) {
    const int cap = parseCap(input_.hourlyCapText());
    GidenMesajSayisi = 0;
    const QList<QSqlRecord> rows = dm_.readAll(dm_.dialect().lastHourQuery());
    for (const QSqlRecord& row : rows)
        GidenMesajSayisi += addressCount(SqlValue::text(row.value(QStringLiteral("KIMEGITTI"))));
    // A cap of 0 or less counts as reached even with nothing sent.
    return GidenMesajSayisi >= cap;
}

void HourlyCap::start(MessagePlan& plan) {
    int count = 0;
    SonBirSaatteFazlaMesajVar(count);
    kept_ = count;
    read_ = true;
    // Each start replaces the plan's hook. The hook captures this, so the plan must not log
    // through it after this object is gone.
    plan.onLogged = [this](const QString& sentTo) { kept_ += addressCount(sentTo); };
}

bool HourlyCap::capReached(int& GidenMesajSayisi, bool reread) {
    const qint64 cap = parseCap(input_.hourlyCapText());
    // !read_ forces a read when capReached is called before start.
    if (!read_ || reread || kept_ + rereadMargin(cap) >= cap) {
        int count = 0;
        const bool reached = SonBirSaatteFazlaMesajVar(count);
        kept_ = count;
        read_ = true;
        GidenMesajSayisi = count;
        return reached;
    }
    GidenMesajSayisi = static_cast<int>(kept_);
    return kept_ >= cap;
}

bool HourlyCap::openByKeptCount(int pendingAddresses) const {
    const qint64 cap = parseCap(input_.hourlyCapText());
    // For cap 1000 (margin 100) and kept 850, up to 49 pending addresses still leave it open,
    // while 50 do not.
    return read_ && kept_ + pendingAddresses + rereadMargin(cap) < cap;
}

void HourlyCap::writeCapReport(int GidenMesajSayisi) {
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
