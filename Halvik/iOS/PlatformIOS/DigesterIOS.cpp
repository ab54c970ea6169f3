#include "Halvik/iOS/PlatformIOS/DigesterIOS.h"

#include "Halvik/Util/BaseError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <new>

namespace Halvik {
namespace {

class DigestContext : public Updateable {
public:
    explicit DigestContext(const EVP_MD* md)
        : ctx_(EVP_MD_CTX_new())
    {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, md, nullptr) != 1) {
            EVP_MD_CTX_free(ctx_);
            throw BaseError("Could not start a digest");
        }
    }
    ~DigestContext() override { EVP_MD_CTX_free(ctx_); }

    void update(const std::uint8_t* data, std::size_t size) override
    {
        if (EVP_DigestUpdate(ctx_, data, size) != 1) {
            throw BaseError("Digest update failed");
        }
    }
    ByteArray finish() override
    {
        ByteArray out(EVP_MAX_MD_SIZE);
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(ctx_, out.data(), &size) != 1) {
            throw BaseError("Digest failed");
        }
        out.resize(size);
        return out;
    }

private:
    EVP_MD_CTX* ctx_;
};

// The HMAC implementation, fetched once per process (fetching is costly).
EVP_MAC* hmacAlgorithm()
{
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

class HmacContext : public Updateable {
public:
    explicit HmacContext(const ByteArray& key)
        : ctx_(hmacAlgorithm() ? EVP_MAC_CTX_new(hmacAlgorithm()) : nullptr)
    {
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        // A null key would mean "no key yet": the empty key is a real one.
        static const std::uint8_t noKey = 0;
        const std::uint8_t* keyData = key.empty() ? &noKey : key.data();
        if (!ctx_ || EVP_MAC_init(ctx_, keyData, key.size(), params) != 1) {
            EVP_MAC_CTX_free(ctx_);
            throw BaseError("Could not start an HMAC");
        }
    }
    ~HmacContext() override { EVP_MAC_CTX_free(ctx_); }

    void update(const std::uint8_t* data, std::size_t size) override
    {
        if (EVP_MAC_update(ctx_, data, size) != 1) {
            throw BaseError("HMAC update failed");
        }
    }
    ByteArray finish() override
    {
        ByteArray out(EVP_MAX_MD_SIZE);
        std::size_t size = 0;
        if (EVP_MAC_final(ctx_, out.data(), &size, out.size()) != 1) {
            throw BaseError("HMAC failed");
        }
        out.resize(size);
        return out;
    }

private:
    EVP_MAC_CTX* ctx_;
};

} // namespace

DigesterIOS::DigesterIOS(std::unique_ptr<Updateable> updateable)
    : updateable_(std::move(updateable))
{
}

std::shared_ptr<DigesterIOS> DigesterIOS::sha1()
{
    return std::make_shared<DigesterIOS>(std::make_unique<DigestContext>(EVP_sha1()));
}

std::shared_ptr<DigesterIOS> DigesterIOS::sha256()
{
    return std::make_shared<DigesterIOS>(std::make_unique<DigestContext>(EVP_sha256()));
}

std::shared_ptr<DigesterIOS> DigesterIOS::hmacSha256(const ByteArray& key)
{
    return std::make_shared<DigesterIOS>(std::make_unique<HmacContext>(key));
}

void DigesterIOS::checkUsable() const
{
    if (finished_) {
        throw BaseError("The digester was used after digest()");
    }
}

void DigesterIOS::update(const Bytes& bytes)
{
    checkUsable();
    const auto* own = dynamic_cast<const BytesIOS*>(&bytes);
    if (!own || !updateable_) {
        return;
    }
    const ByteArray& data = own->byteArray();
    updateable_->update(data.data(), data.size());
}

BytesPtr DigesterIOS::digest()
{
    checkUsable();
    finished_ = true;
    return std::make_shared<BytesIOS>(updateable_ ? updateable_->finish() : ByteArray{});
}

} // namespace Halvik
