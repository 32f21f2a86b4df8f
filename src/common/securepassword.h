#pragma once

#include <QString>

// The secure-mode password as "remote.ini" keeps it under "SafeMode/password": a salted
// PBKDF2-HMAC-SHA256 hash, written as "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash
// in standard base64). Nothing stored lets the password be read back. A value of the older,
// reversible form (base64 of the password's AES-CFB cipher under the installation key) is still
// accepted once and turned into a hash at its first successful check.
// No state of its own; GUI thread (the settings store is used there).
namespace SecurePassword {

constexpr int kIterations = 210000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// A new stored value for `password`, with a fresh random salt; empty only when the system's
// random source fails (logged).
QString hash(const QString& password);

// Whether `stored` is of the hash form (any other text is the older form or nothing).
bool isHash(const QString& stored);

// Whether `typed` is the password behind `stored`, either form; compared in constant time.
bool matches(const QString& stored, const QString& typed);

// Stores the hash of `password` under "SafeMode/password".
void store(const QString& password);

// Checks `typed` against "SafeMode/password"; a correct password of the older form replaces the
// stored value with its hash. An empty stored value matches nothing.
bool check(const QString& typed);

}  // namespace SecurePassword
