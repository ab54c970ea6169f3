/*
 * Holds key bytes so that a move copies them and then wipes the source, and destruction wipes
 * whatever the object still holds.
 */
#include "Keldar/Security/AesKey.h"

#include <cstring>
#include <string.h>

namespace Zyr::Crypto {

void wipe(void* bytes, std::size_t length) noexcept
{
    ::explicit_bzero(bytes, length);
}

AesKey::AesKey() noexcept
{
    std::memset(bytes_, 0, SIZE);
}

AesKey::AesKey(const void* bytes) noexcept
{
    std::memcpy(bytes_, bytes, SIZE);
}

AesKey::AesKey(AesKey&& other) noexcept
{
    std::memcpy(bytes_, other.bytes_, SIZE);
    wipe(other.bytes_, SIZE);
}

AesKey& AesKey::operator=(AesKey&& other) noexcept
{
    // Without this check a self-move would wipe the only copy of the key.
    if (this != &other) {
        std::memcpy(bytes_, other.bytes_, SIZE);
        wipe(other.bytes_, SIZE);
    }
    return *this;
}

AesKey::~AesKey()
{
    wipe(bytes_, SIZE);
}

bool AesKey::operator==(const AesKey& other) const noexcept
{
    // Collects differing bits with no early exit: 0x01 against 0x03 leaves 0x02, which no later
    // byte can clear.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < SIZE; ++i) {
        difference |= bytes_[i] ^ other.bytes_[i];
    }
    return difference == 0;
}

} // namespace Zyr::Crypto
