// Node items over a login to the loopback device-API server: nodes found
// after login, the menu tree, browsing a folder with the delegate told on
// main, reuse of item objects across regenerations, browse failures, the
// observation rules, renames, navigation and releasing a tree.

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeSource/BrowseSourceImpl.h"
#include "Keldar/Workflow/AppEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/BrowseModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Item = std::shared_ptr<Pontrel::NodeItem>;
using Items = Pontrel::NodeItem::List;
constexpr std::chrono::seconds Patience{30};

// Each delegate message with the item, the text and whether it came on main.
class RecordingDelegate : public Pontrel::NodeItemDelegate {
public:
    struct Message {
        std::string what;
        Item item;
        std::string text;
        bool onMain;
    };

    void childrenUpdated(const Item& item) override { add({"children", item, "", onMain()}); }
    void myselfUpdated(const Item& item) override { add({"myself", item, "", onMain()}); }
    void browseFailed(const Item& item, const std::string& message) override
    {
        add({"failed", item, message, onMain()});
    }

    std::vector<Message> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    std::size_t count(const std::string& what) const
    {
        std::size_t n = 0;
        for (const Message& m : messages()) {
            n += m.what == what ? 1 : 0;
        }
        return n;
    }

private:
    static bool onMain() { return Halvik::MainRunLoop::isMainThread(); }
    void add(Message m)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(m));
    }
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

// Also the item's child list as each childrenUpdated finds it.
class ListRecordingDelegate : public RecordingDelegate {
public:
    void childrenUpdated(const Item& item) override
    {
        RecordingDelegate::childrenUpdated(item);
        std::lock_guard<std::mutex> lock(listsMutex_);
        lists_.push_back(item->children());
    }
    std::vector<Items> lists() const
    {
        std::lock_guard<std::mutex> lock(listsMutex_);
        return lists_;
    }

private:
    mutable std::mutex listsMutex_;
    std::vector<Items> lists_;
};

// The node events as the bridge's bus delivers them: "<Event> <id>".
class EventTrail {
public:
    explicit EventTrail(Pontrel::BridgeEventBus& bus)
    {
        follow("Invalidated", bus.nodeInvalidatedChildren());
        follow("Updated", bus.nodeUpdatedChildren());
        follow("Properties", bus.nodePropertiesUpdated());
        follow("Starting", bus.nodeBrowseRequestStarting());
        follow("Finished", bus.nodeBrowseRequestFinished());
        follow("Failed", bus.nodeBrowseRequestFailed());
    }
    std::size_t count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return static_cast<std::size_t>(std::count(state_->lines.begin(), state_->lines.end(), line));
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->lines.size();
    }
    std::string all() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        std::string text;
        for (const std::string& line : state_->lines) {
            text += line + "; ";
        }
        return text;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    template <class Dispatcher>
    void follow(const std::string& name, const std::shared_ptr<Dispatcher>& dispatcher)
    {
        subscriptions_.subscribe(dispatcher, [name, state = state_](const auto& event) {
            const auto id = event->getID();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->lines.push_back(name + " " + (id ? id->toString() : std::string("-")));
        });
    }
    const std::shared_ptr<State> state_ = std::make_shared<State>();
    Pontrel::SubscriptionsEx subscriptions_;
};

// Counts the core's child-list reads and keeps their modes and nodes (by
// the node's hash code, which is its identity's).
struct ChildListReads {
    static void* call(void* node, int mode)
    {
        const std::int64_t hash = Pontrel::slots().Node_getHashCode(node);
        std::function<void()> hold;
        {
            std::lock_guard<std::mutex> lock(mutex);
            modes.push_back(mode);
            nodes.push_back(hash);
            onMain.push_back(Halvik::MainRunLoop::isMainThread());
            if (holdNext && holdNext->item == hash && holdNext->thread == std::this_thread::get_id()) {
                hold = std::move(holdNext->hold);
                holdNext.reset();
            }
        }
        if (hold) {
            hold();
        }
        return original(node, mode);
    }
    // This thread's next read of the item's list runs the hold first.
    static void holdNextReadOf(const Item& item, std::function<void()> hold)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdNext = Hold{item->nodeID()->getHashCode(), std::this_thread::get_id(), std::move(hold)};
    }
    static std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return modes.size();
    }
    static std::size_t countFor(const Item& item)
    {
        const std::int64_t hash = item->nodeID()->getHashCode();
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<std::size_t>(std::count(nodes.begin(), nodes.end(), hash));
    }
    static std::size_t countOnMainFor(const Item& item)
    {
        const std::int64_t hash = item->nodeID()->getHashCode();
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            n += nodes[i] == hash && onMain[i] ? 1 : 0;
        }
        return n;
    }
    static int lastModeFor(const Item& item)
    {
        const std::int64_t hash = item->nodeID()->getHashCode();
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = nodes.size(); i > 0; --i) {
            if (nodes[i - 1] == hash) {
                return modes[i - 1];
            }
        }
        return -1;
    }
    static inline std::mutex mutex;
    static inline std::vector<int> modes;
    static inline std::vector<std::int64_t> nodes;
    static inline std::vector<bool> onMain;
    static inline void* (*original)(void*, int) = nullptr;
    struct Hold {
        std::int64_t item;
        std::thread::id thread;
        std::function<void()> hold;
    };
    static inline std::optional<Hold> holdNext;
};

