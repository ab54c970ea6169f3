#pragma once
// Encryption: the utility library's cryptography service: SHA-1 and SHA-256
// digests, HMAC-SHA-256, AES in CBC mode with PKCS#7 padding as
// incremental ciphers, and random bytes. The one-call forms below are built
// on the six makers. Texts are taken as their UTF-8 bytes.
//
// AES keys of 0 to 32 bytes are extended with zero bytes to the next of 16,
// 24 or 32 bytes (never shortened); a longer key, an initialisation vector
// of other than 16 bytes, and a random generator that fails are reported by
// a thrown BaseError. A decryption whose padding does not check out throws
// "Decryption failed" rather than handing back garbage as plaintext.
// Implementations keep no state and may be used from any thread at once.

#include "Halvik/Security/Digester.h"
#include "Halvik/Security/StreamCipher.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Halvik {

class Encryption {
public:
    virtual ~Encryption() = default;

    virtual DigesterPtr makeSha1Digester() = 0;
    virtual DigesterPtr makeSha256Digester() = 0;
    // Any key length; a key over one hash block is hashed first (RFC 2104).
    virtual DigesterPtr makeHMACSha256Digester(const Bytes& key) = 0;
    virtual StreamCipherPtr makeAESEncryptor(const Bytes& key, const Bytes& iv) = 0;
    virtual StreamCipherPtr makeAESDecryptor(const Bytes& key, const Bytes& iv) = 0;
    virtual BytesPtr randomBytes(std::int64_t count) = 0;

    BytesPtr sha1(const Bytes& data);
    BytesPtr sha1(const std::string& text);
    BytesPtr sha256(const Bytes& data);
    BytesPtr sha256(const std::string& text);
    BytesPtr hmac256(const Bytes& data, const Bytes& key);
    BytesPtr hmac256(const std::string& text, const Bytes& key);
    // The whole ciphertext: 16 * (n / 16 + 1) bytes for n bytes of data.
    BytesPtr aesEnc(const Bytes& data, const Bytes& key, const Bytes& iv);
    // The whole plaintext.
    BytesPtr aesDec(const Bytes& data, const Bytes& key, const Bytes& iv);
};

using EncryptionPtr = std::shared_ptr<Encryption>;

} // namespace Halvik
