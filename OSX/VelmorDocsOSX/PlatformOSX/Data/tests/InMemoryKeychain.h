#pragma once
// A secret store in memory with the Secret Service's answers: values by
// (service, key name), replaced on store, nothing on a missing key. Counts
// its calls and can fail them with a status code (a failing get still hands
// back the data it holds, as a store that reports a problem may). Any
// thread may call it.

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"

#include <map>
#include <mutex>
#include <utility>

namespace VelmorTest {

class InMemoryKeychain : public KeychainAccess {
public:
    bool storeKey(const std::string& data, const std::string& keyName, const std::string& serviceName,
                  Error* error) override;
    std::optional<std::string> getKey(const std::string& keyName, const std::string& serviceName,
                                      Error* error) override;
    bool deleteKey(const std::string& keyName, const std::string& serviceName, Error* error) override;

    // Puts an item in place without counting a call (an earlier run's item).
    void putItem(const std::string& keyName, const std::string& data);
    bool hasItem(const std::string& keyName) const;

    // Non-zero: every later store (or get) fails with that status; a get
    // still hands back the data it holds.
    void failStoresWith(int status);
    void failGetsWith(int status);

    int storeCalls() const;
    int getCalls() const;
    int deleteCalls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    int storeFailure_ = Success;
    int getFailure_ = Success;
    int storeCalls_ = 0;
    int getCalls_ = 0;
    int deleteCalls_ = 0;
};

} // namespace VelmorTest
