// The bridge's event bus over the core's: subscriptions about one object
// and plain ones, what releasing a bag leaves behind, raising through the
// core, one dispatcher per class under racing first reads, the threads
// subscribers run on, the life of the delivered wrapper, a dispatcher
// without a wrapper class, and the bridge-only dispatchers.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/ModelExtensions/Forms/FormFatalErrorEvent.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceHasBeenDisplayedEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormLibraryEvent.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/application/SubscriptionsEx.h"
#include "Pontrel/generated/Wrappers/Events.h"
#include "Pontrel/generated/Wrappers/Events_libraries.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Events_ui.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/AtOnce.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <typeindex>
#include <thread>
#include <vector>

namespace {

// What one subscriber heard: each event's hash and whether it ran on the
// main thread and on the bus's queue. The handler holds the record, so a
// delivery after a failed test ended finds it still there.
class Heard {
public:
    template <class E>
    std::function<void(const std::shared_ptr<E>&)> handler() const
    {
        return [state = state_](const std::shared_ptr<E>& event) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->hashes.push_back(event->getHashCode());
            state->onMain.push_back(Halvik::MainRunLoop::isMainThread());
            state->onBusQueue.push_back(Pontrel::EventBusStatics::workQueue()->isCurrentlyRunningOnThisQueue());
        };
    }
    std::vector<std::int64_t> hashes() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->hashes;
    }
    std::vector<bool> onMain() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->onMain;
    }
    std::vector<bool> onBusQueue() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->onBusQueue;
    }
    std::size_t count() const { return hashes().size(); }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::int64_t> hashes;
        std::vector<bool> onMain;
        std::vector<bool> onBusQueue;
    };
    const std::shared_ptr<State> state_ = std::make_shared<State>();
};

class BridgeEventBusTest : public ::testing::Test {
protected:
    BridgeEventBusTest()
    {
        Pontrel::InteropInit::load();
        WorkQueue::sharedInstance();
    }
    ~BridgeEventBusTest() override { settle(); }

    // Every delivery posted so far has run (the core's worker threads, then
    // the bus's queue and the main loop).
    static void settle()
    {
        EXPECT_TRUE(VelmorTest::drainNamedQueues());
        EXPECT_TRUE(VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}));
    }

    static void raiseChildrenUpdated(const std::shared_ptr<Pontrel::NodeID>& about)
    {
        bus().nodeUpdatedChildren()->dispatch(Pontrel::NodeUpdatedChildren::make(about, true));
    }

    static Pontrel::BridgeEventBus& bus() { return *Pontrel::ApplicationServices::instance()->eventBus; }

    const std::shared_ptr<Pontrel::NodeID> nodeA = Pontrel::NodeID::makeChannelNodeID(7001);
    const std::shared_ptr<Pontrel::NodeID> nodeB = Pontrel::NodeID::makeChannelNodeID(7002);
};

// The accessor of a class, its name with a lower-case first letter, gives
// the dispatcher of that class and of no other, subscribed in the core.
template <class E>
void expectDispatcherOf(const std::shared_ptr<Pontrel::KeldarEventBusDispatcher<E>>& dispatcher, const char* name)
{
    ASSERT_TRUE(dispatcher) << name;
    EXPECT_EQ(dispatcher->eventName, name);
    EXPECT_EQ(dispatcher->eventId, E::getEventId()) << name;
    EXPECT_EQ(dispatcher->eventType, std::type_index(typeid(E))) << name;
    EXPECT_TRUE(dispatcher->callbackId.has_value()) << name;
    EXPECT_EQ(dispatcher->workQueue(), Pontrel::EventBusStatics::workQueue()) << name;
}

TEST_F(BridgeEventBusTest, EachAccessorGivesTheDispatcherOfItsOwnClass)
{
    expectDispatcherOf(bus().nodeUpdatedChildren(), "NodeUpdatedChildren");
    expectDispatcherOf(bus().tOCCreated(), "TOCCreated");
    expectDispatcherOf(bus().editLibraryEventWithMessage(), "EditLibraryEventWithMessage");
    expectDispatcherOf(bus().abortSync(), "AbortSync");
    expectDispatcherOf(bus().wentOffline(), "WentOffline");
    EXPECT_NE(bus().nodeRenamed()->callbackId, bus().nodeDeleted()->callbackId);
}

