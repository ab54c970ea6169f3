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
// every operation fails with NotAvailable and one warning says so, through
// the reporter (the utility library's log unless the process sets another
// before first use). Nothing then falls back to a file.
//
// Any thread may call it; calls on one object are serialised.

#include "Halvik/iOS/PlatformIOS/KeychainAccess.h"

#include <functional>
#include <mutex>
#include <string>

namespace Halvik {

class SecretServiceKeychain : public KeychainAccess {
public:
    bool storeKey(const std::string& data, const std::string& keyName, const std::string& serviceName,
                  Error* error) override;
    std::optional<std::string> getKey(const std::string& keyName, const std::string& serviceName,
                                      Error* error) override;
    bool deleteKey(const std::string& keyName, const std::string& serviceName, Error* error) override;

    // The once-per-process answer (detecting on first call).
    static bool isAvailable();

    // Receives the reason why there is no Secret Service, once per process.
    using UnavailableReporter = std::function<void(const std::string& reason)>;
    static void setUnavailableReporter(UnavailableReporter reporter);

private:
    std::optional<std::string> getKeyLocked(const std::string& keyName, const std::string& serviceName,
                                            Error* error);
    bool deleteKeyLocked(const std::string& keyName, const std::string& serviceName, Error* error);

    std::mutex mutex_;
};

} // namespace Halvik
