/*
 * Builds a balance-list report as HTML bytes in Windows-1254 inside document_, one line at a time,
 * each line ended by CR LF. The calls must come in order: AnaBaslikAt clears the buffer and writes
 * the head and the table opening; HTMLGeciciBeyannameBaslikBilgileri writes the declaration's
 * header rows; then, for each item, HTMLKalemBaslik, its closing rows and HTMLKalemFinalize; and
 * HTMLFinalize closes the table. The item header resets the running movement totals that closing
 * rows add to, and the item finalize subtracts them from the item's own values. Code names and
 * date texts are cached in the object, and fileContent or lines hand the result out.
 */
#include "report/BalanceReport.h"

#include <cmath>

#include "data/DataModule.h"
#include "data/Lookups.h"
#include "declaration/WatchedDeclaration.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "os/Platform.h"
#include "report/Cp1254.h"
#include "report/ValueText.h"

namespace {

// The trailing quote and '>' close the style attribute and the td tag; both the prebuilt cell
// openings and rowSpanningCell end with it.
const char* const kCellStyle = "padding:.75pt .75pt .75pt .75pt'>";

QString numberText(double d) {
    return RegionalFormat::instance().generalNumber(d);
}

// A header date: the short date without time; a missing date shows nothing.
QString headerDate(const QDate& d) {
    return d.isValid() ? RegionalFormat::instance().shortDate(d) : QString();
}

QString field(const QVariant& v) {
    return ValueText::html(ValueText::fieldText(v));
}
QString numberField(const QVariant& v) {
    return ValueText::html(ValueText::numberFieldText(v));
}
QString textField(const QVariant& v) {
    return ValueText::fieldText(v);
}
double numberValue(const QVariant& v) {
    return ValueText::number(v);
}

const QVariant& column(const BalanceReport::Row& s, BalanceReport::Column column) {
    // Row slots are indexed by the Column value, the same index kColumnNames uses.
    return s[static_cast<int>(column)];
}

Currency amountValue(const QVariant& v, const char* name) {
    bool ok = true;
    const Currency c = Currency::fromVariant(v, &ok);
    // A value that is not readable as an amount throws DatabaseError, naming the column and the
    // value, so a bad amount stops the report instead of counting as zero.
    if (!ok)
        throw DatabaseError(QStringLiteral("Veritabanı hatası: %1 alanındaki \"%2\" değeri para "
                                           "tutarı olarak okunamadı.")
                                .arg(QLatin1String(name), v.toString()));
    return c;
}

// Entry k names the column read into Row slot k, so this list must follow the Column order.
const char* const kColumnNames[] = {"TICARITANIMI", "GTIP",         "MENSEIULKEKODU",
                                    "MIKTAR31",     "OLCUBIRIMI31", "FATURATUTARI",
                                    "FATURADK",     "NETAGIRLIK",   "GONDERILENGUMRUKKODU",
                                    "TESCILTARIHI", "TESCILNO"};

}  // namespace

BalanceReport::BalanceReport(const TDM1& dm, const Clock& clock) : dm_(dm), clock_(clock) {
    // Prebuilds the nine td openings, spans 1 to 3 times three alignments, at 120 per spanned
    // column; span 2 right gives "  <td width=\"240\" colspan=2 align=right
    // style='width:240;padding:...'>" plus CR LF.
    for (int column = 1; column <= 3; ++column)
        for (Align align : {Align::Left, Align::Center, Align::Right}) {
            const QByteArray width = QByteArray::number(120 * column);
            QByteArray opening = "  <td width=\"" + width + '"';
            if (column > 1) opening += " colspan=" + QByteArray::number(column);
            if (align == Align::Center) opening += " align=center";
            if (align == Align::Right) opening += " align=right";
            opening += " style='width:" + width + ';' + kCellStyle + "\r\n";
            cellOpenings_[column - 1][static_cast<int>(align)] = opening;
        }
}

