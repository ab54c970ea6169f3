#pragma once
// KeychainAccess: the platform's store of small secret values, each under a
// key name within a service name. Three operations, each reporting a
// failure through an optional error whose code is one of the status codes
// below (the keychain's own numbers, so callers treat every platform alike).
// An item that does not exist is not an error: a get gives nothing, a
// delete answers false, neither sets an error.
//
// Implementations say which threads may call them.

#include <optional>
#include <string>

namespace Halvik {

class KeychainAccess {
public:
    enum Status : int {
        Success = 0,
        // No store on this system (no session bus, or no Secret Service).
        NotAvailable = -25291,
        ItemNotFound = -25300,
        // The store refuses access without user interaction (it is locked).
        InteractionNotAllowed = -25308,
        // The store failed in any other way.
        InternalComponent = -2070,
        // A data, key name or service name argument was missing.
        MissingArgument = -2000,
        // An item was found but its data could not be read.
        DataUnreadable = -1999,
    };

    struct Error {
        int code = Success;
        std::string message; // the store's own description; never a value
    };

    KeychainAccess() = default;
    virtual ~KeychainAccess() = default;
    KeychainAccess(const KeychainAccess&) = delete;
    KeychainAccess& operator=(const KeychainAccess&) = delete;

    // Stores the data under the key name, replacing any item of that name.
    virtual bool storeKey(const std::string& data, const std::string& keyName, const std::string& serviceName,
                          Error* error) = 0;
    // The data under the key name, or nothing.
    virtual std::optional<std::string> getKey(const std::string& keyName, const std::string& serviceName,
                                              Error* error) = 0;
    // True when an item was deleted.
    virtual bool deleteKey(const std::string& keyName, const std::string& serviceName, Error* error) = 0;
};

} // namespace Halvik
