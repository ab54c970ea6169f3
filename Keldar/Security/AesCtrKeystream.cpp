/*
 * Keeps a Crypto++ counter-mode object and a byte count in step: processing and seeking move both,
 * so the reported position is the offset of the next byte.
 */
#include "Keldar/Security/AesCtrKeystream.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <cstring>

struct AesCtrKeystream::Cipher {
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption ctr;
};

AesCtrKeystream::AesCtrKeystream(const Zyr::Crypto::AesKey& key, const std::uint8_t* iv)
    : key_(key.clone())
    , cipher_(std::make_unique<Cipher>())
{
    std::memcpy(iv_, iv, IV_SIZE);
    cipher_->ctr.SetKeyWithIV(key_.data(), key_.size(), iv_, IV_SIZE);
}

AesCtrKeystream::AesCtrKeystream(const AesCtrKeystream& other)
    : AesCtrKeystream(other.key_, other.iv_)
{
}

// Defined here because unique_ptr needs the complete Cipher type to delete it.
AesCtrKeystream::~AesCtrKeystream() = default;

void AesCtrKeystream::process(std::uint8_t* out, const std::uint8_t* in, std::size_t n)
{
    cipher_->ctr.ProcessData(out, in, n);
    position_ += n;
}

void AesCtrKeystream::seek(std::uint64_t position)
{
    cipher_->ctr.Seek(position);
    position_ = position;
}
