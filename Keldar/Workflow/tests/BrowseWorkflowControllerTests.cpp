// The browse state's controller over a real data store: its subscriptions,
// sync requests, upload and placement handlers, entry and exit.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Interface/EditState.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/tests/BrowseStoreTest.h"
#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace VelmorTest;
using LocalFileID = NodeIDConcreteType<NodeIDTypes::LocalFile_type>;

// The constructor subscribes the cancellation counter under this id and the destructor
// unsubscribes with the same one. The handler captures the fixture, so the two uses must stay
// paired.
constexpr HandlerId kCancelledCounterId = 60601;

// Answers one local node of the LocalFile class, while it is set.
class LocalFiles : public NodeSource {
public:
    // Compares ids by value. The test of `node` comes first, so a source without a node answers
    // with an empty pointer instead of dereferencing one. Any id other than the held node's gets
    // the same empty answer.
    NodePtr getNode(const NodeID& id) override { return node && id == node->getID() ? node : NodePtr(); }
    NodePtr node;
};

// Adds to the base fixture a source of local file nodes, a recorded local store and a count of
// SyncCancelled events. A test calls openStore() first, then prepares nodes and sync flags, and
// only then enters the state.
class BrowseControllerTest : public BrowseStoreTest {
protected:
    BrowseControllerTest()
    {
        // Lowers the channel's threshold before any test body runs, so that debug lines are let
        // through to the captures that count them.
        Zyr::ChannelContainer::GetChannel("BrowseWorkflowController")->SetThreshold(Zyr::Channel::DEBUG);
        // The count is atomic, so it holds on whichever thread the bus calls the handler.
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++cancelled; }, kCancelledCounterId,
                                             typeid(SyncEvents::SyncCancelled));
    }
    ~BrowseControllerTest() override
    {
        // Queued work runs out first, while the counter, the local node source and the local store
        // are all still in place for it.
        drainNamedQueues();
        EventBus::sharedInstance().unsubscribe(kCancelledCounterId);
        // The store is null in a test that never opened one. The factory was given the bare
        // address of a member, so the entry has to go before that member is destroyed.
        if (store) {
            store->getNodeFactory()->unregister(static_cast<const NodeSource*>(&localFiles));
        }
        // The application is a shared instance that outlives the fixture, so the local store is
        // taken out of it again.
        TestApplication::instance().setLocalDataStore({});
    }

    // Makes the node findable by id. Events such as NavigatePath carry only ids, so a test that
    // expects one to be displayed must call this beforehand.
    NodePtr channelNode(std::int64_t id, const std::string& title)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        channelNodes()->putNode(node);
        return node;
    }

    // Local nodes are saved in the device's local store.
    void serveLocalFile(const NodePtr& node)
    {
        TestApplication::instance().setLocalDataStore(localStore);
        // The node is set before the source is registered, so the first lookup already finds it.
        localFiles.node = node;
        store->getNodeFactory()->registerNodeSourceFor(&localFiles, NodeClasses::LocalFile);
    }

    // Only the client-side id varies. The parent, the name and the remaining defaults are the same
    // for each item. A null id is accepted here and stands for an upload without a local identity.
    boost::shared_ptr<UploadQueueItem> uploadItem(const NodeIDPtr& clientSide)
    {
        UploadQueueItem::Fields fields;
        fields.clientSideNodeID = clientSide;
        fields.parentNodeID = NodeID::makeChannelNodeID(40);
        fields.name = "Quarterly.xlsx";
        return boost::make_shared<UploadQueueItem>(fields);
    }

    // Counts only requests made with false. Tests that must rule out every request count the
    // "syncRequested(true)" text as well.
    std::size_t syncRequests() const { return syncController->count("syncRequested(false)"); }

    LocalFiles localFiles;
    // Declared before localStore, whose initializer uses it; members are initialized in the order
    // of their declaration.
    const CallLogPtr localSaves = boost::make_shared<CallLog>();
    const boost::shared_ptr<FakeLocalDataStore> localStore = boost::make_shared<FakeLocalDataStore>(localSaves);
    std::atomic<int> cancelled{0};
};

} // namespace

