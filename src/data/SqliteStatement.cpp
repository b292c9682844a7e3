/*
 * Executes a compiled SQL statement directly on the sqlite3 handle behind Qt's SQLite driver,
 * converting a column only when value asks for it. Construction compiles the text and rejects
 * empty or multi-statement input; start binds values after rewinding, next steps through rows,
 * value and record read the row in hand, and finish rewinds for another run. inUse_ is true from
 * start until finish, which next also calls on failure. All SQLite errors are thrown as
 * DatabaseError by fail, using the connection's message.
 */
#include "data/SqliteStatement.h"

// Only where Qt's SQLite driver runs on the system's SQLite library (as on Debian) is its
// handle one this library may use; elsewhere the driver carries its own copy and every
// statement goes through Qt.
#ifdef ZR_SQLITE_NATIVE

#include <sqlite3.h>

#include <QByteArray>
#include <QSqlField>

#include "data/DatabaseError.h"

sqlite3* SqliteStatement::connectionHandle(const QVariant& driverHandle) {
    // Gives null for an empty variant or one whose type name is not "sqlite3*", as with other
    // drivers.
    if (!driverHandle.isValid() || qstrcmp(driverHandle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer by value, so its data is read as a pointer to a sqlite3
    // pointer.
    return *static_cast<sqlite3* const*>(driverHandle.constData());
}

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    // The length includes the NUL that QByteArray keeps after its bytes; tail ends up just past
    // the first statement.
    const int code = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size() + 1),
                                       &stmt_, &tail);
    if (code != SQLITE_OK) {
        // Finalizing null is a no-op, so this is right whether or not compiling produced a
        // statement.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(code);
    }
    // An empty text or a lone comment compiles to no statement at all.
    if (stmt_ == nullptr)
        throw DatabaseError(QStringLiteral("Veritabanı hatası: boş komut: %1").arg(sql));
    // Only the first of several statements would run: refused, as Qt's driver refuses it.
    if (tail != nullptr && !QByteArray(tail).trimmed().isEmpty()) {
        // Released here: when a constructor throws, the destructor does not run.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw DatabaseError(
            QStringLiteral("Veritabanı hatası: bir komutta birden çok SQL deyimi: %1").arg(sql));
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::fail(int code) const {
    QString text = QString::fromUtf8(sqlite3_errmsg(db_)).trimmed();
    // When the connection has no message, SQLite's generic description of the code is used.
    if (text.isEmpty()) text = QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseError(QStringLiteral("Veritabanı hatası: %1").arg(text));
}

bool SqliteStatement::canBind(const QVariant& value) {
    // Null of any type is accepted and binds as NULL.
    if (value.isNull()) return true;
    switch (value.typeId()) {
        // All four integer-like types bind through sqlite3_bind_int64 in start; anything unlisted,
        // a QDateTime for one, gives false.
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

void SqliteStatement::start(const QVariantList& values) {
    // Binding needs a reset statement; clearing removes the previous run's values, so any place
    // beyond the list binds NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& d = values.at(i);
        // SQLite's places count from 1, so values[0] goes to place 1.
        const int where = i + 1;
        int code = SQLITE_OK;
        if (d.isNull()) {
            code = sqlite3_bind_null(stmt_, where);
        } else {
            switch (d.typeId()) {
                case QMetaType::Double:
                    code = sqlite3_bind_double(stmt_, where, d.toDouble());
                    break;
                case QMetaType::QString: {
                    const QByteArray t = d.toString().toUtf8();
                    code = sqlite3_bind_text(stmt_, where, t.constData(), static_cast<int>(t.size()),
                                            SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QByteArray: {
                    const QByteArray b = d.toByteArray();
                    code = sqlite3_bind_blob(stmt_, where, b.constData(), static_cast<int>(b.size()),
                                            SQLITE_TRANSIENT);
                    break;
                }
                default:
                    // Bool, Int, UInt and LongLong reach this branch; a true Bool binds as 1.
                    code = sqlite3_bind_int64(stmt_, where, d.toLongLong());
                    break;
            }
        }
        // A value list longer than the statement's places draws an error code from SQLite here,
        // thrown as DatabaseError.
        if (code != SQLITE_OK) fail(code);
    }
    inUse_ = true;
}

bool SqliteStatement::next() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    // The text is read before the reset, which would replace it.
    try {
        // On failure the statement is rewound and inUse_ cleared before rethrowing, so it can be
        // started again.
        fail(code);
    } catch (...) {
        finish();
        throw;
    }
}

void SqliteStatement::finish() {
    // The bindings survive; start clears them before the next run.
    sqlite3_reset(stmt_);
    inUse_ = false;
}

QVariant SqliteStatement::value(int i) const {
    // Valid only after next returned true; the stored value's class in this row, not the column's
    // declared type, chooses the result type.
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, i));
        case SQLITE_BLOB: {
            const char* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
            return QVariant(QByteArray(bytes, sqlite3_column_bytes(stmt_, i)));
        }
        case SQLITE_NULL:
            // SQL NULL is returned as a null QVariant of type QString.
            return QVariant(QMetaType::fromType<QString>());
        default: {
            // The text pointer is taken before the byte count so that the count matches the UTF-8
            // text returned.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i)));
        }
    }
}

QSqlRecord SqliteStatement::record() const {
    QSqlRecord r;
    const int number = sqlite3_column_count(stmt_);
    for (int i = 0; i < number; ++i) {
        const QVariant d = value(i);
        // The field's type comes from the value, so a NULL column yields a QString field.
        QSqlField field(QString::fromUtf8(sqlite3_column_name(stmt_, i)), d.metaType());
        field.setValue(d);
        r.append(field);
    }
    return r;
}

#endif  // ZR_SQLITE_NATIVE
