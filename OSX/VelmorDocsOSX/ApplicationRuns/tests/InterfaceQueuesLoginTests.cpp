// The C interface's logged-in queue over the application as the program runs
// it: the bridge's callback entry gets its box once a data store is open.

// The prototypes first: their handle names would meet the core's otherwise.
#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/ApplicationQueues.h"
#include "OSX/VelmorDocsOSX/ApplicationRuns/tests/ApplicationRunTest.h"

#include <gtest/gtest.h>

namespace ffi = KeldarFFI;

namespace {

using namespace VelmorTest;

constexpr CallbackId kKeptId = KeldarFFITest::firstId + 40;
constexpr CallbackId kAtOnceId = KeldarFFITest::firstId + 41;

// The deliveries for one id: their count, and whether the first came on
// this thread with a box on an empty string.
struct DeliveriesFor {
    std::size_t count = 0;
    bool emptyString = false;
    std::thread::id thread;
};

DeliveriesFor deliveriesFor(CallbackId id)
{
    std::lock_guard<std::mutex> lock(KeldarFFITest::deliveriesMutex);
    DeliveriesFor found;
    for (const KeldarFFITest::Delivery& delivery : KeldarFFITest::deliveries) {
        if (delivery.id != id) {
            continue;
        }
        if (found.count++ == 0) {
            const auto text = KeldarFFITest::objectIn<std::string>(delivery.box.get());
            found.emptyString = text && text->empty();
            found.thread = delivery.thread;
        }
    }
    return found;
}

} // namespace

TEST_F(ApplicationLoginTest, TheInterfacesLoggedInQueueKeepsACallbackUntilLoginThenRunsOneAtOnceOnTheCaller)
{
    CallbackHelper_setFunctionPointer1(&KeldarFFITest::recordingEntry);
    ASSERT_NO_FATAL_FAILURE(startApplication());
    SomePtr* queues = KeldarFFITest::boxOf(getApp()->getApplicationQueues());
    ASSERT_TRUE(queues->ptr);

    // No data store yet: the callback is kept.
    ffi::ApplicationQueues_performWhenLoggedIn(queues, kKeptId);
    EXPECT_EQ(deliveriesFor(kKeptId).count, 0u);

    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse() && getApp()->getDataStore(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return deliveriesFor(kKeptId).count > 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(deliveriesFor(kKeptId).emptyString);

    // Logged in: the callback runs before the call returns, on this thread.
    ffi::ApplicationQueues_performWhenLoggedIn(queues, kAtOnceId);
    const DeliveriesFor atOnce = deliveriesFor(kAtOnceId);
    EXPECT_EQ(atOnce.count, 1u);
    EXPECT_TRUE(atOnce.emptyString);
    EXPECT_EQ(atOnce.thread, std::this_thread::get_id());

    drainNamedQueues(std::chrono::seconds(30));
    EXPECT_EQ(deliveriesFor(kKeptId).count, 1u) << "a kept callback runs once";
    EXPECT_EQ(deliveriesFor(kAtOnceId).count, 1u);
    ffi::ApplicationQueues_delete(queues);
}
