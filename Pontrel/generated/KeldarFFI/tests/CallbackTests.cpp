/*
 * Follows events and queued work from the core to the one C function that the bridge registers,
 * and checks the id, the content and the thread of each delivery. The fixture registers a
 * recording function and subscribes one id to the test event; raising an event then adds an entry
 * to a shared list. Deliveries can come from other threads, so the tests first wait for the count
 * and then hold the list's mutex while they read entries. Work on the application queues uses ids
 * of its own and depends on whether a data store is set.
 */
#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;

namespace {

using KeldarFFITest::deliveries;
using KeldarFFITest::deliveriesMutex;
using KeldarFFITest::deliveryCount;
using KeldarFFITest::firstId;

// Shared setup for the delivery tests. The fixtures box is made when the test object is
// constructed, before SetUp, and freed in TearDown.
class CallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CallbackHelper_setFunctionPointer1(&KeldarFFITest::recordingEntry);
        ffi::EventBus_subscribeWithCallbackId(ffi::TestEvent_getEventId(), firstId);
    }
    void TearDown() override { ffi::TestFixtures_delete(fixtures); }

    // Finds out which thread the main worker is by running a small task there and waiting for its
    // answer. The id and the flag are written and read under one mutex, so once done is seen the
    // id is complete.
    std::thread::id mainWorkerThread()
    {
        std::mutex m;
        std::thread::id id;
        bool done = false;
        WorkQueue::sharedInstance().performOnMainWorkerThread([&] {
            std::lock_guard<std::mutex> lock(m);
            id = std::this_thread::get_id();
            done = true;
        });
        EXPECT_TRUE(VelmorTest::waitUntil([&] {
            std::lock_guard<std::mutex> lock(m);
            return done;
        }));
        return id;
    }

    ffi::TestFixturesPtr* fixtures = ffi::TestFixtures_make();
};

} // namespace

TEST_F(CallbackTest, ARaisedTestEventReachesTheEntryOnceOnAWorkerThread)
{
    ffi::TestFixtures_raiseTestEvent(fixtures, 7);
    ASSERT_TRUE(VelmorTest::waitUntil([] { return deliveryCount() >= 1; }));
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    // Exactly one entry rules out a double delivery that had already been recorded; the wait
    // before it only asks for at least one.
    ASSERT_EQ(deliveries.size(), 1u);
    const auto& delivery = deliveries[0];
    EXPECT_EQ(delivery.id, firstId);
    // Delivery doesn't happen on the raising thread, which is why the test has to wait before
    // looking.
    EXPECT_NE(delivery.thread, std::this_thread::get_id());
    SomePtr* event = delivery.box.get();
    EXPECT_EQ(ffi::TestEvent_getId(event), 7);
    // For a test event the hash is its id, so raising it with 7 gives 7 for both.
    EXPECT_EQ(ffi::Event_getHashCode(event), 7);
    EXPECT_EQ(taken(ffi::Event_getTypeName(event)), "TestEvent");
    // The combined id computed from the event must equal the one built from its parts, the type's
    // event id and the hash 7. A subscriber can therefore work it out without having an event.
    EXPECT_EQ(ffi::EventBus_getCombinedEventId(event),
              ffi::EventBus_getCombinedEventId2(ffi::TestEvent_getEventId(), 7));
}

TEST_F(CallbackTest, SequentialEventsArriveInOrderOnOneThread)
{
    ffi::TestFixtures_raiseMultipleTestEventsOnSequential(fixtures, 6);
    ASSERT_TRUE(VelmorTest::waitUntil([] { return deliveryCount() >= 6; }));
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    ASSERT_EQ(deliveries.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // The events are numbered from 0 in the order they were raised, so the position in the
        // list must match the id: the fourth entry carries 3.
        EXPECT_EQ(ffi::TestEvent_getId(deliveries[i].box.get()), i);
        EXPECT_EQ(deliveries[i].thread, deliveries[0].thread);
    }
}

TEST_F(CallbackTest, TheMainWorkerVariantArrivesOnTheMainWorkerThread)
{
    // The expected thread is found before the event is raised, so the probe task isn't mixed up
    // with the delivery.
    const auto expected = mainWorkerThread();
    ffi::TestFixtures_raiseTestEventOnMainWorkerThread(fixtures, 3);
    ASSERT_TRUE(VelmorTest::waitUntil([] { return deliveryCount() >= 1; }));
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    EXPECT_EQ(deliveries[0].thread, expected);
    EXPECT_EQ(ffi::TestEvent_getId(deliveries[0].box.get()), 3);
}

TEST_F(CallbackTest, TheUiVariantArrivesOnTheMainThreadWhileItPumps)
{
    ffi::TestFixtures_raiseTestEventOnUiThread(fixtures, 4);
    // This thread has to run the main loop itself, since the delivery is made on it. A wait that
    // only blocked the thread would hold up the event it was waiting for.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([] { return deliveryCount() >= 1; }));
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    EXPECT_EQ(deliveries[0].thread, std::this_thread::get_id());
}

TEST_F(CallbackTest, EventsAboutOneObjectShareTheirHashAndOthersDiffer)
{
    // Two separate test events with the same id share a hash, because it comes from the id. Abort
    // events carry no such id, and two of them differ.
    ffi::TestEventPtr* first = ffi::TestEvent_make(9);
    ffi::TestEventPtr* second = ffi::TestEvent_make(9);
    EXPECT_EQ(ffi::Event_getHashCode(first), ffi::Event_getHashCode(second));
    ffi::AbortSyncPtr* abortA = ffi::AbortSync_make();
    ffi::AbortSyncPtr* abortB = ffi::AbortSync_make();
    EXPECT_NE(ffi::Event_getHashCode(abortA), ffi::Event_getHashCode(abortB));
    for (SomePtr* box : {first, second, abortA, abortB}) {
        ffi::Event_delete(box);
    }
}

TEST_F(CallbackTest, LoggedInWorkDeliversOneEmptyStringAtOnceOnTheCallingThread)
{
    auto& app = VelmorTest::TestApplication::instance();
    // With a store set, the work counts as logged in and needn't wait.
    app.setDataStore(boost::make_shared<VelmorTest::FakeDataStore>());
    ffi::ApplicationQueuesPtr* queues = ffi::ApplicationQueues_make();
    ASSERT_NE(queues, nullptr);
    ffi::ApplicationQueues_performWhenLoggedIn(queues, firstId + 1);
    {
        // There is no wait before this check, because the delivery must have happened inside the
        // call. The block ends the lock before the queues are deleted.
        std::lock_guard<std::mutex> lock(deliveriesMutex);
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].id, firstId + 1);
        EXPECT_EQ(deliveries[0].thread, std::this_thread::get_id());
        const auto text = KeldarFFITest::objectIn<std::string>(deliveries[0].box.get());
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, "");
    }
    ffi::ApplicationQueues_delete(queues);
    // Takes the store out of the shared application again; the waiting test below depends on there
    // being none.
    app.setDataStore(nullptr);
}

TEST_F(CallbackTest, LoggedInWorkWaitsWithoutADataStore)
{
    ffi::ApplicationQueuesPtr* queues = ffi::ApplicationQueues_make();
    ffi::ApplicationQueues_performWhenLoggedIn(queues, firstId + 1);
    ffi::ApplicationQueues_performWhenOnline(queues, firstId + 2);
    // That something doesn't happen can't be waited for. Emptying the queues first gives wrongly
    // queued work its chance to run, so a count of zero means something.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(deliveryCount(), 0u);
    ffi::ApplicationQueues_delete(queues);
}
