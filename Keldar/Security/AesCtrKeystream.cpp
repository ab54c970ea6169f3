#include "Keldar/Security/AesCtrKeystream.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <stdexcept>

// OpenSSL's AES-256 counter mode: its AES-NI code keeps eight blocks in
// flight, about twice the pace of Crypto++'s on the processors this runs
// on, and the cipher sets the pace of every encrypted read and write. Its
// counter is the whole 128-bit block, as NIST SP 800-38A has it.
struct AesCtrKeystream::Cipher {
    Cipher() : context(EVP_CIPHER_CTX_new())
    {
        if (!context) {
            throw std::runtime_error("No cipher context for AES-256-CTR");
        }
    }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    // Freeing the context wipes its key schedule.
    ~Cipher() { EVP_CIPHER_CTX_free(context); }

    EVP_CIPHER_CTX* context;
};

namespace {

constexpr std::size_t BLOCK = 16;
// EVP takes int lengths.
constexpr std::size_t MAX_PIECE = std::size_t(1) << 30;

void check(int result)
{
    if (result != 1) {
        throw std::runtime_error("AES-256-CTR failed");
    }
}

} // namespace

AesCtrKeystream::AesCtrKeystream(const Zyr::Crypto::AesKey& key, const std::uint8_t* iv)
    : key_(key.clone())
    , cipher_(std::make_unique<Cipher>())
{
    static_assert(Zyr::Crypto::AesKey::SIZE == 32, "AES-256 takes a 32-byte key");
    std::memcpy(iv_, iv, IV_SIZE);
    check(EVP_EncryptInit_ex(cipher_->context, EVP_aes_256_ctr(), nullptr, key_.data(), iv_));
}

AesCtrKeystream::AesCtrKeystream(const AesCtrKeystream& other)
    : AesCtrKeystream(other.key_, other.iv_)
{
}

AesCtrKeystream::~AesCtrKeystream() = default;

void AesCtrKeystream::process(std::uint8_t* out, const std::uint8_t* in, std::size_t n)
{
    while (n > 0) {
        const std::size_t piece = n < MAX_PIECE ? n : MAX_PIECE;
        int written = 0;
        check(EVP_EncryptUpdate(cipher_->context, out, &written, in, static_cast<int>(piece)));
        out += piece;
        in += piece;
        n -= piece;
        position_ += piece;
    }
}

void AesCtrKeystream::seek(std::uint64_t position)
{
    // The counter block of the block holding the position: the IV plus the
    // block number, one 128-bit big-endian sum.
    std::uint8_t counter[IV_SIZE];
    std::memcpy(counter, iv_, IV_SIZE);
    std::uint64_t add = position / BLOCK;
    unsigned carry = 0;
    for (std::size_t i = IV_SIZE; i-- > 0;) {
        const unsigned sum = counter[i] + static_cast<unsigned>(add & 0xff) + carry;
        counter[i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
        add >>= 8;
    }
    check(EVP_EncryptInit_ex(cipher_->context, nullptr, nullptr, nullptr, counter));
    // Then into that block as far as the position.
    const std::size_t into = static_cast<std::size_t>(position % BLOCK);
    if (into > 0) {
        std::uint8_t skipped[BLOCK] = {};
        int written = 0;
        check(EVP_EncryptUpdate(cipher_->context, skipped, &written, skipped, static_cast<int>(into)));
    }
    position_ = position;
}
