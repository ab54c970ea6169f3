#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"

#include "Keldar/Application.h"
#include "Keldar/InstallID.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Workflow/AppEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/iOSImpl/StringConversions.h"

#include <boost/make_shared.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <execinfo.h>

#include <cstdlib>
#include <memory>

using Zyr::Crypto::AesKey;

namespace {

constexpr const char* kStoredCredentialsIOSChannel = "StoredCredentialsIOS";
// The shipping program's service name (the program has no bundle
// identifier to derive one from on this system).
constexpr const char* kKeychainService = "Velmordocs";

std::string currentCallStack()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), std::free);
    std::string text;
    for (int i = 0; symbols && i < count; ++i) {
        text += symbols.get()[i];
        text += '\n';
    }
    return text;
}

} // namespace

boost::shared_ptr<StoredCredentials> StoredCredentials::make()
{
    return boost::make_shared<StoredCredentialsIOS>(boost::make_shared<SecretServiceKeychain>());
}

StoredCredentialsIOS::StoredCredentialsIOS(boost::shared_ptr<KeychainAccess> keychain)
    : keychain_(std::move(keychain))
{
}

StoredCredentialsIOS::~StoredCredentialsIOS() = default;

std::string StoredCredentialsIOS::getKeychainService()
{
    static const std::string service = [] {
        ZYR_WARN(kStoredCredentialsIOSChannel, "Using keychain service \"{0}\"", kKeychainService);
        return std::string(kKeychainService);
    }();
    return service;
}

void StoredCredentialsIOS::storeCredentialsData(const std::string& key, const std::string& value)
{
    const boost::optional<std::string> cached = cache_.getOptional(key);
    if (cached && *cached == value) {
        return;
    }
    KeychainAccess::Error error;
    const bool stored = keychain_->storeKey(value, key, getKeychainService(), &error);
    if (stored || error.code == KeychainAccess::NotAvailable) {
        // Without a secret store the value lives for this session only.
        inMemoryOnly_ = !stored;
        cache_.put(key, value);
        return;
    }
    ZYR_ERROR(kStoredCredentialsIOSChannel, "storeCredentialsData: Error accessing keychain: key={0}, error={1}, userInfo={2}", key,
              error.code, error.message);
    if (cached) {
        cache_.put(key, value);
        return;
    }
    getApp()->processEvent(boost::make_shared<AppEvents::NeedRestart>(
        LocalisedString::localised("ios.keychain.error") + std::to_string(error.code)));
}

std::optional<std::string> StoredCredentialsIOS::loadCredentialsData(const std::string& key) const
{
    if (const boost::optional<std::string> cached = cache_.getOptional(key)) {
        return *cached;
    }
    KeychainAccess::Error error;
    const std::optional<std::string> data = keychain_->getKey(key, getKeychainService(), &error);
    if (error.code != KeychainAccess::Success && error.code != KeychainAccess::NotAvailable) {
        ZYR_ERROR(kStoredCredentialsIOSChannel, "getDeviceEncryptedKeyFileKey: Error accessing keychain: {0}, {1}", error.code,
                  error.message);
        if (error.code == KeychainAccess::InteractionNotAllowed) {
            ZYR_ERROR("getDeviceEncryptedKeyFileKey", "{0}", "Can't access the keychain while the device is locked");
            ZYR_ERROR(kStoredCredentialsIOSChannel, "Logging Stack Trace: {0}", currentCallStack());
        }
    }
    if (!data) {
        return std::nullopt;
    }
    const std::string text = toString(*data).value_or(std::string());
    cache_.put(key, text);
    return text;
}

void StoredCredentialsIOS::clearCredentialsData(const std::string& key)
{
    cache_.remove(key);
    ZYR_WARN(kStoredCredentialsIOSChannel, "Called removeCredentialsData for {0}", key);
    KeychainAccess::Error error;
    keychain_->deleteKey(key, getKeychainService(), &error);
    if (error.code != KeychainAccess::Success && error.code != KeychainAccess::NotAvailable) {
        ZYR_ERROR(kStoredCredentialsIOSChannel, "clearKeys: Error accessing keychain: {0}, {1}", error.code, error.message);
    }
}

std::optional<AesKey> StoredCredentialsIOS::getKeyEntry(const std::string& key) const
{
    KeychainAccess::Error error;
    const std::optional<std::string> data = keychain_->getKey(key, getKeychainService(), &error);
    if (error.code != KeychainAccess::Success && error.code != KeychainAccess::NotAvailable) {
        ZYR_ERROR(kStoredCredentialsIOSChannel, "getDeviceEncryptedKeyFileKey: Error accessing keychain: {0}, {1}", error.code,
                  error.message);
    }
    if (!data) {
        return std::nullopt;
    }
    if (data->size() != AesKey::SIZE) {
        ZYR_ERROR(kStoredCredentialsIOSChannel, "Stored key was {0} bytes, which is not the {1} we expected.", data->size(),
                  AesKey::SIZE);
        return std::nullopt;
    }
    return AesKey(data->data());
}

StoredCredentialsDataPtr StoredCredentialsIOS::loadVersion33Credentials() const
{
    const std::optional<AesKey> passwordHash = getKeyEntry("hashpassword");
    const std::optional<AesKey> usernameHash = getKeyEntry("hashusername");
    const std::optional<AesKey> passwordEncryptedKeyFileKey = getKeyEntry("keyfilekey");
    const std::optional<AesKey> deviceEncryptedKeyFileKey = getKeyEntry("deviceKeyFileKey");
    if (!passwordHash && !usernameHash && !passwordEncryptedKeyFileKey && !deviceEncryptedKeyFileKey) {
        return {};
    }
    const StoredCredentialsDataPtr data = StoredCredentialsData::make();
    if (passwordHash) {
        data->setPasswordHash(*passwordHash);
    }
    if (usernameHash) {
        data->setUsernameHash(*usernameHash);
    }
    if (passwordEncryptedKeyFileKey) {
        data->setPasswordEncryptedKeyFileKey(*passwordEncryptedKeyFileKey);
    }
    if (deviceEncryptedKeyFileKey) {
        data->setDeviceEncryptedKeyFileKey(*deviceEncryptedKeyFileKey);
    }
    return data;
}

AesKey StoredCredentialsIOS::generateUsernameHash(const std::string& username) const
{
    std::string lowered;
    icu::UnicodeString::fromUTF8(username).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return Zyr::Crypto::generateKey(lowered + InstallID::sharedInstance().getDevicePart());
}