TEST_F(BrowseControllerTest, EntryRequestsASyncAndEveryEventReachesItsHandlerOnTheMainThread)
{
    openStore();
    const NodePtr file = channelNode(12, "Minutes.pdf");
    const NodePtr ancestor = channelNode(4, "Board");
    enter();
    EXPECT_EQ(syncRequests(), 1u);
    EXPECT_EQ(workflow->texts().front(), "entry");

    CoreLogCapture log;
    // One suggested ancestor, which the workflow's record shows as {ChannelNode-4;}.
    const auto suggested = boost::make_shared<AppEvents::EmplaceNewLocalFile::NodeSet>();
    suggested->insert(ancestor);
    // Each event that ends in a workflow call is raised and settled before the next one, so the
    // calls can be compared below as a single ordered list.
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<NodeEvents::NodeDeleted>(NodeID::makeChannelNodeID(7))));
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::EmplaceNewLocalFile>(file, suggested)));
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::EmplaceExportedNode>(file, ancestor)));
    // Carries only the id of the file, which resolves because channelNode(12) stored it above.
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::NavigatePath>(NodeIDList{file->getIDPtr()}, 0)));
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::UploadFailed>(
        store->getUploadQueue(), uploadItem(LocalFileID(3).clone()),
        boost::make_shared<CreateOrUpdateFileResponse>("refused", false, true, true),
        syncController->makeSyncBlocker(), [] {})));
    ASSERT_TRUE(raiseAndSettle(
        boost::make_shared<AppEvents::UploadSucceeded>(uploadItem(LocalFileID(3).clone()), file->getIDPtr())));
    // These four events add no workflow call. They show only in the number of sync requests and in
    // the foreground log line.
    raiseAndDrain(boost::make_shared<AppEvents::SyncRequested>());
    raiseAndDrain(boost::make_shared<AppEvents::AdditionalSyncRequested>());
    raiseAndDrain(boost::make_shared<ServerStatus::CameOnline>(server));
    raiseAndDrain(boost::make_shared<AppEvents::BecameForeground>());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !log.matching("App became foreground").empty(); }));

    // The whole list is compared, so a missing, repeated or reordered call fails. The two
    // place-browser calls differ only in their mode: 0 for the new local file, 1 for the exported
    // node.
    const std::vector<std::string> expected{
        "entry",
        "closeFrom ChannelNode-7",
        "presentPlaceBrowserFor ChannelNode-12 {ChannelNode-4;} mode 0",
        "presentPlaceBrowserFor ChannelNode-12 {ChannelNode-4;} mode 1",
        "display (ChannelNode-12) page 0 path mode 0 display mode 0",
        "presentSyncIssue",
        "notifySwapAvailable LocalFile-3 ChannelNode-12",
    };
    EXPECT_EQ(workflow->texts(), expected);
    for (const RecordingPathWorkflow::Call& call : workflow->calls()) {
        // The test body pumps the main loop itself, so its own thread id is the main thread's.
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.text;
    }
    // The entry, SyncRequested, AdditionalSyncRequested and CameOnline.
    EXPECT_EQ(syncRequests(), 4u);
    // With the machine able to take requests, none of the events may end in a cancellation.
    EXPECT_EQ(cancelled.load(), 0);
    EXPECT_EQ(log.matching("Told that ChannelNode-7 has been deleted").size(), 1u);
    EXPECT_EQ(log.matching("Told that local file ChannelNode-12 needs to be emplaced").size(), 1u);
    EXPECT_EQ(log.matching("Told that exported node ChannelNode-12 needs to be emplaced").size(), 1u);
}

TEST_F(BrowseControllerTest, EnteringWhileASyncRunsRequestsNoneCancelsNothingAndStillLoadsTheEditState)
{
    openStore();
    // Both flags must be set before enter(), because the entry itself decides whether to ask for a
    // sync.
    syncController->canRequest = false;
    syncController->inProgress = true;
    enter();
    drainNamedQueues();
    // Both forms of the request are added up, so a request with either argument would fail here.
    EXPECT_EQ(syncController->count("syncRequested(false)") + syncController->count("syncRequested(true)"), 0u);
    // An entry that finds a sync running stays silent, unlike the platform's own request in the
    // next test, which is answered with one SyncCancelled.
    EXPECT_EQ(cancelled.load(), 0);
    ASSERT_TRUE(workflow->getEditState());
    EXPECT_FALSE(workflow->getEditState()->getEditingInLibrary());
}

