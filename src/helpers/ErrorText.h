#pragma once

#include <QString>
#include <exception>

// The Turkish text of an error. AppError and its kinds (DatabaseError, SecretError, MailError
// and the rest) carry their text in what() as UTF-8, without a "HATA: " lead-in: the place that
// shows it puts that in front, through errorLine.
inline QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The one place that writes the lead-in of an error line the operator reads: "HATA: " and the
// text. Every console line, standard-error line and box that reports an error starts so.
inline QString errorLine(const QString& text) {
    return QStringLiteral("HATA: ") + text;
}
