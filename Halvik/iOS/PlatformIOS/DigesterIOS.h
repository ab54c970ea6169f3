#pragma once
// DigesterIOS: a Digester over one running OpenSSL context, a digest
// (EVP_MD_CTX) or an HMAC (EVP_MAC_CTX), held as an Updateable so that no
// OpenSSL header reaches callers. Only the library's own buffers (BytesIOS)
// are fed; any other Bytes implementation is ignored. A context of any
// other kind digests to no bytes. Feeding or digesting again after
// digest() throws a BaseError. One caller at a time.

#include "Halvik/Security/Digester.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Halvik {

// The running state a DigesterIOS feeds.
class Updateable {
public:
    virtual ~Updateable() = default;
    virtual void update(const std::uint8_t* data, std::size_t size) = 0;
    // The result of the known kinds (digest, HMAC); no bytes for any other.
    virtual ByteArray finish() { return {}; }
};

class DigesterIOS : public Digester {
public:
    explicit DigesterIOS(std::unique_ptr<Updateable> updateable);

    static std::shared_ptr<DigesterIOS> sha1();
    static std::shared_ptr<DigesterIOS> sha256();
    // HMAC-SHA-256 under all the key's bytes (any length).
    static std::shared_ptr<DigesterIOS> hmacSha256(const ByteArray& key);

    using Digester::update;
    void update(const Bytes& bytes) override;
    BytesPtr digest() override;

private:
    void checkUsable() const;

    std::unique_ptr<Updateable> updateable_;
    bool finished_ = false;
};

} // namespace Halvik