// The item's update on a thread of its own, held inside its read of the
// node's list from construction until release (or destruction).
class HeldUpdate {
public:
    explicit HeldUpdate(const Item& item)
        : thread_([this, item, done = released_.get_future().share()] {
              ChildListReads::holdNextReadOf(item, [this, done] {
                  reading_.set_value();
                  done.wait();
              });
              item->nodeUpdateUI();
          })
    {
        reading_.get_future().wait();
    }
    HeldUpdate(const HeldUpdate&) = delete;
    HeldUpdate& operator=(const HeldUpdate&) = delete;
    ~HeldUpdate() { release(); }

    // Lets the read go on and waits for the update to end.
    void release()
    {
        if (thread_.joinable()) {
            released_.set_value();
            thread_.join();
        }
    }

private:
    std::promise<void> reading_;
    std::promise<void> released_;
    std::thread thread_;
};

class NodeItemLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    NodeItemLoopbackTest()
    {
        Pontrel::InteropInit::load();
        ChildListReads::original = reads.original();
        browse.setListing("SourceLocations", {VelmorTest::BrowseModel::folder(7001, "Channel")});
        browse.setListing("ChannelNode/7001", {VelmorTest::BrowseModel::folder(7101, "Reports"),
                                               VelmorTest::BrowseModel::folder(7102, "Empty")});
        browse.setListing("ChannelNode/7101", reports(3));
        browse.setListing("ChannelNode/7102", {});
    }

    ~NodeItemLoopbackTest() override
    {
        TransferRegistry::sharedInstance().joinEnded();
        if (const Item root = Pontrel::NodeItem::sourceLocationRootItem()) {
            root->releaseChildren();
        }
        settle();
    }

    static std::vector<std::string> reports(int count)
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            files.push_back(VelmorTest::BrowseModel::document(7201 + i, "Report " + std::to_string(i + 1) + ".pdf",
                                                              1000 + i));
        }
        return files;
    }

    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        source = boost::dynamic_pointer_cast<BrowseSourceImpl>(store->getBrowseSource());
        ASSERT_TRUE(source);
    }

    // Reads the item's children until the listing has come and a browse of
    // the node has finished. Handlers may run out of order, so the loading
    // flags are not waited for; the list is read again once the events
    // delivered so far have been handled (an unobserved item's list may have
    // been dropped meanwhile).
    Items listed(const Item& item, std::size_t count)
    {
        const std::string finished = "Finished " + item->nodeID()->toString();
        Items list;
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                list = item->children();
                return list.size() == count && trail.count(finished) >= 1;
            },
            Patience))
            << item->title() << " has " << list.size() << "; " << trail.all();
        settle();
        return item->children();
    }

    // The folders "Reports" and "Empty", two levels below the source locations.
    // The root and the channel are observed, as the views that show them
    // do: an unobserved item drops its list on the core's events, and a
    // dropped child whose own list is kept would hold itself alive.
    Items channelFolders()
    {
        const Item root = Pontrel::NodeItem::sourceLocationRootItem();
        watch(root);
        const Items channels = listed(root, 1);
        if (channels.empty()) {
            return {};
        }
        watch(channels[0]);
        return listed(channels[0], 2);
    }
    void watch(const Item& item) { watchers.subscribe(item->childrenUpdated, [](const Item&) {}); }
    Item reportsItem()
    {
        const Items folders = channelFolders();
        return folders.empty() ? nullptr : folders[0];
    }

    // Until the program is quiet: no transfer running, and a pass over the
    // queues (the core's, the bus's, main) that brings no event and no
    // child-list read. Handling one event can start a browse or a
    // regeneration that raises more, so one pass is not enough.
    void settle()
    {
        for (int pass = 0; pass < 100; ++pass) {
            const auto seen = std::make_pair(trail.size(), ChildListReads::count());
            VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
            VelmorTest::drainNamedQueues(Patience);
            VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, Patience);
            VelmorTest::drainNamedQueues(Patience);
            if (seen == std::make_pair(trail.size(), ChildListReads::count())
                && TransferRegistry::sharedInstance().runningTransfers() == 0) {
                return;
            }
        }
        ADD_FAILURE() << "never quiet: " << trail.all();
    }

    // Lists the folder again from the server, as a refresh does: its cached
    // response is dropped and the browse source asked for its children;
    // returns once that browse has finished.
    void refresh(const Item& item)
    {
        const std::string finished = "Finished " + item->nodeID()->toString();
        const std::size_t before = trail.count(finished);
        const NodeIDPtr id = static_cast<SomePtr*>(item->nodeID()->ptr)->get<::NodeID>();
        source->clearCacheFor(*id);
        source->listChildrenFor(*id);
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return trail.count(finished) > before; }, Patience))
            << trail.all();
    }

    // Logged in, "Reports" listed, then given the delegate; quiet.
    Item listedReportsWith(const std::shared_ptr<RecordingDelegate>& delegate)
    {
        start();
        const Item folder = reportsItem();
        if (folder) {
            listed(folder, 3);
            folder->setWeakDelegate(delegate);
            settle();
        }
        return folder;
    }

    // Dispatches one browse event about the item and returns once it has
    // been handled, so that the next one is handled after it.
    template <class Dispatcher, class Event>
    void raiseAbout(const Item& item, const std::string& what, const Dispatcher& dispatcher, const Event& event)
    {
        const std::string line = what + " " + item->nodeID()->toString();
        const std::size_t before = trail.count(line);
        dispatcher->dispatch(event);
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return trail.count(line) > before; }, Patience));
        settle();
    }

    static std::shared_ptr<Pontrel::BridgeEventBus> bus() { return Pontrel::getApp()->eventBus; }

    EventTrail trail{*bus()};
    Pontrel::SubscriptionsEx watchers;
    PontrelTest::SlotSwap<void* (*)(void*, int)> reads{Pontrel::slots().Node_getAllChildIDs, &ChildListReads::call};
    VelmorTest::BrowseModel browse{server, model};
    BrowseSourceImplPtr source;
};

