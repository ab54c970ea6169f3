#include "Ostrum/Task/CallbackHelper.h"

#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

class BridgeEvent : public Event {};

// The bridge's entry: records what arrives and owns each box, as the bridge does.
struct Received {
    CallbackId id;
    std::unique_ptr<SomePtr> box;
};
std::mutex receivedMutex;
std::vector<Received> received;

void fakeEntry(CallbackId id, SomePtr* box)
{
    std::lock_guard<std::mutex> lock(receivedMutex);
    received.push_back({id, std::unique_ptr<SomePtr>(box)});
}

void otherEntry(CallbackId, SomePtr* box)
{
    delete box;
    ADD_FAILURE() << "a later registration must not take over";
}

std::size_t receivedCount()
{
    std::lock_guard<std::mutex> lock(receivedMutex);
    return received.size();
}

constexpr CallbackId bridgeId = (CallbackId{1} << 62) + 1;

} // namespace

TEST(CallbackHelper, TheRegistrationFunctionIsExportedByTheExecutable)
{
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "CallbackHelper_setFunctionPointer1"),
              reinterpret_cast<void*>(&CallbackHelper_setFunctionPointer1));
}

TEST(CallbackHelper, WithoutAnEntryEachCallLogsOneWarnLine)
{
    VelmorTest::CoreLogCapture capture;
    const auto callback = CallbackHelper::getStdFunc<std::string>(bridgeId);
    callback(boost::make_shared<std::string>("value"));
    callback(boost::shared_ptr<std::string>());
    const auto lines = capture.onChannel("CallbackHelper");
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, "WARN");
        EXPECT_EQ(line.message, "callbackIntoInteropLayer - funcPtr was not set for callbackId: 4611686018427387905");
    }
}

TEST(CallbackHelper, CallableMadeBeforeRegistrationReachesTheEntryWithIdAndBox)
{
    const auto callback = CallbackHelper::getStdFunc<std::string>(bridgeId);
    const auto copy = callback;
    CallbackHelper_setFunctionPointer1(&fakeEntry);

    const auto value = boost::make_shared<std::string>("payload");
    copy(value);
    callback(boost::shared_ptr<std::string>());
    ASSERT_EQ(receivedCount(), 2u);
    EXPECT_EQ(received[0].id, bridgeId);
    EXPECT_EQ(received[0].box->get<std::string>(), value); // a further reference, not a copy
    EXPECT_EQ(value.use_count(), 2);
    EXPECT_FALSE(received[1].box->get<std::string>()); // empty pointers are boxed too

    CallbackHelper::getStdVoidFunc(bridgeId + 1)();
    ASSERT_EQ(receivedCount(), 3u);
    EXPECT_EQ(received[2].id, bridgeId + 1);
    ASSERT_TRUE(received[2].box->get<std::string>());
    EXPECT_EQ(*received[2].box->get<std::string>(), "");
}

TEST(CallbackHelper, OnlyTheFirstEntryIsKept)
{
    VelmorTest::CoreLogCapture capture;
    CallbackHelper_setFunctionPointer1(nullptr);
    CallbackHelper_setFunctionPointer1(&fakeEntry);
    CallbackHelper_setFunctionPointer1(&otherEntry);
    CallbackHelper_setFunctionPointer1(nullptr);
    EXPECT_EQ(capture.onChannel("CallbackHelper").size(), 3u);

    CallbackHelper::callbackIntoInteropLayer(bridgeId, new SomePtr{boost::make_shared<int>(3)});
    ASSERT_EQ(receivedCount(), 1u);
    EXPECT_EQ(*received[0].box->get<int>(), 3);
}

TEST(CallbackHelper, BridgeSubscriptionReceivesEventsBoxed)
{
    CallbackHelper_setFunctionPointer1(&fakeEntry);
    EventBus::subscribeWithCallbackId(EventBus::getEventId(typeid(BridgeEvent)), bridgeId);
    const EventPtr event = boost::make_shared<BridgeEvent>();
    EventBus::raiseEvent(event);
    ASSERT_TRUE(VelmorTest::waitUntil([] { return receivedCount() == 1; }));
    EXPECT_EQ(received[0].id, bridgeId);
    EXPECT_EQ(received[0].box->get<Event>(), event);
    EventBus::sharedInstance().unsubscribe(bridgeId);
}

namespace {

std::mutex releasedMutex;
std::vector<CallbackId> released;

void recordRelease(CallbackId id)
{
    std::lock_guard<std::mutex> lock(releasedMutex);
    released.push_back(id);
}

std::vector<CallbackId> releasedIds()
{
    std::lock_guard<std::mutex> lock(releasedMutex);
    return released;
}

} // namespace

// The bridge forgets an id when the core lets go of the last copy of its
// callable, once; a subscriber the bus keeps is released only when it is
// unsubscribed.
TEST(CallbackHelper, TheReleaseEntryHearsAnIdOnceAfterItsLastCopyGoes)
{
    CallbackHelper_setFunctionPointer1(&fakeEntry);
    CallbackHelper_setReleaseFunctionPointer(&recordRelease);
    {
        auto first = CallbackHelper::getStdFunc<int>(bridgeId);
        auto second = first;
        auto third = second;
        first = nullptr;
        second(boost::make_shared<int>(1));
        second = nullptr;
        EXPECT_TRUE(releasedIds().empty());
        third(boost::make_shared<int>(2));
        EXPECT_TRUE(releasedIds().empty());
    }
    EXPECT_EQ(releasedIds(), std::vector<CallbackId>{bridgeId});
    EXPECT_EQ(receivedCount(), 2u);

    const CallbackId subscriber = bridgeId + 1;
    EventBus::subscribeWithCallbackId(EventBus::getEventId(typeid(BridgeEvent)), subscriber);
    EventBus::raiseEvent(boost::make_shared<BridgeEvent>());
    ASSERT_TRUE(VelmorTest::waitUntil([] { return receivedCount() == 3; }));
    EXPECT_EQ(releasedIds().size(), 1u);
    EventBus::sharedInstance().unsubscribe(subscriber);
    EXPECT_TRUE(VelmorTest::waitUntil([] { return releasedIds().size() == 2; }));
    EXPECT_EQ(releasedIds().back(), subscriber);
}
