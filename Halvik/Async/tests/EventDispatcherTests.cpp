/*
 * Checks that a dispatcher delivers an event by posting one task per subscriber to its work queue,
 * and that a bag of subscriptions can drop its entries together. Where timing matters, the queue
 * starts suspended: the test dispatches, changes the subscribers, and only then lets the posted
 * tasks run. Other tests pump the main loop or drain the queue before they read what the handlers
 * wrote. Handlers capture the test's locals by reference, so deliveries have to be finished before
 * those locals go out of scope.
 */
#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/NoParams.h"
#include "Halvik/Async/Subscriptions.h"
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace Halvik;

namespace {
// A one-thread queue held suspended, so a test decides when deliveries run.
std::shared_ptr<WorkQueueIOS> heldQueue()
{
    // With a single thread the tasks run one after another, so handlers on this queue can append
    // to a plain vector without a lock.
    auto queue = std::make_shared<WorkQueueIOS>("Held Events", 1);
    queue->suspend();
    return queue;
}
} // namespace

TEST(EventDispatcher, SubscriberCountArithmetic)
{
    auto dispatcher = std::make_shared<EventDispatcher<int>>();
    EXPECT_EQ(dispatcher->subscriberCount(), 0);
    auto a = dispatcher->subscribe([](const int&) {});
    auto b = dispatcher->subscribe([](const int&) {});
    EXPECT_EQ(dispatcher->subscriberCount(), 2);
    a->unsubscribe();
    EXPECT_EQ(dispatcher->subscriberCount(), 1);
    // The subscription is already gone, and it is removed again both through its own handle and
    // through the dispatcher. Neither may lower the count: it goes 2, 1, stays at 1, and reaches 0
    // only when b is removed.
    a->unsubscribe();
    dispatcher->unsubscribe(a);
    EXPECT_EQ(dispatcher->subscriberCount(), 1) << "unsubscribing twice lowers the count once";
    dispatcher->unsubscribe(b);
    EXPECT_EQ(dispatcher->subscriberCount(), 0);
}

TEST(EventDispatcher, DefaultQueueIsTheSharedEventQueue)
{
    auto dispatcher = std::make_shared<EventDispatcher<NoParams>>();
    EXPECT_EQ(dispatcher->workQueue(), defaultEventQueue());
    auto queue = std::dynamic_pointer_cast<WorkQueueIOS>(defaultEventQueue());
    // Stops the test if the default queue is of another type, because the cast then gives null and
    // the next line would dereference it.
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->operationQueue()->name(), "Event Queue");
    EXPECT_EQ(queue->operationQueue()->maxConcurrentOperationCount(), 4);
}

TEST(EventDispatcher, DispatchPostsOneTaskPerSubscriberOnItsQueue)
{
    auto queue = heldQueue();
    auto dispatcher = std::make_shared<EventDispatcher<std::string>>(queue);
    dispatcher->dispatch("nobody");
    EXPECT_EQ(queue->count(), 0) << "with no subscribers nothing is posted";

    std::vector<std::string> received;
    // Starts true and is only ever and-ed, so one delivery off the queue leaves it false for good.
    std::atomic<bool> onQueue{true};
    auto record = [&](std::string who) {
        // The name is captured by copy because the parameter is gone once record returns, long
        // before the handler runs. The other captures refer to locals of the test and stay valid.
        return [&, who](const std::string& value) {
            onQueue = onQueue && queue->isCurrentlyRunningOnThisQueue();
            received.push_back(who + ":" + value);
        };
    };
    auto first = dispatcher->subscribe(record("first"));
    auto second = dispatcher->subscribe(record("second"));
    dispatcher->dispatch("x");
    // Two subscribers and one event give two waiting tasks; the earlier dispatch to nobody added
    // none.
    EXPECT_EQ(queue->count(), 2);

    // Removed after the dispatch copied the list: still receives it.
    second->unsubscribe();
    // Replaced before the posted task runs: the task calls the new handler.
    first->setHandler(record("replaced"));
    queue->unsuspend();
    // The vector is filled on the queue's thread without a lock, so it may be read only after this
    // wait.
    queue->waitUntilAllTasksAreFinished();
    EXPECT_EQ(received, (std::vector<std::string>{"replaced:x", "second:x"}));
    EXPECT_TRUE(onQueue.load());
}

