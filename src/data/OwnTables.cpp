#include "data/OwnTables.h"

namespace OwnTables {

TableDefinition messagePlan() {
    return {QStringLiteral("MESAJPLAN"),
            {{QStringLiteral("MESAJPLANID"), QStringLiteral("int identity")},
             {QStringLiteral("KONUTURU"), QStringLiteral("int")},
             {QStringLiteral("KACGUNKALA"), QStringLiteral("int")},
             {QStringLiteral("MESAJTIPI"), QStringLiteral("int")},
             {QStringLiteral("DOSYAYIOLUSTURANAGONDER"), QStringLiteral("bit")},
             {QStringLiteral("DOSYAYITESCILEDENEGONDER"), QStringLiteral("bit")},
             {QStringLiteral("YONETICIYEGONDER"), QStringLiteral("bit")},
             {QStringLiteral("MUSTERIYEGONDER"), QStringLiteral("bit")}},
            QStringLiteral("MESAJPLANID"),
            std::nullopt};
}

TableDefinition sentMessageLog() {
    return {QStringLiteral("GIDENMESAJLOG"),
            {{QStringLiteral("GIDENMESAJLOGID"), QStringLiteral("int identity")},
             {QStringLiteral("KONUTURU"), QStringLiteral("int")},
             {QStringLiteral("KACGUNKALA"), QStringLiteral("int")},
             {QStringLiteral("MESAJTIPI"), QStringLiteral("int")},
             {QStringLiteral("DOSYAID"), QStringLiteral("int")},
             {QStringLiteral("KONU"), QStringLiteral("varchar(255)")},
             {QStringLiteral("MESAJ"), QStringLiteral("varchar(500)")},
             {QStringLiteral("EKI"), QStringLiteral("ntext")},
             {QStringLiteral("KIMEGITTI"), QStringLiteral("varchar(255)")},
             {QStringLiteral("GONDERIMZAMANI"), QStringLiteral("datetime")}},
            QStringLiteral("GIDENMESAJLOGID"),
            std::nullopt};
}

TableDefinition settingsRow() {
    return {QStringLiteral("MESAJAYAR"),
            {{QStringLiteral("MESAJAYARID"), QStringLiteral("int identity")},
             {QStringLiteral("EPOSTASUNUCUADI"), QStringLiteral("varchar(100)")},
             {QStringLiteral("EPOSTAHESAPADI"), QStringLiteral("varchar(100)")},
             {QStringLiteral("EPOSTASUNUCUPORT"), QStringLiteral("int")},
             {QStringLiteral("EPOSTASIFRE"), QStringLiteral("varchar(100)")},
             {QStringLiteral("EPOSTATESTADRES"), QStringLiteral("varchar(100)")},
             {QStringLiteral("EPOSTAACIK"), QStringLiteral("bit")},
             {QStringLiteral("SMSSERVISADRES"), QStringLiteral("varchar(255)")},
             {QStringLiteral("SMSKULLANICIADI"), QStringLiteral("varchar(100)")},
             {QStringLiteral("SMSSIFRE"), QStringLiteral("varchar(100)")},
             {QStringLiteral("SMSTESTNUMBER"), QStringLiteral("varchar(13)")},
             {QStringLiteral("SMSACIK"), QStringLiteral("bit")},
             {QStringLiteral("KONTROLDAKIKAARALIGI"), QStringLiteral("int")},
             {QStringLiteral("SAATLIKMAILADEDI"), QStringLiteral("int")}},
            QStringLiteral("MESAJAYARID"),
            std::nullopt};
}

TableDefinition alternativeClosings() {
    return {QStringLiteral("GECICIALTERNATIF"),
            {{QStringLiteral("GECICIALTERNATIFID"), QStringLiteral("int identity")},
             {QStringLiteral("KALEMID"), QStringLiteral("int")},
             {QStringLiteral("GONDERILENGUMRUKKODU"), QStringLiteral("varchar(6)")},
             {QStringLiteral("TESCILNO"), QStringLiteral("varchar(16)")},
             {QStringLiteral("TESCILTARIHI"), QStringLiteral("datetime")},
             {QStringLiteral("MIKTAR31"), QStringLiteral("numeric(18,2)")},
             {QStringLiteral("OLCUBIRIMI31"), QStringLiteral("varchar(3)")},
             {QStringLiteral("FATURATUTARI"), QStringLiteral("numeric(18,2)")},
             {QStringLiteral("FATURADK"), QStringLiteral("varchar(3)")},
             {QStringLiteral("NETAGIRLIK"), QStringLiteral("numeric(18,2)")},
             {QStringLiteral("TICARITANIMI"), QStringLiteral("varchar(210)")}},
            QStringLiteral("GECICIALTERNATIFID"),
            ForeignKeyDefinition{QStringLiteral("FK_GECICIAL_REFERENCE_KALEMLER"),
                                 QStringLiteral("KALEMID"), QStringLiteral("KALEMLER"),
                                 QStringLiteral("KALEMID")}};
}

// One row per EPOSTAQUE row that failed at least once. EPOSTAQUE belongs to the programs that
// fill it, so what the drain remembers about a row lives here, keyed by its EPOSTAQUEID; the
// row goes with a successful send, or with the queue row when someone else removes that.
TableDefinition queueAttempts() {
    return {QStringLiteral("EPOSTADENEME"),
            {{QStringLiteral("EPOSTAQUEID"), QStringLiteral("int")},
             {QStringLiteral("DENEMESAYISI"), QStringLiteral("int")},
             // Permanent refusals in a row; any other outcome sets it back to 0.
             {QStringLiteral("KALICIHATASAYISI"), QStringLiteral("int")},
             {QStringLiteral("ILKDENEME"), QStringLiteral("datetime")},
             {QStringLiteral("SONDENEME"), QStringLiteral("datetime")},
             {QStringLiteral("SONHATATURU"), QStringLiteral("varchar(20)")},
             {QStringLiteral("SONHATA"), QStringLiteral("varchar(500)")},
             {QStringLiteral("BEKLETILIYOR"), QStringLiteral("bit")}},
            QStringLiteral("EPOSTAQUEID"),
            std::nullopt};
}

// One row per program that runs checks on the database (a service, a tray program, a run of
// --once), keyed by the computer, the user and the kind of program, and updated at each of its
// checks: the table stays as small as the number of programs, and --status reads the latest
// check of each in one statement. Rows of programs that have not checked for a long time are
// removed by the next program that starts checking.
TableDefinition checkOutcomes() {
    return {QStringLiteral("KONTROLDURUMU"),
            {{QStringLiteral("PROGRAMKIMLIGI"), QStringLiteral("varchar(255)")},
             {QStringLiteral("PROGRAM"), QStringLiteral("varchar(20)")},
             {QStringLiteral("BILGISAYAR"), QStringLiteral("varchar(100)")},
             {QStringLiteral("KULLANICI"), QStringLiteral("varchar(100)")},
             {QStringLiteral("BASLANGIC"), QStringLiteral("datetime")},
             {QStringLiteral("BITIS"), QStringLiteral("datetime")},
             // suruyor, basarili, fail or atlandi
             {QStringLiteral("SONUC"), QStringLiteral("varchar(20)")},
             {QStringLiteral("HATATURU"), QStringLiteral("varchar(20)")},
             {QStringLiteral("HATA"), QStringLiteral("varchar(500)")},
             {QStringLiteral("GONDERILEMEYEN"), QStringLiteral("int")}},
            QStringLiteral("PROGRAMKIMLIGI"),
            std::nullopt};
}

// One row: an identifier drawn at random by the first upgrade, which every workstation and
// service reads alike, whatever path or server name reaches the database (see DatabaseIdentity).
TableDefinition databaseIdentity() {
    return {QStringLiteral("VERITABANIKIMLIK"),
            {{QStringLiteral("KIMLIK"), QStringLiteral("varchar(36)")}},
            QStringLiteral("KIMLIK"),
            std::nullopt};
}

}  // namespace OwnTables
