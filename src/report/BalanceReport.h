#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include "report/Currency.h"

class TDM1;
class Clock;

// The balance list of one temporary declaration: an HTML document, built line by line, that
// shows each item as declared, the declarations and alternative closings that took off it, and
// what remains open. The deadline scan drives it: AnaBaslikAt, the header rows, one block per
// item (HTMLKalemBaslik, a closing row per record, HTMLKalemFinalize), HTMLFinalize. Every text
// that comes from the database is escaped for HTML; the markup itself is fixed.
class BalanceReport {
public:
    BalanceReport(const TDM1& dm, const Clock& clock);

    // The document's lines; every write appends one line.
    QStringList HTMLStr;

    // Running figures of the item block being written.
    bool DegerBulundu = false;  // found flag of the last code lookup; nothing acts on it
    QString KalemOlcuBirimi;    // unit code of the current item
    QString KalemFaturaDK;      // invoice currency of the current item
    double HareketMiktar = 0.0;
    double KalanMiktar = 0.0;
    Currency HareketTutar;
    Currency KalanTutar;
    double HareketNetKG = 0.0;
    double KalanNetKG = 0.0;

    // Empties the buffer and writes the head, the main heading and the opening of the table.
    void AnaBaslikAt(const QString& BeyannameTuru);
    // The declaration row and the column headings of the item rows.
    void HTMLGeciciBeyannameBaslikBilgileri(const QDate& Bugun, int FirmaID,
                                            const QString& BeyannameNo,
                                            const QDateTime& BeyannameTarihi,
                                            const QDateTime& SureSonu);
    // The item row and the heading of its closing rows; HareketAdet closing rows will follow.
    void HTMLKalemBaslik(int HareketAdet, const QSqlRecord& kalem);
    // One closing row for an alternative closing (a GECICIALTERNATIF row).
    void HTMLHareketSatirDigerHareketler(const QSqlRecord& alternatif);
    // One closing row for an item of a later declaration that closes this one.
    void HTMLHareketSatir(const QSqlRecord& hareket);
    // The totals closed and the remaining balances of the item.
    void HTMLKalemFinalize(const QSqlRecord& kalem);
    // Closes the table and the document.
    void HTMLFinalize();

    // The stored file: every line followed by CR LF (the last too), in Windows-1254 without a
    // byte-order mark.
    QByteArray dosyaIcerigi() const;

private:
    enum class Hiza { Sol, Orta, Sag };
    enum class Paragraf {
        Bos,
        Duz,
        Kalin,
        Ortali,
        OrtaliKalin,
        OrtaliKalinEgik,
        OrtaliBaslik,
        Sagda,
        SagdaKalinEgik
    };

    void satirAc();
    void satirKapat();
    void hucre(int sutun, Hiza hiza, Paragraf paragraf, const QString& metin = QString());
    void satirKaplayanHucre(int satirSayisi, Paragraf paragraf, const QString& metin);
    void paragrafYaz(Paragraf paragraf, const QString& metin);
    void kapanisSatiri(const QSqlRecord& r);
    // A code's name, escaped for the document; records the found flag. Each code is looked up
    // once per report: the code tables are small and the same few codes come back on every row.
    QString kodAdi(const QString& tablo, const QString& kod);

    struct KodAdi {
        QString ad;
        bool bulundu = false;
    };

    const TDM1& dm_;
    const Clock& clock_;
    QHash<QString, KodAdi> kodAdlari_;  // table and code, separated by a NUL character
};
