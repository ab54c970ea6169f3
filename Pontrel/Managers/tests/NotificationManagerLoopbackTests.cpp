// Form push notifications over a login to the loopback server: the
// application's own notification manager, a library synced from the
// server with an instance in the real node index, the core's sync and
// server events raised through the bridge's bus and heard back.

#include "Pontrel/Managers/NotificationManager.h"

#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormsBridgeLoopbackTest.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Events.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include "Keldar/Server/ServerStatus.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Async/WorkQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

// Feeds notification payloads to the application's own manager over a real loopback login and
// listens on the bridge's bus for the result. An accepted payload becomes a pending open and asks
// for a sync; a sync event, dispatched by the test itself, then opens the instance or drops it.
// Bus handlers write the fixture's records under its mutex, and the tests read them through
// locking accessors while pumping the main loop. Four tests begin with startBridge, which logs in
// first; the one about a payload before login calls listen on its own.
constexpr std::chrono::seconds NotificationPatience{20};

// The node id is taken as JSON so that a test can choose its type: payload(9501) writes a bare
// number, payload("9501") a quoted string, which the manager rejects.
std::string payload(const nlohmann::json& channelNodeId, const std::string& libraryUuid = "lib-95",
                    const std::string& type = "FormNotificationMessage")
{
    return nlohmann::json{{"messageType", type},
                          {"workflowLogItem", {{"channelNodeId", channelNodeId}, {"libraryUuid", libraryUuid}}}}
        .dump();
}

class NotificationManagerLoopbackTest
    : public PontrelFormsTest::FormsBridgeLoopbackTest<VelmorTest::FormsSourceLoopbackTest> {
protected:
    // The handlers capture this and write to the members, while the bus belongs to the application
    // services, so they come off the bus before any member is destroyed.
    ~NotificationManagerLoopbackTest() override { heardBag.unsubscribeAll(); }

    void startBridge()
    {
        ASSERT_NO_FATAL_FAILURE(startLoggedIn());
        Pontrel::FormItemFactory::install();
        serveFormLibrary(95, {{"uuid", "lib-95"}});
        ASSERT_NO_FATAL_FAILURE(fetchLibraries());
        // Both instances share library 95, so a test with two payloads can tell by node id alone
        // which one was opened.
        indexInstance(9501, {{"state", "submitted"}, {"formLibraryId", "95"}});
        indexInstance(9502, {{"state", "submitted"}, {"formLibraryId", "95"}});
        listen();
    }

    // Kept apart from the login so that a test can already be listening when a payload arrives
    // ahead of the session.
    void listen()
    {
        const auto bus = Pontrel::ApplicationServices::instance()->eventBus;
        heardBag.subscribe(bus->navigateToFormInstance,
                           [this](const std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>& event) {
                               std::lock_guard<std::mutex> hold(mutex);
                               // Joins node id and flag into one string, such as "9502 opening its
                               // library", so a single comparison checks both.
                               opened.push_back(std::to_string(event->formInstance->nodeID()->getValue())
                                                + (event->ensureLibraryOpened ? " opening its library" : ""));
                           });
        heardBag.subscribe(bus->syncRequested(), [this](const std::shared_ptr<Pontrel::SyncRequested>&) {
            std::lock_guard<std::mutex> hold(mutex);
            ++syncsRequested;
        });
    }

    static Pontrel::NotificationManager& notifications()
    {
        return *Pontrel::ApplicationServices::instance()->managers->notificationManager;
    }

    // Waits instead of reading once, and accepts library lib-95 alone; a payload for another
    // library has to be awaited through has_value.
    bool pendingIs(std::int64_t channelNodeId)
    {
        return VelmorTest::pumpMainLoopUntil(
            [&] {
                const auto open = notifications().pendingOpen();
                return open && open->channelNodeId == channelNodeId && open->libraryUuid == "lib-95";
            },
            NotificationPatience);
    }

    std::vector<std::string> openedNow()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return opened;
    }
    int syncsNow()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return syncsRequested;
    }

    // Guards opened and syncsRequested, which the bus handlers change and the accessors copy out.
    std::mutex mutex;
    std::vector<std::string> opened;
    int syncsRequested = 0;
    Halvik::Subscriptions heardBag;
};

} // namespace

TEST_F(NotificationManagerLoopbackTest, MalformedPayloadsAreLoggedAndLeaveNothingPending)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    struct Row {
        std::string message;
        std::string logLine;
    };
    // Each row fails at a later step than the one before: parsing, message type, a type not
    // handled, the item's kind, the node id's type, the library. The last row carries a proper
    // number 9501, so only the absent libraryUuid can stop it.
    const std::vector<Row> rows{
        {"not json", "Failed to parse JSON from notification payload: not json"},
        {R"({"workflowLogItem": {}})", "Notification payload did not contain expected field messageType"},
        {payload(9501, "lib-95", "Other"), "Notification payload of unhandled type Other"},
        {R"({"messageType": "FormNotificationMessage", "workflowLogItem": [1]})",
         "Failed to extract workflowLogItem field as JsonObject"},
        {payload("9501"), "Failed to extract channelNodeId from "},
        {R"({"messageType": "FormNotificationMessage", "workflowLogItem": {"channelNodeId": 9501}})",
         "Failed to extract libraryUuid from "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        notifications().handleMessage(row.message);
        drainMain();
        // The log keeps lines from earlier rows, but each row looks for its own text, so exactly
        // one match is expected.
        EXPECT_EQ(log->matching(row.logLine).size(), 1u);
        EXPECT_FALSE(notifications().pendingOpen());
    }
    // The logged JSON still has quotes around 9501, which shows the reader that the id came as a
    // string.
    EXPECT_NE(log->matching("Failed to extract channelNodeId from ").at(0).message.find("\"channelNodeId\":\"9501\""),
              std::string::npos);
    // Gives a sync request posted by the last row the chance to be counted before zero is
    // expected.
    drainMain();
    EXPECT_EQ(syncsNow(), 0);
}

