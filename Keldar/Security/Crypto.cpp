#include "Keldar/Security/Crypto.h"

#include "Keldar/Application.h"
#include "Keldar/Security/StringStreamSink.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/base64.h"

#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <sstream>

namespace Zyr::Crypto {

namespace {

using Ctr = CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption;

const CryptoPP::byte zeroCounter[CryptoPP::AES::BLOCKSIZE] = {};

// A counter-mode cipher keyed with the key, counting from zero.
class ZeroCounterCipher : public Ctr {
public:
    explicit ZeroCounterCipher(const AesKey& key) { SetKeyWithIV(key.data(), key.size(), zeroCounter, sizeof zeroCounter); }
};

AesKey applyCounterMode(const AesKey& input, const AesKey& key)
{
    AesKey output;
    ZeroCounterCipher(key).ProcessData(output.data(), input.data(), input.size());
    return output;
}

} // namespace

bool useEncryption(KeyType keyType)
{
    switch (keyType) {
    case Default:
    case DeviceConfig:
    case InstallBound:
        return true;
    case Unencrypted:
        return false;
    default:
        break;
    }
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return false;
    }
    return server->getSecurityPolicy()->getAllowDeviceEncryption();
}

AesKey generateKey(const std::string& text)
{
    AesKey key;
    CryptoPP::SHA256 sha;
    sha.CalculateDigest(key.data(), reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    for (int round = 0; round < 10; ++round) {
        sha.CalculateDigest(key.data(), key.data(), key.size());
    }
    return key;
}

AesKey encryptKey(const AesKey& key, const AesKey& wrappingKey)
{
    return applyCounterMode(key, wrappingKey);
}

AesKey decryptKey(const AesKey& encryptedKey, const AesKey& wrappingKey)
{
    return applyCounterMode(encryptedKey, wrappingKey);
}

std::string encryptString(const std::string& text, const AesKey& key)
{
    ZeroCounterCipher cipher(key);
    std::ostringstream out;
    CryptoPP::StringSource(
        text, true,
        new CryptoPP::StreamTransformationFilter(
            cipher, new CryptoPP::Base64Encoder(new StringStreamSink(out), true, 72)));
    return out.str();
}

std::string decryptString(const std::string& base64, const AesKey& key)
{
    ZeroCounterCipher cipher(key);
    std::ostringstream out;
    CryptoPP::StringSource(
        base64, true,
        new CryptoPP::Base64Decoder(new CryptoPP::StreamTransformationFilter(cipher, new StringStreamSink(out))));
    return out.str();
}

std::string encodeKeyBase64(const AesKey& key)
{
    return base64_encode(key.data(), static_cast<std::uint32_t>(key.size()));
}

std::optional<AesKey> decodeKeyBase64(const std::string& text)
{
    std::string bytes = base64_decode(text);
    if (bytes.size() != AesKey::SIZE) {
        ZYR_ERROR("Crypto", "decoded key length was incorrect: {0}", bytes.size());
        wipe(bytes.data(), bytes.size());
        return std::nullopt;
    }
    AesKey key(bytes.data());
    wipe(bytes.data(), bytes.size());
    return key;
}

} // namespace Zyr::Crypto
