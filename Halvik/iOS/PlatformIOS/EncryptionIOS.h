#pragma once
// EncryptionIOS: the Encryption service over OpenSSL 3 libcrypto (EVP
// digests, the "HMAC" EVP_MAC, EVP_CIPHER_CTX AES-CBC with PKCS#7 padding,
// RAND_bytes); no deprecated low-level call. No state: any thread.

#include "Halvik/Security/Encryption.h"

namespace Halvik {

class EncryptionIOS : public Encryption {
public:
    DigesterPtr makeSha1Digester() override;
    DigesterPtr makeSha256Digester() override;
    DigesterPtr makeHMACSha256Digester(const Bytes& key) override;
    StreamCipherPtr makeAESEncryptor(const Bytes& key, const Bytes& iv) override;
    StreamCipherPtr makeAESDecryptor(const Bytes& key, const Bytes& iv) override;
    // Throws a BaseError when the generator fails: no bytes that did not
    // come from it are ever handed out.
    BytesPtr randomBytes(std::int64_t count) override;

    // The key extended with zero bytes to 16, 24 or 32 bytes; throws
    // "FATAL_ERROR: Invalid key size" for a key over 32 bytes.
    static ByteArray prepareKey(const ByteArray& key);
};

} // namespace Halvik