void BalanceReport::AnaBaslikAt(const QString& BeyannameTuru) {
    // Clears the buffer so that each report starts from an empty document.
    document_.clear();
    for (const char* row :
         {"<html>",
          "<head>",
          "<meta http-equiv=Content-Type content=\"text/html; charset=Windows-1254\">",
          "<meta name=Generator content=\"Microsoft Word 15 (filtered)\">",
          "<title>RAPOR</title>",
          "<style>",
          "<!--",
          " /* Font Definitions */",
          " @font-face",
          "\t{font-family:\"Cambria Math\";",
          "\tpanose-1:2 4 5 3 5 4 6 3 2 4;}",
          " /* Style Definitions */",
          " p.MsoNormal, li.MsoNormal, div.MsoNormal",
          "\t{margin:0cm;",
          "\tmargin-bottom:.0001pt;",
          "\tfont-size:10.0pt;",
          "\tfont-family:\"Times New Roman\",\"serif\";}",
          ".MsoChpDefault",
          "\t{font-size:10.0pt;}",
          "@page WordSection1",
          "\t{size:595.3pt 841.9pt;",
          "\tmargin:70.85pt 70.85pt 70.85pt 70.85pt;}",
          "div.WordSection1",
          "\t{page:WordSection1;}",
          "-->",
          "</style>",
          "<meta http-equiv=Content-Language content=tr>",
          "</head>",
          "",
          "<body lang=TR>",
          "<div class=WordSection1>"})
        line_(row);
    // Only the declaration type is escaped; the rest of the title is fixed text.
    line_(QStringLiteral("<p class=MsoNormal><b>") + ValueText::html(BeyannameTuru) +
           QStringLiteral(" BEYANNAMESİ BAKİYE LİSTESİ</b></p>"));
    line_(
        "<table class=MsoNormalTable border=1 cellpadding=0 width=\"1480\" "
        "style='width:1480'>");
}

void BalanceReport::HTMLFinalize() {
    for (const char* row :
         {"</table>", "<p class=MsoNormal>&nbsp;</p>", "</div>", "</body>", "</html>"})
        line_(row);
}

// Literals are written byte for byte, so only ASCII text belongs in this overload; text with
// Turkish letters goes through the QString overload, which encodes it to Windows-1254.
void BalanceReport::line_(const char* ascii) {
    document_.append(ascii);
    document_.append("\r\n");
}

void BalanceReport::line_(const QString& text) {
    Cp1254::append(document_, text);
    document_.append("\r\n");
}

void BalanceReport::openRow() {
    line_(" <tr>");
}
void BalanceReport::closeRow() {
    line_(" </tr>");
}

void BalanceReport::cell(int column, Align align, Paragraph paragraph, const QString& text) {
    // column is the span, 1 to 3, and picks row column-1 of the prebuilt openings; it is not
    // range-checked.
    document_.append(cellOpenings_[column - 1][static_cast<int>(align)]);
    writeParagraph(paragraph, text);
    line_("  </td>");
}

void BalanceReport::rowSpanningCell(int rowCount, Paragraph paragraph, const QString& text) {
    // Built on each call because the row count varies; the width is fixed at one column, and line_
    // adds the style and ends the line.
    document_.append("  <td width=\"120\" rowspan=");
    document_.append(QByteArray::number(rowCount));
    document_.append(" align=center valign=center style='width:120;");
    line_(kCellStyle);
    writeParagraph(paragraph, text);
    line_("  </td>");
}

// son holds the closing tags that match the opening ones chosen below; Empty writes a non-breaking
// space and ignores text.
void BalanceReport::writeParagraph(Paragraph paragraph, const QString& text) {
    const char* const centered = " align=center style='text-align:center'>";
    const char* const rightAligned = " align=right style='text-align:right'>";
    document_.append("    <p class=MsoNormal");
    const char* son = "</p>";
    switch (paragraph) {
        case Paragraph::Empty:
            line_(">&nbsp;</p>");
            return;
        case Paragraph::Plain:
            document_.append(">");
            break;
        case Paragraph::Bold:
            document_.append("><b>");
            son = "</b></p>";
            break;
        case Paragraph::Centered:
            document_.append(centered);
            break;
        case Paragraph::CenteredBold:
            document_.append(centered).append("<b>");
            son = "</b></p>";
            break;
        case Paragraph::CenteredBoldItalic:
            document_.append(centered).append("<b><i>");
            son = "</i></b></p>";
            break;
        case Paragraph::CenteredHeading:
            document_.append(centered).append("<b><u><i>");
            son = "</i></u></b></p>";
            break;
        case Paragraph::RightAligned:
            document_.append(rightAligned);
            break;
        case Paragraph::RightBoldItalic:
            document_.append(rightAligned).append("<b><i>");
            son = "</i></b></p>";
            break;
    }
    // The text is encoded as it is given, so callers pass it already escaped; the field helpers
    // escape through ValueText::html.
    Cp1254::append(document_, text);
    line_(son);
}

