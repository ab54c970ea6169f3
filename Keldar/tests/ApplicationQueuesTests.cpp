// The application queues against the test application's current server and
// data store, with server-status events raised on the real event bus.

#include "Keldar/ApplicationQueues.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <pthread.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using VelmorTest::FakeDataStore;
using VelmorTest::TestApplication;
using VelmorTest::TestServer;

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

class ApplicationQueuesTest : public ::testing::Test {
protected:
    ApplicationQueues::Closure closure(const std::string& name)
    {
        return [this, name] {
            std::lock_guard<std::mutex> lock(mutex_);
            ran_.push_back(name);
            threads_.push_back(threadName());
        };
    }
    std::vector<std::string> ran()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ran_;
    }
    std::vector<std::string> threads()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

    void goOnline()
    {
        server->online = true;
        app.setServer(server);
    }
    void openDataStore() { app.setDataStore(dataStore); }

    // Raised on the worker pool; handled on the main thread, which the
    // test's pumping turns.
    void raise(const EventPtr& event) { EventBus::sharedInstance().raise(event, DispatchType::WorkerThread); }

    TestApplication& app = TestApplication::instance();
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<FakeDataStore> dataStore = boost::make_shared<FakeDataStore>();
    ApplicationQueuesPtr queues = ApplicationQueues::make();
    std::mutex mutex_;
    std::vector<std::string> ran_;
    std::vector<std::string> threads_;
};

TEST_F(ApplicationQueuesTest, ClosuresQueuedOfflineRunOnceInOrderAfterComingOnline)
{
    queues->performWhenOnline(closure("A"));
    queues->performWhenLoggedIn(closure("C"));
    queues->performWhenOnline(closure("B"));
    queues->performWhenLoggedIn(closure("D"));
    EXPECT_TRUE(ran().empty());

    goOnline();
    openDataStore();
    raise(boost::make_shared<ServerStatus::CameOnline>(server));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran().size() == 4; }));
    EXPECT_EQ(ran(), (std::vector<std::string>{"A", "B", "C", "D"}));
    for (const auto& thread : threads())
        EXPECT_EQ(thread, "MainWorkerQueue");

    // Handled at once on the main thread: nothing is left to run again.
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::CameOnline>(server), DispatchType::Now);
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::DataStoreAvailable>(dataStore),
                                     DispatchType::Now);
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(ran().size(), 4u);
}

TEST_F(ApplicationQueuesTest, ComingOnlineWithoutADataStoreDrainsNothing)
{
    queues->performWhenOnline(closure("A"));
    queues->performWhenLoggedIn(closure("C"));
    goOnline();
    // Handled at once: raised on the main thread for delivery there.
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::CameOnline>(server), DispatchType::Now);
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_TRUE(ran().empty());

    openDataStore();
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::DataStoreAvailable>(dataStore),
                                     DispatchType::Now);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran().size() == 2; }));
    EXPECT_EQ(ran(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(ApplicationQueuesTest, OnlineAndLoggedInRunsAtOnceOnTheCallingThread)
{
    goOnline();
    openDataStore();
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    queues->performWhenOnline([&] {
        ranOn = std::this_thread::get_id();
        // The lock is recursive: a closure may queue more.
        queues->performWhenLoggedIn(closure("nested"));
    });
    EXPECT_EQ(ranOn, caller);
    EXPECT_EQ(ran(), (std::vector<std::string>{"nested"}));
}

TEST_F(ApplicationQueuesTest, AfterAnOfflineLoginLoggedInWorkRunsWhileEarlierWorkWaits)
{
    queues->performWhenLoggedIn(closure("C"));
    queues->performWhenLoggedIn(closure("D"));
    server->online = false;
    app.setServer(server);
    openDataStore();
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::DataStoreAvailable>(dataStore),
                                     DispatchType::Now);

    queues->performWhenLoggedIn(closure("now"));
    EXPECT_EQ(ran(), (std::vector<std::string>{"now"}));
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(ran(), (std::vector<std::string>{"now"}));

    server->online = true;
    raise(boost::make_shared<ServerStatus::CameOnline>(server));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran().size() == 3; }));
    EXPECT_EQ(ran(), (std::vector<std::string>{"now", "C", "D"}));
}

TEST_F(ApplicationQueuesTest, ADestroyedObjectHearsNoMoreEvents)
{
    queues->performWhenOnline(closure("A"));
    const boost::weak_ptr<ApplicationQueues> weak = queues;
    queues.reset();
    EXPECT_TRUE(weak.expired());
    goOnline();
    openDataStore();
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::CameOnline>(server), DispatchType::Now);
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_TRUE(ran().empty());
}

TEST(ServerStatusEvents, HoldTheirObjectsWeakly)
{
    auto server = boost::make_shared<TestServer>();
    const ServerStatus::CameOnline event(server);
    EXPECT_EQ(event.getServer(), server);
    server.reset();
    EXPECT_FALSE(event.getServer());
}

} // namespace