TEST_F(BrowseControllerTest, SyncRequestsFollowTheSyncMachineState)
{
    openStore();
    enter();
    // The baseline for the checks below: the requests that follow are expected at this value, then
    // one and then two above it.
    const std::size_t afterEntry = syncRequests();

    // The platform's own request while the machine cannot take one: one
    // SyncCancelled, and no request that would make downloads forget.
    syncController->canRequest = false;
    workflow->requestSync(true);
    drainNamedQueues();
    EXPECT_EQ(cancelled.load(), 1);
    EXPECT_EQ(syncController->count("syncRequested(true)"), 0u);

    // More changes while a sync runs: the running one is followed by another.
    syncController->inProgress = true;
    raiseAndDrain(boost::make_shared<AppEvents::AdditionalSyncRequested>());
    // The result of the wait is not checked here, since the exact count on the next line fails
    // both when the call never came and when it came twice.
    pumpMainLoopUntil([&] { return syncController->count("setNeedsRetry(true)") == 1; });
    EXPECT_EQ(syncController->count("setNeedsRetry(true)"), 1u);
    // The retry flag replaces a direct request, so the count has not moved from the baseline.
    EXPECT_EQ(syncRequests(), afterEntry);

    // With none running it asks directly, even when the machine cannot take
    // it, and cancels nothing itself.
    syncController->inProgress = false;
    raiseAndDrain(boost::make_shared<AppEvents::AdditionalSyncRequested>());
    EXPECT_TRUE(pumpMainLoopUntil([&] { return syncRequests() == afterEntry + 1; }));
    // Still the one cancellation from the platform's request.
    EXPECT_EQ(cancelled.load(), 1);

    // A server whose scheduled syncs are off (or in safe mode) asks nothing.
    syncController->canRequest = true;
    // canRequest is true again, so the scheduled-sync flag is the only thing left that can hold
    // the request back.
    server->scheduledSyncEnabled = false;
    raiseAndDrain(boost::make_shared<ServerStatus::CameOnline>(server));
    EXPECT_EQ(syncRequests(), afterEntry + 1);
    server->scheduledSyncEnabled = true;
    // The same event with the flag restored does ask, which shows that the flag, and not a missing
    // subscription, kept the count still.
    raiseAndDrain(boost::make_shared<ServerStatus::CameOnline>(server));
    EXPECT_TRUE(pumpMainLoopUntil([&] { return syncRequests() == afterEntry + 2; }));
}

TEST_F(BrowseControllerTest, AStoreThatIsNotAvailableLeavesTheStateUnsubscribed)
{
    openStore();
    // The controller first learns of the store, and then the server loses it. The entry therefore
    // has to cope with a store that went away after it was announced.
    controller->event(ServerStatus::DataStoreAvailable(store));
    server->dataStore.reset();
    CoreLogCapture log;
    controller->entry();
    EXPECT_EQ(log.matching("DataStore not available from").size(), 1u);
    EXPECT_EQ(syncRequests(), 0u);

    // The node exists, so the missing display below can only come from the missing subscription
    // and not from a failed lookup.
    channelNode(12, "Minutes.pdf");
    raiseAndDrain(boost::make_shared<AppEvents::NavigatePath>(NodeIDList{NodeID::makeChannelNodeID(12)}, 0));
    // The workflow's own entry is still recorded, but nothing follows it and no edit state is
    // loaded.
    EXPECT_EQ(workflow->texts(), std::vector<std::string>{"entry"});
    EXPECT_FALSE(workflow->getEditState());
    server->dataStore = store;
}

TEST_F(BrowseControllerTest, ExitUnbindsResetsOnTheMainThreadAndLeavesTheServerOnce)
{
    openStore();
    enter();
    controller->exit();
    // The reset arrives through the main loop, so it has to be pumped for; checking straight after
    // exit() could come too early.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !workflow->textsStarting("reset").empty(); }));
    EXPECT_EQ(workflow->calls().back().thread, std::this_thread::get_id());
    EXPECT_EQ(server->browseLeaves.load(), 1);

    // The capture starts after the exit, so the single line counted belongs to this getServer()
    // call.
    CoreLogCapture log;
    EXPECT_FALSE(controller->getServer());
    EXPECT_EQ(log.matching("Server was unexpectedly null").size(), 1u);

    // A second exit finds nothing left to leave, so the count stays at 1.
    controller->exit();
    EXPECT_EQ(server->browseLeaves.load(), 1);

    // Nothing subscribed any more.
    raiseAndDrain(boost::make_shared<AppEvents::SyncRequested>());
    // The one request is the entry's own.
    EXPECT_EQ(syncRequests(), 1u);
}

TEST_F(BrowseControllerTest, AStoreWithoutSyncControllerIsEnteredOnceAndHandledOnce)
{
    openStore(true);
    CoreLogCapture log;
    enter();
    // The capture spans the whole test, so the counts add up: one line from the entry, a second
    // from requestSync and a third from the event.
    EXPECT_EQ(log.matching("Tried to request sync, but the SyncController vanished").size(), 1u);
    ASSERT_TRUE(workflow->getEditState()) << "the entry went on to the edit state";

    workflow->requestSync(false);
    EXPECT_EQ(log.matching("Tried to request sync, but the SyncController vanished").size(), 2u);
    raiseAndDrain(boost::make_shared<AppEvents::AdditionalSyncRequested>());
    EXPECT_EQ(log.matching("Tried to request sync, but the SyncController vanished").size(), 3u);

    // Leaving twice and entering again must neither break the subscriptions nor double them. A
    // handler bound twice would record two displays below, and one left unbound would record none.
    controller->exit();
    controller->exit();
    enter();
    channelNode(12, "Minutes.pdf");
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::NavigatePath>(NodeIDList{NodeID::makeChannelNodeID(12)}, 0)));
    EXPECT_EQ(workflow->textsStarting("display").size(), 1u);
}

