/*
 * Computes each HMAC with a new digester made from the stored key, so calls do not affect each
 * other.
 */
#include "Halvik/Security/SimpleHmac256Provider.h"

namespace Halvik {

SimpleHmac256Provider::SimpleHmac256Provider(EncryptionPtr encryption)
    : encryption_(std::move(encryption))
{
}

std::shared_ptr<Hmac256Provider> SimpleHmac256Provider::setKey(BytesPtr key)
{
    key_ = std::move(key);
    return shared_from_this();
}

std::optional<BytesPtr> SimpleHmac256Provider::hmac256(const Bytes& bytes)
{
    // Covers a key that was never set and one that was set as a null pointer.
    if (!key_ || !*key_) {
        return std::nullopt;
    }
    auto digester = encryption_->makeHMACSha256Digester(**key_);
    digester->update(bytes);
    return digester->digest();
}

} // namespace Halvik
