#pragma once

#include <QString>

#include "helpers/AppError.h"

// A secret that could not be opened (missing or wrong key file, damaged stored form).
class SecretError : public AppError {
public:
    explicit SecretError(const QString& text) : AppError(Kind::Password, text) {}
};

// Protects stored passwords with a random key kept in a file beside the settings file
// (created with owner-only permissions on first use). The stored form carries a recognisable
// prefix, so a clear-text password written by an earlier installation is still read as it is.
class SecretBox {
public:
    explicit SecretBox(QString keyFile);

    // The key file beside a settings file.
    static QString keyFileFor(const QString& configFile);

    static bool isProtected(const QString& stored);

    // Stored form of a clear text (the empty text stays empty). Creates the key file if needed.
    QString protect(const QString& clear);
    // Clear text of a stored form; a text without the prefix is returned unchanged.
    // Throws SecretError with a Turkish message.
    QString reveal(const QString& stored);

    QString keyFile() const { return keyFile_; }

private:
    QString keyFile_;
};
