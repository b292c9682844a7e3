#pragma once

#include <QString>
#include <stdexcept>

// A failed database operation. The text is Turkish and carries the database's own error text.
// Scans do not catch it: it ends the check and the check cycle reports it.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};
