#pragma once
// The login of a crash child process against its parent's loopback server:
// the server configuration (no scheduled syncs beside the child's own runs,
// a stored policy allowing cached credentials) as the current one, then a
// session logged in as "alice".

#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <string>

namespace VelmorTest {

inline ServerConfigPtr crashChildServerConfig(TestApplication& app, const std::string& url, bool deviceEncryption)
{
    const ServerConfigPtr config = ServerConfig::make(ServerAddress::make(url));
    config->setScheduledSyncEnabled(false);
    config->saveSecurityPolicy(
        SecurityPolicy::make(JsonWrapper::make(std::string(R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                                           R"("allowWebsockets": false, "allowDeviceEncryption": )")
                                               + (deviceEncryption ? "true}" : "false}"))),
        "");
    const auto clientConfig = boost::make_shared<FakeClientConfig>();
    clientConfig->setCurrentServerConfig(config);
    app.setClientConfig(clientConfig);
    return config;
}

// The session, online; empty when the login did not end online in time.
inline ServerImplPtr crashChildLogin(TestApplication& app, const ServerConfigPtr& config,
                                     const std::string& password, std::chrono::seconds limit)
{
    const ServerImplPtr session = ServerImpl::make(config);
    app.setServer(session);
    const AuthTokenControllerPtr tokens = session->getMiddlewareTokenController();
    tokens->getToken()->setCredentials(Credentials("alice", password));
    tokens->tryValidateOnline();
    if (!pumpMainLoopUntil([&] { return session->isOnline() && !tokens->isLoggingIn(); }, limit)) {
        return ServerImplPtr();
    }
    return session;
}

} // namespace VelmorTest
