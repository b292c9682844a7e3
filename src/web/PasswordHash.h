#pragma once

#include <QByteArray>

// Passwords of the web console's users, kept as libsodium's Argon2id strings (algorithm, limits,
// salt and hash in one text) with its interactive limits: a stolen users file costs an attacker
// a memory-hard hash per guess.
namespace PasswordHash {

// The stored form of password. Throws AppError (kind Settings) when libsodium cannot be started
// or the hash cannot be made (out of memory).
QByteArray make(const QByteArray& password);

// True when password is the one stored. A stored text that is no hash at all gives false.
bool verify(const QByteArray& stored, const QByteArray& password);

// Spends the time of one verification without a stored hash: a user name that does not exist
// costs what a wrong password costs, so the time of the answer does not tell which it was.
void verifyNobody(const QByteArray& password);

}  // namespace PasswordHash
