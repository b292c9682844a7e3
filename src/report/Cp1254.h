#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// Text in the Windows-1254 (Turkish) code page that the report's head declares, by the program's
// own table: the same on every platform, with no converter of the system or of Qt in between.
namespace Cp1254 {

// Every character the code page has becomes its byte. A character it lacks is written as an
// HTML numeric character reference "&#N;" with the decimal code point (a surrogate pair is one
// character; a lone surrogate becomes U+FFFD), so the document keeps every character and the
// conversion never fails.
QByteArray encode(const QString& text);
// The same, appended to out: for a document written piece by piece.
void append(QByteArray& out, QStringView text);

// The reverse, for tests and for reading a stored report back. Bytes the code page leaves
// undefined become U+FFFD.
QString decode(const QByteArray& bytes);

// A file's bytes as text that gives exactly those bytes back through encodeExact: the bytes the
// code page leaves undefined become the control character of the same number, as Windows' own
// conversion makes them. For report files kept in the database as text.
QString decodeLossless(const QByteArray& bytes);

// The reverse of decodeLossless; nothing when a character has no byte in the code page (the text
// was not read from such a file), so that no character is ever replaced unnoticed.
std::optional<QByteArray> encodeExact(const QString& text);

}  // namespace Cp1254
