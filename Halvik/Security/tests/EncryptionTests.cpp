/*
 * Checks digests, HMAC, AES-CBC and random bytes of EncryptionIOS, along with the streaming
 * objects it makes. Digests and HMACs are held against published vectors, and AES against a
 * separate OpenSSL call in evpCbc. Streaming objects take any number of updates and one closing
 * call, after which further use throws. For ciphers, the tests separate update, which returns
 * output as it becomes ready, from updateAndBuffer, which collects it for finish.
 */
#include "Halvik/Security/Encryption.h"
#include "Halvik/Security/SimpleHmac256Provider.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/DigesterIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "Halvik/iOS/PlatformIOS/StreamCipherIOS.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace Halvik;

namespace {

BytesPtr bytes(ByteArray array)
{
    return std::make_shared<BytesIOS>(std::move(array));
}

// Byte i is seed + 7 * i, cut to eight bits, so neighbouring bytes differ and a shifted or swapped
// piece shows up. For example, pattern(3, 0x40) is 40 47 4e.
BytesPtr pattern(std::size_t size, std::uint8_t seed)
{
    ByteArray array(size);
    for (std::size_t i = 0; i < size; ++i) {
        array[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes(std::move(array));
}

// OpenSSL's one-shot CBC with PKCS#7 padding (or none), for comparison.
ByteArray evpCbc(bool encrypt, const ByteArray& data, const ByteArray& key, const ByteArray& iv, bool padding = true)
{
    // Any size other than 16 or 24 selects AES-256, which reads 32 key bytes, so callers must pass
    // a key already extended to a real AES size.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                                                  : EVP_aes_256_cbc();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // Padding adds at most one block, so 16 spare bytes are enough for the whole output.
    ByteArray out(data.size() + 16);
    int first = 0;
    int last = 0;
    EVP_CipherUpdate(ctx, out.data(), &first, data.data(), static_cast<int>(data.size()));
    // The final call writes behind the bytes already produced. With padding off it succeeds only
    // when the data is a multiple of 16 bytes.
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + first, &last), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(first + last));
    return out;
}

// The message of the BaseError the call throws; empty when it throws none.
std::string thrownMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const BaseError& error) {
        return error.Message().value_or("(no message)");
    }
    return {};
}

class EncryptionTest : public ::testing::Test {
protected:
    EncryptionIOS encryption;
    BytesPtr iv = pattern(16, 0x40);
};

} // namespace

