#include "mail/SettingsStore.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "data/SqlValue.h"
#include "mail/SecretBox.h"
#include "mail/SetMailSettings.h"

namespace {
// Widths of the text columns; a longer text is stored cut to them.
constexpr int kGenislik = 100;
constexpr int kSmsServisGenisligi = 255;
constexpr int kSmsTestNumarasiGenisligi = 13;

QString kes(const QString& metin, int genislik) {
    return metin.left(genislik);
}

// A stored whole number; anything that is not one gives the fallback.
int sayiYaDa(const QVariant& deger, int yedek) {
    int sayi = 0;
    return tamSayiOku(SqlValue::text(deger), sayi) ? sayi : yedek;
}

int bit(bool b) {
    return b ? 1 : 0;
}

const QString kAyarSorgusu = QStringLiteral("SELECT * FROM MESAJAYAR");
// Appends the row, the record's columns in the order of the table.
const QString kEkleKomutu = QStringLiteral(
    "INSERT INTO MESAJAYAR (EPOSTASUNUCUADI, EPOSTAHESAPADI, EPOSTASUNUCUPORT, EPOSTASIFRE, "
    "EPOSTATESTADRES, EPOSTAACIK, SMSSERVISADRES, SMSKULLANICIADI, SMSSIFRE, SMSTESTNUMBER, "
    "SMSACIK, KONTROLDAKIKAARALIGI, SAATLIKMAILADEDI) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)");

// The settings row among the rows of kAyarSorgusu: the one with the lowest key. SQL Server
// returns that one first; PostgreSQL moves a row behind the others once it is updated, so
// taking whichever comes first would load and save a different row after the first save
// when a table holds more than one.
const QSqlRecord& ayarSatiri(const QList<QSqlRecord>& satirlar) {
    qsizetype ilk = 0;
    for (qsizetype i = 1; i < satirlar.size(); ++i)
        if (SqlValue::integer(satirlar.at(i).value(QStringLiteral("MESAJAYARID"))) <
            SqlValue::integer(satirlar.at(ilk).value(QStringLiteral("MESAJAYARID"))))
            ilk = i;
    return satirlar.at(ilk);
}
}  // namespace

SettingsStore::SettingsStore(TDM1& dm, SecretBox& secrets) : dm_(dm), secrets_(secrets) {}

void SettingsStore::AyarlariGetir() {
    QList<QSqlRecord> satirlar = dm_.readAll(kAyarSorgusu);
    if (satirlar.isEmpty()) {
        dm_.exec(kEkleKomutu, {varsayilanSunucu(), varsayilanHesap(), 587, QStringLiteral(""),
                               varsayilanTestAdresi(), 0, QStringLiteral(""), QStringLiteral(""),
                               QStringLiteral(""), QStringLiteral(""), 0, 60, 80});
        satirlar = dm_.readAll(kAyarSorgusu);
    }
    const QSqlRecord& r = ayarSatiri(satirlar);
    // Open the passwords first, so a key problem leaves the record as it was.
    const QString ePostaSifre = secrets_.ac(SqlValue::text(r.value(QStringLiteral("EPOSTASIFRE"))));
    const QString smsSifre = secrets_.ac(SqlValue::text(r.value(QStringLiteral("SMSSIFRE"))));

    SettingsRecord& a = dm_.ayarlar;
    a.msj_ePostaSunucuAdi = SqlValue::text(r.value(QStringLiteral("EPOSTASUNUCUADI")));
    a.msj_ePostaHesapAdi = SqlValue::text(r.value(QStringLiteral("EPOSTAHESAPADI")));
    a.msj_ePostaSunucuPort = sayiYaDa(r.value(QStringLiteral("EPOSTASUNUCUPORT")), 587);
    a.msj_ePostaSifre = ePostaSifre;
    a.msj_ePostaTestAdres = SqlValue::text(r.value(QStringLiteral("EPOSTATESTADRES")));
    a.msj_ePostaAcik = SqlValue::boolean(r.value(QStringLiteral("EPOSTAACIK")));
    a.msj_SMSServisAdres = SqlValue::text(r.value(QStringLiteral("SMSSERVISADRES")));
    a.msj_SMSKullaniciAdi = SqlValue::text(r.value(QStringLiteral("SMSKULLANICIADI")));
    a.msj_SMSSifre = smsSifre;
    a.msj_SMSTestNumber = SqlValue::text(r.value(QStringLiteral("SMSTESTNUMBER")));
    a.msj_SMSAcik = SqlValue::boolean(r.value(QStringLiteral("SMSACIK")));
    // The cap is taken as it stands; a null column counts as 0.
    a.msj_ePostaSaatlikMailAdet =
        int(SqlValue::integer(r.value(QStringLiteral("SAATLIKMAILADEDI"))));
    a.msj_KontrolDakikaAraligi = sayiYaDa(r.value(QStringLiteral("KONTROLDAKIKAARALIGI")), 60);
}

