#include "Keldar/Data/Legacy/LegacyClientConfigSerialization.h"

#include "Keldar/Data/Legacy/LegacyLastOnline.h"
#include "Keldar/Data/Legacy/LegacySerialization.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/ExtendedConfiguration.h"
#include "Keldar/LoginState.h"
#include "Keldar/Server/SSLCertSummary.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Ostrum/Debug/Debug.h"

#include "Keldar/Data/CheckedTextIArchive.h"
#include <boost/make_shared.hpp>

#include <stdexcept>

namespace {

using Legacy::LegacySecurityPolicy;

Legacy::LegacyClientConfig readArchive(const std::string& path, Zyr::Crypto::KeyType keyType)
{
    const InputStreamPtr stream = LocalStorage().openRead(path, keyType);
    CheckedTextIArchive archive(stream->get());
    Legacy::LegacyClientConfig config;
    archive >> config;
    return config;
}

boost::shared_ptr<SSLCertSummary> makeCert(const Legacy::LegacySSLCertSummary& legacy)
{
    const auto cert = boost::make_shared<SSLCertSummary>();
    cert->setFingerprint(legacy.fingerprint);
    cert->setIssuer(legacy.issuer);
    cert->setName(legacy.name);
    cert->setSubject(legacy.subject);
    cert->setTrustType(static_cast<SSLCertSummary::TrustType>(legacy.trustType));
    return cert;
}

// The default policy with what the archived one carries set over it. A
// member of a later class version than the archive's is not set, so the
// policy keeps its default rather than a value nobody archived.
SecurityPolicyPtr makeSecurityPolicy(const boost::shared_ptr<LegacySecurityPolicy>& legacy)
{
    const SecurityPolicyPtr policy = SecurityPolicy::make();
    if (!legacy) {
        return policy;
    }
    const LegacySecurityPolicy& p = *legacy;
    policy->setAllowAuditLogging(p.allowAuditLogging);
    policy->setAllowAutomaticLogin(p.allowAutomaticLogin);
    policy->setAllowCachedCredentials(p.allowCachedCredentials);
    policy->setAllowDeviceEncryption(p.allowDeviceEncryption);
    policy->setAllowEmail(p.allowEmail);
    policy->setAllowLocationServicesDisabling(p.allowLocationServicesDisabling);
    policy->setAllowOfflineLogin(p.allowOfflineLogin);
    policy->setAllowOpenIn(p.allowOpenIn);
    if (p.carries(LegacySecurityPolicy::URL_EXCHANGE_AND_PRINT_VERSION)) {
        policy->setAllowPrint(p.allowPrint);
    }
    if (p.carries(LegacySecurityPolicy::SERVER_BROWSE_VERSION)) {
        policy->setAllowServerBrowse(p.allowServerBrowse);
    }
    if (p.carries(LegacySecurityPolicy::TWO_WAY_SYNC_VERSION)) {
        policy->setAllowTwoWaySync(p.allowTwoWaySync);
    }
    if (p.carries(LegacySecurityPolicy::URL_EXCHANGE_AND_PRINT_VERSION)) {
        policy->setAllowURLDocumentExchange(p.allowURLDocumentExchange);
    }
    if (p.carries(LegacySecurityPolicy::WEBSOCKETS_VERSION)) {
        policy->setAllowWebsockets(p.allowWebsockets);
    }
    if (p.carries(LegacySecurityPolicy::RESTRICTED_SSL_VERSION)) {
        policy->setRestrictedSSLSecurityPolicy(p.restrictedSSLSecurityPolicy);
    }
    if (p.carries(LegacySecurityPolicy::LOCATION_DATA_VERSION)) {
        policy->setAllowLocationDataCollection(p.allowLocationDataCollection);
    }
    if (p.carries(LegacySecurityPolicy::BACKGROUND_LOGOUT_VERSION)) {
        policy->setBackgroundLogoutTime(p.backgroundLogoutTime.count());
    }
    if (p.carries(LegacySecurityPolicy::CHECKIN_VERSION)) {
        policy->setRequiredCheckinTime(p.requiredCheckinTime.count() / LegacySecurityPolicy::MINUTES_PER_DAY);
    }
    policy->setServerPolicy(p.serverPolicy);
    const std::string& extended = p.extendedConfiguration.json;
    if (!extended.empty()) {
        const JsonWrapperPtr wrapper = JsonWrapper::parse(extended);
        if (!wrapper) {
            throw std::runtime_error("The archived extended configuration is not a JSON object");
        }
        policy->setExtendedConfiguration(ExtendedConfiguration::make(wrapper));
    }
    return policy;
}

} // namespace

LegacyClientConfigSerializationPtr LegacyClientConfigSerialization::convert(const std::string& path,
                                                                            Zyr::Crypto::KeyType keyType)
{
    try {
        const auto result = boost::make_shared<LegacyClientConfigSerialization>();
        const Legacy::LegacyClientConfig legacy = readArchive(path, keyType);
        if (!legacy.server) {
            throw std::runtime_error("The archive holds no server");
        }
        const Legacy::LegacyServer server = *legacy.server;

        const auto serverConfig = boost::make_shared<ServerConfig>();
        serverConfig->setUrl(server.getAddress().toString());
        serverConfig->setDatabaseID(server.databaseID);
        serverConfig->setName(server.name);
        if (server.classVersion >= Legacy::LegacyServer::SERVER_VERSION_VERSION) {
            serverConfig->setServerVersion(server.serverVersion);
        }
        serverConfig->setScheduledSyncEnabled(server.scheduledSyncEnabled);

        Legacy::LegacyLastOnline lastOnline;
        if (lastOnline.loadLastOnline()) {
            serverConfig->getLoginState()->setLastOnline(Time::millisecondsSinceEpoch(lastOnline.lastOnline));
        }
        if (server.savedCert) {
            serverConfig->setSavedCert(makeCert(*server.savedCert));
        }

        result->securityPolicy = makeSecurityPolicy(server.securityPolicy);
        result->serverConfig = serverConfig;
        return result;
    } catch (...) {
        ZYR_LOG_EXCEPTION("LegacyClientConfigSerialization", "Could not convert legacy configuration");
    }
    return {};
}
