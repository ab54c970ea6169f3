#pragma once
// KeyStorage: named 256-bit AES keys kept in the platform's secret store.
// No operation reports a failure: a key that cannot be read or was never
// made reads as absent. Any thread.

#include "Halvik/Util/Bytes.h"

#include <memory>
#include <optional>
#include <string>

namespace Halvik {

class KeyStorage {
public:
    virtual ~KeyStorage() = default;

    // Makes a new random key under the name, replacing any key of that name.
    virtual void newAES256(const std::string& name) = 0;
    // The stored bytes as they are (whatever their length), or absent.
    virtual std::optional<BytesPtr> getAES256(const std::string& name) = 0;
    // A key that does not exist is no failure.
    virtual void deleteAES256(const std::string& name) = 0;
};

using KeyStoragePtr = std::shared_ptr<KeyStorage>;

} // namespace Halvik
