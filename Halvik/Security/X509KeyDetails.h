#pragma once
// X509KeyDetails: a certificate's subject key: its algorithm, its raw
// bytes and the key as a usable platform key.

#include "Halvik/Security/Keys.h"
#include "Halvik/Util/Bytes.h"

#include <memory>
#include <string>

namespace Halvik {

class X509KeyDetails {
public:
    X509KeyDetails(std::string algorithm, BytesPtr rawKey, std::shared_ptr<PublicKey> publicKey)
        : algorithm(std::move(algorithm))
        , rawKey(std::move(rawKey))
        , publicKey(std::move(publicKey))
    {
    }

    std::string algorithm;
    BytesPtr rawKey;
    std::shared_ptr<PublicKey> publicKey;
};

} // namespace Halvik
