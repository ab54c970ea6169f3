// The callback manager: ids from 2^62 + 1 handed out once each, also under
// concurrent registration; the core's calls routed to the callable on the
// core's own thread; a call for an id without a callable logged, with the
// box it carried freed; a failing callable logged, the call returning.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/generated/Wrappers/Fixtures.h"
#include "Pontrel/helpers/CallbackManager.h"

#include "Keldar/Util/TestEvent.h"
#include "TestSupport/LogCapture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t firstCallbackId = Pontrel::CallbackManager::firstCounterValue + 1;

std::vector<VelmorTest::CapturedLine> warningsWith(const VelmorTest::HalvikLogCapture& log, const std::string& text)
{
    std::vector<VelmorTest::CapturedLine> found = log.matching(text);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const VelmorTest::CapturedLine& line) { return line.level != Halvik::ErrorLevel::warn; }),
                found.end());
    return found;
}

} // namespace

TEST(BridgeCallbacks, EightThreadsRegisteringGetOneUnbrokenRunOfIdsFromTheFirst)
{
    Pontrel::CallbackManager& manager = Pontrel::CallbackManager::instance();
    constexpr int threads = 8;
    constexpr int perThread = 1000;
    std::vector<std::vector<std::int64_t>> ids(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&manager, &mine = ids[t]] {
            for (int i = 0; i < perThread; ++i) {
                mine.push_back(manager.registerPtrCallback([](Pontrel::Handle) {}));
            }
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    std::vector<std::int64_t> all;
    for (const auto& mine : ids) {
        // Each thread's own ids come in increasing order.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t(threads * perThread));
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], firstCallbackId + std::int64_t(i)) << "at " << i;
    }
}

TEST(BridgeCallbacks, ACoreCallableOfAnIdReachesTheCallableOnTheCoresThreadWithTheBox)
{
    std::mutex mutex;
    std::thread::id calledOn;
    std::shared_ptr<Pontrel::TestEvent> delivered;
    const std::int64_t id = Pontrel::CallbackManager::instance().registerPtrCallback([&](Pontrel::Handle handle) {
        std::lock_guard<std::mutex> lock(mutex);
        calledOn = std::this_thread::get_id();
        delivered = std::make_shared<Pontrel::TestEvent>(handle);
    });
    const auto coreCallable = CallbackHelper::getStdFunc<Event>(id);

    std::thread::id coreThread;
    std::thread core([&] {
        coreThread = std::this_thread::get_id();
        coreCallable(boost::make_shared<TestEvent>(21));
    });
    core.join();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(calledOn, coreThread);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->getId(), 21);
}

TEST(BridgeCallbacks, ACallForAnUnknownOrReleasedIdWarnsWithTheIdAndFreesTheBox)
{
    Pontrel::CallbackManager& manager = Pontrel::CallbackManager::instance();
    int calls = 0;
    const std::int64_t released = manager.registerPtrCallback([&](Pontrel::Handle) { ++calls; });
    Pontrel::CallbackManager::release(released);
    // Releasing again, or an id never handed out, changes nothing.
    Pontrel::CallbackManager::release(released);
    Pontrel::CallbackManager::release(firstCallbackId + 1000000);

    for (const std::int64_t id : {released, firstCallbackId + 1000000, std::int64_t(7)}) {
        SCOPED_TRACE(id);
        VelmorTest::HalvikLogCapture log;
        auto event = boost::make_shared<TestEvent>(5);
        const boost::weak_ptr<TestEvent> watch = event;
        const Pontrel::Handle box = PontrelTest::boxOf<Event>(event);
        event.reset();

        Pontrel::CallbackManager_call1(id, box);
        const auto warnings = warningsWith(log, "Missing callback for id=" + std::to_string(id));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].message.find("[callImpl:"), std::string::npos) << warnings[0].message;
        // Nobody else owns the box: left alone, it would keep the event.
        EXPECT_TRUE(watch.expired());
    }
    EXPECT_EQ(calls, 0);
}

TEST(BridgeCallbacks, AFailingCallableIsLoggedAndTheCallReturns)
{
    VelmorTest::HalvikLogCapture log;
    const std::int64_t id = Pontrel::CallbackManager::instance().registerPtrCallback(
        [](Pontrel::Handle) { throw std::runtime_error("the callable failed"); });
    Pontrel::CallbackManager_call1(id, Pontrel::NULLPTR);
    EXPECT_EQ(warningsWith(log, "the callable failed").size(), 1u);

    // The id stays registered: the next call reaches the callable again.
    Pontrel::CallbackManager_call1(id, Pontrel::NULLPTR);
    EXPECT_EQ(warningsWith(log, "the callable failed").size(), 2u);
    EXPECT_TRUE(warningsWith(log, "Missing callback").empty());
}