TEST_F(NodeItemLoopbackTest, AnUnknownIdentityHasNothingUntilLoginFindsItsNode)
{
    const Item item = Pontrel::NodeItem::create(Pontrel::BrowseSource::getBrowseSourceLocationsID());
    EXPECT_FALSE(item->node());
    EXPECT_TRUE(item->children().empty());
    EXPECT_EQ(item->numberOfChildren(), 0);
    EXPECT_FALSE(item->isLoadingChildren());
    EXPECT_EQ(item->title(), "Item is not available, loading.");
    const std::string description = item->description();
    EXPECT_TRUE(description.ends_with(" - no node available")) << description;
    EXPECT_EQ(ChildListReads::count(), 0u);

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(item->node());
    EXPECT_NE(item->title(), "Item is not available, loading.");
    EXPECT_EQ(item->description().find(" - no node available"), std::string::npos);
    EXPECT_EQ(listed(item, 1)[0]->title(), "Channel");
}

TEST_F(NodeItemLoopbackTest, TheFilteredMenuTreeListsInModeZeroAndOnlyMenuItemsListChildren)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item root = Pontrel::NodeItem::rootItem();
    watch(root);
    root->setFilterToShowsInMenu(true);
    const Items children = root->children();
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(ChildListReads::lastModeFor(root), 0);

    for (const Item& child : children) {
        EXPECT_TRUE(child->filterToShowsInMenu());
        EXPECT_TRUE(child->subscribedToChildrenEvent());
        const Items grandChildren = child->children();
        if (!child->showsInMenu()) {
            EXPECT_TRUE(grandChildren.empty()) << child->title();
        } else if (child->node()) {
            EXPECT_EQ(ChildListReads::lastModeFor(child), 0) << child->title();
        }
    }

    // A filtered folder just browsed: its empty list is a list, and is kept.
    const Items folders = channelFolders();
    ASSERT_EQ(folders.size(), 2u);
    listed(folders[1], 0);
    const Item filtered = Pontrel::NodeItem::create(folders[1]->nodeID());
    filtered->setFilterToShowsInMenu(true);
    ASSERT_FALSE(filtered->showsInMenu());
    // Read twice in a row: no event can drop the list in between. The first
    // read of a new item starts its list in the background, and the events
    // that work raises may drop it once: both are let end first.
    EXPECT_TRUE(filtered->children().empty());
    settle();
    EXPECT_TRUE(filtered->children().empty());
    // Only the core's own notices about the folder, arriving late, may make
    // it list again, and a regeneration still running may leave one of the
    // two reads below without a list; a list never kept reads at both.
    const std::string id = filtered->nodeID()->toString();
    const auto notices = [&] {
        return trail.count("Invalidated " + id) + trail.count("Updated " + id) + trail.count("Properties " + id);
    };
    settle();
    const std::size_t before = ChildListReads::countFor(filtered);
    const std::size_t noticesBefore = notices();
    EXPECT_TRUE(filtered->children().empty());
    EXPECT_EQ(filtered->numberOfChildren(), 0);
    settle();
    EXPECT_LE(ChildListReads::countFor(filtered), before + (notices() - noticesBefore) + 1)
        << "the empty list is kept; " << trail.all();
    root->releaseChildren();
}

TEST_F(NodeItemLoopbackTest, BrowsingAFolderTellsTheDelegateOnMainAndKeepsTheItemsOfListedFiles)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item folder = reportsItem();
    ASSERT_TRUE(folder);
    const auto delegate = std::make_shared<RecordingDelegate>();
    folder->setWeakDelegate(delegate);

    const Items first = listed(folder, 3);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return delegate->count("children") >= 1; }, Patience));
    for (const auto& message : delegate->messages()) {
        EXPECT_TRUE(message.onMain) << message.what;
        EXPECT_EQ(message.item, folder);
    }
    EXPECT_EQ(first[2]->title(), "Report 3.pdf");
    EXPECT_EQ(first[0]->parent(), folder);

    browse.setListing("ChannelNode/7101", reports(4));
    refresh(folder);
    const Items grown = listed(folder, 4);
    ASSERT_EQ(grown.size(), 4u);
    EXPECT_EQ(Items(grown.begin(), grown.begin() + 3), first) << "the same objects";
    EXPECT_TRUE(grown[3]->subscribedToChildrenEvent());
    EXPECT_EQ(grown[3]->title(), "Report 4.pdf");

    std::vector<std::string> withoutSecond = reports(4);
    withoutSecond.erase(withoutSecond.begin() + 1);
    browse.setListing("ChannelNode/7101", withoutSecond);
    refresh(folder);
    const Items shrunk = listed(folder, 3);
    EXPECT_EQ(shrunk, (Items{first[0], first[2], grown[3]}));
    for (const auto& message : delegate->messages()) {
        EXPECT_TRUE(message.onMain) << message.what;
    }
}

