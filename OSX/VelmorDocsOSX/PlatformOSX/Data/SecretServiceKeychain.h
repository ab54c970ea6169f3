#pragma once
// SecretServiceKeychain: KeychainAccess over the freedesktop Secret Service
// (gnome-keyring, KWallet and others) through libsecret. Items carry one
// schema with the attributes "service" and "account" (the key name) and are
// stored in the default collection with the service name as their label; a
// store replaces the item with the same attributes. Nothing ever prompts:
// an item in a locked collection reads as InteractionNotAllowed.
//
// Whether a Secret Service exists is decided once per process, at first
// use: without a session bus, or when nobody owns the Secret Service name,
// every operation fails with NotAvailable and one WARN says so. Nothing
// then falls back to a file.
//
// Any thread may call it; calls on one object are serialised.

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/KeychainAccess.h"

#include <mutex>

class SecretServiceKeychain : public KeychainAccess {
public:
    bool storeKey(const std::string& data, const std::string& keyName, const std::string& serviceName,
                  Error* error) override;
    std::optional<std::string> getKey(const std::string& keyName, const std::string& serviceName,
                                      Error* error) override;
    bool deleteKey(const std::string& keyName, const std::string& serviceName, Error* error) override;

    // The once-per-process answer (detecting on first call).
    static bool isAvailable();

private:
    std::optional<std::string> getKeyLocked(const std::string& keyName, const std::string& serviceName,
                                            Error* error);
    bool deleteKeyLocked(const std::string& keyName, const std::string& serviceName, Error* error);

    std::mutex mutex_;
};
