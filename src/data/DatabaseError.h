#pragma once

#include "helpers/AppError.h"

// A failed database operation. The text is Turkish and carries the database's own error text.
// Scans do not catch it: it ends the check and the check cycle reports it.
class DatabaseError : public AppError {
public:
    explicit DatabaseError(const QString& text) : AppError(Kind::Database, text) {}
};
