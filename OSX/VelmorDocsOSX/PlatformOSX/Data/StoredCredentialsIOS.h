#pragma once
// StoredCredentialsIOS: this platform's StoredCredentials. It keeps the
// value texts in the platform's secret store (KeychainAccess; the Secret
// Service in the program) under one service name per process, with an
// in-memory cache of what was read or written in this run: a load that
// hits the cache and a store of an unchanged value do not reach the store.
// The cache is never written to disk.
//
// Without a secret store (NotAvailable) values live in the cache only, for
// this session; no error line and no restart request, and
// keepsValuesAcrossRuns answers false from then until a store succeeds. A
// failed write of a key never read or written in this run asks the
// application for a restart; a failed write of a cached key keeps the new
// value in the cache.
// Nothing here throws on a store failure.
//
// Threads: the value operations run under the base class's lock (the base
// calls them); the cache has its own readers-writer lock;
// loadVersion33Credentials needs no lock.

#include "Keldar/Security/StoredCredentials.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"
#include "Ostrum/ConcurrentHashMap.h"

#include <boost/shared_ptr.hpp>

#include <atomic>

class StoredCredentialsIOS : public StoredCredentials {
public:
    explicit StoredCredentialsIOS(boost::shared_ptr<KeychainAccess> keychain);
    ~StoredCredentialsIOS() override;

    using StoredCredentials::loadCredentialsData;
    using StoredCredentials::storeCredentialsData;

    // generateKey of the user name lower-cased by full Unicode rules
    // (locale-independent) followed by the device part.
    Zyr::Crypto::AesKey generateUsernameHash(const std::string& username) const override;
    // The four items of the older layout; null when none is there.
    StoredCredentialsDataPtr loadVersion33Credentials() const override;
    void storeCredentialsData(const std::string& key, const std::string& value) override;
    // Data that is not valid UTF-8 reads (and is cached) as the empty text.
    std::optional<std::string> loadCredentialsData(const std::string& key) const override;
    void clearCredentialsData(const std::string& key) override;
    bool keepsValuesAcrossRuns() const override { return !inMemoryOnly_.load(); }

    // The service name of every item, fixed at first use.
    static std::string getKeychainService();

private:
    std::optional<Zyr::Crypto::AesKey> getKeyEntry(const std::string& key) const;

    const boost::shared_ptr<KeychainAccess> keychain_;
    mutable Zyr::ConcurrentHashMap<std::string, std::string> cache_;
    // The latest store found no secret store.
    std::atomic<bool> inMemoryOnly_{false};
};
