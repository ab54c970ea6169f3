/*
 * Encrypts or decrypts a byte stream piece by piece. The cryptor owns the OpenSSL context and
 * carries incomplete blocks from one update to the next; the stream cipher above it adds the
 * optional output buffer and the rule that nothing follows finish(). Output either goes straight
 * back to the caller or collects in the buffer, to which finish() adds the last block.
 */
#include "Halvik/iOS/PlatformIOS/StreamCipherIOS.h"

#include "Halvik/Util/BaseError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace Halvik {
namespace {

constexpr int kBlockSize = 16;

// The key length alone picks the variant: 16 bytes give AES-128, 24 AES-192, 32 AES-256.
const EVP_CIPHER* aesCbc(std::size_t keySize)
{
    switch (keySize) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        throw BaseError("FATAL_ERROR: Invalid key size");
    }
}

} // namespace

struct Cryptor::Context {
    // May be null when allocation fails; the constructor checks for that, and freeing null is
    // allowed.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

Cryptor::Cryptor(Direction direction, const ByteArray& key, const ByteArray& iv)
    : context_(std::make_unique<Context>())
    , direction_(direction)
{
    // Checked here because OpenSSL receives only a pointer and would read 16 bytes whatever the
    // vector's size. The key's length is checked by aesCbc for the same reason.
    if (iv.size() != kBlockSize) {
        throw BaseError("Invalid initialisation vector: " + std::to_string(iv.size()) + " bytes, AES needs 16");
    }
    const EVP_CIPHER* cipher = aesCbc(key.size());
    if (!context_->ctx
        || EVP_CipherInit_ex(context_->ctx, cipher, nullptr, key.data(), iv.data(),
                             direction == Direction::Encrypt ? 1 : 0)
            != 1) {
        throw BaseError("Could not start the cipher");
    }
}

Cryptor::~Cryptor() = default;

ByteArray Cryptor::update(const ByteArray& input)
{
    // Whole blocks of what is held plus the input: never more than input + 16.
    ByteArray out(input.size() + kBlockSize);
    std::size_t written = 0;
    // EVP takes int lengths: feed a huge input in pieces.
    for (std::size_t offset = 0; offset < input.size();) {
        // Leaving one block below INT_MAX keeps the output length, which can exceed the chunk by
        // held bytes, within an int.
        const int chunk = static_cast<int>(std::min<std::size_t>(input.size() - offset, INT_MAX - kBlockSize));
        int outLength = 0;
        if (EVP_CipherUpdate(context_->ctx, out.data() + written, &outLength, input.data() + offset, chunk) != 1) {
            throw BaseError("Cipher update failed");
        }
        written += static_cast<std::size_t>(outLength);
        offset += static_cast<std::size_t>(chunk);
    }
    // Cut to what was really released. When encrypting, 5 held bytes plus 20 new ones make 25: 16
    // come out and 9 stay in the context.
    out.resize(written);
    return out;
}

bool Cryptor::finish(ByteArray& out)
{
    // One block is enough: encryption ends with a full padded block of 16 bytes, decryption with 0
    // to 15 bytes once the padding is removed.
    out.assign(kBlockSize, 0);
    int outLength = 0;
    const bool ok = EVP_CipherFinal_ex(context_->ctx, out.data(), &outLength) == 1;
    out.resize(ok ? static_cast<std::size_t>(outLength) : 0);
    return ok;
}

StreamCipherIOS::StreamCipherIOS(std::unique_ptr<Cryptor> cryptor, CipherAlgorithm algorithm)
    : cryptor_(std::move(cryptor))
    , algorithm_(algorithm)
{
}

ByteArray StreamCipherIOS::run(const Bytes& bytes)
{
    if (finished_) {
        throw BaseError("The cipher was used after finish()");
    }
    return cryptor_->update(bytes.byteArray());
}

BytesPtr StreamCipherIOS::update(const Bytes& bytes)
{
    return std::make_shared<BytesIOS>(run(bytes));
}

void StreamCipherIOS::updateAndBuffer(const Bytes& bytes)
{
    ByteArray released = run(bytes);
    if (!buffer_) {
        buffer_ = std::make_shared<BytesIOS>(ByteArray{});
    }
    Bytes& buffer = **buffer_;
    // Also true when earlier calls released nothing, for instance after a first input of 10 bytes.
    if (buffer.count() == 0) {
        // The first output becomes the buffer's content without a copy.
        buffer.setByteArray(std::move(released));
    } else {
        buffer.append(BytesIOS(std::move(released)));
    }
}

BytesPtr StreamCipherIOS::finish()
{
    if (finished_) {
        throw BaseError("The cipher was used after finish()");
    }
    // Set before the final step, so a failed finish also ends the cipher and cannot be retried.
    finished_ = true;
    ByteArray last;
    if (!cryptor_->finish(last)) {
        // A wrong key or damaged data: the padding does not check out, and
        // what was released so far is not the plaintext.
        throw BaseError(cryptor_->direction() == Cryptor::Direction::Decrypt ? "Decryption failed"
                                                                             : "Encryption failed");
    }
    if (!buffer_) {
        return std::make_shared<BytesIOS>(ByteArray{});
    }
    if (!last.empty()) {
        (*buffer_)->append(BytesIOS(std::move(last)));
    }
    return *buffer_;
}

} // namespace Halvik
