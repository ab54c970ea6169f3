// The generated wrapper classes over the program's own C interface: an
// event made and read back, a vector of texts read at once and by an
// iteration that sees what it appends, an enumeration result outside its
// values, the makes declared always present, and a request operation
// against the loopback server.

#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_DeviceLogin.h"
#include "Pontrel/generated/Wrappers/ServerModel_FormAssignment.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/generated/Wrappers/Special.h"
#include "Pontrel/helpers/CallbackManager.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/generated/KeldarFFI/KeldarFFI.h"
#include "Pontrel/generated/KeldarFFI/tests/LoopbackSessionTest.h"

#include "Keldar/Generated/ServerModel/DeviceLoginControllerBase.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/ServerVersionModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Pontrel::slots;

TEST(GeneratedEvent, MadeWithItsValuesAndTheCoreEventId)
{
    // Both values are tried, as a getter with a fixed answer would pass with one of them.
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        const auto id = Pontrel::NodeID::makeChannelNodeID(42);
        ASSERT_TRUE(id);
        const auto event = Pontrel::NodeUpdatedChildren::make(id, changed);
        ASSERT_TRUE(event);
        // typeid on the object gives its dynamic type, so a wrapper of a base class would fail
        // here.
        EXPECT_EQ(typeid(*event), typeid(Pontrel::NodeUpdatedChildren));
        EXPECT_NE(event->ptr, Pontrel::NULLPTR);
        EXPECT_EQ(event->getChildrenChanged(), changed);
        EXPECT_EQ(event->getTypeName(), "NodeEvents::NodeUpdatedChildren");
        // The event hands out a wrapper of its own for the id, so the two are compared by hash
        // code and not by pointer.
        EXPECT_EQ(event->getID()->getHashCode(), id->getHashCode());
    }
    EXPECT_NE(Pontrel::NodeUpdatedChildren::getEventId(), 0);
    EXPECT_EQ(Pontrel::NodeUpdatedChildren::getEventId(), KeldarFFI::NodeUpdatedChildren_getEventId());
    // The class has an id different from its base's, so a listener for one is not mixed up with a
    // listener for the other.
    EXPECT_NE(Pontrel::NodeUpdatedChildren::getEventId(), Pontrel::NodeEvent::getEventId());
}

// Where the core makes nothing, a make declared always present gives an
// inert wrapper, which frees nothing; any other make gives nothing.
TEST(GeneratedMake, AlwaysPresentGivesAnInertWrapperAndOtherwiseNothing)
{
    // A type local to the test gives the template an instantiation that no other test shares.
    struct Tag {};
    // Set up before the inner block, so that it is still counting when the event is destroyed at
    // the end of that block.
    PontrelTest::CountedDelete<Tag> deletes(slots().NodeUpdatedChildren_delete);
    {
        // A lambda without captures converts to the plain function pointer that the slot holds. It
        // plays a core that makes nothing.
        PontrelTest::SlotSwap<decltype(slots().NodeUpdatedChildren_make)> nothing(
            slots().NodeUpdatedChildren_make, [](void*, bool) -> void* { return nullptr; });
        const auto event = Pontrel::NodeUpdatedChildren::make(nullptr, true);
        ASSERT_TRUE(event);
        EXPECT_EQ(typeid(*event), typeid(Pontrel::NodeUpdatedChildren));
        EXPECT_EQ(event->ptr, Pontrel::NULLPTR);
        // A getter may be called on an inert wrapper and gives false, although true was passed to
        // make: no object took the value.
        EXPECT_FALSE(event->getChildrenChanged());
    }
    // The event is gone by now. Zero calls show that an empty handle is never passed to the delete
    // slot.
    EXPECT_EQ(deletes.calls(), 0);

    PontrelTest::SlotSwap<decltype(slots().WorkflowAssignmentRequest_make)> nothing(
        slots().WorkflowAssignmentRequest_make, []() -> void* { return nullptr; });
    EXPECT_FALSE(Pontrel::WorkflowAssignmentRequest::make());
    // The vector's slot was not replaced, so its make still gives a wrapper.
    EXPECT_TRUE(Pontrel::Vector_string::make());
}

// Counts the size slot's calls, passing each on.
std::atomic<int> sizeCalls{0};
// Holds the function that countedSize passes on to. It has to be set after the swap and before the
// first size read, or the call would go through a null pointer.
int (*programSize)(void*) = nullptr;
int countedSize(void* vector)
{
    ++sizeCalls;
    return programSize(vector);
}

// The member initialiser makes the vector before the constructor body appends to it, so every test
// starts with x, y and z.
class VectorStringTest : public ::testing::Test {
protected:
    VectorStringTest()
    {
        for (const char* text : {"x", "y", "z"}) {
            strings->push_back(text);
        }
    }

