#pragma once
// Shared by the end-to-end tests of the browse source, the library size
// check and the user directory: a session logged in to the loopback
// device-API server over the platform's transport, with a policy that
// encrypts node state, and the data store of that login.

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
#include <vector>

namespace VelmorTest {

class LoggedInLoopbackTest : public ::testing::Test, public TransportTest {
protected:
    static constexpr const char* Password = "Atlas-Meadow-58";

    LoggedInLoopbackTest()
    {
        app.init();
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser("alice", Password);
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                       R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                       R"("allowWebsockets": false, "allowDeviceEncryption": true})"))),
                                   "");
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
    }

    ~LoggedInLoopbackTest() override
    {
        if (session) {
            pumpMainLoopUntil([this] { return !session->getMiddlewareTokenController()->isLoggingIn(); });
        }
        closeStore();
        if (session) {
            session->shutdown();
        }
        drainNamedQueues();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        app.setServer({});
    }

    // Logs in online and opens the data store of the login; the makers are
    // those the store is made with.
    void loginAndOpenStore(const DataStoreImpl::Makers& makers = DataStoreImpl::defaultMakers())
    {
        DataStoreImpl::setMakers(makers);
        session = ServerImpl::make(config, scheduler);
        app.setServer(session);
        const AuthTokenControllerPtr controller = session->getMiddlewareTokenController();
        controller->getToken()->setCredentials(Credentials("alice", Password));
        controller->tryValidateOnline();
        ASSERT_TRUE(
            pumpMainLoopUntil([&] { return session->isOnline() && !controller->isLoggingIn(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(keyList->isLoaded());
        ASSERT_NO_FATAL_FAILURE(openStore());
    }

    // The session's store: the login's, or made again after closeStore.
    void openStore()
    {
        if (!session->getDataStore()) {
            ASSERT_TRUE(session->makeDataStoreAvailable());
        }
        store = session->getDataStore();
        ASSERT_TRUE(store);
        storeFolder = store->getBasePath();
        app.setDataStore(store);
    }

    void closeStore()
    {
        app.setDataStore({});
        if (session) {
            session->shutdownDatastore();
        }
        store.reset();
    }

    TestApplication& app = TestApplication::instance();
    DeviceApiModel model{server};
    ManualScheduler scheduler;
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    ServerImplPtr session;
    DataStorePtr store;
    // The folder of the last store opened; it outlives the store.
    boost::filesystem::path storeFolder;
};

} // namespace VelmorTest
