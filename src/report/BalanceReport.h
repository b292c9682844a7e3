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
    enum class Column {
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
        Count
    };
    // The values of one item or closing row, by column; a column the result lacks is null.
    struct Row {
        std::array<QVariant, static_cast<int>(Column::Count)> values;
        QVariant& operator[](std::size_t k) { return values[k]; }
        const QVariant& operator[](std::size_t k) const { return values[k]; }
    };
    // Where each column sits in a result with these columns (-1 where it has none): a large
    // declaration's rows are read by position, not as records looked up by name.
    static std::array<int, static_cast<int>(Column::Count)> columnPositions(
        const QSqlRecord& fields);
    // A record's values by column.
    static Row row(const QSqlRecord& record);

    // Empties the buffer and writes the head, the main heading and the opening of the table.
    void AnaBaslikAt(const QString& BeyannameTuru);
    // The declaration row and the column headings of the item rows.
    void HTMLGeciciBeyannameBaslikBilgileri(const QDate& Bugun, int FirmaID,
                                            const QString& BeyannameNo,
                                            const QDateTime& BeyannameTarihi,
                                            const QDateTime& SureSonu);
    // The item row and the heading of its closing rows; HareketAdet closing rows will follow.
    void HTMLKalemBaslik(int HareketAdet, const QSqlRecord& item);
    void HTMLKalemBaslik(int HareketAdet, const Row& item);
    // One closing row for an alternative closing (a GECICIALTERNATIF row).
    void HTMLHareketSatirDigerHareketler(const QSqlRecord& alternative);
    void HTMLHareketSatirDigerHareketler(const Row& alternative);
    // One closing row for an item of a later declaration that closes this one.
    void HTMLHareketSatir(const QSqlRecord& movement);
    void HTMLHareketSatir(const Row& movement);
    // The totals closed and the remaining balances of the item.
    void HTMLKalemFinalize(const QSqlRecord& item);
    void HTMLKalemFinalize(const Row& item);
    // Closes the table and the document.
    void HTMLFinalize();
    // Makes room at once for a list of this many items and closing rows, so that a large
    // document is not copied each time it outgrows its buffer.
    void reserve(qsizetype itemCount, qsizetype closingCount);

    // The stored file: every line followed by CR LF (the last too), in Windows-1254 without a
    // byte-order mark.
    QByteArray fileContent() const;
    // The document's lines read back as text, without their line ends. A character the code
    // page lacks reads back as the reference the stored form holds ("&#10003;").
    QStringList lines() const;

private:
    enum class Align { Left = 0, Center = 1, Right = 2 };
    enum class Paragraph {
        Empty,
        Plain,
        Bold,
        Centered,
        CenteredBold,
        CenteredBoldItalic,
        CenteredHeading,
        RightAligned,
        RightBoldItalic
    };

    // One line of the document: its text in Windows-1254, then CR LF.
    void line_(const char* ascii);
    void line_(const QString& text);
    void openRow();
    void closeRow();
    void cell(int column, Align align, Paragraph paragraph, const QString& text = QString());
    void rowSpanningCell(int rowCount, Paragraph paragraph, const QString& text);
    void writeParagraph(Paragraph paragraph, const QString& text);

    void closingRow(const Row& r);
    // A code's name, escaped for the document; records the found flag. Each code is looked up
    // once per report: the code tables are small and the same few codes come back on every row.
    QString codeName(const QString& table, const QString& code);

    // A date field's text, escaped for the document.
    QString dateField(const QVariant& value);

    struct CodeName {
        QString name;
        bool found = false;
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
    QByteArray document_;
    // The opening line of a cell, by its width in columns (1-3) and its alignment.
    QByteArray cellOpenings_[3][3];
    const TDM1& dm_;
    const Clock& clock_;
    QHash<QString, QHash<QString, CodeName>> codeNames_;  // by table, then by code
    QHash<QString, QString> dateTexts_;            // a date text as read, and as written
};

// A row is its values only, and they move in memory as they are: a list of tens of thousands of
// rows grows without moving them one by one.
Q_DECLARE_TYPEINFO(BalanceReport::Row, Q_RELOCATABLE_TYPE);