std::array<int, static_cast<int>(BalanceReport::Column::Count)> BalanceReport::columnPositions(
    const QSqlRecord& fields) {
    std::array<int, static_cast<int>(Column::Count)> positions;
    for (int k = 0; k < static_cast<int>(Column::Count); ++k)
        positions[k] = fields.indexOf(QLatin1String(kColumnNames[k]));
    return positions;
}

BalanceReport::Row BalanceReport::row(const QSqlRecord& record) {
    // The positions are looked up again for every record converted.
    const auto positions = columnPositions(record);
    Row s;
    for (int k = 0; k < static_cast<int>(Column::Count); ++k)
        if (positions[k] >= 0) s[k] = record.value(positions[k]);
    return s;
}

QString BalanceReport::codeName(const QString& table, const QString& code) {
    // By table, then by code: a lookup builds no key text of its own.
    QHash<QString, CodeName>& ofTable = codeNames_[table];
    auto it = ofTable.constFind(code);
    if (it == ofTable.constEnd()) {
        CodeName entry;
        entry.name = ValueText::html(KodAdiGetir(dm_, table, code, entry.found));
        it = ofTable.insert(code, entry);
    }
    DegerBulundu = it->found;
    return it->name;
}

QString BalanceReport::dateField(const QVariant& value) {
    // Reading a date text costs a look at the time-zone rules each time, and the closings of a
    // declaration share a few dates: each text is read once per report.
    if (value.typeId() != QMetaType::QString)
        return ValueText::html(ValueText::dateFieldText(value));
    const QString text = value.toString();
    auto it = dateTexts_.constFind(text);
    if (it == dateTexts_.constEnd())
        it = dateTexts_.insert(text, ValueText::html(ValueText::dateFieldText(value)));
    return *it;
}

void BalanceReport::HTMLGeciciBeyannameBaslikBilgileri(const QDate& Bugun, int FirmaID,
                                                       const QString& BeyannameNo,
                                                       const QDateTime& BeyannameTarihi,
                                                       const QDateTime& SureSonu) {
    const QString companyName = ValueText::html(FirmaAdiGetir(dm_, QString::number(FirmaID)));
    // The remaining days count from clock_.today(), while the Bugün cell shows the Bugun argument;
    // an invalid SureSonu leaves both that cell and its date empty.
    const QString daysLeftText =
        SureSonu.isValid() ? numberText(WatchedDeclaration::fractionalDaysUntil(SureSonu, clock_.today()))
                           : QString();

    // Spans 3+3+2+2+1+1 = 12, the same width as the heading row below (2 + 7 + 3).
    openRow();
    cell(3, Align::Center, Paragraph::Bold, companyName);
    cell(3, Align::Left, Paragraph::Bold,
          QStringLiteral("Beyanname No: ") + ValueText::html(BeyannameNo));
    cell(2, Align::Left, Paragraph::Bold,
          QStringLiteral("Beyanname Tarihi: ") + headerDate(BeyannameTarihi.date()));
    cell(2, Align::Left, Paragraph::Bold,
          QStringLiteral("Süre Sonu: ") + headerDate(SureSonu.date()));
    cell(1, Align::Left, Paragraph::Bold, QStringLiteral("Bugün: ") + headerDate(Bugun));
    cell(1, Align::Left, Paragraph::Bold, QStringLiteral("Kalan Gün: ") + daysLeftText);
    closeRow();

    openRow();
    cell(2, Align::Center, Paragraph::CenteredBold, QStringLiteral("Mal Cinsi"));
    for (const char* heading : {"GTİP", "Menşei", "Miktarı", "Kalem Fiyatı", "Kalem Ağırlığı",
                               "Birim Kıymet", "Birim Ağırlık"})
        cell(1, Align::Center, Paragraph::CenteredBold, QString::fromUtf8(heading));
    cell(3, Align::Center, Paragraph::Empty);
    closeRow();
}

void BalanceReport::HTMLKalemBaslik(int HareketAdet, const QSqlRecord& item) {
    HTMLKalemBaslik(HareketAdet, row(item));
}

