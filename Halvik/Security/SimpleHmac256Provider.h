#pragma once
// SimpleHmac256Provider: an Hmac256Provider over an Encryption service and
// a key set once by its owner; without a key every HMAC is absent. Not
// locked: set the key before handing the provider on.

#include "Halvik/Security/Encryption.h"
#include "Halvik/Security/Hmac256Provider.h"

#include <memory>
#include <optional>

namespace Halvik {

class SimpleHmac256Provider : public Hmac256Provider, public std::enable_shared_from_this<SimpleHmac256Provider> {
public:
    explicit SimpleHmac256Provider(EncryptionPtr encryption);

    // Keeps the key; the provider itself, to hand on as an Hmac256Provider.
    // Made through make_shared (the provider is shared with its users).
    std::shared_ptr<Hmac256Provider> setKey(BytesPtr key);

    using Hmac256Provider::hmac256;
    std::optional<BytesPtr> hmac256(const Bytes& bytes) override;

    const EncryptionPtr& encryption() const { return encryption_; }

private:
    EncryptionPtr encryption_;
    std::optional<BytesPtr> key_;
};

} // namespace Halvik
