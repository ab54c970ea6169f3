#pragma once
// Shared by the end-to-end tests of the browse source, the library size
// check and the user directory: a session logged in to the loopback
// device-API server over the platform's transport, with a policy that
// encrypts node state, and the data store of that login.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

namespace VelmorTest {

class LoggedInLoopbackTest : public LoggedInStoreTest {
protected:
    static constexpr const char* Password = "Atlas-Meadow-58";

    LoggedInLoopbackTest() : LoggedInStoreTest(Password) {}

    ~LoggedInLoopbackTest() override
    {
        if (session) {
            pumpMainLoopUntil([this] { return !session->getMiddlewareTokenController()->isLoggingIn(); });
        }
        closeStore();
        stopSession();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
    }

    // Logs in online and opens the data store of the login; the makers are
    // those the store is made with.
    void loginAndOpenStore(const DataStoreImpl::Makers& makers = DataStoreImpl::defaultMakers())
    {
        DataStoreImpl::setMakers(makers);
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_NO_FATAL_FAILURE(openStore());
    }

    // The session's store: the login's, or made again after closeStore.
    void openStore()
    {
        if (!session->getDataStore()) {
            ASSERT_TRUE(session->makeDataStoreAvailable());
        }
        store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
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

    // The folder of the last store opened; it outlives the store.
    boost::filesystem::path storeFolder;
};

} // namespace VelmorTest
