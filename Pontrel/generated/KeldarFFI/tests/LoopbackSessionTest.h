#pragma once
// A session over the loopback server whose requests are the platform's own
// (so a request that goes out reaches the server), made the application's
// current one; at the end the transfers are waited for and the queues
// drained.

#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/ServerModelImpl/tests/StatusTestServer.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace KeldarFFITest {

class LoopbackSessionTest : public ::testing::Test {
protected:
    LoopbackSessionTest()
    {
        WorkQueue::sharedInstance();
        RequestIOS2Delegate::setTestAnchorFile(server.anchorFile());
        session->setRequestFactory(boost::make_shared<RequestFactoryImpl>(session));
        session->makeCurrent();
    }
    ~LoopbackSessionTest() override
    {
        // Transfer threads end just after they post their close.
        VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        TransferRegistry::sharedInstance().joinEnded();
        VelmorTest::drainNamedQueues();
        RequestIOS2Delegate::setTestAnchorFile({});
    }

    VelmorTest::TempDir scratch;
    VelmorTest::LoopbackServer server{scratch.path()};
    boost::shared_ptr<VelmorTest::StatusTestServer> session = VelmorTest::StatusTestServer::make(server.url());
};

} // namespace KeldarFFITest
