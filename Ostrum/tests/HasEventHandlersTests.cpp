/*
 * Checks that objects built on HasEventHandlers get handler ids that do not collide, and that
 * unsubscribeAll takes only an object's own ids off the bus. An id comes from nextHandlerId, goes
 * into subscribe, and is dropped by a later unsubscribeAll on the same object. The bus is the
 * shared instance, so the test ends by unsubscribing its listeners.
 */
#include "Ostrum/HasEventHandlers.h"

#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <set>

namespace {

class PingEvent : public Event {};

class Listener : public HasEventHandlers {
public:
    void listen(int times)
    {
        for (int i = 0; i < times; ++i) {
            // A fresh id for each round keeps the subscriptions apart, so after listen(3) one ping
            // adds 3.
            EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++received; }, nextHandlerId(),
                                                 typeid(PingEvent));
        }
    }
    int received = 0;
};

void ping()
{
    EventBus::sharedInstance().raise(boost::make_shared<PingEvent>(), DispatchType::Now);
}

} // namespace

TEST(HasEventHandlers, IdsAreDistinctAcrossSubscribersAndOutsideAddressesAndCallbackIds)
{
    // Many subscriptions of one object never reach the ids of another object.
    std::set<HandlerId> seen;
    HasEventHandlers a;
    HasEventHandlers b;
    for (int i = 0; i < 1000; ++i) {
        for (HasEventHandlers* owner : {&a, &b}) {
            const HandlerId id = owner->nextHandlerId();
            EXPECT_GE(id, HandlerId{1} << 48);
            EXPECT_LT(id, HandlerId{1} << 62);
            EXPECT_TRUE(seen.insert(id).second) << id;
        }
    }
}

TEST(HasEventHandlers, UnsubscribeAllRemovesExactlyTheIdsTheObjectWasGiven)
{
    Listener first;
    Listener second;
    first.listen(3);
    second.listen(2);
    ping();
    EXPECT_EQ(first.received, 3);
    EXPECT_EQ(second.received, 2);

    first.unsubscribeAll();
    ping();
    EXPECT_EQ(first.received, 3);
    EXPECT_EQ(second.received, 4);

    // It can listen again; a second unsubscribeAll removes only the new ids.
    first.listen(1);
    ping();
    EXPECT_EQ(first.received, 4);
    first.unsubscribeAll();
    first.unsubscribeAll();
    ping();
    EXPECT_EQ(first.received, 4);
    // second was never unsubscribed before this point: four pings with two subscriptions make 8.
    EXPECT_EQ(second.received, 8);
    second.unsubscribeAll();
}
