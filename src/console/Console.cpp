#include "console/Console.h"

#include <QThread>
#include <exception>

#include "helpers/RegionalFormat.h"
#include "helpers/SecretScrubber.h"

Console::Console(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void Console::KonsolaYaz(const QString& Mesaj, std::optional<Renk> renk) {
    try {
        // Every sink of the console (the window, standard output, the journal) gets the line
        // without secrets: a server or driver that quotes a password is scrubbed here.
        const QString satir = RegionalFormat::instance().dateAndTime(clock_.now()) +
                              QStringLiteral("> ") + SecretScrubber::scrub(Mesaj);
        if (QThread::currentThread() != thread()) {
            // A check running on its own thread: the line is stamped now and joins the others
            // on the console's thread, in the order it was written.
            QMetaObject::invokeMethod(
                this, [this, satir, renk] { satirEkle(satir, renk); }, Qt::QueuedConnection);
            return;
        }
        satirEkle(satir, renk);
    } catch (const std::exception& e) {
        HataGoster(QString::fromUtf8(e.what()));
    }
}

void Console::satirEkle(const QString& satir, std::optional<Renk> renk) {
    try {
        if (renk) yaziRengi_ = *renk;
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

void Console::HataGoster(const QString& error) {
    editHata_ = SecretScrubber::scrub(error);
    emit hataDegisti(editHata_);
}
