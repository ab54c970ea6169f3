#pragma once
// Hmac256Provider: HMAC-SHA-256 under a key that only the provider holds,
// so that a signer (JWS) never sees key bytes. Absent when the provider has
// no key.

#include "Halvik/Util/Bytes.h"

#include <memory>
#include <optional>
#include <string>

namespace Halvik {

class Hmac256Provider {
public:
    virtual ~Hmac256Provider() = default;
    virtual std::optional<BytesPtr> hmac256(const Bytes& bytes) = 0;
    // Of the text's UTF-8 bytes.
    virtual std::optional<BytesPtr> hmac256(const std::string& text);
};

using Hmac256ProviderPtr = std::shared_ptr<Hmac256Provider>;

} // namespace Halvik
