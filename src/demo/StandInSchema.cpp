#include "demo/StandInSchema.h"

#include <QList>

#include "data/DataModule.h"
#include "data/TableDefinition.h"

namespace StandInSchema {

namespace {
// Pairs a column name with its type text, both read as Latin-1.
ColumnDefinition k(const char* name, const char* type) {
    return {QString::fromLatin1(name), QString::fromLatin1(type)};
}

// Builds a table definition from its name, its columns and the name of its key column; the last
// member is left empty.
TableDefinition table(const char* name, const char* key, QList<ColumnDefinition> columns) {
    return {QString::fromLatin1(name), std::move(columns), QString::fromLatin1(key),
            std::nullopt};
}

// The columns the program names in its queries, in the value kinds it reads them with. The
// columns the upgrade adds are left out on purpose: a new customs database lacks them.
QList<TableDefinition> customsTables(bool queueTable) {
    // Tables are created in this list's order. No column here refers to another table, so the
    // order is free to change.
    QList<TableDefinition> t;
    t << table("ADRES", "ADRESID",
               {k("ADRESID", "int identity"), k("ADI", "varchar(150)"), k("VERGINO", "varchar(11)"),
                k("ADRES", "varchar(255)"), k("SEHIR", "varchar(40)")});
    t << table("KULLANICI", "KULLANICIID",
               {k("KULLANICIID", "int identity"), k("LOGONADI", "varchar(30)"),
                k("ADISOYADI", "varchar(60)")});
    t << table(
        "DOSYALAR", "DOSYAID",
        {k("DOSYAID", "int identity"), k("DOSYAYIL", "int"), k("DOSYANO", "int"),
         k("ALICIADRESID", "int"), k("GONDERICIADRESID", "int"), k("TESCILNO", "varchar(16)"),
         k("TESCILTARIHI", "datetime"), k("REJIMKODU", "varchar(4)"),
         k("GONDERILENGUMRUKKODU", "varchar(6)"), k("BEYANNAMEOLUSTURAN", "int"),
         k("BEYANNAMETESCILALAN", "int"), k("BEYANNAMEIPTAL", "int")});
    t << table("KALEMLER", "KALEMID",
               {k("KALEMID", "int identity"), k("DOSYAID", "int"), k("KALEMSIRANO", "int"),
                k("GTIP", "varchar(12)"), k("TICARITANIMI", "varchar(210)"),
                k("BRUTAGIRLIK", "numeric(18,2)"), k("NETAGIRLIK", "numeric(18,2)"),
                k("FATURATUTARI", "numeric(18,2)"), k("FATURADK", "varchar(3)"),
                k("MIKTAR31", "numeric(18,2)"), k("OLCUBIRIMI31", "varchar(3)"),
                k("MENSEIULKEKODU", "varchar(3)")});
    t << table("GECICI", "GECICIID",
               {k("GECICIID", "int identity"), k("DOSYAID", "int"), k("IZINTAKIPNO", "varchar(20)"),
                k("IZINTAKIPTARIHI", "datetime"), k("SUREBITISTARIHI", "datetime"),
                k("EKSUREBITISTARIHI", "datetime"), k("KAPATILDI", "int")});
    t << table("SABITLER", "SABITID",
               {k("SABITID", "int identity"), k("FIRMAADI", "varchar(150)")});
    // The three code tables are keyed by a text KODU with no identity column, so every insert must
    // supply its own unique code.
    t << table("GUMRUKLER", "KODU", {k("KODU", "varchar(6)"), k("ADI", "varchar(100)")});
    t << table("ULKELER", "KODU", {k("KODU", "varchar(3)"), k("ADI", "varchar(100)")});
    t << table("OLCUBIRIMLERI", "KODU", {k("KODU", "varchar(3)"), k("ADI", "varchar(100)")});
    // With queueTable false there is no EPOSTAQUE table at all, for callers that need the database
    // without the mail queue.
    if (queueTable)
        t << table("EPOSTAQUE", "EPOSTAQUEID",
                   {k("EPOSTAQUEID", "int identity"), k("DOSYAID", "int"),
                    k("KIMEGIDECEK", "varchar(255)"), k("KONUTURU", "int"), k("MESAJTIPI", "int"),
                    k("KONU", "varchar(255)"), k("MESAJ", "varchar(500)"), k("EKI1", "ntext"),
                    k("EKI1ADI", "varchar(255)"), k("EKI2", "ntext"), k("EKI2ADI", "varchar(255)"),
                    k("EKI3", "ntext"), k("EKI3ADI", "varchar(255)"), k("EKLEMEZAMANI", "datetime"),
                    k("KULLANICIID", "int")});
    return t;
}
}  // namespace

void build(const TDM1& dm, const Options& options) {
    // Each table is sent as a separate statement. A DatabaseError from one stops the loop, and
    // later tables are not created.
    for (const TableDefinition& t : customsTables(options.queueTable))
        dm.exec(dm.dialect().createTableStatement(t));
    // Only FIRMAADI is given; SABITID is filled by its identity column.
    if (options.constantsRow)
        dm.exec(QStringLiteral("INSERT INTO SABITLER (FIRMAADI) VALUES (?)"),
                {QStringLiteral("Örnek Gümrük Müşavirliği Ltd. Şti.")});
}

}  // namespace StandInSchema