TEST_F(NotificationManagerLoopbackTest, OnlyTheLastPayloadIsOpenedAfterASuccessfulSyncAndOnlyOnce)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto bus = Pontrel::ApplicationServices::instance()->eventBus;
    notifications().handleMessage(payload(9501));
    ASSERT_TRUE(pendingIs(9501));
    // The first payload is known to be pending by now, so 9502 is seen to replace it. Both still
    // ask for a sync, hence two requests but a single open.
    notifications().handleMessage(payload(9502));
    ASSERT_TRUE(pendingIs(9502));
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return syncsNow() == 2; }, NotificationPatience));

    bus->onlineSyncDone()->dispatch(Pontrel::OnlineSyncDone::make());
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return openedNow().size() == 1; }, NotificationPatience));
    EXPECT_EQ(openedNow(), std::vector<std::string>{"9502 opening its library"});
    EXPECT_FALSE(notifications().pendingOpen());

    bus->onlineSyncDone()->dispatch(Pontrel::OnlineSyncDone::make());
    // There is no condition to wait for when nothing should happen, so two drains give a wrong
    // second open time to show up.
    drainMain();
    drainMain();
    EXPECT_EQ(openedNow().size(), 1u) << "tried once";
}

TEST_F(NotificationManagerLoopbackTest, AFailedSyncOrGoingOfflineForgetsThePendingOpen)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto bus = Pontrel::ApplicationServices::instance()->eventBus;
    const std::vector<std::function<void()>> forgetters{
        [&] { bus->onlineSyncFailed()->dispatch(Pontrel::OnlineSyncFailed::make()); },
        [&] { bus->wentOffline()->dispatch(Pontrel::WentOffline::make()); },
    };
    // Each round waits until the pending open is gone, then reports a successful sync: had 9501
    // merely been hidden, it would be opened now. The opened list is shared, so it must stay empty
    // through both rounds.
    for (const auto& forget : forgetters) {
        notifications().handleMessage(payload(9501));
        ASSERT_TRUE(pendingIs(9501));
        forget();
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !notifications().pendingOpen(); }, NotificationPatience));
        bus->onlineSyncDone()->dispatch(Pontrel::OnlineSyncDone::make());
        drainMain();
        drainMain();
        EXPECT_TRUE(openedNow().empty());
    }
}

TEST_F(NotificationManagerLoopbackTest, AnInstanceTheSyncDidNotBringIsLoggedAndDropped)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // Neither node 9599 nor library lib-none was set up by startBridge, so the lookup after the
    // sync finds nothing.
    notifications().handleMessage(payload(9599, "lib-none"));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return notifications().pendingOpen().has_value(); },
                                              NotificationPatience));
    Pontrel::ApplicationServices::instance()->eventBus->onlineSyncDone()->dispatch(Pontrel::OnlineSyncDone::make());
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] { return !log->matching("Could not find a FormInstance for channelNodeId:9599, libraryUuid: lib-none").empty(); },
        NotificationPatience));
    // The entry is dropped after the failed lookup, not kept for a later sync.
    EXPECT_FALSE(notifications().pendingOpen());
    EXPECT_TRUE(openedNow().empty());
}

TEST_F(NotificationManagerLoopbackTest, APayloadBeforeLoginIsRecordedASecondAfterTheSessionComesOnline)
{
    // Subscribed before the login, so a sync requested too early would be counted and break the
    // zero below.
    listen();
    ASSERT_FALSE(Pontrel::ApplicationServices::instance()->isAuthenticated());
    notifications().handleMessage(payload(9501));
    drainMain();
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    EXPECT_FALSE(notifications().pendingOpen());
    EXPECT_EQ(syncsNow(), 0);
    // As the session does when it comes online.
    const auto online = std::chrono::steady_clock::now();
    // Logging in alone records nothing; this event is what sets the held payload going.
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::CameOnline>(store->getServer()),
                                     DispatchType::WorkerThread);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return notifications().pendingOpen().has_value(); },
                                              NotificationPatience));
    const auto recorded = std::chrono::steady_clock::now();
    // The clock was read before the event was raised, and pumping can only add time, so a lower
    // bound is all that can be checked.
    EXPECT_GE(std::chrono::duration<double>(recorded - online).count(), 1.0);
    EXPECT_EQ(notifications().pendingOpen()->channelNodeId, 9501);
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return syncsNow() == 1; }, NotificationPatience));
}
