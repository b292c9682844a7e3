#pragma once

#include <QString>
#include <optional>

// The colour of a console line. Every line names one: failures and refusals red, ordinary
// progress black, the start and the end of a check blue, a changed interval green. The core
// only names it; the window paints it and the service turns it into a journal priority.
enum class Renk { Red, Black, Blue, Green };

// The Turkish colour word of a colour, as the operator documentation names it.
QString colourWord(Renk colour);

// The colour a word names, compared exactly and case-sensitively; each word with a dotted
// capital I is also accepted in plain ASCII letters. None for any other text, the empty one
// included.
std::optional<Renk> colourNamed(const QString& word);
