#pragma once
// AesCtrKeystream: the AES-256 counter-mode keystream of one encrypted file
// with its position. The counter block of 16-byte block j is the IV plus j
// as one 128-bit big-endian number (NIST SP 800-38A counter mode), so byte p
// of the file is XOR'ed with byte p mod 16 of AES(key, IV + p / 16); the
// same operation encrypts and decrypts. Seeking costs one block. A copy
// starts again at position 0 with the same key and IV. Holds its own copy
// of the key, wiped when it goes away. One thread at a time.

#include "Keldar/Security/AesKey.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class AesCtrKeystream {
public:
    static constexpr std::size_t IV_SIZE = 16;

    AesCtrKeystream(const Zyr::Crypto::AesKey& key, const std::uint8_t* iv);
    AesCtrKeystream(const AesCtrKeystream& other);
    AesCtrKeystream& operator=(const AesCtrKeystream&) = delete;
    ~AesCtrKeystream();

    // XORs n bytes with the keystream and advances it by n; in place when
    // out == in.
    void process(std::uint8_t* out, const std::uint8_t* in, std::size_t n);
    // Moves the keystream to byte `position` of the file.
    void seek(std::uint64_t position);
    std::uint64_t position() const { return position_; }

private:
    struct Cipher;

    Zyr::Crypto::AesKey key_;
    std::uint8_t iv_[IV_SIZE];
    std::unique_ptr<Cipher> cipher_;
    std::uint64_t position_ = 0;
};
