#include "Keldar/Security/RiVadidiziEncryptor.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

std::string rivadidiziDecrypt(const std::string& key, const std::string& iv, const std::string& ciphertext)
{
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption cipher;
    cipher.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
                        reinterpret_cast<const CryptoPP::byte*>(iv.data()), iv.size());
    std::string plain;
    CryptoPP::StringSource source(ciphertext, true,
                                  new CryptoPP::StreamTransformationFilter(
                                      cipher, new CryptoPP::StringSink(plain),
                                      CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING));
    return plain;
}

} // namespace

TEST(RiVadidiziEncryptor, TheStreamIsTheCiphertextThenTheVectorText)
{
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    const std::string iv = RiVadidiziEncryptor::generateInitializationVector();
    ASSERT_EQ(iv.size(), 16u);
    EXPECT_TRUE(std::all_of(iv.begin(), iv.end(), [](unsigned char c) { return std::isdigit(c); })) << iv;

    // Empty, shorter than a block, exactly one block (a whole padding block
    // follows), and longer.
    for (const std::string& text : {std::string(), std::string("user=alice"), std::string(16, 'x'),
                                    std::string("{\"server\":\"https://docs.example\",\"user\":\"bob\"}")}) {
        SCOPED_TRACE(text);
        std::ostringstream output;
        RiVadidiziEncryptor::encryptToStream(key, iv, text, output);
        const std::string bytes = output.str();
        ASSERT_EQ(bytes.size(), (text.size() / 16 + 1) * 16 + 16);
        EXPECT_EQ(bytes.substr(bytes.size() - 16), iv);
        EXPECT_EQ(rivadidiziDecrypt(key, iv, bytes.substr(0, bytes.size() - 16)), text);
    }
}

TEST(RiVadidiziEncryptor, NoKeyIsMadeWithoutTheReadersDerivation)
{
    EXPECT_THROW(RiVadidiziEncryptor::build("/home/alice/config", RiVadidiziEncryptor::KeyLength),
                 RiVadidiziEncryptor::KeyDerivationUnavailable);
    std::ostringstream output;
    EXPECT_THROW(RiVadidiziEncryptor().encryptToStream("/home/alice/config", "secret", output),
                 RiVadidiziEncryptor::KeyDerivationUnavailable);
    EXPECT_TRUE(output.str().empty());
}