TEST_F(BridgeEventBusTest, ASubscriberAboutANodeHearsOnlyThatNodeAndLeavesNothingOnceItsBagIsReleased)
{
    const auto& dispatcher = bus().nodeUpdatedChildren();
    Heard plain;
    Heard aboutA;
    Pontrel::SubscriptionsEx plainBag;
    plainBag.subscribe(dispatcher, plain.handler<Pontrel::NodeUpdatedChildren>());
    auto aboutBag = std::make_unique<Pontrel::SubscriptionsEx>();
    aboutBag->subscribeAboutObject(dispatcher, nodeA, aboutA.handler<Pontrel::NodeUpdatedChildren>());
    ASSERT_TRUE(dispatcher->hashSubscriptions[nodeA->getHashCode()].has_value());

    raiseChildrenUpdated(nodeA);
    raiseChildrenUpdated(nodeB);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return plain.count() == 2; }));
    settle();
    const std::vector<std::int64_t> plainHeard = plain.hashes();
    EXPECT_EQ(std::multiset<std::int64_t>(plainHeard.begin(), plainHeard.end()),
              (std::multiset<std::int64_t>{nodeA->getHashCode(), nodeB->getHashCode()}));
    EXPECT_EQ(aboutA.hashes(), std::vector<std::int64_t>{nodeA->getHashCode()});

    aboutBag.reset();
    EXPECT_FALSE(dispatcher->hashSubscriptions[nodeA->getHashCode()].has_value());
    raiseChildrenUpdated(nodeA);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return plain.count() == 3; }));
    settle();
    EXPECT_EQ(aboutA.count(), 1u) << "a released subscription hears nothing more";
}

// What the core's own subscription to one event class heard.
class CoreSubscriber {
public:
    static constexpr HandlerId id = 84001;

    CoreSubscriber()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr&) { ++heard; }, id, Pontrel::NodeUpdatedChildren::getEventId());
    }
    ~CoreSubscriber() { EventBus::sharedInstance().unsubscribe(id); }

    std::atomic<int> heard{0};
};

std::atomic<int> raisesHeld{0};
void holdRaise(Pontrel::Handle)
{
    ++raisesHeld;
}

TEST_F(BridgeEventBusTest, RaisingGoesThroughTheCoreWhichDeliversToItsOwnSubscribersAndBackToTheBridge)
{
    const auto& dispatcher = bus().nodeUpdatedChildren();
    Heard local;
    Pontrel::SubscriptionsEx bag;
    bag.subscribe(dispatcher, local.handler<Pontrel::NodeUpdatedChildren>());
    CoreSubscriber core;
    {
        // Held before the core: nobody hears it, the bridge's subscribers
        // included.
        PontrelTest::SlotSwap held(Pontrel::slots().EventBus_raiseEvent, &holdRaise);
        raiseChildrenUpdated(nodeA);
        settle();
        EXPECT_EQ(raisesHeld.load(), 1);
        EXPECT_EQ(local.count(), 0u);
        EXPECT_EQ(core.heard.load(), 0);
    }
    raiseChildrenUpdated(nodeA);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return local.count() == 1 && core.heard.load() == 1; }));
    EXPECT_EQ(local.onBusQueue(), std::vector<bool>{true});
}

std::atomic<int> coreSubscriptions{0};
void (*passSubscription)(long long, long long) = nullptr;
void countSubscription(long long eventId, long long callbackId)
{
    ++coreSubscriptions;
    passSubscription(eventId, callbackId);
}