    std::shared_ptr<Pontrel::Vector_string> strings = Pontrel::Vector_string::make();
};

TEST_F(VectorStringTest, ToArrayKeepsTheOrderAndReadsTheSizeOnce)
{
    PontrelTest::SlotSwap<int (*)(void*)> counted(slots().Vector_string_size, &countedSize);
    programSize = counted.original();
    // Reset in each test, since the counter is shared by the whole program.
    sizeCalls = 0;
    EXPECT_EQ(strings->toArray(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(sizeCalls.load(), 1);
    // Stays below the check of the counter, because this empty vector reads its size through the
    // same slot and would raise the count to 2.
    EXPECT_TRUE(Pontrel::Vector_string::make()->toArray().empty());
}

TEST_F(VectorStringTest, IterationReadsTheSizeAtEveryStepAndVisitsWhatItAppends)
{
    PontrelTest::SlotSwap<int (*)(void*)> counted(slots().Vector_string_size, &countedSize);
    programSize = counted.original();
    sizeCalls = 0;
    std::vector<std::string> visited;
    for (const std::string& text : *strings) {
        visited.push_back(text);
        // Appends once, at the first element. Without the condition each step would add another
        // element and the loop would never reach its end.
        if (visited.size() == 1) {
            strings->push_back("w");
        }
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"x", "y", "z", "w"}));
    // One read before each of the four elements and one that ends it.
    EXPECT_EQ(sizeCalls.load(), 5);
}

TEST_F(VectorStringTest, AnIndexOutsideGivesTheEmptyTextAndTheCoreLogsIt)
{
    // With three texts the indexes are 3, 5 and -1: the first one past the end, one further out
    // and one below zero.
    for (const std::int32_t index : {strings->size(), strings->size() + 2, -1}) {
        SCOPED_TRACE(index);
        // A new capture for each index, so the count of one log line below belongs to this call
        // alone.
        VelmorTest::CoreLogCapture log;
        EXPECT_EQ(strings->at(index), "");
        EXPECT_EQ(log.matching("Unexpected Exception calling at").size(), 1u);
    }
    strings->clear();
    EXPECT_EQ(strings->size(), 0);
}

// The core's answer as showDialog reads it.
std::atomic<int> dialogAnswer{0};
// Ignores its arguments and returns the raw number the test has stored, which no real dialog could
// be made to give for values outside the enumeration.
int answeringDialog(void*, bool, const char*, const char*, int, int)
{
    return dialogAnswer.load();
}