TEST_F(NodeItemLoopbackTest, AFailedBrowseTellsTheDelegateOnceWithTheCoresText)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item folder = reportsItem();
    ASSERT_TRUE(folder);
    const auto delegate = std::make_shared<RecordingDelegate>();
    folder->setWeakDelegate(delegate);

    // The core's own text, as its failure event carries it.
    std::mutex mutex;
    std::vector<std::string> coreTexts;
    Pontrel::SubscriptionsEx heard;
    heard.subscribe(bus()->nodeBrowseRequestFailed(),
                    [&](const std::shared_ptr<Pontrel::NodeBrowseRequestFailed>& event) {
                        std::lock_guard<std::mutex> lock(mutex);
                        coreTexts.push_back(event->getErrorMessage());
                    });

    browse.scriptFailures("ChannelNode/7101", {503}, "Listing unavailable");
    folder->children();
    const std::string finished = "Finished " + folder->nodeID()->toString();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] { return delegate->count("failed") == 1 && trail.count(finished) >= 1; }, Patience))
        << trail.all();
    settle();
    EXPECT_EQ(delegate->count("failed"), 1u);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(coreTexts.size(), 1u);
    EXPECT_NE(coreTexts[0].find("Listing unavailable"), std::string::npos) << coreTexts[0];
    for (const auto& message : delegate->messages()) {
        EXPECT_TRUE(message.onMain);
        if (message.what == "failed") {
            EXPECT_EQ(message.text, coreTexts[0]);
        }
    }
}

