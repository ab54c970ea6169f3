#include "Keldar/Security/tests/FakeKeyList.h"

#include <cryptopp/osrng.h>

namespace VelmorTest {

FakeKeyList::FakeKeyList(bool loaded) : loaded_(loaded)
{
    CryptoPP::AutoSeededRandomPool random;
    for (int type : {Zyr::Crypto::BinaryData, Zyr::Crypto::SearchIndex, Zyr::Crypto::NodeState}) {
        Zyr::Crypto::AesKey key;
        random.GenerateBlock(key.data(), key.size());
        dataKeys_.emplace(type, std::move(key));
    }
}

Zyr::Crypto::AesKey FakeKeyList::getKey(Zyr::Crypto::KeyType keyType)
{
    if (std::optional<Zyr::Crypto::AesKey> derived = getDerivedKey(keyType)) {
        return std::move(*derived);
    }
    const auto it = dataKeys_.find(keyType);
    if (!loaded_ || it == dataKeys_.end()) {
        BOOST_THROW_EXCEPTION(KeyListNotLoaded());
    }
    return it->second.clone();
}

} // namespace VelmorTest
