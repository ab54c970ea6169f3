#pragma once
// Zyr::Crypto::AesKey: the 32 bytes of one AES-256 key. A secret: it cannot
// be copied by accident (clone() is the explicit copy), a move leaves the
// source zeroed, and the bytes are wiped when the object goes away. It has
// no stream output or formatter, so it cannot reach a log line. Not guarded:
// one thread at a time per object.

#include <cstddef>
#include <cstdint>

namespace Zyr::Crypto {

class AesKey {
public:
    static constexpr std::size_t SIZE = 32;

    // All zero.
    AesKey() noexcept;
    // Takes exactly SIZE bytes from the buffer.
    explicit AesKey(const void* bytes) noexcept;
    AesKey(AesKey&& other) noexcept;
    AesKey& operator=(AesKey&& other) noexcept;
    AesKey(const AesKey&) = delete;
    AesKey& operator=(const AesKey&) = delete;
    ~AesKey();

    AesKey clone() const noexcept { return AesKey(bytes_); }

    std::uint8_t* data() noexcept { return bytes_; }
    const std::uint8_t* data() const noexcept { return bytes_; }
    static constexpr std::size_t size() noexcept { return SIZE; }

    // Compares in time independent of where the keys differ.
    bool operator==(const AesKey& other) const noexcept;

private:
    std::uint8_t bytes_[SIZE];
};

// Overwrites the buffer with zeros in a way the compiler does not drop.
void wipe(void* bytes, std::size_t length) noexcept;

} // namespace Zyr::Crypto
