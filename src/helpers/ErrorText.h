#pragma once

#include <QString>
#include <exception>

// The Turkish text of an error. AppError and its kinds (DatabaseError, SecretError, MailError
// and the rest) carry their text in what() as UTF-8, without a "HATA: " lead-in: the place that
// shows it puts that in front.
inline QString hataMetni(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
