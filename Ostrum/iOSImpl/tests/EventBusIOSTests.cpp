/*
 * Drives a separate EventBusIOS in nearly every test, with Screen objects as targets that record
 * which selector ran and on which thread. Raising with DispatchType::Now on the test thread
 * delivers before raise() returns, so results can be checked at once. For a main-thread target, a
 * raise from another thread only posts the call, and the test must turn the main run loop before
 * it arrives.
 */
#include "Ostrum/iOSImpl/EventBusIOS.h"

#include "Halvik/Async/MainRunLoop.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class FirstEvent : public Event {};
class SecondEvent : public Event {};

// The hash it reports lets a raise reach those subscribed to events about that object.
class AboutEvent : public Event {
public:
    explicit AboutEvent(std::uint64_t hash) : hash_(hash) {}
    boost::optional<std::uint64_t> getObjectHash() const override { return hash_; }

private:
    std::uint64_t hash_;
};

// A user-interface object: its methods record what they were called with.
class Screen {
public:
    // The recording methods cover the parameter forms a selector may have: constant reference, by
    // value, and the base Event pointer in place of the event's own class.
    void onFirst(const boost::shared_ptr<FirstEvent>& event) { record("onFirst", event); }
    void onFirstAgain(boost::shared_ptr<FirstEvent> event) { record("onFirstAgain", event); }
    void onSecond(const EventPtr& event) { record("onSecond", event); }
    void onThrow(const EventPtr&) { throw std::runtime_error("screen failed"); }

    // Returns a copy made under the lock, because a delivery on another thread may be adding a
    // name.
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::atomic<int> mainThreadCalls{0};
    std::atomic<int> otherThreadCalls{0};
    // Counts calls beyond the screen's own life.
    std::shared_ptr<std::atomic<int>> callCount = std::make_shared<std::atomic<int>>(0);

private:
    void record(const std::string& name, const EventPtr& event)
    {
        // A failing ASSERT_TRUE returns from this function only, which therefore has to return
        // void; the selector that called it carries on.
        ASSERT_TRUE(event);
        (Halvik::MainRunLoop::isMainThread() ? mainThreadCalls : otherThreadCalls)++;
        ++*callCount;
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(name);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The typeid overloads of subscribe compute the same ids, so the tests use either form.
const EventId firstId = EventBus::getEventId(typeid(FirstEvent));
const EventId secondId = EventBus::getEventId(typeid(SecondEvent));

} // namespace

TEST(EventBusIOS, SharedInstanceIsTheSharedBus)
{
    EXPECT_EQ(static_cast<EventBus*>(&EventBusIOS::sharedInstance()), &EventBus::sharedInstance());
}

TEST(EventBusIOS, TargetGetsEachEventThroughItsSelectorUntilUnsubscribed)
{
    EventBusIOS bus;
    auto screen = boost::make_shared<Screen>();
    bus.subscribe(typeid(FirstEvent), screen, &Screen::onFirst, false, false);
    bus.subscribe(secondId, screen, &Screen::onSecond, false, false);

    bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now);
    bus.raise(boost::make_shared<SecondEvent>(), DispatchType::Now);
    EXPECT_EQ(screen->calls(), (std::vector<std::string>{"onFirst", "onSecond"}));

    // One call ends both subscriptions, since the target's address is its handler id for every
    // event.
    bus.unsubscribe(screen.get());
    bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now);
    bus.raise(boost::make_shared<SecondEvent>(), DispatchType::Now);
    EXPECT_EQ(screen->calls().size(), 2u);
}

TEST(EventBusIOS, ResubscribingAnIdReplacesTheSelectorAndKeepsTheFirstFlags)
{
    EventBusIOS bus;
    auto screen = boost::make_shared<Screen>();
    bus.subscribe(firstId, screen, &Screen::onFirst, false, false);
    // Asks for the main thread now, but the live wrapper keeps its flags.
    bus.subscribe(firstId, screen, &Screen::onFirstAgain, false, true);

    // Had the second subscription's flag won, this raise would only have posted the call, and
    // calls() would still be empty as no run loop has turned.
    std::thread([&] { bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now); }).join();
    EXPECT_EQ(screen->calls(), std::vector<std::string>{"onFirstAgain"});
    EXPECT_EQ(screen->otherThreadCalls.load(), 1);
}

TEST(EventBusIOS, FunctionAndTargetSubscribersOfOneEventBothReceiveIt)
{
    EventBusIOS bus;
    auto screen = boost::make_shared<Screen>();
    int functionCalls = 0;
    bus.subscribe([&](const EventPtr&) { ++functionCalls; }, 1, typeid(FirstEvent));
    bus.subscribe(typeid(FirstEvent), screen, &Screen::onFirst, false, false);
    bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now);
    EXPECT_EQ(functionCalls, 1);
    EXPECT_EQ(screen->calls().size(), 1u);
}

TEST(EventBusIOS, EventsAboutAnObjectReachItsSubscribersOnly)
{
    EventBusIOS bus;
    auto screen = boost::make_shared<Screen>();
    bus.subscribeToEventsAboutObject(typeid(AboutEvent), 5, screen, &Screen::onSecond, true, false);
    // Hash 6 combines to another event id than the subscribed 5, so this raise must not reach the
    // screen.
    bus.raise(boost::make_shared<AboutEvent>(6), DispatchType::Now);
    EXPECT_TRUE(screen->calls().empty());
    bus.raise(boost::make_shared<AboutEvent>(5), DispatchType::Now);
    EXPECT_EQ(screen->calls().size(), 1u);
}

