#pragma once
// UnavailableKeychain: a KeychainAccess with no store behind it. Every
// operation fails with NotAvailable and touches nothing, so a credential
// store over it keeps its values in its own memory for the session (the
// testing mode's store). Any thread may call it.

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"

class UnavailableKeychain : public KeychainAccess {
public:
    bool storeKey(const std::string& data, const std::string& keyName, const std::string& serviceName,
                  Error* error) override;
    std::optional<std::string> getKey(const std::string& keyName, const std::string& serviceName,
                                      Error* error) override;
    bool deleteKey(const std::string& keyName, const std::string& serviceName, Error* error) override;
};
