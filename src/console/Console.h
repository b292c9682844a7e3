#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "console/Renk.h"
#include "helpers/Clock.h"

// The operator console: the program's only running record of what it does.
// Every subsystem writes through KonsolaYaz naming the line's colour; the window shows the
// lines in its rich-text control and the headless mode prints them. The console never lets an
// error escape to the caller: the error text goes to the error box (EditHata) instead.
class Console : public QObject {
    Q_OBJECT
public:
    static constexpr int SatirSiniri = 500;

    struct Satir {
        QString metin;  // time stamp, "> ", message
        Renk renk;
    };

    explicit Console(const Clock& clock, QObject* parent = nullptr);

    // Appends one line in the colour renk; without one (a word renkOku does not know) the line
    // keeps the current colour. May be called from another thread (the window's check): the
    // line is then added on the console's own thread, after the lines written before it.
    void KonsolaYaz(const QString& Mesaj, std::optional<Renk> renk);

    // Empties the console at once (the "Ekranı temizle" button).
    void Temizle();

    // Puts an error text into the error box; used by the window when its own control fails.
    void HataGoster(const QString& error);

    const QList<Satir>& satirlar() const { return satirlar_; }
    Renk yaziRengi() const { return yaziRengi_; }
    QString editHata() const { return editHata_; }
    // The clock the lines are stamped with.
    const Clock& clock() const { return clock_; }

signals:
    void satirEklendi(const QString& metin, Renk renk);
    void temizlendi();
    void hataDegisti(const QString& error);

private:
    void satirEkle(const QString& satir, std::optional<Renk> renk);

    const Clock& clock_;
    QList<Satir> satirlar_;
    Renk yaziRengi_ = Renk::Siyah;
    QString editHata_;
};
