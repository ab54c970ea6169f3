#include "Keldar/Security/Sha1Hash.h"

#include <boost/make_shared.hpp>
#include <cryptopp/sha.h>

Sha1HashPtr Sha1Hash::make()
{
    return boost::make_shared<Sha1Hash>();
}

Sha1Hash::Sha1Hash()
    : state_(boost::make_shared<CryptoPP::SHA1>())
{
}

Sha1Hash::~Sha1Hash() = default;

void Sha1Hash::update(const void* bytes, std::uint64_t length)
{
    state_->Update(static_cast<const CryptoPP::byte*>(bytes), static_cast<std::size_t>(length));
}

std::string Sha1Hash::finalHexString()
{
    CryptoPP::byte digest[CryptoPP::SHA1::DIGESTSIZE];
    state_->Final(digest);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof digest);
    for (CryptoPP::byte b : digest) {
        text += digits[b >> 4];
        text += digits[b & 0x0f];
    }
    return text;
}
