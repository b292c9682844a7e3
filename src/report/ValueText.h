#pragma once

#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// The text forms in which the balance report shows database values, all in the regional
// formats of RegionalFormat.
namespace ValueText {

// Field text of any value: null -> empty; a number -> general number form; a date-time ->
// short date, plus the long time unless it is midnight; anything else its text.
QString fieldText(const QVariant& v);

// Field text of a numeric column. The number may arrive as decimal text (high-precision numeric),
// as an integer or as a double; null gives the empty text.
QString numberFieldText(const QVariant& v);

// Field text of a date-time column, which SQLite hands over as text.
QString dateFieldText(const QVariant& v);

// A numeric column as a double; null (and anything unreadable) counts as 0.
double number(const QVariant& v);

// Keeps a database text from being read as markup: "&", "<" and ">" become entities.
// A text without them comes back unchanged.
QString html(const QString& text);

// The first n characters (a surrogate pair counts as one), all of the text when shorter.
QString firstCharacters(const QString& text, int n);

}  // namespace ValueText
