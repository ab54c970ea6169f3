#include "Halvik/iOS/PlatformIOS/KeyStorageIOS.h"

#include "Halvik/Util/Log.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "Halvik/iOS/PlatformIOS/SecretServiceKeychain.h"

#include <algorithm>

namespace Halvik {

KeyStorageIOS::KeyStorageIOS(std::string serviceName, std::string namePrefix)
    : serviceName(std::move(serviceName))
    , namePrefix(std::move(namePrefix))
{
}

void KeyStorageIOS::newAES256(const std::string& name)
{
    BytesPtr key;
    try {
        key = EncryptionIOS().randomBytes(32);
    } catch (const BaseError&) {
        Log::debug("Failed to create a key for name " + namePrefix + name);
        return;
    }
    const ByteArray& bytes = key->byteArray();
    std::string data(bytes.begin(), bytes.end());
    SecretServiceKeychain keychain;
    // A failed store is not reported: the key then reads as absent.
    keychain.storeKey(data, namePrefix + name, serviceName, nullptr);
    std::fill(data.begin(), data.end(), '\0');
}

std::optional<BytesPtr> KeyStorageIOS::getAES256(const std::string& name)
{
    SecretServiceKeychain keychain;
    KeychainAccess::Error error;
    const auto data = keychain.getKey(namePrefix + name, serviceName, &error);
    if (!data || error.code != KeychainAccess::Success) {
        return std::nullopt;
    }
    return std::make_shared<BytesIOS>(ByteArray(data->begin(), data->end()));
}

void KeyStorageIOS::deleteAES256(const std::string& name)
{
    SecretServiceKeychain keychain;
    KeychainAccess::Error error;
    keychain.deleteKey(namePrefix + name, serviceName, &error);
    if (error.code != KeychainAccess::Success && error.code != KeychainAccess::ItemNotFound) {
        Log::debug("Unable to delete key " + namePrefix + name);
    }
}

} // namespace Halvik