// The browse events one at a time, each handled before the next is raised:
// handlers of different events may otherwise run in either order.
TEST_F(NodeItemLoopbackTest, AfterAFailureFinishedSendsNoUpdateAndTheNextStartingClearsIt)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const Item folder = listedReportsWith(delegate);
    ASSERT_TRUE(folder);

    raiseAbout(folder, "Starting", bus()->nodeBrowseRequestStarting(),
               Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    EXPECT_TRUE(folder->browseIsRunning());
    EXPECT_GE(delegate->count("children"), 1u) << "Starting announces the list";
    raiseAbout(folder, "Failed", bus()->nodeBrowseRequestFailed(),
               Pontrel::NodeBrowseRequestFailed::make(folder->nodeID(), "Down"));
    ASSERT_EQ(delegate->count("failed"), 1u);
    EXPECT_EQ(delegate->messages().back().text, "Down");
    const std::size_t announced = delegate->count("children");
    raiseAbout(folder, "Finished", bus()->nodeBrowseRequestFinished(),
               Pontrel::NodeBrowseRequestFinished::make(folder->nodeID()));
    EXPECT_FALSE(folder->browseIsRunning());
    EXPECT_TRUE(folder->browseRequestFailed());
    EXPECT_EQ(delegate->count("children"), announced) << "no update after Finished";

    raiseAbout(folder, "Starting", bus()->nodeBrowseRequestStarting(),
               Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    EXPECT_TRUE(folder->browseIsRunning());
    EXPECT_FALSE(folder->browseRequestFailed());
    EXPECT_EQ(delegate->count("failed"), 1u);
}

// The bus may hand a browse's Finished to the item before its Starting: the
// late Starting of a browse the core has ended leaves the item idle, so the
// core's next update of the list is read, not just announced.
TEST_F(NodeItemLoopbackTest, AStartingHandledAfterItsFinishedLeavesTheItemIdle)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const Item folder = listedReportsWith(delegate);
    ASSERT_TRUE(folder);
    const Items first = folder->children();
    ASSERT_EQ(first.size(), 3u);
    raiseAbout(folder, "Finished", bus()->nodeBrowseRequestFinished(),
               Pontrel::NodeBrowseRequestFinished::make(folder->nodeID()));
    raiseAbout(folder, "Starting", bus()->nodeBrowseRequestStarting(),
               Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    EXPECT_FALSE(folder->browseIsRunning());
    EXPECT_FALSE(folder->isLoadingChildren());

    const std::size_t reads = ChildListReads::countFor(folder);
    Pontrel::Node::sendNodeIDUpdatedChildren(folder->nodeID(), false);
    settle();
    EXPECT_GT(ChildListReads::countFor(folder), reads) << trail.all();
    EXPECT_EQ(folder->children(), first) << "the same objects";

    // A browse started afterwards is followed again.
    raiseAbout(folder, "Starting", bus()->nodeBrowseRequestStarting(),
               Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    EXPECT_TRUE(folder->browseIsRunning());
    raiseAbout(folder, "Finished", bus()->nodeBrowseRequestFinished(),
               Pontrel::NodeBrowseRequestFinished::make(folder->nodeID()));
    EXPECT_FALSE(folder->browseIsRunning());
}

// A failed browse's Failed may also be handled before its Starting: the
// late Starting leaves the failure standing, and its Finished still sends
// nothing.
TEST_F(NodeItemLoopbackTest, AStartingHandledAfterItsBrowsesFailureLeavesTheFailure)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const Item folder = listedReportsWith(delegate);
    ASSERT_TRUE(folder);
    raiseAbout(folder, "Failed", bus()->nodeBrowseRequestFailed(),
               Pontrel::NodeBrowseRequestFailed::make(folder->nodeID(), "Down"));
    ASSERT_EQ(delegate->count("failed"), 1u);
    const std::size_t announced = delegate->count("children");
    raiseAbout(folder, "Starting", bus()->nodeBrowseRequestStarting(),
               Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    EXPECT_FALSE(folder->browseIsRunning());
    EXPECT_TRUE(folder->browseRequestFailed());
    raiseAbout(folder, "Finished", bus()->nodeBrowseRequestFinished(),
               Pontrel::NodeBrowseRequestFinished::make(folder->nodeID()));
    EXPECT_FALSE(folder->browseIsRunning());
    EXPECT_TRUE(folder->browseRequestFailed());
    EXPECT_EQ(delegate->count("children"), announced) << trail.all();

    // The next browse is followed again.
    raiseAbout(folder, "Starting", bus()->nodeBrowseRequestStarting(),
               Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    EXPECT_TRUE(folder->browseIsRunning());
    EXPECT_FALSE(folder->browseRequestFailed());
}

// Regenerations on the delivery threads may run before main has stored the
// list an earlier one posted: they build on that list, so each node keeps
// one item object and main ends with the objects it announced.
TEST_F(NodeItemLoopbackTest, RegenerationsAheadOfMainKeepTheObjectsOfThePostedList)
{
    const auto delegate = std::make_shared<ListRecordingDelegate>();
    const Item folder = listedReportsWith(delegate);
    ASSERT_TRUE(folder);
    const Items first = folder->children();
    ASSERT_EQ(first.size(), 3u);
    const auto coreCount = [&]() -> std::size_t {
        const auto node = folder->node();
        const auto ids = node ? node->getAllChildIDs(Pontrel::RegenerateMode::NoRegenerate) : nullptr;
        return ids ? ids->toArray().size() : 0;
    };

    // From here main does not run until the end, so every list posted stays
    // unstored meanwhile.
    browse.setListing("ChannelNode/7101", reports(4));
    const std::string finished = "Finished " + folder->nodeID()->toString();
    const std::size_t finishes = trail.count(finished);
    const NodeIDPtr id = static_cast<SomePtr*>(folder->nodeID()->ptr)->get<::NodeID>();
    source->clearCacheFor(*id);
    source->listChildrenFor(*id);
    ASSERT_TRUE(VelmorTest::waitUntil(
        [&] { return trail.count(finished) > finishes && !folder->browseIsRunning() && coreCount() == 4; }, Patience))
        << trail.all();
    const auto& deliveries = Pontrel::EventBusStatics::workQueue();
    for (int round = 0; round < 2; ++round) {
        const std::size_t reads = ChildListReads::countFor(folder);
        Pontrel::Node::sendNodeIDUpdatedChildren(folder->nodeID(), false);
        ASSERT_TRUE(VelmorTest::waitUntil(
            [&] { return ChildListReads::countFor(folder) > reads && deliveries->count() == 0; }, Patience))
            << trail.all();
    }

    settle();
    const Items grown = folder->children();
    ASSERT_EQ(grown.size(), 4u);
    EXPECT_EQ(Items(grown.begin(), grown.begin() + 3), first);
    for (const Items& list : delegate->lists()) {
        if (list.size() == 4) {
            EXPECT_EQ(list[3].get(), grown[3].get()) << "one object for the fourth report";
        }
    }
}

TEST_F(NodeItemLoopbackTest, StartingReannouncesTheListWithoutReadingItAndFinishedRegenerates)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const Item folder = listedReportsWith(delegate);
    ASSERT_TRUE(folder);
    // Read once observed: events of the first browse may have dropped the list.
    const Items first = folder->children();
    ASSERT_EQ(first.size(), 3u);

    // The core's own updates of the folder may also regenerate it meanwhile;
    // the counts start once the updates already heard have done their reads.
    settle();
    const std::string updated = "Updated " + folder->nodeID()->toString();
    const std::size_t updates = trail.count(updated);
    const std::size_t reads = ChildListReads::countFor(folder);
    bus()->nodeBrowseRequestStarting()->dispatch(Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return delegate->count("children") >= 1; }, Patience));
    EXPECT_TRUE(folder->browseIsRunning());
    settle();
    EXPECT_LE(ChildListReads::countFor(folder), reads + (trail.count(updated) - updates)) << trail.all();
    const std::size_t readsBeforeFinished = ChildListReads::countFor(folder);
    const std::size_t announced = delegate->count("children");

    bus()->nodeBrowseRequestFinished()->dispatch(Pontrel::NodeBrowseRequestFinished::make(folder->nodeID()));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !folder->browseIsRunning(); }, Patience));
    settle();
    EXPECT_GT(ChildListReads::countFor(folder), readsBeforeFinished);
    EXPECT_EQ(ChildListReads::lastModeFor(folder), 2);
    EXPECT_EQ(delegate->count("children"), announced) << "the same objects in the same order";
    EXPECT_EQ(folder->children(), first);
}