namespace {
// The protected form of a password cut to its column's width. Throws SecretError when even
// that does not fit the widened password column (only passwords with very many non-ASCII
// letters get there), so that no stored password is ever cut in its protected form.
QString korunmusSifre(SecretBox& kutu, const QString& sifre, const char* hangisi) {
    const QString korunmus = kutu.koru(kes(sifre, kGenislik));
    if (korunmus.size() > SchemaUpgrade::kSifreKolonGenisligi)
        throw SecretError(QStringLiteral("%1 korumalı olarak kaydedilemeyecek kadar uzun; "
                                         "daha kısa ya da daha az Türkçe harf içeren bir şifre "
                                         "girin.")
                              .arg(QString::fromUtf8(hangisi)));
    return korunmus;
}
}  // namespace

void SettingsStore::AyarlariKaydet() {
    const SettingsRecord& a = dm_.ayarlar;
    const QString ePostaSifre = korunmusSifre(secrets_, a.msj_ePostaSifre, "ePosta şifresi");
    const QString smsSifre = korunmusSifre(secrets_, a.msj_SMSSifre, "SMS şifresi");
    QVariantList degerler{kes(a.msj_ePostaSunucuAdi, kGenislik),
                          kes(a.msj_ePostaHesapAdi, kGenislik),
                          a.msj_ePostaSunucuPort,
                          ePostaSifre,
                          kes(a.msj_ePostaTestAdres, kGenislik),
                          bit(a.msj_ePostaAcik),
                          kes(a.msj_SMSServisAdres, kSmsServisGenisligi),
                          kes(a.msj_SMSKullaniciAdi, kGenislik),
                          smsSifre,
                          kes(a.msj_SMSTestNumber, kSmsTestNumarasiGenisligi),
                          bit(a.msj_SMSAcik),
                          a.msj_KontrolDakikaAraligi,
                          a.msj_ePostaSaatlikMailAdet};

    const QList<QSqlRecord> satirlar = dm_.readAll(kAyarSorgusu);
    if (satirlar.isEmpty()) {
        dm_.exec(kEkleKomutu, degerler);
        return;
    }
    degerler << ayarSatiri(satirlar).value(QStringLiteral("MESAJAYARID"));
    dm_.exec(QStringLiteral(
                 "UPDATE MESAJAYAR SET EPOSTASUNUCUADI = ?, EPOSTAHESAPADI = ?, "
                 "EPOSTASUNUCUPORT = ?, EPOSTASIFRE = ?, EPOSTATESTADRES = ?, EPOSTAACIK = ?, "
                 "SMSSERVISADRES = ?, SMSKULLANICIADI = ?, SMSSIFRE = ?, SMSTESTNUMBER = ?, "
                 "SMSACIK = ?, KONTROLDAKIKAARALIGI = ?, SAATLIKMAILADEDI = ? "
                 "WHERE MESAJAYARID = ?"),
             degerler);
}
