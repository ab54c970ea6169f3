#pragma once
// StoredCredentials: what the client remembers about each server's login
// beyond the process. Per server, one record (StoredCredentialsData) in the
// platform's secret store under the server's keychain key, holding the
// wrapped key-file keys and what the server's policy allows to be kept; and
// a backup file of the device-wrapped key-file key ("DeviceKBackup-{0}.json"
// in the configuration folder, under the build's fixed type-6 key, so it
// stays readable after the install identity is renewed, when the record no
// longer is).
//
// Abstract: this class holds the logic; the platform supplies the store of
// text values by key (three pure operations), the reader of an older
// client's items, and may replace the user-name hash rule.
//
// Threads: any thread may call any operation. Each holds the object's
// recursive mutex for its whole duration and, while holding it, calls the
// platform store and asks the application's key list for the type-8 key, so
// this lock is always taken before the key list's. A null server
// configuration makes every operation a no-op with the empty result, except
// storeUserNameAndPasswordIfEnabled, which needs its policy.

#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/ServerConfig.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <mutex>
#include <optional>
#include <string>

class AuthToken;
class Credentials;
class SecurityPolicy;

class StoredCredentials {
public:
    // The platform's implementation; defined by the platform layer.
    static boost::shared_ptr<StoredCredentials> make();

    StoredCredentials() = default;
    StoredCredentials(const StoredCredentials&) = delete;
    StoredCredentials& operator=(const StoredCredentials&) = delete;
    virtual ~StoredCredentials();

    // Both hashes are stored.
    virtual bool hasOfflineCredentials(const ServerConfigPtr& config) const;
    virtual std::optional<Zyr::Crypto::AesKey> getPasswordEncryptedKeyFileKey(const ServerConfigPtr& config) const;
    virtual std::optional<Zyr::Crypto::AesKey> getDeviceEncryptedKeyFileKey(const ServerConfigPtr& config) const;
    // From the backup file; none when it is missing or unreadable (logged).
    virtual std::optional<Zyr::Crypto::AesKey> getDeviceEncryptedKeyFileKeyBackup(const ServerConfigPtr& config) const;
    // Deletes the server's record; the backup file stays.
    virtual void clear(const ServerConfigPtr& config);
    // Keeps only the wrapped key-file keys.
    virtual void clearCredentials(const ServerConfigPtr& config);
    // Removes the user name, password and both hashes; the session and the
    // wrapped keys stay. Run when the key list replaces its keys.
    virtual void clearKeys(const ServerConfigPtr& config);
    // generateKey of the lower-cased user name followed by the device part.
    virtual Zyr::Crypto::AesKey generateUsernameHash(const std::string& username) const;
    // generateKey of the password, "::" and the device part.
    virtual Zyr::Crypto::AesKey generatePasswordHash(const std::string& password) const;
    // The server's record, or null when none is stored or it no longer reads.
    virtual StoredCredentialsDataPtr loadCredentialsData(const ServerConfigPtr& config) const;
    virtual void storeCredentialsData(const ServerConfigPtr& config, const StoredCredentialsDataPtr& data);
    // The credentials of an older client's layout, or null.
    virtual StoredCredentialsDataPtr loadVersion33Credentials() const = 0;
    virtual void saveVersion33CredentialsForTest(const std::string& first, const std::string& second);
    // Whether what the platform store holds outlives the process: false
    // while it keeps values in memory only (no keyring), so that nothing
    // that needs them on the next start is written without them.
    virtual bool keepsValuesAcrossRuns() const { return true; }
    // The platform store of text values by key.
    virtual void storeCredentialsData(const std::string& key, const std::string& value) = 0;
    virtual std::optional<std::string> loadCredentialsData(const std::string& key) const = 0;
    virtual void clearCredentialsData(const std::string& key) = 0;
    // Writes the backup file; failures are logged, never thrown.
    virtual void storeDeviceEncryptedKeyBackup(const ServerConfigPtr& config, const Zyr::Crypto::AesKey& key);
    virtual bool hasDeviceEncryptedKeyBackup(const ServerConfigPtr& config);

    // After an online login: keeps the wrapped keys and what the policy
    // allows. Without a device-wrapped key the device entry is the empty
    // text and the backup file is left as it is.
    void storeCredentials(const ServerConfigPtr& config, const std::string& username, const std::string& password,
                          const Zyr::Crypto::AesKey& passwordEncryptedKeyFileKey,
                          const std::optional<Zyr::Crypto::AesKey>& deviceEncryptedKeyFileKey,
                          const AuthToken& token, const SecurityPolicy& policy);
    // Replaces what the record keeps of the login by what the policy allows.
    void resetUsernameAndPassword(const StoredCredentialsDataPtr& data, const SecurityPolicy& policy,
                                  const std::string& username, const std::string& password, const AuthToken& token);
    // Rewrites an existing record under the server's policy; false when
    // there is none.
    bool storeUserNameAndPasswordIfEnabled(const ServerConfigPtr& config, const std::string& username,
                                           const std::string& password, const AuthToken& token);
    // Whether the credentials match the stored hashes (a missing hash never
    // matches).
    bool compare(const ServerConfigPtr& config, const Credentials& credentials);

    // The backup file of the keychain key.
    static boost::filesystem::path getDeviceKeyBackupPath(const std::string& keychainKey);

protected:
    mutable std::recursive_mutex mutex_;
};

using StoredCredentialsPtr = boost::shared_ptr<StoredCredentials>;
