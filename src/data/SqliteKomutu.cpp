/*
 * Runs one SQL statement through SQLite's C interface on the connection handle taken from Qt's
 * SQLite driver, turning a column into a QVariant only when it is read. The constructor compiles
 * the text and refuses empty or multi-statement input; baslat binds values and rewinds, sonraki
 * steps to each row, deger and kayit read the current row, and bitir rewinds so the statement can
 * run again. kullanimda_ is set by baslat and cleared by bitir, also when sonraki fails. Each
 * SQLite failure leaves as DatabaseError through hataVer, which reads the connection's own
 * message.
 */
#include "data/SqliteKomutu.h"

// Only where Qt's SQLite driver runs on the system's SQLite library (as on Debian) is its
// handle one this library may use; elsewhere the driver carries its own copy and every
// statement goes through Qt.
#ifdef ZR_SQLITE_YEREL

#include <sqlite3.h>

#include <QByteArray>
#include <QSqlField>

#include "data/DatabaseError.h"

sqlite3* SqliteKomutu::baglantiTutamaci(const QVariant& surucuTutamaci) {
    // Null unless the variant holds a value whose type name is "sqlite3*"; an empty variant or any
    // other driver's handle gives null.
    if (!surucuTutamaci.isValid() || qstrcmp(surucuTutamaci.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant stores the pointer itself, so its data is read as a pointer to that pointer.
    return *static_cast<sqlite3* const*>(surucuTutamaci.constData());
}

SqliteKomutu::SqliteKomutu(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray metin = sql.toUtf8();
    const char* kalan = nullptr;
    // The length counts the NUL that QByteArray keeps after its bytes; kalan is left pointing just
    // past the first statement.
    const int kod = sqlite3_prepare_v2(db_, metin.constData(), static_cast<int>(metin.size() + 1),
                                       &stmt_, &kalan);
    if (kod != SQLITE_OK) {
        // Finalizing a null statement does nothing, so this holds whatever compiling left behind.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        hataVer(kod);
    }
    // An empty text or a lone comment compiles to no statement at all.
    if (stmt_ == nullptr)
        throw DatabaseError(QStringLiteral("Veritabanı hatası: boş komut: %1").arg(sql));
    // Only the first of several statements would run: refused, as Qt's driver refuses it.
    if (kalan != nullptr && !QByteArray(kalan).trimmed().isEmpty()) {
        // Freed here because a constructor that throws gets no destructor call.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: bir komutta birden çok SQL deyimi: %1").arg(sql));
    }
}

SqliteKomutu::~SqliteKomutu() {
    sqlite3_finalize(stmt_);
}

void SqliteKomutu::hataVer(int kod) const {
    QString metin = QString::fromUtf8(sqlite3_errmsg(db_)).trimmed();
    // Falls back to SQLite's generic text for the code when the connection holds no message.
    if (metin.isEmpty()) metin = QString::fromUtf8(sqlite3_errstr(kod));
    throw DatabaseError(QStringLiteral("Veritabanı hatası: %1").arg(metin));
}

bool SqliteKomutu::baglanabilirMi(const QVariant& deger) {
    // A null value of any type binds, as NULL.
    if (deger.isNull()) return true;
    switch (deger.typeId()) {
        // Bool, Int, UInt and LongLong all bind as 64-bit integers in baslat; types not listed,
        // such as QDateTime, give false.
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return true;
        default:
            return false;
    }
}

void SqliteKomutu::baslat(const QVariantList& degerler) {
    // SQLite binds only on a reset statement; clearing drops the previous run's values, so places
    // the list does not reach stay NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (int i = 0; i < degerler.size(); ++i) {
        const QVariant& d = degerler.at(i);
        // SQLite numbers its places from 1: the first value goes to place 1.
        const int yer = i + 1;
        int kod = SQLITE_OK;
        if (d.isNull()) {
            kod = sqlite3_bind_null(stmt_, yer);
        } else {
            switch (d.typeId()) {
                case QMetaType::Double:
                    kod = sqlite3_bind_double(stmt_, yer, d.toDouble());
                    break;
                case QMetaType::QString: {
                    const QByteArray t = d.toString().toUtf8();
                    kod = sqlite3_bind_text(stmt_, yer, t.constData(), static_cast<int>(t.size()),
                                            SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QByteArray: {
                    const QByteArray b = d.toByteArray();
                    kod = sqlite3_bind_blob(stmt_, yer, b.constData(), static_cast<int>(b.size()),
                                            SQLITE_TRANSIENT);
                    break;
                }
                default:
                    // Bool, Int, UInt and LongLong arrive here; true binds as 1.
                    kod = sqlite3_bind_int64(stmt_, yer, d.toLongLong());
                    break;
            }
        }
        // More values than the statement has places make SQLite return an error code here, which
        // becomes DatabaseError.
        if (kod != SQLITE_OK) hataVer(kod);
    }
    kullanimda_ = true;
}

bool SqliteKomutu::sonraki() {
    const int kod = sqlite3_step(stmt_);
    if (kod == SQLITE_ROW) return true;
    if (kod == SQLITE_DONE) return false;
    // The text is read before the reset, which would replace it.
    try {
        // On an error the statement is rewound and marked not in use before the error leaves, so
        // baslat can run it again.
        hataVer(kod);
    } catch (...) {
        bitir();
        throw;
    }
}

void SqliteKomutu::bitir() {
    // Bound values stay; baslat clears them on the next run.
    sqlite3_reset(stmt_);
    kullanimda_ = false;
}

QVariant SqliteKomutu::deger(int i) const {
    // Meaningful only while the last sonraki returned true; the value's storage class in this row,
    // not the declared column type, picks the QVariant's type.
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, i));
        case SQLITE_BLOB: {
            const char* veri = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
            return QVariant(QByteArray(veri, sqlite3_column_bytes(stmt_, i)));
        }
        case SQLITE_NULL:
            // NULL becomes a null QVariant typed QString.
            return QVariant(QMetaType::fromType<QString>());
        default: {
            // Text is fetched before its byte count, so the count is that of the UTF-8 form just
            // returned.
            const char* metin = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            return QVariant(QString::fromUtf8(metin, sqlite3_column_bytes(stmt_, i)));
        }
    }
}

QSqlRecord SqliteKomutu::kayit() const {
    QSqlRecord r;
    const int sayi = sqlite3_column_count(stmt_);
    for (int i = 0; i < sayi; ++i) {
        const QVariant d = deger(i);
        // Each field takes its type from the value, so a NULL column becomes a QString field.
        QSqlField alan(QString::fromUtf8(sqlite3_column_name(stmt_, i)), d.metaType());
        alan.setValue(d);
        r.append(alan);
    }
    return r;
}

#endif  // ZR_SQLITE_YEREL