TEST_F(NodeItemLoopbackTest, UnobservedUpdatesDropTheListAndObservedOnesAnnounceOnlyChanges)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Items folders = channelFolders();
    ASSERT_EQ(folders.size(), 2u);
    const Item folder = folders[0];
    const Item empty = folders[1];
    const Items first = listed(folder, 3);
    settle();

    // Nobody observes: dropped, not regenerated, nothing sent.
    std::size_t reads = ChildListReads::countFor(folder);
    Pontrel::Node::sendNodeIDUpdatedChildren(folder->nodeID(), false);
    settle();
    EXPECT_EQ(ChildListReads::countFor(folder), reads);
    const Items again = folder->children();
    EXPECT_EQ(ChildListReads::countFor(folder), reads + 1) << "the list was dropped";
    ASSERT_EQ(again.size(), 3u);
    EXPECT_NE(again[0], first[0]);

    // Observed through the dispatcher: the same objects send nothing.
    std::atomic<int> dispatched{0};
    Pontrel::SubscriptionsEx observers;
    observers.subscribe(folder->childrenUpdated, [&dispatched](const Item&) { ++dispatched; });
    settle();
    const Items observed = folder->children();
    dispatched = 0;
    // A browse the core starts meanwhile is announced as loading.
    const std::string starting = "Starting " + folder->nodeID()->toString();
    const std::size_t starts = trail.count(starting);
    Pontrel::Node::sendNodeIDUpdatedChildren(folder->nodeID(), false);
    settle();
    EXPECT_EQ(static_cast<std::size_t>(dispatched.load()), trail.count(starting) - starts);
    EXPECT_EQ(folder->children(), observed);

    // An empty list is always announced, also after an empty one.
    std::atomic<int> emptyDispatched{0};
    observers.subscribe(empty->childrenUpdated, [&emptyDispatched](const Item&) { ++emptyDispatched; });
    EXPECT_TRUE(empty->children().empty());
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return emptyDispatched.load() >= 1; }, Patience));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !empty->browseIsRunning(); }, Patience));
    settle();
    const int afterBrowse = emptyDispatched.load();
    for (int round = 1; round <= 2; ++round) {
        Pontrel::Node::sendNodeIDUpdatedChildren(empty->nodeID(), false);
        ASSERT_TRUE(
            VelmorTest::pumpMainLoopUntil([&] { return emptyDispatched.load() == afterBrowse + round; }, Patience));
    }
    observers.unsubscribeAll();
    settle();

    // A freed delegate still counts as observed: the changed list is
    // regenerated on the delivery thread and stored, without a message.
    auto delegate = std::make_shared<RecordingDelegate>();
    folder->setWeakDelegate(delegate);
    delegate.reset();
    browse.setListing("ChannelNode/7101", reports(4));
    const std::size_t readsOnMain = ChildListReads::countOnMainFor(folder);
    refresh(folder);
    settle();
    // The core may finish before its list is regenerated, and a late Starting
    // leaves the item loading: one more Finished, once the list is there.
    bus()->nodeBrowseRequestFinished()->dispatch(Pontrel::NodeBrowseRequestFinished::make(folder->nodeID()));
    Items grown;
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] {
            grown = folder->children();
            return grown.size() == 4;
        },
        Patience));
    EXPECT_EQ(ChildListReads::countOnMainFor(folder), readsOnMain) << "stored, not read on main";
    EXPECT_EQ(Items(grown.begin(), grown.begin() + 3), observed);
}

TEST_F(NodeItemLoopbackTest, ARenameBringsMyselfUpdatedAfterAFreshFetchAndTheNewTitle)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item folder = reportsItem();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->title(), "Reports");
    const auto delegate = std::make_shared<RecordingDelegate>();
    folder->setWeakDelegate(delegate);
    const Item channel = folder->parent();
    ASSERT_TRUE(channel);
    channel->setWeakDelegate(std::make_shared<RecordingDelegate>());
    const auto keptNode = folder->node();

    browse.setListing("ChannelNode/7001", {VelmorTest::BrowseModel::folder(7101, "Reports 2026"),
                                           VelmorTest::BrowseModel::folder(7102, "Empty")});
    refresh(channel);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return delegate->count("myself") >= 1; }, Patience));
    EXPECT_TRUE(delegate->messages().back().onMain);
    EXPECT_EQ(folder->title(), "Reports 2026");
    EXPECT_NE(folder->node(), keptNode) << "fetched afresh";
}

