#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>

#include "report/DeclarationReport.h"

// What the first two characters of a declaration's regime code say: the declaration type shown
// to people, and which company is the customer (consignee of a temporary import, consignor of a
// temporary export). Closing declarations of that customer carry the same regime in their
// characters 3-4.
struct Rejim {
    bool gecici = false;    // "53", "21" or "23"
    bool ithalat = false;   // temporary import ("53")
    QString beyannameTuru;  // "GEÇİCİ İTHALAT" / "GEÇİCİ İHRACAT"
    int firmaId = 0;

    static QString geciciIthalat();
    static QString geciciIhracat();

    static Rejim belirle(const QString& rejimKodu, int aliciAdresId, int gondericiAdresId);
};

// One open temporary-regime record with its declaration file, as the deadline scan reads it.
struct GeciciKayit {
    QSqlRecord satir;  // the row of the scan's statement
    Rejim rejim;
    QDateTime sureSonu;   // the extended end when set, even when earlier; else the end
    int kacGunKaldi = 0;  // whole days from the run date to the end, cut toward zero

    static GeciciKayit oku(const QSqlRecord& satir, const QDate& bugun);

    // What the balance list shows of this declaration: the same for a notice and for a preview.
    BeyannameBilgisi raporBilgisi() const;

    // Days from the run date to an end date-time, with the fraction cut toward zero.
    static int kalanGun(const QDateTime& sureSonu, const QDate& bugun);

    // The five-line statement of the open records.
    static QString acikKayitlarSorgusu();
};