TEST_F(BridgeEventBusTest, EightThreadsReadingADispatcherFirstGetOneWhichTheCoreDeliversToOnce)
{
    PontrelTest::SlotSwap counting(Pontrel::slots().EventBus_subscribeWithCallbackId, &countSubscription);
    passSubscription = counting.original();
    std::mutex mutex;
    std::set<Pontrel::KeldarEventBusDispatcher<Pontrel::NodeRenamed>*> seen;
    VelmorTest::runAtOnce(8, [&] {
        auto* dispatcher = bus().nodeRenamed().get();
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(dispatcher);
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(coreSubscriptions.load(), 1);
    EXPECT_TRUE((*seen.begin())->callbackId.has_value());

    Heard renamed;
    Pontrel::SubscriptionsEx bag;
    bag.subscribe(bus().nodeRenamed(), renamed.handler<Pontrel::NodeRenamed>());
    for (int i = 0; i < 3; ++i) {
        bus().nodeRenamed()->dispatch(Pontrel::NodeRenamed::make(nodeA));
    }
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return renamed.count() == 3; }));
    settle();
    EXPECT_EQ(renamed.count(), 3u);
}

TEST_F(BridgeEventBusTest, OnMainSubscribersRunOnTheMainThreadAndPlainOnesNever)
{
    const auto& dispatcher = bus().nodeUpdatedChildren();
    Heard plain;
    Heard plainOnMain;
    Heard aboutA;
    Heard aboutAOnMain;
    Pontrel::SubscriptionsEx bag;
    bag.subscribe(dispatcher, plain.handler<Pontrel::NodeUpdatedChildren>());
    bag.subscribeOnMain(dispatcher, plainOnMain.handler<Pontrel::NodeUpdatedChildren>());
    bag.subscribeAboutObject(dispatcher, nodeA, aboutA.handler<Pontrel::NodeUpdatedChildren>());
    bag.subscribeAboutObjectOnMain(dispatcher, nodeA, aboutAOnMain.handler<Pontrel::NodeUpdatedChildren>());

    raiseChildrenUpdated(nodeA);
    raiseChildrenUpdated(nodeA);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
        return plain.count() == 2 && plainOnMain.count() == 2 && aboutA.count() == 2 && aboutAOnMain.count() == 2;
    }));
    EXPECT_EQ(plain.onMain(), (std::vector<bool>{false, false}));
    EXPECT_EQ(aboutA.onMain(), (std::vector<bool>{false, false}));
    EXPECT_EQ(plainOnMain.onMain(), (std::vector<bool>{true, true}));
    EXPECT_EQ(aboutAOnMain.onMain(), (std::vector<bool>{true, true}));
}

struct ChildrenDeletes {};

TEST_F(BridgeEventBusTest, TheDeliveredWrapperLivesUntilItsLastSubscriberRanAndIsThenFreedOnce)
{
    const auto& dispatcher = bus().nodeUpdatedChildren();
    PontrelTest::CountedDelete<ChildrenDeletes> deletes(Pontrel::slots().NodeUpdatedChildren_delete);
    std::atomic<int> ran{0};
    std::atomic<bool> lastSawItsEvent{false};
    Pontrel::SubscriptionsEx bag;
    // Opened, and the bus's queue drained, on every way out (it goes first),
    // so no subscriber is left blocked or outlives what it uses.
    struct Gate {
        ~Gate()
        {
            if (!open) {
                promise.set_value();
            }
            VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue()});
        }
        void set()
        {
            open = true;
            promise.set_value();
        }
        std::promise<void> promise;
        bool open = false;
    } gate;
    std::shared_future<void> opened = gate.promise.get_future().share();
    bag.subscribe(dispatcher, [&](const std::shared_ptr<Pontrel::NodeUpdatedChildren>&) { ++ran; });
    bag.subscribe(dispatcher, [&](const std::shared_ptr<Pontrel::NodeUpdatedChildren>&) { ++ran; });
    bag.subscribeAboutObject(dispatcher, nodeA, [&, opened](const std::shared_ptr<Pontrel::NodeUpdatedChildren>& event) {
        ++ran;
        opened.wait();
        lastSawItsEvent = event->getChildrenChanged() && event->getHashCode() == nodeA->getHashCode();
    });

    raiseChildrenUpdated(nodeA); // the test's own wrapper is freed here
    ASSERT_EQ(deletes.calls(), 1);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran.load() == 3; }));
    EXPECT_EQ(deletes.calls(), 1) << "freed while a subscriber still runs";
    gate.set();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return deletes.calls() == 2; }));
    settle();
    EXPECT_TRUE(lastSawItsEvent.load());
    EXPECT_EQ(deletes.calls(), 2);
}

