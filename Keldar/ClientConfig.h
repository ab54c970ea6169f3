#pragma once
// ClientConfig: the device-wide configuration: every server the device knows,
// each as a copy of its ServerConfig's object under "serverConfigs" keyed by
// its URL (so in ascending byte order of the URL; an empty URL is never
// stored), the current server's URL, the push token and a flag kept for the
// bridge. Stored as "ClientConfig.json" in the configuration folder,
// encrypted with the device-configuration key; older releases' archives are
// imported once.
//
// A look-up makes a new ServerConfig over a copy of the stored object; only
// the current server's object is cached and handed out again. A
// configuration reaches the document only when it is stored again
// (setServerConfig). No member operation saves the file except
// setCurrentServerConfig; callers that change the document call save.
//
// Threads: every key access holds the document's recursive lock and the
// cached current configuration sits in its own AtomicPtr; the composite
// operations (setServerConfig, setCurrentServerConfig,
// getCurrentServerConfig, getAllServerConfigs) hold no lock across their
// steps. Any thread may call any operation.

#include "Keldar/JSON/JsonBackedModelObject.h"
#include "Keldar/Security/KeyType.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/AtomicPtr.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class ClientConfig;
using ClientConfigPtr = boost::shared_ptr<ClientConfig>;

class ClientConfig : public JsonBackedModelObject {
public:
    static inline const std::string SERVER_CONFIGS_KEY = "serverConfigs";
    static inline const std::string CURRENT_SERVER_URL = "CurrentServerUrl";
    static inline const std::string PUSH_TOKEN = "PushToken";
    static inline const std::string EXTERNAL_AUTO_CONFIGURED = "ExternalAutoConfigured";

    ClientConfig(); // an empty document
    explicit ClientConfig(const boost::shared_ptr<JsonWrapper>& wrapper); // shares its object
    ~ClientConfig() override;

    // The configuration folder's "ClientConfig.json", "ClientConfig2.txt"
    // and "ClientConfig.txt".
    static boost::filesystem::path getClientConfigFilePath();
    static boost::filesystem::path getV2ClientConfigFilePath();
    static boost::filesystem::path getV1ClientConfigFilePath();
    // Neither "ClientConfig.json" nor "ClientConfig.txt" exists.
    static bool isFirstRun();

    // An imported older configuration, else the stored one, else empty. A
    // stored one that does not read throws.
    static ClientConfigPtr load();
    // Imports the newest older archive when there is no "ClientConfig.json".
    static ClientConfigPtr migrateIfNecessary();
    // Imports one archive: stores the result, saves, writes the server's
    // policy, reads the saved file back and only then removes the archive.
    // Empty (logged) on failure; the archive then stays, and a
    // "ClientConfig.json" that this import made is removed again so that
    // the next start imports the archive anew.
    static ClientConfigPtr loadLegacy(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType);
    // Moves the credentials an older release kept for this server into
    // the stored credentials; failures are logged.
    static void migrateLegacyV33Credentials(const ServerConfigPtr& config);

    // Writes "ClientConfig.json" (replaced whole, or left as it was); false,
    // and logged, when it could not.
    bool save() const;

    // The cached current configuration, made from the stored copy of the
    // current URL on first use; empty when there is none.
    ServerConfigPtr getCurrentServerConfig();
    // Stores a copy under the configuration's URL (not for an empty URL) and
    // caches the object when its URL is the current one.
    void setServerConfig(const ServerConfigPtr& config);
    // Stores and makes current, saves, and raises ConfigStatus::ConfigSet on
    // the worker pool. When the current server changes, the new
    // configuration's policy ETag is cleared first and, with clearOnChange,
    // the device is wiped (all three wipe flags false) before saving.
    void setCurrentServerConfig(const ServerConfigPtr& config, bool clearOnChange);

    std::string getCurrentServerUrl() const;
    void setCurrentServerUrl(const std::string& url);
    bool hasCurrentServerUrl() const;
    bool removeCurrentServerUrl();

    // A new object over a copy of the stored member; empty when there is
    // none. A member that is not an object throws the JSON type error.
    ServerConfigPtr getServerConfig(const std::string& url);
    // One per stored member, in member order.
    std::vector<ServerConfigPtr> getAllServerConfigs();

    std::string getPushToken() const;
    void setPushToken(const std::string& token);
    bool hasPushToken() const;
    bool removePushToken();

    bool isExternalAutoConfigured() const;
    void setExternalAutoConfigured(bool configured);

private:
    // The member names of "serverConfigs", in order.
    std::vector<std::string> storedUrls() const;

    Zyr::AtomicPtr<ServerConfig> currentServerConfig_;
};
