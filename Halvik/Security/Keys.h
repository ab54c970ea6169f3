#pragma once
// PublicKey and PrivateKey mark a platform key object (no operations);
// KeyPair holds one of each.

#include <memory>

namespace Halvik {

class PublicKey {
public:
    virtual ~PublicKey() = default;
};

class PrivateKey {
public:
    virtual ~PrivateKey() = default;
};

class KeyPair {
public:
    KeyPair(std::shared_ptr<PublicKey> publicKey, std::shared_ptr<PrivateKey> privateKey)
        : publicKey(std::move(publicKey))
        , privateKey(std::move(privateKey))
    {
    }

    std::shared_ptr<PublicKey> publicKey;
    std::shared_ptr<PrivateKey> privateKey;
};

} // namespace Halvik
