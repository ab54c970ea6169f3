/*
 * Checks how the event bus derives ids from event classes and object hashes, and how EventBusImpl2
 * uses those ids to pick handlers. Most tests subscribe named Journal handlers, raise an event
 * with DispatchType::Now and compare the journal straight after, so they rely on that mode running
 * the handlers before raise returns. The last test uses DispatchType::WorkerThread and has to wait
 * instead. Event ids and handler ids are separate numbers: an event id selects a set of handler
 * ids, and a handler id selects one callable.
 */
#include "Ostrum/EventBusImpl2.h"

#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class PlainEvent : public Event {};

// Carries an optional object hash. With a value the event also addresses subscribers of that one
// object, with boost::none only those of the class.
class AboutEvent : public Event {
public:
    explicit AboutEvent(boost::optional<std::uint64_t> hash) : hash_(hash) {}
    boost::optional<std::uint64_t> getObjectHash() const override { return hash_; }

private:
    boost::optional<std::uint64_t> hash_;
};

class Subject : public HasHashCode {
public:
    // Subscribing with a Subject mixes this value into the class id, so an AboutEvent holding 77
    // reaches that subscriber.
    std::uint64_t getHashCode() const override { return 77; }
};

// Records which handler saw which event, in order, from any thread.
class Journal {
public:
    // The returned callable captures this, so the journal must outlive every raise that can still
    // reach the handler.
    EventHandler handler(const std::string& name)
    {
        return [this, name](const EventPtr&) {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.push_back(name);
        };
    }
    std::vector<std::string> entries() const
    {
        // The copy is made under the lock, so a caller can compare it while another thread
        // appends.
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

} // namespace

TEST(EventBus, EventIdIsTheHashOfTheMangledClassName)
{
    // typeid names differ between compilers, so the expected id is computed here instead of being
    // written as a number.
    EXPECT_EQ(EventBus::getEventId(typeid(PlainEvent)),
              static_cast<EventId>(Zyr::hash_fnv1a(typeid(PlainEvent).name())));
    EXPECT_EQ(EventBus::getEventId(boost::make_shared<PlainEvent>()), EventBus::getEventId(typeid(PlainEvent)));
    EXPECT_NE(EventBus::getEventId(typeid(PlainEvent)), EventBus::getEventId(typeid(AboutEvent)));
    // An empty pointer has no class to hash and gives 0.
    EXPECT_EQ(EventBus::getEventId(EventPtr()), 0);
}

TEST(EventBus, CombinedIdAndTypeName)
{
    const EventId classId = EventBus::getEventId(typeid(AboutEvent));
    // The class id is the seed and the object hash the value. The order matters, because Zyr::hash
    // is not symmetric.
    EXPECT_EQ(EventBus::getCombinedEventId(classId, 5),
              static_cast<EventId>(Zyr::hash(static_cast<std::uint64_t>(classId), 5)));
    EXPECT_EQ(EventBus::getCombinedEventId(boost::make_shared<AboutEvent>(5)), EventBus::getCombinedEventId(classId, 5));
    // Without an object hash the combined id is the class id itself, not a hash of the class id
    // with 0.
    EXPECT_EQ(EventBus::getCombinedEventId(boost::make_shared<AboutEvent>(boost::none)), classId);

    EXPECT_EQ(EventBus::getEventTypeName(EventPtr()), "nullptr");
    EXPECT_EQ(EventBus::getEventTypeName(boost::make_shared<PlainEvent>()), "(anonymous namespace)::PlainEvent");
}

TEST(EventBus, EventHashCodeIsTheObjectHashOrItsOwnAddress)
{
    const AboutEvent about(42);
    EXPECT_EQ(about.getHashCode(), 42u);
    const AboutEvent unbound(boost::none);
    // With no object hash the event's own address serves, so two such events alive at the same
    // time have different codes.
    EXPECT_EQ(unbound.getHashCode(), reinterpret_cast<std::uintptr_t>(&unbound));
}

TEST(EventBusImpl2, EmptyEventPointerIsIgnored)
{
    EventBusImpl2 bus;
    Journal journal;
    // Event id 0 is also what getEventId gives for an empty pointer, so a raise that did not test
    // for emptiness would reach this handler.
    bus.subscribe(journal.handler("h"), 1, EventId{0});
    bus.raise(EventPtr(), DispatchType::Now);
    bus.raise(EventPtr(), EventId{0}, DispatchType::Now);
    EXPECT_TRUE(journal.entries().empty());
}

TEST(EventBusImpl2, EventWithoutObjectHashReachesOnlyClassSubscribers)
{
    EventBusImpl2 bus;
    Journal journal;
    const Subject subject;
    bus.subscribe(journal.handler("class"), 1, typeid(AboutEvent));
    // Registered under the combined id only. An event without an object hash is raised under the
    // bare class id and passes this handler by.
    bus.subscribe(journal.handler("object"), 2, typeid(AboutEvent), subject);

    bus.raise(boost::make_shared<AboutEvent>(boost::none), DispatchType::Now);
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"class"});
}