TEST(EventBusIOS, StrongTargetIsKeptAliveWeakTargetIsNot)
{
    EventBusIOS bus;
    auto strong = boost::make_shared<Screen>();
    auto weak = boost::make_shared<Screen>();
    boost::weak_ptr<Screen> strongRef = strong;
    boost::weak_ptr<Screen> weakRef = weak;
    bus.subscribe(firstId, strong, &Screen::onFirst, false, false);
    bus.subscribe(firstId, weak, &Screen::onFirst, true, false);
    // From here on only the bus can keep either screen alive.
    strong.reset();
    weak.reset();
    EXPECT_FALSE(strongRef.expired());
    EXPECT_TRUE(weakRef.expired());

    // The released weak target gets nothing; the strong one still does.
    bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now);
    EXPECT_EQ(strongRef.lock()->calls().size(), 1u);

    // The pointer from lock() dies at the end of this statement. Keeping it would hold the screen
    // and make the last check fail; the bare address is enough to unsubscribe.
    const Screen* strongAddress = strongRef.lock().get();
    bus.unsubscribe(strongAddress);
    EXPECT_TRUE(strongRef.expired());
}

TEST(EventBusIOS, NewObjectAtAReleasedWeakTargetsAddressReplacesTheStaleWrapper)
{
    EventBusIOS bus;
    // Fixed storage makes both screens share an address and so a handler id, which heap allocation
    // would not guarantee.
    alignas(Screen) unsigned char storage[sizeof(Screen)];
    const auto inPlace = [&] {
        // The deleter runs the destructor but frees nothing, as the memory is the local array.
        return boost::shared_ptr<Screen>(new (storage) Screen, [](Screen* s) { s->~Screen(); });
    };
    auto old = inPlace();
    bus.subscribe(firstId, old, &Screen::onFirst, true, false);
    bus.subscribe(secondId, old, &Screen::onSecond, true, false);
    // The old screen ends here without unsubscribing, which leaves its wrapper with selectors for
    // both ids.
    old.reset();

    auto fresh = inPlace();
    ASSERT_EQ(static_cast<void*>(fresh.get()), static_cast<void*>(storage));
    // Only the second id is subscribed. If the stale wrapper were reused, its selector for the
    // first id would call onFirst on the new screen.
    bus.subscribe(secondId, fresh, &Screen::onSecond, false, false);
    bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now);
    bus.raise(boost::make_shared<SecondEvent>(), DispatchType::Now);
    EXPECT_EQ(fresh->calls(), std::vector<std::string>{"onSecond"});
    // The bus holds this screen strongly and, being declared before the storage, is destroyed
    // after it. Ending the subscription here lets the screen be destroyed while its memory still
    // exists.
    bus.unsubscribe(fresh);
}

TEST(EventBusIOS, MainThreadTargetGetsAWorkerRaisedEventOnlyWhenTheMainLoopTurns)
{
    EventBusIOS bus;
    auto screen = boost::make_shared<Screen>();
    boost::weak_ptr<Screen> screenRef = screen;
    // The counter is shared, so it can still be read once the screen is gone.
    const auto callCount = screen->callCount;
    bus.subscribe(firstId, screen, &Screen::onFirst, true, true);

    std::thread([&] { bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now); }).join();
    // The raise has returned; the call waits for the main loop and holds the
    // target meanwhile, although the subscription is weak.
    EXPECT_EQ(callCount->load(), 0);
    // Now the posted delivery alone keeps the screen alive.
    screen.reset();
    EXPECT_FALSE(screenRef.expired());

    // The screen can expire only when the posted call has let go of it, so the count is final once
    // this returns.
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return screenRef.expired(); }));
    EXPECT_EQ(callCount->load(), 1);
}

TEST(EventBusIOS, MainThreadTargetIsCalledOnTheMainThread)
{
    EventBusIOS bus;
    auto screen = boost::make_shared<Screen>();
    bus.subscribe(firstId, screen, &Screen::onFirst, false, true);

    // Raised on the main thread with dispatch type 0: delivered before raise returns.
    bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now);
    EXPECT_EQ(screen->mainThreadCalls.load(), 1);

    // Raised for the worker pool: arrives later, on the main thread.
    bus.raise(boost::make_shared<FirstEvent>(), DispatchType::WorkerThread);
    // The loop has to turn here: the worker's delivery is posted to the main thread and would
    // otherwise never run.
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return screen->mainThreadCalls.load() == 2; }));
    EXPECT_EQ(screen->otherThreadCalls.load(), 0);
}

TEST(EventBusIOS, SelectorExceptionsAreLogged)
{
    VelmorTest::CoreLogCapture capture;
    EventBusIOS bus;
    auto screen = boost::make_shared<Screen>();
    // Asking for the main thread lets one subscription cover both paths: the raise on this thread
    // calls the selector directly, the one from the other thread goes through the run loop.
    bus.subscribe(firstId, screen, &Screen::onThrow, false, true);

    EXPECT_NO_THROW(bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now));
    std::thread([&] { bus.raise(boost::make_shared<FirstEvent>(), DispatchType::Now); }).join();
    // The second line appears only after the loop has run the posted call.
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return capture.onChannel("EventBusIOS").size() == 2; }));
    const auto lines = capture.onChannel("EventBusIOS");
    // An assertion that ends the test, because the checks below index into lines.
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text. The second message begins with the same words and is told apart by its
    // longer prefix.
    EXPECT_EQ(lines[0].message.rfind("EventBusIOS::doDispatch threw an unexpected exception", 0), 0u);
    EXPECT_EQ(lines[1].message.rfind("EventBusIOS::doDispatch threw an unexpected exception dispatching onto main "
                                     "thread",
                                     0),
              0u);
}
