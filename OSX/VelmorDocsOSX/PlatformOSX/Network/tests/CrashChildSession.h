#pragma once
// The start and login of a crash child process against its parent's
// loopback server: the process and its test application, the server
// configuration (no scheduled syncs beside the child's own runs, a stored
// policy allowing cached credentials) as the current one, then a session
// logged in as "alice".

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"
#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <string>

namespace VelmorTest {

// The main loop on this thread, the system log silenced, the work queue made
// before any other thread uses it, the loopback server's anchor trusted, and
// the test application with in-memory credentials and keys that follow from
// the seed: the same in every run, so a restart reads what the crash wrote.
inline TestApplication& crashChildApplication(const std::string& anchorFile, unsigned keySeed)
{
    Halvik::MainRunLoop::bindToCurrentThread();
    Halvik::SystemLog::setSilenced(true);
    Halvik::setRunningInUnitTests(true);
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(anchorFile);
    TestApplication& app = TestApplication::instance();
    app.init();
    app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
    app.setKeyList(boost::make_shared<SeededKeyList>(keySeed));
    return app;
}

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