// A property change of a folder that was never listed lists nothing: a
// folder shown as a row costs no browse, however often its parent's
// listings report it.
TEST_F(NodeItemLoopbackTest, APropertyChangeOfAFolderNeverListedBrowsesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Items folders = channelFolders();
    ASSERT_EQ(folders.size(), 2u);
    const Item empty = folders[1];
    settle();
    const std::string emptyListing = std::string(VelmorTest::BrowseModel::BrowsePrefix).append("ChannelNode/7102");
    const auto browsesOfEmpty = [&] {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            n += request.target.find(emptyListing) == 0;
        }
        return n;
    };
    EXPECT_EQ(browsesOfEmpty(), 0u) << "the channel's listing";
    raiseAbout(empty, "Properties", bus()->nodePropertiesUpdated(),
               Pontrel::NodePropertiesUpdated::make(empty->nodeID()));
    settle();
    EXPECT_EQ(browsesOfEmpty(), 0u) << trail.all();
}

// A regeneration that read the list before the tree was let go, and made
// a changed one after: the items it kept from the old list must not be held
// for a list that can never be stored.
TEST_F(NodeItemLoopbackTest, AListMadeWhileTheTreeIsReleasedKeepsNoneOfItsItems)
{
    ASSERT_NO_FATAL_FAILURE(start());
    Items folders = channelFolders();
    ASSERT_EQ(folders.size(), 2u);
    settle();
    const Item channel = Pontrel::NodeItem::sourceLocationRootItem()->childAtIndex(0);
    ASSERT_TRUE(channel);
    const std::vector<std::weak_ptr<Pontrel::NodeItem>> kept(folders.begin(), folders.end());
    folders.clear();

    // Held inside its read of the channel's list, once it has the old list.
    HeldUpdate regeneration(channel);
    // Meanwhile the channel gains a folder, and the tree is let go.
    browse.setListing("ChannelNode/7001", {VelmorTest::BrowseModel::folder(7101, "Reports"),
                                           VelmorTest::BrowseModel::folder(7102, "Empty"),
                                           VelmorTest::BrowseModel::folder(7103, "Minutes")});
    refresh(channel);
    channel->releaseChildren();
    regeneration.release();
    settle();

    std::size_t alive = 0;
    for (const auto& item : kept) {
        alive += item.expired() ? 0 : 1;
    }
    EXPECT_EQ(alive, 0u) << "of the channel's two folders";
    // Released: the next read lists the channel again.
    EXPECT_EQ(channel->children().size(), 3u);
}

// A server folder awaits its listing, so the view shows it loading rather
// than empty, until its own list has its node's rows: before the node was
// ever listed, and while the update bringing new rows is on its way.
TEST_F(NodeItemLoopbackTest, AFolderAwaitsItsListingUntilItsOwnListHasTheNodesRows)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Items folders = channelFolders();
    ASSERT_EQ(folders.size(), 2u);
    const Item withRows = folders[0];
    const Item empty = folders[1];
    watch(withRows);
    watch(empty);
    EXPECT_TRUE(withRows->awaitsItsListing()) << "never listed";
    listed(withRows, 3);
    listed(empty, 0);
    settle();
    EXPECT_FALSE(withRows->awaitsItsListing()) << "listed";
    EXPECT_FALSE(empty->awaitsItsListing()) << "listed, and empty";

    // Held inside its read of the node's list, the folder's update waits
    // while the server's new rows reach the node.
    HeldUpdate update(empty);
    browse.setListing("ChannelNode/7102", {VelmorTest::BrowseModel::document(7301, "Minutes.pdf", 10),
                                           VelmorTest::BrowseModel::document(7302, "Agenda.pdf", 20)});
    refresh(empty);
    EXPECT_TRUE(empty->children().empty());
    EXPECT_TRUE(empty->awaitsItsListing()) << "the node's rows not yet in the list";
    update.release();
    settle();
    EXPECT_EQ(empty->children().size(), 2u);
    EXPECT_FALSE(empty->awaitsItsListing()) << "the rows taken";
}

// A notice handled after the tree was let go, by a handler that found the
// item still watched as its view went: it makes no list of its own, which
// would hold the item and its new children in each other for good.
TEST_F(NodeItemLoopbackTest, ANoticeAfterTheTreeIsReleasedLeavesTheListToItsNextReader)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(channelFolders().size(), 2u);
    settle();
    const Item channel = Pontrel::NodeItem::sourceLocationRootItem()->childAtIndex(0);
    ASSERT_TRUE(channel);
    const auto delegate = std::make_shared<RecordingDelegate>();
    channel->setWeakDelegate(delegate);
    channel->releaseChildren();
    const std::size_t reads = ChildListReads::countFor(channel);

    std::thread handler([&] { channel->nodeUpdateUI(); });
    handler.join();
    settle();
    EXPECT_EQ(ChildListReads::countFor(channel), reads) << "a list made for nobody";
    EXPECT_GE(delegate->count("children"), 1u) << "the view is still told";
    // Its next reader lists it.
    EXPECT_EQ(channel->children().size(), 2u);
    EXPECT_GT(ChildListReads::countFor(channel), reads);
}

