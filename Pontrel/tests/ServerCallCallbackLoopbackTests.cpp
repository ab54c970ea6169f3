// A server call made through the bridge's wrappers against the loopback
// device API: once the call has completed or failed, the bridge forgets
// both of its callback ids, and what the callables captured goes with them.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/generated/KeldarFFI/tests/LoopbackSessionTest.h"
#include "Pontrel/generated/Wrappers/ServerModel_DeviceLogin.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/helpers/CallbackManager.h"
#include "Pontrel/helpers/WrapperFactory.h"

#include "Keldar/Generated/ServerModel/DeviceLoginControllerBase.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/RequestQueue.h"
#include "TestSupport/Loopback/ServerVersionModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

class BridgeServerCallCallbacksTest : public KeldarFFITest::LoopbackSessionTest {
protected:
    VelmorTest::ServerVersionModel versions{server};
    Pontrel::CallbackManager& manager = Pontrel::CallbackManager::instance();
    std::shared_ptr<Pontrel::DeviceLoginControllerBase> controller
        = Pontrel::WrapperFactory::instance().makeDeviceLoginControllerBase(
            PontrelTest::boxOf(boost::make_shared<ServerModel::DeviceLoginControllerBase>(session)));
};

// What a caller's closure holds: the test sees when it is destroyed.
struct Captured {
};

TEST_F(BridgeServerCallCallbacksTest, CompletedAndFailedCallsReleaseBothIdsAndWhatTheirCallablesHold)
{
    constexpr int calls = 6;
    struct Case {
        const char* name;
        bool fail;
    };
    for (const Case& c : {Case{"answered", false}, Case{"failed", true}}) {
        SCOPED_TRACE(c.name);
        versions.setFault(c.fail ? VelmorTest::RouteFault::ServerError : VelmorTest::RouteFault::None);
        const std::size_t before = manager.size();
        std::atomic<int> successes{0};
        std::atomic<int> failures{0};
        std::vector<std::weak_ptr<Captured>> held;
        for (int i = 0; i < calls; ++i) {
            const auto onSuccessHeld = std::make_shared<Captured>();
            const auto onFailureHeld = std::make_shared<Captured>();
            held.push_back(onSuccessHeld);
            held.push_back(onFailureHeld);
            const std::shared_ptr<Pontrel::Request> request = controller->getServerVersion(
                [onSuccessHeld, &successes](std::shared_ptr<Pontrel::VersionResponse>) { ++successes; },
                [onFailureHeld, &failures](std::shared_ptr<Pontrel::Request>) { ++failures; },
                Pontrel::RequestPriority::Normal, false);
            ASSERT_TRUE(request);
            // Queued past the test session's record of what it enqueued,
            // which would keep every request alive.
            session->requestQueue()->push(static_cast<SomePtr*>(request->getUnsafePtr())->get<::Request>(),
                                          RequestPriority::Normal);
        }
        EXPECT_EQ(manager.size(), before + 2 * calls);
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return successes + failures == calls; },
                                                  std::chrono::seconds(60)));
        EXPECT_EQ(c.fail ? failures.load() : successes.load(), calls);
        const auto released = [&] {
            for (const auto& one : held)
                if (!one.expired())
                    return false;
            return manager.size() == before;
        };
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(released, std::chrono::seconds(30)))
            << manager.size() - before << " ids still registered";
        EXPECT_EQ(successes + failures, calls); // and nothing called twice
    }
}

} // namespace