TEST_F(BridgeEventBusTest, ADispatcherForANameWithoutAWrapperSaysSoAndNeverHearsAnEvent)
{
    VelmorTest::CoreLogCapture log;
    const auto dispatcher
        = Pontrel::KeldarEventBusDispatcher<Pontrel::NodeRenamed>::make(Pontrel::NodeRenamed::getEventId(), "NodeRenamedSomewhere");
    const auto lines = log.matching("EventBus could not get constructor for event NodeRenamedSomewhere");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_FALSE(dispatcher->callbackId.has_value());

    Heard orphan;
    Heard known;
    Pontrel::SubscriptionsEx bag;
    bag.subscribe(dispatcher, orphan.handler<Pontrel::NodeRenamed>());
    bag.subscribe(bus().nodeRenamed(), known.handler<Pontrel::NodeRenamed>());
    dispatcher->dispatch(Pontrel::NodeRenamed::make(nodeA));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return known.count() == 1; }));
    settle();
    EXPECT_EQ(orphan.count(), 0u);
}

// One bridge-only dispatcher: a raise with no subscriber does nothing, and
// a local raise hands the very event to its subscriber on the "Event Queue".
template <class E>
void expectLocalDelivery(const Pontrel::BridgeEventBus::LocalDispatcher<E>& dispatcher,
                         const std::shared_ptr<E>& event, const char* name)
{
    dispatcher->dispatch(event);
    EXPECT_TRUE(VelmorTest::drainQueues({Halvik::defaultEventQueue()})) << name;
    EXPECT_EQ(event.use_count(), 1) << name << ": nothing holds an event nobody heard";

    std::atomic<int> heard{0};
    std::atomic<bool> onEventQueue{false};
    std::shared_ptr<E> delivered;
    Halvik::Subscriptions bag;
    bag.subscribe(dispatcher, [&](const std::shared_ptr<E>& raised) {
        onEventQueue = Halvik::defaultEventQueue()->isCurrentlyRunningOnThisQueue();
        delivered = raised;
        ++heard;
    });
    EXPECT_EQ(dispatcher->workQueue(), Halvik::defaultEventQueue()) << name;
    dispatcher->dispatch(event);
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return heard.load() == 1; })) << name;
    EXPECT_TRUE(VelmorTest::drainQueues({Halvik::defaultEventQueue()})) << name;
    EXPECT_TRUE(onEventQueue.load()) << name;
    EXPECT_EQ(delivered, event) << name;
}

std::atomic<int> raisesInCore{0};
void countRaise(Pontrel::Handle)
{
    ++raisesInCore;
}

TEST_F(BridgeEventBusTest, TheBridgeOnlyDispatchersDeliverLocallyOnTheEventQueueAndTheCoreHearsNothing)
{
    PontrelTest::SlotSwap counting(Pontrel::slots().EventBus_raiseEvent, &countRaise);
    expectLocalDelivery(bus().formInstanceHasBeenDisplayed,
                        std::make_shared<Pontrel::FormInstanceHasBeenDisplayedEvent>(), "formInstanceHasBeenDisplayed");
    expectLocalDelivery(bus().navigateToFormLibrary, std::make_shared<Pontrel::NavigateToFormLibraryEvent>(nullptr),
                        "navigateToFormLibrary");
    expectLocalDelivery(bus().navigateToFormInstance,
                        std::make_shared<Pontrel::NavigateToFormInstanceEvent>(nullptr, true), "navigateToFormInstance");
    expectLocalDelivery(bus().onFormFatalError, std::make_shared<Pontrel::FormFatalErrorEvent>("engine stopped"),
                        "onFormFatalError");
    EXPECT_EQ(raisesInCore.load(), 0);
}

} // namespace
