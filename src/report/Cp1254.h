#pragma once

#include <QByteArray>
#include <QString>

// Text in the Windows-1254 (Turkish) code page that the report's head declares. The byte table
// comes from the system's converter (iconv "CP1254"), not from a hand-written list.
namespace Cp1254 {

// Every character the code page has becomes its byte. A character it lacks is written as an
// HTML numeric character reference "&#N;" with the decimal code point (a surrogate pair is one
// character; a lone surrogate becomes U+FFFD), so the document keeps every character and the
// conversion never fails.
QByteArray encode(const QString& text);

// The reverse, for tests and for reading a stored report back. Bytes the code page leaves
// undefined become U+FFFD.
QString decode(const QByteArray& bytes);

}  // namespace Cp1254