TEST(EventBusImpl2, EventWithObjectHashReachesClassThenCombinedSubscribers)
{
    EventBusImpl2 bus;
    Journal journal;
    const Subject subject; // hash 77
    // Each round subscribes the object handler before the class handler, so the class-first order
    // expected below does not follow the order of subscription.
    for (HandlerId id = 1; id <= 3; ++id) {
        bus.subscribe(journal.handler("object"), 100 + id, typeid(AboutEvent), subject);
        bus.subscribe(journal.handler("class"), id, typeid(AboutEvent));
    }
    // Hash 78 gives a different combined id from 77, so this name must be absent from the journal.
    bus.subscribe(journal.handler("other object"), 200, EventBus::getEventId(typeid(AboutEvent)), std::uint64_t{78});

    bus.raise(boost::make_shared<AboutEvent>(77), DispatchType::Now);
    EXPECT_EQ(journal.entries(),
              (std::vector<std::string>{"class", "class", "class", "object", "object", "object"}));
}

TEST(EventBusImpl2, ExplicitIdIsTheSeedOfTheCombinedId)
{
    EventBusImpl2 bus;
    Journal journal;
    const EventId channelId = 12345;
    bus.subscribe(journal.handler("explicit"), 1, channelId);
    bus.subscribe(journal.handler("explicit about"), 2, channelId, std::uint64_t{9});
    bus.subscribe(journal.handler("class"), 3, typeid(AboutEvent));

    // The explicit id takes the place of the class id. The event goes out under 12345 and under
    // 12345 combined with 9, so the subscriber of the AboutEvent class hears nothing.
    bus.raise(boost::make_shared<AboutEvent>(9), channelId, DispatchType::Now);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"explicit", "explicit about"}));
}

TEST(EventBusImpl2, ThrowingHandlerIsLoggedAndTheOthersStillRun)
{
    VelmorTest::CoreLogCapture capture;
    EventBusImpl2 bus;
    Journal journal;
    bus.subscribe(journal.handler("a"), 1, typeid(PlainEvent));
    bus.subscribe([](const EventPtr&) { throw std::runtime_error("handler failed"); }, 2, typeid(PlainEvent));
    bus.subscribe(journal.handler("b"), 3, typeid(PlainEvent));

    EXPECT_NO_THROW(bus.raise(boost::make_shared<PlainEvent>(), DispatchType::Now));
    // Only the count is compared, which leaves open the order in which the handlers of one event
    // id run.
    EXPECT_EQ(journal.entries().size(), 2u);
    const auto lines = capture.onChannel("EventBus");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    // rfind with position 0 can match only at the start, so this is a prefix test. The exception's
    // own text comes later in the message and is checked separately.
    EXPECT_EQ(lines[0].message.rfind("Unexpected exception raising event, (anonymous namespace)::PlainEvent", 0), 0u)
        << lines[0].message;
    EXPECT_NE(lines[0].message.find("handler failed"), std::string::npos);
}

