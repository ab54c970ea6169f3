#pragma once
// StreamCipherIOS: a StreamCipher over one OpenSSL cipher context (AES-CBC
// with PKCS#7 padding). update releases whole blocks; when decrypting the
// last whole block is held back until finish(), which strips the padding.
// finish() returns the buffer object itself (not a copy), and no bytes when
// updateAndBuffer was never called. A decryption whose final block does not
// unpad throws BaseError "Decryption failed" from finish(), as does any use
// after finish(). One caller at a time.

#include "Halvik/Security/StreamCipher.h"

#include <memory>
#include <optional>

namespace Halvik {

enum class CipherAlgorithm { AES };

// The incremental cryptor: the OpenSSL context stays in the .cpp file.
class Cryptor {
public:
    enum class Direction { Encrypt, Decrypt };

    // The prepared key (16, 24 or 32 bytes) and a 16-byte vector.
    Cryptor(Direction direction, const ByteArray& key, const ByteArray& iv);
    ~Cryptor();
    Cryptor(const Cryptor&) = delete;
    Cryptor& operator=(const Cryptor&) = delete;

    Direction direction() const { return direction_; }
    ByteArray update(const ByteArray& input);
    // False when the final call failed (a padding that does not check out).
    bool finish(ByteArray& out);

private:
    struct Context;
    std::unique_ptr<Context> context_;
    Direction direction_;
};

class StreamCipherIOS : public StreamCipher {
public:
    StreamCipherIOS(std::unique_ptr<Cryptor> cryptor, CipherAlgorithm algorithm);

    BytesPtr update(const Bytes& bytes) override;
    void updateAndBuffer(const Bytes& bytes) override;
    BytesPtr finish() override;

    CipherAlgorithm algorithm() const { return algorithm_; }
    const std::optional<BytesPtr>& buffer() const { return buffer_; }

private:
    ByteArray run(const Bytes& bytes);

    std::unique_ptr<Cryptor> cryptor_;
    std::optional<BytesPtr> buffer_;
    CipherAlgorithm algorithm_;
    bool finished_ = false;
};

} // namespace Halvik
