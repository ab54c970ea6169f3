#pragma once
// A real session of one user logged in to the loopback device-API server at
// a URL (keys loaded by the login, a policy that encrypts what is stored on
// the device), for the fixtures of tests and for the programs that tests
// start. The server's root must be trusted already (the transport's test
// anchor file) and the user known to the server.

#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <string>

namespace VelmorTest {

class LoopbackLogin {
public:
    LoopbackLogin(const std::string& url, std::string username, std::string password)
        : config(ServerConfig::make(ServerAddress::make(url))), username_(std::move(username)),
          password_(std::move(password))
    {
        app.init();
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                       R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                       R"("allowWebsockets": false, "allowDeviceEncryption": true})"))),
                                   "");
        // The store the login makes syncs only when a test asks: a sync of
        // its own at start-up would mix its requests with the test's.
        config->setScheduledSyncEnabled(false);
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
    }
    LoopbackLogin(const LoopbackLogin&) = delete;
    LoopbackLogin& operator=(const LoopbackLogin&) = delete;
    ~LoopbackLogin() { stopSession(); }

    // Logs in; whether the session came online with its keys loaded in time.
    bool logInAndWait()
    {
        session = ServerImpl::make(config, scheduler);
        app.setServer(session);
        const AuthTokenControllerPtr controller = session->getMiddlewareTokenController();
        controller->getToken()->setCredentials(Credentials(username_, password_));
        controller->tryValidateOnline();
        return pumpMainLoopUntil([&] { return session->isOnline() && !controller->isLoggingIn(); },
                                 std::chrono::seconds(30))
               && keyList->isLoaded();
    }

    // Shuts the session down as a logout does, its store first (a store
    // holds its session, so one left open would keep both, and the store's
    // bus subscriptions, for the rest of the process), and drains the
    // queues; an owner whose members serve the session's requests calls it
    // before they go.
    void stopSession()
    {
        if (session) {
            pumpMainLoopUntil([this] { return !session->getMiddlewareTokenController()->isLoggingIn(); });
            session->shutdownDatastore();
            session->shutdown();
            session.reset();
        }
        drainNamedQueues();
        app.setServer({});
    }

    TestApplication& app = TestApplication::instance();
    ManualScheduler& scheduler = processScheduler();
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config;
    ServerImplPtr session;

private:
    // One clock for the process, never destroyed: a request that ends after
    // the fixture (on its transfer thread) may still reach the session's or a
    // store component's scheduler.
    static ManualScheduler& processScheduler()
    {
        static ManualScheduler* const scheduler = new ManualScheduler();
        return *scheduler;
    }

    const std::string username_;
    const std::string password_;
};

} // namespace VelmorTest