void BalanceReport::HTMLKalemBaslik(int HareketAdet, const Row& item) {
    // The first 34 characters are cut before escaping, so an escape sequence is never split.
    const QString description =
        ValueText::firstCharacters(textField(column(item, Column::TICARITANIMI)), 34);
    const QString invoiceCurrency = field(column(item, Column::FATURADK));
    const double quantity = numberValue(column(item, Column::MIKTAR31));

    // The unit value divides the amount as a Currency; the unit weight stays 0 for a zero quantity
    // or a non-finite result, so 250 KG over 100 gives 2.5.
    const Currency unitValue =
        Currency::quotient(amountValue(column(item, Column::FATURATUTARI), "FATURATUTARI"), quantity);
    double unitWeight = 0.0;
    if (quantity != 0.0) {
        unitWeight = numberValue(column(item, Column::NETAGIRLIK)) / quantity;
        if (!std::isfinite(unitWeight)) unitWeight = 0.0;
    }

    openRow();
    cell(2, Align::Center, Paragraph::Centered, ValueText::html(description));
    cell(1, Align::Center, Paragraph::Centered, field(column(item, Column::GTIP)));
    cell(1, Align::Center, Paragraph::Centered,
          codeName(CodeTable::ULKELER, textField(column(item, Column::MENSEIULKEKODU))));
    cell(1, Align::Right, Paragraph::RightAligned,
          numberField(column(item, Column::MIKTAR31)) + QLatin1Char(' ') +
              codeName(CodeTable::OLCUBIRIMLERI, textField(column(item, Column::OLCUBIRIMI31))));
    cell(1, Align::Right, Paragraph::RightAligned,
          numberField(column(item, Column::FATURATUTARI)) + QLatin1Char(' ') + invoiceCurrency);
    cell(1, Align::Right, Paragraph::RightAligned,
          numberField(column(item, Column::NETAGIRLIK)) + QStringLiteral(" KG"));
    cell(1, Align::Right, Paragraph::RightAligned,
          numberText(unitValue.toDouble()) + QLatin1Char(' ') + invoiceCurrency);
    cell(1, Align::Right, Paragraph::RightAligned, numberText(unitWeight) + QStringLiteral(" KG"));
    closeRow();

    openRow();
    // The rowspan covers this heading row, one row per movement and the two totals rows, so
    // HareketAdet must equal the closing rows that follow: two movements give 5.
    rowSpanningCell(HareketAdet + 3, Paragraph::CenteredHeading,
                       QStringLiteral("İhracat Detayları"));
    for (const char* heading : {"İhracat Gümrüğü", "Beyanname Tarihi", "Beyanname No", "İhr.Miktarı",
                               "İhr.Kalem Fiyatı", "İhr.Kalem Ağırlığı"})
        cell(1, Align::Center, Paragraph::CenteredHeading, QString::fromUtf8(heading));
    cell(2, Align::Center, Paragraph::Empty);
    closeRow();

    // These totals start each item at zero; the unit and the currency are kept because the
    // finalize step reads them from here, not from its own item.
    HareketMiktar = 0.0;
    HareketTutar = Currency();
    HareketNetKG = 0.0;
    KalemOlcuBirimi = textField(column(item, Column::OLCUBIRIMI31));
    KalemFaturaDK = textField(column(item, Column::FATURADK));
}

void BalanceReport::closingRow(const Row& r) {
    const QVariant quantity = column(r, Column::MIKTAR31);
    const QVariant amount = column(r, Column::FATURATUTARI);
    const QVariant netKG = column(r, Column::NETAGIRLIK);
    openRow();
    cell(1, Align::Left, Paragraph::Plain,
          codeName(CodeTable::GUMRUKLER, textField(column(r, Column::GONDERILENGUMRUKKODU))));
    cell(1, Align::Center, Paragraph::Centered, dateField(column(r, Column::TESCILTARIHI)));
    cell(1, Align::Center, Paragraph::Centered, field(column(r, Column::TESCILNO)));
    cell(1, Align::Right, Paragraph::RightAligned,
          numberField(quantity) + QLatin1Char(' ') +
              codeName(CodeTable::OLCUBIRIMLERI, textField(column(r, Column::OLCUBIRIMI31))));
    cell(1, Align::Right, Paragraph::RightAligned,
          numberField(amount) + QLatin1Char(' ') + field(column(r, Column::FATURADK)));
    cell(1, Align::Right, Paragraph::RightAligned, numberField(netKG) + QStringLiteral(" KG"));
    cell(2, Align::Center, Paragraph::Empty);
    closeRow();

    // The quantity and the weight sum as doubles, while the amount sums as a Currency.
    HareketMiktar += numberValue(quantity);
    HareketTutar += amountValue(amount, "FATURATUTARI");
    HareketNetKG += numberValue(netKG);
}

