#include "Keldar/Security/KeyList.h"

#include "Keldar/Application.h"
#include "Keldar/InstallID.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeySettings.h"

using Zyr::Crypto::AesKey;

namespace {

// A fixed byte permutation mixed with a salt-dependent pattern. Part of the
// file format: changing it makes every file encrypted with the key
// unreadable.
AesKey scramble(const AesKey& input, std::uint8_t salt)
{
    AesKey output;
    for (std::size_t i = 0; i < AesKey::SIZE; ++i) {
        const std::size_t from = (i * 13 + salt) % AesKey::SIZE;
        output.data()[i] = static_cast<std::uint8_t>(input.data()[from] ^ (salt + 0x47 * i));
    }
    return output;
}

constexpr std::uint8_t DEVICE_CONFIG_SALT = 0x5b;
constexpr std::uint8_t INSTALL_SALT = 0xa3;
constexpr std::uint8_t CREDENTIALS_SALT = 0x2e;

} // namespace

AesKey KeyList::getStaticKey(Zyr::Crypto::KeyType keyType)
{
    switch (keyType) {
    case Zyr::Crypto::InstallBound:
        return getScrambleInstallKey();
    case Zyr::Crypto::DeviceConfig:
        return getScrambleKey2();
    case Zyr::Crypto::Default:
        return KeySettings::sharedInstance().getDefaultKey();
    default:
        return getApp()->getKeyList()->getKey(keyType);
    }
}

AesKey KeyList::getScrambleKey2()
{
    return scramble(KeySettings::sharedInstance().getDeviceConfigSeed(), DEVICE_CONFIG_SALT);
}

AesKey KeyList::getScrambleInstallKey()
{
    return scramble(Zyr::Crypto::generateKey(InstallID::sharedInstance()), INSTALL_SALT);
}

AesKey KeyList::getScrambleCredentialsKey()
{
    return scramble(getScrambleInstallKey(), CREDENTIALS_SALT);
}

std::optional<AesKey> KeyList::getDerivedKey(Zyr::Crypto::KeyType keyType)
{
    switch (keyType) {
    case Zyr::Crypto::Default:
    case Zyr::Crypto::DeviceConfig:
    case Zyr::Crypto::InstallBound:
        return getStaticKey(keyType);
    case Zyr::Crypto::Credentials:
        return getScrambleCredentialsKey();
    default:
        return std::nullopt;
    }
}
