#include "OSX/VelmorDocsOSX/PlatformOSX/Data/tests/InMemoryKeychain.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"

namespace VelmorTest {

namespace {

void report(KeychainAccess::Error* error, int code)
{
    if (error) {
        error->code = code;
        error->message = code == KeychainAccess::Success ? "" : "injected failure " + std::to_string(code);
    }
}

} // namespace

bool InMemoryKeychain::storeKey(const std::string& data, const std::string& keyName, const std::string& serviceName,
                                Error* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++storeCalls_;
    report(error, storeFailure_);
    if (storeFailure_ != Success) {
        return false;
    }
    items_[{serviceName, keyName}] = data;
    return true;
}

std::optional<std::string> InMemoryKeychain::getKey(const std::string& keyName, const std::string& serviceName,
                                                    Error* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++getCalls_;
    report(error, getFailure_);
    const auto found = items_.find({serviceName, keyName});
    return found == items_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool InMemoryKeychain::deleteKey(const std::string& keyName, const std::string& serviceName, Error* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++deleteCalls_;
    report(error, Success);
    return items_.erase({serviceName, keyName}) > 0;
}

void InMemoryKeychain::putItem(const std::string& keyName, const std::string& data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    items_[{StoredCredentialsIOS::getKeychainService(), keyName}] = data;
}

bool InMemoryKeychain::hasItem(const std::string& keyName) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.count({StoredCredentialsIOS::getKeychainService(), keyName}) > 0;
}

void InMemoryKeychain::failStoresWith(int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    storeFailure_ = status;
}

void InMemoryKeychain::failGetsWith(int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    getFailure_ = status;
}

int InMemoryKeychain::storeCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return storeCalls_;
}

int InMemoryKeychain::getCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return getCalls_;
}

int InMemoryKeychain::deleteCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deleteCalls_;
}

} // namespace VelmorTest