TEST(GeneratedEnumeration, ARawValueOutsideGivesTheFirstValue)
{
    PontrelTest::SlotSwap<decltype(slots().Application_showDialog)> answer(slots().Application_showDialog,
                                                                         &answeringDialog);
    // An empty handle is enough, as the replaced slot never looks at it.
    const auto application = std::make_shared<Pontrel::Application>(Pontrel::NULLPTR);
    // The raw values 1 to 3 map to No, OK and Yes. 4 is the first beyond them, 9 lies further out
    // and -1 below; these fall back to Cancel.
    const struct {
        int raw;
        Pontrel::DialogResult result;
    } cases[] = {{9, Pontrel::DialogResult::Cancel}, {-1, Pontrel::DialogResult::Cancel},
                 {4, Pontrel::DialogResult::Cancel}, {1, Pontrel::DialogResult::No},
                 {2, Pontrel::DialogResult::OK},     {3, Pontrel::DialogResult::Yes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        dialogAnswer = c.raw;
        EXPECT_EQ(application->showDialog(true, "caption", "text", Pontrel::DialogButtons::OKCancel,
                                          Pontrel::DialogStyle::Question),
                  c.result);
    }
}

// The callback id a queued task handed to the core.
std::atomic<std::int64_t> queuedTask{0};
// Keeps the id and runs nothing, so the test itself decides when the task is delivered.
void recordingQueue(void*, std::int64_t id)
{
    queuedTask = id;
}

// The core delivers a queued task a box on an empty text, which the task
// frees and does not pass on.
TEST(GeneratedQueuedTask, RunsOnItsCallbackAndFreesTheDeliveredBox)
{
    struct Tag {};
    PontrelTest::CountedDelete<Tag> deletes(slots().ApplicationQueues_delete);
    PontrelTest::SlotSwap<decltype(slots().ApplicationQueues_performWhenLoggedIn)> queue(
        slots().ApplicationQueues_performWhenLoggedIn, &recordingQueue);
    const auto queues = std::make_shared<Pontrel::ApplicationQueues>(Pontrel::NULLPTR);
    int runs = 0;
    // Registers the callable and passes its id to the replaced slot; the task has not run when
    // this returns.
    queues->performWhenLoggedIn([&runs] { ++runs; });
    // Zero is the starting value, so anything else means the slot was reached with an id.
    ASSERT_NE(queuedTask.load(), 0);
    // Takes the core's part by delivering a box on an empty string under the recorded id.
    Pontrel::CallbackManager_call1(queuedTask, PontrelTest::boxOf(boost::make_shared<std::string>()));
    EXPECT_EQ(runs, 1);
    // The callable takes no argument, so the generated code has to free the box itself, exactly
    // once.
    EXPECT_EQ(deletes.calls(), 1);
}

// Pairs a controller wrapper on the loopback session with the places where the callbacks leave
// their results. The mutex guards response and failed; the counters are atomic because the waiting
// condition reads them without the lock.
class GeneratedRequestTest : public KeldarFFITest::LoopbackSessionTest {
protected:
    GeneratedRequestTest()
    {
        controller = std::make_shared<Pontrel::DeviceLoginControllerBase>(
            PontrelTest::boxOf(boost::make_shared<ServerModel::DeviceLoginControllerBase>(session)));
    }

    // The ids the manager hands out around a call tell how many it registered.
    static std::int64_t nextId()
    {
        // Registers a callback that does nothing, purely to learn its id. That uses up an id as
        // well, which the caller has to count.
        return Pontrel::CallbackManager::instance().registerPtrCallback([](Pontrel::Handle) {});
    }

    VelmorTest::ServerVersionModel versions{server};
    std::shared_ptr<Pontrel::DeviceLoginControllerBase> controller;
    std::mutex mutex;
    std::shared_ptr<Pontrel::VersionResponse> response;
    std::shared_ptr<Pontrel::Request> failed;
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
};

TEST_F(GeneratedRequestTest, RegistersTwoCallbacksAndDeliversTheResponse)
{
    const std::int64_t before = nextId();
    const auto request = controller->getServerVersion(
        [this](std::shared_ptr<Pontrel::VersionResponse> r) {
            std::lock_guard<std::mutex> lock(mutex);
            // The response is stored before the counter is raised. Once the wait sees a count
            // above zero and the lock is taken, the pointer is in place.
            response = std::move(r);
            ++successes;
        },
        [this](std::shared_ptr<Pontrel::Request>) { ++failures; }, Pontrel::RequestPriority::Normal, true);
    // If the first probe got id 10, the success and failure callbacks take 11 and 12, and this
    // probe gets 13, which is before + 3. A callback more or less would shift it.
    EXPECT_EQ(nextId(), before + 3);
    ASSERT_TRUE(request);
    // Ends on either outcome, so an unexpected failure is reported at once by the checks below and
    // not after 30 seconds.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([this] { return successes + failures > 0; }, std::chrono::seconds(30)));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(response);
    EXPECT_EQ(typeid(*response), typeid(Pontrel::VersionResponse));
    EXPECT_EQ(response->getServerVersion(), "9.0.0.0");
}

TEST_F(GeneratedRequestTest, TheFailureCallableGetsARequestThatFreesItsHandleOnce)
{
    struct Tag {};
    PontrelTest::CountedDelete<Tag> deletes(slots().Request_delete);
    // Set before the call, so that the one request this test sends meets the server error.
    versions.setFault(VelmorTest::RouteFault::ServerError);
    auto request = controller->getServerVersion(
        [this](std::shared_ptr<Pontrel::VersionResponse>) { ++successes; },
        [this](std::shared_ptr<Pontrel::Request> r) {
            std::lock_guard<std::mutex> lock(mutex);
            failed = std::move(r);
            ++failures;
        },
        Pontrel::RequestPriority::Normal, true);
    ASSERT_TRUE(request);
    // Gives up the caller's wrapper while the answer is still to come. Its handle is freed at
    // once, and the failure must be delivered regardless.
    request.reset();
    EXPECT_EQ(deletes.calls(), 1);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([this] { return successes + failures > 0; }, std::chrono::seconds(30)));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(successes.load(), 0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(typeid(*failed), typeid(Pontrel::Request));
    EXPECT_NE(failed->ptr, Pontrel::NULLPTR);
    // Still 1: the request handed to the callable owns a second handle, which stays alive as long
    // as failed keeps the wrapper.
    EXPECT_EQ(deletes.calls(), 1);
    // Dropping the last reference frees that handle, which brings the count to 2, one for each
    // wrapper.
    failed.reset();
    EXPECT_EQ(deletes.calls(), 2);
}

} // namespace
