#include "console/Console.h"

#include <QThread>
#include <exception>

#include "helpers/RegionalFormat.h"

Console::Console(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), yaziRengi_(QColor(0, 0, 0)) {}

QColor Console::renkKelimesi(const QString& renk) {
    // Compared exactly and case-sensitively, in the order of the table.
    if (renk == QStringLiteral("KIRMIZI")) return QColor(255, 0, 0);
    if (renk == QStringLiteral("SİYAH") || renk == QStringLiteral("SIYAH")) return QColor(0, 0, 0);
    if (renk == QStringLiteral("MAVİ") || renk == QStringLiteral("MAVI")) return QColor(0, 0, 255);
    if (renk == QStringLiteral("YEŞİL") || renk == QStringLiteral("YESIL"))
        return QColor(0, 128, 0);
    return QColor();
}

void Console::KonsolaYaz(const QString& Mesaj, const QString& Renk) {
    try {
        const QString satir =
            RegionalFormat::instance().tarihSaat(clock_.now()) + QStringLiteral("> ") + Mesaj;
        if (QThread::currentThread() != thread()) {
            // A check running on its own thread: the line is stamped now and joins the others
            // on the console's thread, in the order it was written.
            QMetaObject::invokeMethod(
                this, [this, satir, Renk] { satirEkle(satir, Renk); }, Qt::QueuedConnection);
            return;
        }
        satirEkle(satir, Renk);
    } catch (const std::exception& e) {
        HataGoster(QString::fromUtf8(e.what()));
    }
}

void Console::satirEkle(const QString& satir, const QString& Renk) {
    try {
        const QColor renk = renkKelimesi(Renk);
        if (renk.isValid()) yaziRengi_ = renk;
        satirlar_.append({satir, yaziRengi_});
        emit satirEklendi(satir, yaziRengi_);
        // The cap empties the whole console once it is passed, the newest line included.
        if (satirlar_.size() > SatirSiniri) Temizle();
    } catch (const std::exception& e) {
        HataGoster(QString::fromUtf8(e.what()));
    }
}

void Console::Temizle() {
    satirlar_.clear();
    emit temizlendi();
}

void Console::HataGoster(const QString& hata) {
    editHata_ = hata;
    emit hataDegisti(hata);
}
