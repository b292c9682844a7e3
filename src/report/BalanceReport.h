#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

#include "report/Currency.h"

class TDM1;
class Clock;

// The balance list of one temporary declaration: an HTML document, built line by line straight
// into its stored Windows-1254 form (a large declaration's list runs to many megabytes), that
// shows each item as declared, the declarations and alternative closings that took off it, and
// what remains open. The deadline scan drives it: AnaBaslikAt, the header rows, one block per
// item (HTMLKalemBaslik, a closing row per record, HTMLKalemFinalize), HTMLFinalize. Every text
// that comes from the database is escaped for HTML; the markup itself is fixed.
class BalanceReport {
public:
    BalanceReport(const TDM1& dm, const Clock& clock);

    // The columns the list shows.
    enum class Kolon {
        TICARITANIMI,
        GTIP,
        MENSEIULKEKODU,
        MIKTAR31,
        OLCUBIRIMI31,
        FATURATUTARI,
        FATURADK,
        NETAGIRLIK,
        GONDERILENGUMRUKKODU,
        TESCILTARIHI,
        TESCILNO,
        Sayisi
    };
    // The values of one item or closing row, by column; a column the result lacks is null.
    struct Satir {
        std::array<QVariant, static_cast<int>(Kolon::Sayisi)> degerler;
        QVariant& operator[](std::size_t k) { return degerler[k]; }
        const QVariant& operator[](std::size_t k) const { return degerler[k]; }
    };
    // Where each column sits in a result with these columns (-1 where it has none): a large
    // declaration's rows are read by position, not as records looked up by name.
    static std::array<int, static_cast<int>(Kolon::Sayisi)> kolonSiralari(
        const QSqlRecord& alanlar);
    // A record's values by column.
    static Satir satir(const QSqlRecord& kayit);

    // Empties the buffer and writes the head, the main heading and the opening of the table.
    void AnaBaslikAt(const QString& BeyannameTuru);
    // The declaration row and the column headings of the item rows.
    void HTMLGeciciBeyannameBaslikBilgileri(const QDate& Bugun, int FirmaID,
                                            const QString& BeyannameNo,
                                            const QDateTime& BeyannameTarihi,
                                            const QDateTime& SureSonu);
    // The item row and the heading of its closing rows; HareketAdet closing rows will follow.
    void HTMLKalemBaslik(int HareketAdet, const QSqlRecord& kalem);
    void HTMLKalemBaslik(int HareketAdet, const Satir& kalem);
    // One closing row for an alternative closing (a GECICIALTERNATIF row).
    void HTMLHareketSatirDigerHareketler(const QSqlRecord& alternatif);
    void HTMLHareketSatirDigerHareketler(const Satir& alternatif);
    // One closing row for an item of a later declaration that closes this one.
    void HTMLHareketSatir(const QSqlRecord& hareket);
    void HTMLHareketSatir(const Satir& hareket);
    // The totals closed and the remaining balances of the item.
    void HTMLKalemFinalize(const QSqlRecord& kalem);
    void HTMLKalemFinalize(const Satir& kalem);
    // Closes the table and the document.
    void HTMLFinalize();
    // Makes room at once for a list of this many items and closing rows, so that a large
    // document is not copied each time it outgrows its buffer.
    void yerAyir(qsizetype kalemSayisi, qsizetype kapanisSayisi);

    // The stored file: every line followed by CR LF (the last too), in Windows-1254 without a
    // byte-order mark.
    QByteArray dosyaIcerigi() const;
    // The document's lines read back as text, without their line ends. A character the code
    // page lacks reads back as the reference the stored form holds ("&#10003;").
    QStringList satirlar() const;

private:
    enum class Hiza { Sol = 0, Orta = 1, Sag = 2 };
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

    // One line of the document: its text in Windows-1254, then CR LF.
    void satir_(const char* ascii);
    void satir_(const QString& metin);
    void satirAc();
    void satirKapat();
    void hucre(int sutun, Hiza hiza, Paragraf paragraf, const QString& metin = QString());
    void satirKaplayanHucre(int satirSayisi, Paragraf paragraf, const QString& metin);
    void paragrafYaz(Paragraf paragraf, const QString& metin);

    void kapanisSatiri(const Satir& r);
    // A code's name, escaped for the document; records the found flag. Each code is looked up
    // once per report: the code tables are small and the same few codes come back on every row.
    QString kodAdi(const QString& tablo, const QString& kod);

    // A date field's text, escaped for the document.
    QString tarihAlani(const QVariant& deger);

    struct KodAdi {
        QString ad;
        bool bulundu = false;
    };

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

    // The stored form as it grows: each line in Windows-1254 followed by CR LF.
    QByteArray belge_;
    // The opening line of a cell, by its width in columns (1-3) and its alignment.
    QByteArray hucreAcilislari_[3][3];
    const TDM1& dm_;
    const Clock& clock_;
    QHash<QString, QHash<QString, KodAdi>> kodAdlari_;  // by table, then by code
    QHash<QString, QString> tarihMetinleri_;            // a date text as read, and as written
};

// A row is its values only, and they move in memory as they are: a list of tens of thousands of
// rows grows without moving them one by one.
Q_DECLARE_TYPEINFO(BalanceReport::Satir, Q_RELOCATABLE_TYPE);
