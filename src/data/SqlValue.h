#pragma once

#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// Reading column values the way the program needs them, whatever driver delivered them.
namespace SqlValue {

// Text of a value; null gives the empty text.
QString text(const QVariant& v);
// Bytes of a value read as stored content: a binary value as it is, null as nothing, any other
// value as the UTF-8 form of its text.
QByteArray bytes(const QVariant& v);
// Integer; null or unreadable gives 0.
qint64 integer(const QVariant& v);
// Double; null gives 0. Numbers that arrive as text (high-precision numeric) are read exactly.
double real(const QVariant& v);
// Bit/boolean column; null counts as false.
bool boolean(const QVariant& v);
// Date-time; null gives an invalid QDateTime. Accepts SQLite's text forms with a blank or a
// "T" between date and time, with or without fractional seconds.
QDateTime dateTime(const QVariant& v);

// By column name, case-insensitively as SQL is.
inline QVariant field(const QSqlRecord& r, const QString& name) {
    return r.value(name);
}

}  // namespace SqlValue
