#pragma once
// KeyStorageIOS: KeyStorage over the Secret Service. Each key is one item
// of the service name with the account namePrefix + name, holding the 32
// raw key bytes; each call makes a fresh keychain helper, so nothing is
// shared between calls and any thread may call at any time (the store
// orders concurrent changes). Items go to the default collection, which the
// desktop unlocks at login; the platform's "after first unlock, not
// synchronisable" attributes have no Secret Service counterpart. Without a
// Secret Service nothing is stored and every key reads as absent; there is
// no file fallback.

#include "Halvik/Security/KeyStorage.h"

#include <string>

namespace Halvik {

class KeyStorageIOS : public KeyStorage {
public:
    explicit KeyStorageIOS(std::string serviceName, std::string namePrefix = "KS.");

    void newAES256(const std::string& name) override;
    std::optional<BytesPtr> getAES256(const std::string& name) override;
    void deleteAES256(const std::string& name) override;

    const std::string serviceName;
    const std::string namePrefix;
};

} // namespace Halvik