void BalanceReport::HTMLHareketSatirDigerHareketler(const QSqlRecord& alternative) {
    // Both overloads and both row kinds go through closingRow, so alternatives and movements look
    // the same and add to the same totals.
    closingRow(row(alternative));
}

void BalanceReport::HTMLHareketSatirDigerHareketler(const Row& alternative) {
    closingRow(alternative);
}

void BalanceReport::HTMLHareketSatir(const QSqlRecord& movement) {
    closingRow(row(movement));
}

void BalanceReport::HTMLHareketSatir(const Row& movement) {
    closingRow(movement);
}

void BalanceReport::HTMLKalemFinalize(const QSqlRecord& item) {
    HTMLKalemFinalize(row(item));
}

void BalanceReport::HTMLKalemFinalize(const Row& item) {
    // The unit comes from the item header's saved code, not from the item passed here.
    const QString unit = codeName(CodeTable::OLCUBIRIMLERI, KalemOlcuBirimi);
    openRow();
    cell(3, Align::Center, Paragraph::Centered, QStringLiteral("Toplam Çıkışlar"));
    cell(1, Align::Right, Paragraph::RightAligned, numberText(HareketMiktar) + QLatin1Char(' ') + unit);
    cell(1, Align::Right, Paragraph::RightAligned,
          numberText(HareketTutar.toDouble()) + QLatin1Char(' ') + ValueText::html(KalemFaturaDK));
    cell(1, Align::Right, Paragraph::RightAligned, numberText(HareketNetKG) + QStringLiteral(" KG"));
    cell(2, Align::Center, Paragraph::Empty);
    closeRow();

    // An item of 100 with movements of 60 and 30 leaves 10, which brings up the warning below.
    KalanMiktar = numberValue(column(item, Column::MIKTAR31)) - HareketMiktar;
    KalanTutar = amountValue(column(item, Column::FATURATUTARI), "FATURATUTARI") - HareketTutar;
    KalanNetKG = numberValue(column(item, Column::NETAGIRLIK)) - HareketNetKG;

    // This is the same key as above, so it is served from the cache.
    const QString remainingUnit = codeName(CodeTable::OLCUBIRIMLERI, KalemOlcuBirimi);
    openRow();
    cell(3, Align::Center, Paragraph::CenteredBoldItalic, QStringLiteral("Kalan Bakiyeler"));
    cell(1, Align::Right, Paragraph::RightBoldItalic,
          numberText(KalanMiktar) + QLatin1Char(' ') + remainingUnit);
    cell(1, Align::Right, Paragraph::RightBoldItalic,
          numberText(KalanTutar.toDouble()) + QLatin1Char(' ') + ValueText::html(KalemFaturaDK));
    cell(1, Align::Right, Paragraph::RightBoldItalic, numberText(KalanNetKG) + QStringLiteral(" KG"));
    // Strict: a balance of exactly zero is closed; one positive balance is enough to warn.
    if (KalanMiktar > 0.0 || KalanTutar.isPositive() || KalanNetKG > 0.0)
        cell(2, Align::Center, Paragraph::CenteredBold, QStringLiteral("KALAN BAKİYELERİNİZ VAR"));
    else
        cell(2, Align::Center, Paragraph::Empty);
    closeRow();

    // Cleared after being written, so no balance carries over to the next item.
    KalanMiktar = 0.0;
    KalanTutar = Currency();
    KalanNetKG = 0.0;
}

void BalanceReport::reserve(qsizetype itemCount, qsizetype closingCount) {
    // An item's block (two rows, headings and totals) takes about 3.5 KB, a closing row about
    // 1.3 KB; a little more is asked for, as a document that outgrows its room is copied whole.
    const qsizetype bytes = document_.size() + 4096 * itemCount + 1536 * closingCount + 4096;
    // Enough room already means no new allocation and no advice.
    if (bytes <= document_.capacity()) return;
    document_.reserve(bytes);
    // Fresh memory arrives a 4 KB page at a time, each page a fault when first written.
    Os::adviseHugePages(document_.data(), static_cast<std::size_t>(document_.capacity()));
}

QByteArray BalanceReport::fileContent() const {
    // The bytes are already in Windows-1254 with CR LF line ends, ready to be written as the
    // report file.
    return document_;
}

QStringList BalanceReport::lines() const {
    // An empty document splits into a single empty string, which removeLast takes out, leaving an
    // empty list.
    QStringList lines = Cp1254::decode(document_).split(QStringLiteral("\r\n"));
    lines.removeLast();  // every line ends in CR LF, the last too
    return lines;
}
