#pragma once
// Zyr::Crypto: the small key functions that storage and authentication
// share. None keeps state between calls; all may run on any thread at once.
// Nothing here stores or logs a key.

#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/KeyType.h"

#include <optional>
#include <string>

namespace Zyr::Crypto {

// Whether files of the key type are encrypted right now: types 0, 6 and 7
// always, type 5 never, every other value while the current server's
// security policy allows device encryption (never without a current
// server). Asked afresh on every call; a server whose policy is missing
// makes it throw Zyr::NullPointerException.
bool useEncryption(KeyType keyType);

// SHA-256 of the text's bytes, then SHA-256 of the result ten more times.
AesKey generateKey(const std::string& text);

// AES-256 in counter mode with an all-zero initial counter block over the
// 32 bytes. The two are the same operation: either undoes the other.
AesKey encryptKey(const AesKey& key, const AesKey& wrappingKey);
AesKey decryptKey(const AesKey& encryptedKey, const AesKey& wrappingKey);

// The text's bytes through AES-256 counter mode (all-zero initial counter
// block, no padding) as Base64 with a line feed after every 72 characters
// and one at the end. No integrity check: a wrong key gives a wrong text.
std::string encryptString(const std::string& text, const AesKey& key);
// The reverse; characters outside the Base64 alphabet are skipped.
std::string decryptString(const std::string& base64, const AesKey& key);

// Standard Base64 of the 32 bytes, 44 characters, no line breaks.
std::string encodeKeyBase64(const AesKey& key);
// Empty (and logged, with the length only) unless the text decodes to
// exactly 32 bytes.
std::optional<AesKey> decodeKeyBase64(const std::string& text);

} // namespace Zyr::Crypto
