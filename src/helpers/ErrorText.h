#pragma once

#include <QString>
#include <exception>

// The Turkish text of an error. Every error class of the program (DatabaseError, SecretError,
// MailError and the rest) carries its text in what() as UTF-8, without a "HATA: " lead-in: the
// place that shows it puts that in front.
inline QString hataMetni(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