TEST_F(EncryptionTest, DigestsAndHmacGiveTheStandardVectors)
{
    EXPECT_EQ(encryption.sha256(std::string("abc"))->toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(encryption.sha256(std::string(""))->toHex(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(encryption.sha1(std::string(""))->toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(encryption.sha1(std::string("abc"))->toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");

    const auto key20 = bytes(ByteArray(20, 0x0b));
    EXPECT_EQ(encryption.hmac256(std::string("Hi There"), *key20)->toHex(),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    // RFC 4231 case 6: a key longer than a block is hashed first.
    const auto key131 = bytes(ByteArray(131, 0xaa));
    EXPECT_EQ(encryption.hmac256(std::string("Test Using Larger Than Block-Size Key - Hash Key First"), *key131)->toHex(),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    EXPECT_EQ(encryption.hmac256(std::string(""), BytesIOS(ByteArray{}))->toHex(),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad")
        << "the empty key is a key";
}

TEST_F(EncryptionTest, DigesterFeedsInPiecesAndIsSingleUse)
{
    auto digester = encryption.makeSha256Digester();
    // The two updates use the two overloads, text and Bytes, and must feed the same running
    // digest.
    digester->update(std::string("a"));
    digester->update(BytesIOS(std::string("bc")));
    EXPECT_EQ(digester->digest()->toHex(), encryption.sha256(std::string("abc"))->toHex());
    EXPECT_EQ(thrownMessage([&] { digester->update(std::string("more")); }), "The digester was used after digest()");
    EXPECT_EQ(thrownMessage([&] { digester->digest(); }), "The digester was used after digest()");
}

TEST_F(EncryptionTest, AesMatchesOpenSslOneShotAndDecryptsBack)
{
    const auto key = pattern(32, 0x11);
    // PKCS#7 adds 1 to 16 bytes and never none: 31 bytes become 32, but 32 become 48. For 1000
    // bytes, 62 full blocks hold 992, and the remaining 8 are padded to a block, giving 1008.
    for (const auto& [size, expected] : {std::pair{0u, 16u}, {16u, 32u}, {31u, 32u}, {32u, 48u}, {1000u, 1008u}}) {
        const auto data = pattern(size, 3);
        const auto encrypted = encryption.aesEnc(*data, *key, *iv);
        EXPECT_EQ(encrypted->count(), expected) << size;
        EXPECT_EQ(encrypted->byteArray(), evpCbc(true, data->byteArray(), key->byteArray(), iv->byteArray())) << size;
        EXPECT_EQ(encryption.aesDec(*encrypted, *key, *iv)->byteArray(), data->byteArray()) << size;
    }
}

TEST_F(EncryptionTest, KeysAreZeroExtendedToTheNextAesSizeAndNeverShortened)
{
    struct Case {
        std::size_t keySize;
        std::size_t preparedSize;
    };
    const auto data = pattern(40, 9);
    for (const Case& c : {Case{0, 16}, {1, 16}, {5, 16}, {16, 16}, {17, 24}, {20, 24}, {24, 24}, {25, 32}, {30, 32},
                          {32, 32}}) {
        const auto key = pattern(c.keySize, 0x21);
        ByteArray prepared = key->byteArray();
        // This builds the key the cipher is expected to use: a 17 byte key gets 7 zero bytes to
        // reach 24, and a 25 byte key gets 7 to reach 32. Sizes of 16, 24 and 32 stay as they are.
        prepared.resize(c.preparedSize, 0);
        EXPECT_EQ(encryption.aesEnc(*data, *key, *iv)->byteArray(),
                  evpCbc(true, data->byteArray(), prepared, iv->byteArray()))
            << c.keySize << " byte key";
    }
    // 33 is the first size with no larger AES key to extend to. The one-call form and the maker
    // must refuse it alike, before any data is processed.
    EXPECT_EQ(thrownMessage([&] { encryption.aesEnc(*data, *pattern(33, 1), *iv); }), "FATAL_ERROR: Invalid key size");
    EXPECT_EQ(thrownMessage([&] { encryption.makeAESDecryptor(*pattern(64, 1), *iv); }),
              "FATAL_ERROR: Invalid key size");
}

TEST_F(EncryptionTest, AnInitialisationVectorOfOtherThanOneBlockIsRefused)
{
    // Both sides of 16 are covered, so unlike a short key, a short vector is not extended. The
    // maker itself throws, and its message names the size received.
    for (const std::size_t size : {0u, 8u, 15u, 17u, 32u}) {
        const std::string message
            = thrownMessage([&] { encryption.makeAESEncryptor(*pattern(16, 1), *pattern(size, 2)); });
        EXPECT_NE(message.find(std::to_string(size) + " bytes"), std::string::npos) << message;
    }
}

TEST_F(EncryptionTest, BufferedPiecesEqualTheOneCallFormAndFinishReturnsTheBuffer)
{
    const auto key = pattern(16, 0x31);
    const auto data = pattern(32, 5);
    auto cipher = encryption.makeAESEncryptor(*key, *iv);
    std::size_t offset = 0;
    // The pieces add up to the 32 bytes of data, and their edges fall inside blocks. The end index
    // of subBytes is inclusive, hence the - 1: the ranges are 0 to 4, 5 to 24 and 25 to 31.
    for (const std::size_t piece : {5u, 20u, 7u}) {
        cipher->updateAndBuffer(*data->subBytes(static_cast<std::int64_t>(offset),
                                                static_cast<std::int64_t>(offset + piece - 1)));
        offset += piece;
    }
    const auto buffered = cipher->finish();
    EXPECT_EQ(buffered->byteArray(), encryption.aesEnc(*data, *key, *iv)->byteArray());
    // The cast reaches the concrete class for its buffer(). The result is checked before it is
    // dereferenced below.
    const auto* own = dynamic_cast<StreamCipherIOS*>(cipher.get());
    ASSERT_TRUE(own && own->buffer());
    EXPECT_EQ(buffered, *own->buffer()) << "the buffer itself, not a copy";
    EXPECT_EQ(thrownMessage([&] { cipher->updateAndBuffer(*data); }), "The cipher was used after finish()");
    EXPECT_EQ(thrownMessage([&] { cipher->finish(); }), "The cipher was used after finish()");
}

TEST_F(EncryptionTest, UpdateReleasesWholeBlocksAndDecryptionHoldsBackTheLastOne)
{
    const auto key = pattern(16, 0x51);
    const auto data = pattern(40, 6);
    auto encryptor = encryption.makeAESEncryptor(*key, *iv);
    // Ten bytes fill no block, so nothing comes out. The next 30 make 40 in total: two blocks, 32
    // bytes, are released and 8 wait for the padding.
    EXPECT_EQ(encryptor->update(*data->subBytes(0, 9))->count(), 0);
    EXPECT_EQ(encryptor->update(*data->subBytes(10, 39))->count(), 32);
    EXPECT_EQ(encryptor->finish()->count(), 0) << "updateAndBuffer was never called: the final block is dropped";

    const auto encrypted = encryption.aesEnc(*data, *key, *iv); // 48 bytes
    auto decryptor = encryption.makeAESDecryptor(*key, *iv);
    // Two full blocks go in but one comes out, because the second could be the last and carry
    // padding. The next 16 bytes prove it was not, which releases it and holds back the third.
    EXPECT_EQ(decryptor->update(*encrypted->subBytes(0, 31))->count(), 16);
    EXPECT_EQ(decryptor->update(*encrypted->subBytes(32, 47))->count(), 16);
    // The held block contains the last 8 plaintext bytes. They are dropped here, as finish returns
    // only what updateAndBuffer collected.
    EXPECT_EQ(decryptor->finish()->count(), 0);
}

TEST_F(EncryptionTest, DecryptingWithAWrongKeyFailsInsteadOfReturningGarbage)
{
    // Both keys are fixed so that the outcome repeats. With random keys, a wrong one would now and
    // then produce valid padding by chance, and decryption would then report no error.
    const auto key = bytes(ByteArray(16, 0x01));
    const auto wrongKey = bytes(ByteArray(16, 0x02));
    const auto ciphertext = encryption.aesEnc(BytesIOS(std::string("a fixed secret message")), *key, *iv);
    // Under the wrong key the last block does not end in valid padding.
    const ByteArray raw = evpCbc(false, ciphertext->byteArray(), wrongKey->byteArray(), iv->byteArray(), false);
    const std::uint8_t pad = raw.back();
    bool validPadding = pad >= 1 && pad <= 16;
    // Valid padding means that the last pad bytes all equal pad. The min keeps the start index
    // from wrapping below zero when pad exceeds the length, for instance 200 against 32 bytes.
    for (std::size_t i = raw.size() - std::min<std::size_t>(pad, raw.size()); validPadding && i < raw.size(); ++i) {
        validPadding = raw[i] == pad;
    }
    ASSERT_FALSE(validPadding);

    EXPECT_EQ(thrownMessage([&] { encryption.aesDec(*ciphertext, *wrongKey, *iv); }), "Decryption failed");
    auto decryptor = encryption.makeAESDecryptor(*wrongKey, *iv);
    // The wrong key goes unnoticed during update; the padding is examined only at finish. Output
    // taken from update before that point is therefore unconfirmed.
    decryptor->update(*ciphertext);
    EXPECT_EQ(thrownMessage([&] { decryptor->finish(); }), "Decryption failed");
    // The inclusive range 0 to 20 is 21 bytes, not a multiple of the block size, so even the right
    // key fails.
    EXPECT_EQ(thrownMessage([&] { encryption.aesDec(*ciphertext->subBytes(0, 20), *key, *iv); }), "Decryption failed")
        << "a ciphertext cut short";
}

TEST_F(EncryptionTest, RandomBytesComeInTheAskedNumber)
{
    EXPECT_EQ(encryption.randomBytes(0)->count(), 0);
    const auto first = encryption.randomBytes(32);
    const auto second = encryption.randomBytes(32);
    EXPECT_EQ(first->count(), 32);
    EXPECT_EQ(second->count(), 32);
    // Two equal draws of 32 random bytes are too unlikely to make this check flaky.
    EXPECT_NE(first->byteArray(), second->byteArray());
}

TEST_F(EncryptionTest, HmacProviderAnswersOnlyOnceKeyed)
{
    auto provider = std::make_shared<SimpleHmac256Provider>(std::make_shared<EncryptionIOS>());
    // Without a key the answer is an absent value, not an exception. setKey then returns the same
    // object, so keying changes the provider in place.
    EXPECT_FALSE(provider->hmac256(std::string("data")));
    const auto key = bytes(ByteArray(20, 0x0b));
    const std::shared_ptr<Hmac256Provider> keyed = provider->setKey(key);
    EXPECT_EQ(keyed.get(), provider.get());
    const auto mac = keyed->hmac256(std::string("Hi There"));
    ASSERT_TRUE(mac);
    EXPECT_EQ((*mac)->toHex(), encryption.hmac256(std::string("Hi There"), *key)->toHex());
}

TEST(DigesterIOS, AContextOfAnyOtherKindDigestsToNoBytes)
{
    // A context that DigesterIOS can feed but does not recognise when asked for the digest. The
    // count sits behind a shared pointer because the digester takes ownership of the context.
    struct Counting : Updateable {
        void update(const std::uint8_t*, std::size_t size) override { *fed += size; }
        std::shared_ptr<std::size_t> fed = std::make_shared<std::size_t>(0);
    };
    auto context = std::make_unique<Counting>();
    // Copied before the move, since context is null afterwards.
    const auto fed = context->fed;
    DigesterIOS digester(std::move(context));
    digester.update(std::string("abc"));
    EXPECT_EQ(*fed, 3u);
    EXPECT_EQ(digester.digest()->count(), 0);
}
