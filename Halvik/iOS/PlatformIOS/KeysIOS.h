#pragma once
// PublicKeyIOS and PrivateKeyIOS: the platform's key object, an owned
// OpenSSL EVP_PKEY.

#include "Halvik/Security/Keys.h"

#include <memory>

struct evp_pkey_st;

namespace Halvik {

// Takes the key over (freed with EVP_PKEY_free).
std::shared_ptr<evp_pkey_st> adoptKey(evp_pkey_st* key);

class PublicKeyIOS : public PublicKey {
public:
    explicit PublicKeyIOS(std::shared_ptr<evp_pkey_st> key)
        : key(std::move(key))
    {
    }
    std::shared_ptr<evp_pkey_st> key;
};

class PrivateKeyIOS : public PrivateKey {
public:
    explicit PrivateKeyIOS(std::shared_ptr<evp_pkey_st> key)
        : key(std::move(key))
    {
    }
    std::shared_ptr<evp_pkey_st> key;
};

} // namespace Halvik
