#include "mail/SettingsStore.h"

#include <QSqlRecord>

#include "data/DataModule.h"
#include "data/SchemaUpgrade.h"
#include "data/SqlValue.h"
#include "helpers/SecretScrubber.h"
#include "mail/SecretBox.h"

namespace {
// Widths of the text columns; a longer text is stored cut to them.
constexpr int kGenislik = 100;
constexpr int kSmsServisGenisligi = 255;
constexpr int kSmsTestNumarasiGenisligi = 13;

QString cut(const QString& metin, int genislik) {
    return metin.left(genislik);
}

int bit(bool b) {
    return b ? 1 : 0;
}

// The values of a row in the column order of kEkleKomutu, the passwords in their stored form.
QVariantList satirDegerleri(const SettingsRecord& a, const QString& ePostaSifre,
                            const QString& smsSifre) {
    return {cut(a.msj_ePostaSunucuAdi, kGenislik),
            cut(a.msj_ePostaHesapAdi, kGenislik),
            a.msj_ePostaSunucuPort,
            ePostaSifre,
            cut(a.msj_ePostaTestAdres, kGenislik),
            bit(a.msj_ePostaAcik),
            cut(a.msj_SMSServisAdres, kSmsServisGenisligi),
            cut(a.msj_SMSKullaniciAdi, kGenislik),
            smsSifre,
            cut(a.msj_SMSTestNumber, kSmsTestNumarasiGenisligi),
            bit(a.msj_SMSAcik),
            a.msj_KontrolDakikaAraligi,
            a.msj_ePostaSaatlikMailAdet};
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

QString SettingsStore::keyFile() const {
    return secrets_.keyFile();
}

void SettingsStore::AyarlariGetir() {
    QList<QSqlRecord> satirlar = dm_.readAll(kAyarSorgusu);
    if (satirlar.isEmpty()) {
        // The new row's passwords are empty: stored as they are, they need no key.
        dm_.exec(kEkleKomutu, satirDegerleri(SettingsRecord::newRow(), Settings::EPostaSifre.value(),
                                             Settings::SMSSifre.value()));
        satirlar = dm_.readAll(kAyarSorgusu);
    }
    const QSqlRecord& r = ayarSatiri(satirlar);
    // Open the passwords first, so a key problem leaves the record as it was.
    const QString ePostaSifre = secrets_.ac(SqlValue::text(r.value(Settings::EPostaSifre.name())));
    const QString smsSifre = secrets_.ac(SqlValue::text(r.value(Settings::SMSSifre.name())));
    SecretScrubber::remember(ePostaSifre);
    SecretScrubber::remember(smsSifre);

    using namespace Settings;
    SettingsRecord a;
    a.msj_ePostaSunucuAdi = SqlValue::text(r.value(EPostaSunucuAdi.name()));
    a.msj_ePostaHesapAdi = SqlValue::text(r.value(EPostaHesapAdi.name()));
    a.msj_ePostaSunucuPort = storedNumber(r.value(EPostaSunucuPort.name()), EPostaSunucuPort);
    a.msj_ePostaSifre = ePostaSifre;
    a.msj_ePostaTestAdres = SqlValue::text(r.value(EPostaTestAdres.name()));
    a.msj_ePostaAcik = SqlValue::boolean(r.value(EPostaAcik.name()));
    a.msj_SMSServisAdres = SqlValue::text(r.value(SMSServisAdres.name()));
    a.msj_SMSKullaniciAdi = SqlValue::text(r.value(SMSKullaniciAdi.name()));
    a.msj_SMSSifre = smsSifre;
    a.msj_SMSTestNumber = SqlValue::text(r.value(SMSTestNumber.name()));
    a.msj_SMSAcik = SqlValue::boolean(r.value(SMSAcik.name()));
    // The cap is taken as it stands; a null column counts as 0.
    a.msj_ePostaSaatlikMailAdet = int(SqlValue::integer(r.value(SaatlikMailAdedi.name())));
    a.msj_KontrolDakikaAraligi =
        storedNumber(r.value(KontrolDakikaAraligi.name()), KontrolDakikaAraligi);
    kayit_ = a;
}

namespace {
// The protected form of a password cut to its column's width. Throws SecretError when even
// that does not fit the widened password column (only passwords with very many non-ASCII
// letters get there), so that no stored password is ever cut in its protected form.
QString korunmusSifre(SecretBox& kutu, const QString& sifre, const char* hangisi) {
    const QString korunmus = kutu.koru(cut(sifre, kGenislik));
    if (korunmus.size() > SchemaUpgrade::kPasswordColumnWidth)
        throw SecretError(QStringLiteral("%1 korumalı olarak kaydedilemeyecek kadar uzun; "
                                         "daha kısa ya da daha az Türkçe harf içeren bir şifre "
                                         "girin.")
                              .arg(QString::fromUtf8(hangisi)));
    return korunmus;
}
}  // namespace

void SettingsStore::AyarlariKaydet(const SettingsRecord& yeni) {
    kayit_ = yeni;
    const QString ePostaSifre = korunmusSifre(secrets_, yeni.msj_ePostaSifre, "ePosta şifresi");
    const QString smsSifre = korunmusSifre(secrets_, yeni.msj_SMSSifre, "SMS şifresi");
    QVariantList degerler = satirDegerleri(yeni, ePostaSifre, smsSifre);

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
