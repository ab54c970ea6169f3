#pragma once
// A test fixture with a real session that logs "alice" in to the loopback
// device-API server (keys loaded by the login, a policy that encrypts what
// is stored on the device) and a data store of that session.

#include "Keldar/Data/DataStoreImpl.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackLogin.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "TestSupport/Loopback/DeviceApiModel.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>

namespace VelmorTest {

class LoggedInStoreTest : public ::testing::Test, public TransportTest, public LoopbackLogin {
protected:
    explicit LoggedInStoreTest(const std::string& password) : LoopbackLogin(server.url(), "alice", password)
    {
        model.addUser("alice", password);
    }

    ~LoggedInStoreTest() override { stopSession(); }

    // Logs in, waits until the session is online, and makes the data store.
    void startOnline(const std::string& storeName)
    {
        ASSERT_NO_FATAL_FAILURE(login());
        store = boost::make_shared<DataStoreImpl>(session, storeName, boost::signals2::connection());
    }

    // Logs in and waits until the session is online with its keys loaded.
    void login() { ASSERT_TRUE(logInAndWait()); }

    // The logged-in session, not the transport's.
    using LoopbackLogin::session;

    DeviceApiModel model{server};
    boost::shared_ptr<DataStoreImpl> store;
};

} // namespace VelmorTest