TEST(EventBusImpl2, ResubscribingAHandlerIdReplacesItsCallableForEveryId)
{
    EventBusImpl2 bus;
    Journal journal;
    // Two event ids now lead to handler id 7, which has a single callable.
    bus.subscribe(journal.handler("first"), 7, EventId{1});
    bus.subscribe(journal.handler("first"), 7, EventId{2});
    bus.raise(boost::make_shared<PlainEvent>(), EventId{1}, DispatchType::Now);
    bus.raise(boost::make_shared<PlainEvent>(), EventId{2}, DispatchType::Now);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "first"}));

    // Names event id 1 only, yet the callable belongs to handler id 7, so event id 2 gets the new
    // one as well.
    bus.subscribe(journal.handler("second"), 7, EventId{1});
    bus.raise(boost::make_shared<PlainEvent>(), EventId{1}, DispatchType::Now);
    bus.raise(boost::make_shared<PlainEvent>(), EventId{2}, DispatchType::Now);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "first", "second", "second"}));

    // One call detaches the handler id from both event ids, which is why the journal still has
    // four entries at the end.
    bus.unsubscribe(7);
    bus.unsubscribe(8); // unknown: ignored
    bus.raise(boost::make_shared<PlainEvent>(), EventId{1}, DispatchType::Now);
    bus.raise(boost::make_shared<PlainEvent>(), EventId{2}, DispatchType::Now);
    EXPECT_EQ(journal.entries().size(), 4u);
}

TEST(EventBusImpl2, HandlerIdWithoutCallableGivesTheDebugLine)
{
    // The expected line has level DEBUG, so the channel must let that level through before the
    // raise.
    Zyr::ChannelContainer::GetChannel("EventBus")->SetThreshold(Zyr::Channel::DEBUG);
    VelmorTest::CoreLogCapture capture;
    EventBusImpl2 bus;
    // Ties handler id 55 to the event id without giving a callable, so the dispatch finds an id it
    // cannot resolve.
    bus.associateHandlerIdToEventId(55, EventBus::getEventId(typeid(PlainEvent)));
    bus.raise(boost::make_shared<PlainEvent>(), DispatchType::Now);
    const auto lines = capture.onChannel("EventBus");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "DEBUG");
    EXPECT_EQ(lines[0].message,
              "EventBusImpl2::doDispatch - Couldn't find handler for handlerId=55 when we were expecting to");
}

TEST(EventBusImpl2, HandlersMayUnsubscribeAndRaiseFromInsideAHandler)
{
    EventBusImpl2 bus;
    Journal journal;
    // The handler removes itself and raises another event in the middle of a dispatch. This would
    // hang if the bus ran handlers under a non-recursive lock that unsubscribe or raise also
    // needs.
    bus.subscribe(
        [&](const EventPtr&) {
            bus.unsubscribe(1);
            bus.raise(boost::make_shared<PlainEvent>(), EventId{2}, DispatchType::Now);
        },
        1, EventId{1});
    bus.subscribe(journal.handler("nested"), 2, EventId{2});
    bus.raise(boost::make_shared<PlainEvent>(), EventId{1}, DispatchType::Now);
    // Handler 1 is gone since the first raise, so this one reaches nobody and "nested" stays a
    // single entry.
    bus.raise(boost::make_shared<PlainEvent>(), EventId{1}, DispatchType::Now);
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"nested"});
}

TEST(EventBusImpl2, QueuedDeliveryReturnsBeforeTheHandlersRun)
{
    EventBusImpl2 bus;
    std::atomic<bool> release{false};
    std::atomic<int> delivered{0};
    for (HandlerId id = 1; id <= 3; ++id) {
        bus.subscribe(
            [&](const EventPtr&) {
                // Holds the handler back until release is set, so a count of 0 right after raise
                // shows that raise did not wait for it.
                VelmorTest::waitUntil([&] { return release.load(); });
                ++delivered;
            },
            id, typeid(PlainEvent));
    }
    bus.raise(boost::make_shared<PlainEvent>(), DispatchType::WorkerThread);
    EXPECT_EQ(delivered.load(), 0);
    release = true;
    // The handlers capture release and delivered by reference, so the test must not leave this
    // scope before all three have counted.
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return delivered.load() == 3; }));
}