TEST_F(BrowseControllerTest, AnUploadThatSucceededSwapsTheLocalNodeForTheServerNode)
{
    openStore();
    const NodePtr local = boost::make_shared<Node>(LocalFileID(81), "Quarterly.xlsx");
    serveLocalFile(local);
    // The destination and the history entry are put in place first so that their removal and
    // renaming can be seen: the upload must clear the one and move the other from LocalFile-81 to
    // ChannelNode-910.
    local->setUploadDestination(NodeID::makeChannelNodeID(40));
    history->entries["LocalFile-81"] = FakeRecentGroupFactory::Entry{90.0, 0.5, true};
    enter();

    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::UploadSucceeded>(uploadItem(LocalFileID(81).clone()),
                                                                              NodeID::makeChannelNodeID(910))));
    EXPECT_FALSE(local->getUploadDestination());
    // Clearing the destination in memory is not enough; the changed node must also be written to
    // the local store.
    EXPECT_EQ(localSaves->calls().back(), "LocalDataStore.saveLocalNode(LocalFile-81)");
    EXPECT_EQ(workflow->textsStarting("notifySwapAvailable"),
              std::vector<std::string>{"notifySwapAvailable LocalFile-81 ChannelNode-910"});
    EXPECT_EQ(history->calls, std::vector<std::string>{"updateNodeID(LocalFile-81, ChannelNode-910)"});
    EXPECT_EQ(history->entries.count("ChannelNode-910"), 1u);
    EXPECT_EQ(history->entries.count("LocalFile-81"), 0u);

    // Without a client-side identity nothing changes.
    const std::size_t calls = workflow->size();
    raiseAndDrain(boost::make_shared<AppEvents::UploadSucceeded>(uploadItem(NodeIDPtr()), NodeID::makeChannelNodeID(911)));
    EXPECT_EQ(workflow->size(), calls);
    // The one history call is still the rename from the first upload.
    EXPECT_EQ(history->calls.size(), 1u);

    // A local node that is gone is still swapped and its history moved.
    localFiles.node.reset();
    // The source now answers nothing, so LocalFile-82 cannot be resolved. The swap and the history
    // update need only the two ids and go ahead.
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::UploadSucceeded>(uploadItem(LocalFileID(82).clone()),
                                                                              NodeID::makeChannelNodeID(912))));
    EXPECT_EQ(workflow->textsStarting("notifySwapAvailable").back(), "notifySwapAvailable LocalFile-82 ChannelNode-912");
    EXPECT_EQ(history->calls.back(), "updateNodeID(LocalFile-82, ChannelNode-912)");
}

TEST_F(BrowseControllerTest, AnExportedNodeWithoutAncestorGetsAnEmptySet)
{
    openStore();
    const NodePtr file = channelNode(12, "Minutes.pdf");
    enter();
    // A null ancestor must give {} and not a set holding a null node.
    ASSERT_TRUE(raiseAndSettle(boost::make_shared<AppEvents::EmplaceExportedNode>(file, NodePtr())));
    EXPECT_EQ(workflow->textsStarting("presentPlaceBrowserFor"),
              std::vector<std::string>{"presentPlaceBrowserFor ChannelNode-12 {} mode 1"});
}

TEST_F(BrowseControllerTest, AWorkflowWithoutControllerCannotSyncAndHasNoServer)
{
    openStore();
    enter();
    // The state is left and the queues are drained before the controller is destroyed, so only the
    // workflow's own handling of a missing controller is tested.
    controller->exit();
    drainNamedQueues();
    controller.reset();

    CoreLogCapture log;
    // The two ways of failing differ: requestSync and getController throw, while getServer and
    // loadEditState log a line and return an empty or false result.
    EXPECT_THROW(workflow->requestSync(false), BrowseWorkflow::DisconnectedFromController);
    EXPECT_THROW(workflow->getController(), BrowseWorkflow::DisconnectedFromController);
    EXPECT_FALSE(workflow->getServer());
    // Counted over both throwing calls too, so it also shows that neither of them adds this line.
    EXPECT_EQ(log.matching("Controller was unexpectedly null").size(), 1u);
    EXPECT_FALSE(workflow->loadEditState());
    EXPECT_EQ(log.matching("Server not available").size(), 1u);

    // The maker is static, so clearing it affects every controller built afterwards until another
    // is set.
    PathWorkflow::setMaker({});
    EXPECT_THROW(PathWorkflowController(), PathWorkflow::NoPlatformWorkflow);
}
