#pragma once
// A test fixture with a real session that logs "alice" in to the loopback
// device-API server (keys loaded by the login, a policy that encrypts what
// is stored on the device) and a data store of that session.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace VelmorTest {

class LoggedInStoreTest : public ::testing::Test, public TransportTest {
protected:
    explicit LoggedInStoreTest(std::string password) : password_(std::move(password))
    {
        app.init();
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser("alice", password_);
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                       R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                       R"("allowWebsockets": false, "allowDeviceEncryption": true})"))),
                                   "");
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
    }

    ~LoggedInStoreTest() override { stopSession(); }

    // Shuts the session down and drains the queues; a subclass whose
    // members serve the session's requests calls it in its destructor.
    void stopSession()
    {
        if (session) {
            pumpMainLoopUntil([this] { return !session->getMiddlewareTokenController()->isLoggingIn(); });
            session->shutdown();
            session.reset();
        }
        drainNamedQueues();
        app.setServer({});
    }

    // Logs in, waits until the session is online, and makes the data store.
    void startOnline(const std::string& storeName)
    {
        ASSERT_NO_FATAL_FAILURE(login());
        store = boost::make_shared<DataStoreImpl>(session, storeName, boost::signals2::connection());
    }

    // Logs in and waits until the session is online with its keys loaded.
    void login()
    {
        session = ServerImpl::make(config, scheduler);
        app.setServer(session);
        const AuthTokenControllerPtr controller = session->getMiddlewareTokenController();
        controller->getToken()->setCredentials(Credentials("alice", password_));
        controller->tryValidateOnline();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return session->isOnline() && !controller->isLoggingIn(); },
                                      std::chrono::seconds(30)));
        ASSERT_TRUE(keyList->isLoaded());
    }

    TestApplication& app = TestApplication::instance();
    DeviceApiModel model{server};
    ManualScheduler scheduler;
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    ServerImplPtr session;
    boost::shared_ptr<DataStoreImpl> store;

private:
    const std::string password_;
};

} // namespace VelmorTest