TEST(EventDispatcher, SubscribeOnMainDeliversOnTheMainThread)
{
    // The dispatcher's own queue has its own threads, so a handler wrongly run there would leave
    // onMain false.
    auto dispatcher = std::make_shared<EventDispatcher<int>>(WorkQueues::make("Elsewhere", 2));
    std::atomic<int> value{0};
    std::atomic<bool> onMain{false};
    dispatcher->subscribeOnMain([&](const int& v) {
        onMain = MainRunLoop::isMainThread();
        // Stored last: once the test sees 7 here, onMain has already been written.
        value = v;
    });
    dispatcher->dispatch(7);
    // The test body occupies the main thread, so it has to turn the loop itself. Merely blocking
    // here would keep the delivery from running.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return value.load() == 7; }));
    EXPECT_TRUE(onMain.load());
}

TEST(EventDispatcher, HandlersMaySubscribeAndDispatchAgain)
{
    auto queue = WorkQueues::make("Reentrant", 1);
    auto dispatcher = std::make_shared<EventDispatcher<int>>(queue);
    std::atomic<int> calls{0};
    // Dispatching 1 reaches this handler alone, giving one call. It adds a second subscriber and
    // dispatches 2, which reaches both, so the total is three. The test for 1 is what ends the
    // recursion, since the event 2 neither subscribes nor dispatches.
    dispatcher->subscribe([&](const int& v) {
        ++calls;
        if (v == 1) {
            dispatcher->subscribe([&](const int&) { ++calls; });
            dispatcher->dispatch(2);
        }
    });
    dispatcher->dispatch(1);
    ASSERT_TRUE(VelmorTest::drainQueues({queue}));
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(dispatcher->subscriberCount(), 2);
}

TEST(Subscriptions, UnsubscribeAllKeepsTheCountAndActsOnce)
{
    auto ints = std::make_shared<EventDispatcher<int>>();
    auto signals = std::make_shared<EventDispatcher<NoParams>>();
    Subscriptions bag;
    bag.subscribe(ints, [](const int&) {});
    bag.subscribeOnMain(signals, [](const NoParams&) {});
    // Made directly on the dispatcher, so the bag does not know it: the bag counts 2 entries over
    // two dispatchers, while ints has 2 subscribers, one of them from the bag.
    auto own = ints->subscribe([](const int&) {});
    EXPECT_EQ(bag.count(), 2);
    EXPECT_EQ(ints->subscriberCount(), 2);

    bag.unsubscribeAll();
    // The bag's count tells how many subscriptions were added to it, not how many are still
    // active, so it stays at 2 after all of them are removed.
    EXPECT_EQ(bag.count(), 2);
    EXPECT_EQ(ints->subscriberCount(), 1);
    EXPECT_EQ(signals->subscriberCount(), 0);

    // Together with the test's own subscription this makes 2. Neither belongs to the bag, so the
    // repeated call must leave both in place.
    ints->subscribe([](const int&) {});
    bag.unsubscribeAll();
    EXPECT_EQ(ints->subscriberCount(), 2) << "a second unsubscribeAll has no further effect";
}

TEST(Subscriptions, DestroyingTheBagUnsubscribes)
{
    auto dispatcher = std::make_shared<EventDispatcher<int>>();
    {
        Subscriptions bag;
        bag.subscribe(dispatcher, [](const int&) {});
        bag.subscribe(dispatcher, [](const int&) {});
        EXPECT_EQ(dispatcher->subscriberCount(), 2);
    }
    EXPECT_EQ(dispatcher->subscriberCount(), 0);

    auto orphan = std::make_unique<Subscriptions>();
    auto gone = std::make_shared<EventDispatcher<int>>();
    orphan->subscribe(gone, [](const int&) {});
    std::weak_ptr<EventDispatcher<int>> watch = gone;
    // Drops the test's only strong reference. The weak pointer expires at once only if neither the
    // bag nor its subscription holds another one.
    gone.reset();
    EXPECT_TRUE(watch.expired()) << "subscriptions do not keep their dispatcher alive";
    orphan.reset(); // a bag whose dispatchers are gone goes quietly
}