// Letting a tree go releases what was listed and lists nothing more: the
// folders shown only as rows are never read for it.
TEST_F(NodeItemLoopbackTest, ReleasingAListedTreeReadsNoFolderThatWasNeverListed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Items folders = channelFolders();
    ASSERT_EQ(folders.size(), 2u);
    settle();
    const Item channel = Pontrel::NodeItem::sourceLocationRootItem()->childAtIndex(0);
    ASSERT_TRUE(channel);
    const std::size_t reads = ChildListReads::count();
    const std::size_t readsOfFolders = ChildListReads::countFor(folders[0]) + ChildListReads::countFor(folders[1]);
    channel->releaseChildren();
    EXPECT_EQ(ChildListReads::countFor(folders[0]) + ChildListReads::countFor(folders[1]), readsOfFolders);
    EXPECT_EQ(ChildListReads::count(), reads);
    // Released: the next read lists the channel again.
    EXPECT_EQ(channel->children().size(), 2u);
    EXPECT_GT(ChildListReads::count(), reads);
}

TEST_F(NodeItemLoopbackTest, EventsArriveOnceAfterASecondSubscribeAndOnlyAboutTheItemsNode)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item folder = reportsItem();
    ASSERT_TRUE(folder);
    const auto delegate = std::make_shared<RecordingDelegate>();
    folder->setWeakDelegate(delegate);
    folder->subscribeToEvents();

    const auto other = Pontrel::NodeID::makeChannelNodeID(999);
    EXPECT_TRUE(folder->eventIsForUs(Pontrel::NodeBrowseRequestFailed::make(folder->nodeID(), "x")));
    EXPECT_FALSE(folder->eventIsForUs(Pontrel::NodeBrowseRequestFailed::make(other, "x")));

    bus()->nodeBrowseRequestFailed()->dispatch(Pontrel::NodeBrowseRequestFailed::make(folder->nodeID(), "Gone"));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return delegate->count("failed") == 1; }, Patience));
    settle();
    EXPECT_EQ(delegate->count("failed"), 1u);
    EXPECT_EQ(delegate->messages().back().text, "Gone");
}

// Records the core's navigation events.
class NavigationRecorder : private HasEventHandlers {
public:
    NavigationRecorder()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                if (const auto navigate = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(event)) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    paths_.emplace_back(navigate->getPath(), navigate->getPageNumber());
                }
            },
            nextHandlerId(), typeid(AppEvents::NavigatePath));
    }
    ~NavigationRecorder() { VelmorTest::unsubscribeAndSettle(*this); }
    std::vector<std::pair<NodeIDList, std::int32_t>> paths() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<NodeIDList, std::int32_t>> paths_;
};

TEST_F(NodeItemLoopbackTest, NavigatingToAThirdLevelItemRaisesItsIdAloneAtPageZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item folder = reportsItem();
    ASSERT_TRUE(folder);
    NavigationRecorder recorder;
    folder->raiseNavigatePathToMe();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return recorder.paths().size() == 1; }, Patience));
    const auto [path, page] = recorder.paths()[0];
    EXPECT_EQ(page, 0);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path.front()->toString(), folder->nodeID()->toString());
}

// Every item of the tree below the item, each observed before its list is
// read, so that the core's events regenerate the lists (keeping their
// objects) instead of dropping them.
void collect(const Item& item, std::vector<Item>& into, Pontrel::SubscriptionsEx& observers)
{
    observers.subscribe(item->childrenUpdated, [](const Item&) {});
    for (const Item& child : item->children()) {
        into.push_back(child);
        collect(child, into, observers);
    }
}

TEST_F(NodeItemLoopbackTest, ReleasingATreeResetsEveryListAndFreesTheOldItems)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Item root = Pontrel::NodeItem::sourceLocationRootItem();
    ASSERT_TRUE(reportsItem());
    listed(reportsItem(), 3);
    std::vector<std::weak_ptr<Pontrel::NodeItem>> old;
    {
        // The tree as it stands now, three levels below the root.
        std::vector<Item> tree;
        Pontrel::SubscriptionsEx observers;
        collect(root, tree, observers);
        ASSERT_GE(tree.size(), 6u);
        settle();
        const Item oldChannel = root->children().at(0);

        std::vector<Items> lists;
        for (const Item& item : tree) {
            lists.push_back(item->children());
        }

        root->releaseChildren();
        std::size_t withLists = 0;
        for (std::size_t i = 0; i < tree.size(); ++i) {
            old.emplace_back(tree[i]);
            const Items again = tree[i]->children();
            ASSERT_EQ(again.size(), lists[i].size()) << tree[i]->title();
            if (!again.empty()) {
                ++withLists;
                EXPECT_NE(again[0], lists[i][0]) << tree[i]->title() << "'s list was reset";
            }
        }
        EXPECT_GE(withLists, 2u);
        EXPECT_NE(root->children().at(0), oldChannel) << "new objects";
        // The lists just made again hold their parents: release them too,
        // once nothing observes the items any more and the events delivered
        // so far have been handled (an observed item regenerates its list on
        // an event, which would hold it again).
        observers.unsubscribeAll();
        settle();
        for (const Item& item : tree) {
            item->releaseChildren();
        }
    }
    root->releaseChildren();
    settle();
    for (std::size_t i = 0; i < old.size(); ++i) {
        EXPECT_TRUE(old[i].expired()) << i;
    }
}

} // namespace
