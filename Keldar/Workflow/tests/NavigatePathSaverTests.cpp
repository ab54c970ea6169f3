/*
 * Saves the path the user has navigated to and restores it later, but only once it has been
 * verified by staying in place for five seconds. The fixture joins a real saved UI state in a
 * scratch folder to a node source that knows just the listed identities. A manual scheduler stands
 * in for the clock, so time moves only through advance(). Results are read back in two ways: from
 * the stored JSON, and from the NavigatePath or NoSavedPath event that a recorder collects from
 * the bus. The last test repeats the verification against real time.
 */
#include "Keldar/Workflow/NavigatePathSaver.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/SavedUIState.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/Scheduler.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace VelmorTest;
using namespace std::chrono_literals;

namespace {

using ChannelID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;
using LocalID = NodeIDConcreteType<NodeIDTypes::LocalFile_type>;
using MemberID = NodeIDConcreteType<NodeIDTypes::CompoundFileMember_type>;

// A data store whose saved UI state is real, kept in a scratch folder.
class SavedStateDataStore : public FakeDataStore {
public:
    // Null until a test sets savedUIState, which is how a store without any saved state is
    // represented.
    boost::shared_ptr<SavedUIState> getSavedUIState() override { return savedUIState; }
    boost::shared_ptr<SavedUIState> savedUIState;
};

// Serves a node for every identity whose text form it lists.
class ExistingNodes : public NodeSource {
public:
    // A null result means that the node no longer exists. Tests change the existing set to make
    // nodes appear or vanish between two restores.
    NodePtr getNode(const NodeID& id) override
    {
        return existing.count(id.toString()) != 0 ? boost::make_shared<Node>(id, id.toString()) : NodePtr();
    }
    std::set<std::string> existing;
};

// Joins the identities with single spaces and writes a missing one as "null": ChannelNode-1
// followed by a null pointer gives "ChannelNode-1 null", and an empty path gives an empty string.
std::string pathText(const NodeIDList& path)
{
    std::string text;
    for (const NodeIDPtr& id : path) {
        text += (text.empty() ? "" : " ") + (id ? id->toString() : std::string("null"));
    }
    return text;
}

class NavigatePathSaverTest : public ::testing::Test {
protected:
    NavigatePathSaverTest()
    {
        WorkQueue::sharedInstance();
        EventBus::sharedInstance();
    }

    void SetUp() override
    {
        installKeyList();
        useNoServer();
        // The folder must be known before the state is built and initialised, because init() reads
        // what an earlier state left there.
        dataStore->basePath = dir.path();
        dataStore->savedUIState = boost::make_shared<SavedUIState>(dataStore);
        dataStore->savedUIState->init();
        NodeFactory::setSharedInstance(factory);
        for (const NodeClass& nodeClass : {NodeClasses::ChannelNode, NodeClasses::LocalFile}) {
            factory->registerNodeSourceFor(&nodes, nodeClass);
        }
        // Runs on the bus's worker threads while the test thread reads the list, hence the lock.
        const auto record = [this](const EventPtr& event) {
            std::lock_guard<std::mutex> lock(mutex);
            raised.push_back(event);
        };
        EventBus::sharedInstance().subscribe(record, recorderId, typeid(AppEvents::NavigatePath));
        EventBus::sharedInstance().subscribe(record, recorderId, typeid(AppEvents::NoSavedPath));
    }

    void TearDown() override
    {
        // Queued handlers finish before the recorder is unsubscribed, since it writes to members
        // of this fixture. The factory was given a plain pointer to nodes, so that registration
        // must go before nodes is destroyed.
        drainNamedQueues();
        EventBus::sharedInstance().unsubscribe(recorderId);
        factory->unregister(static_cast<const NodeSource*>(&nodes));
        saver.reset();
        dataStore->savedUIState.reset();
    }

    JsonWrapperPtr savedState() { return dataStore->savedUIState->loadStateObject(NavigatePathSaver::STATE_NAME); }

    // Reads the state held in memory, not the file. With nothing saved the result is an empty
    // string, the same as for an empty path.
    std::string savedPath()
    {
        const JsonWrapperPtr state = savedState();
        NodeIDList path;
        if (state) {
            for (const JsonWrapperPtr& element : state->getArrayOfObjects(NavigatePathSaver::PATH_KEY)) {
                path.push_back(NodeID::construct(*element));
            }
        }
        return pathText(path);
    }

    // The presence of the key is what marks a path as verified; its value is not looked at.
    bool savedVerified()
    {
        const JsonWrapperPtr state = savedState();
        return state && state->hasKey(NavigatePathSaver::VERIFIED_KEY);
    }

    // The event restore() raised (it is delivered on the worker pool).
    EventPtr restored()
    {
        // Remembers how many events were there before the call, so the one picked is the first
        // that follows it. With two events already recorded, raised[2] is the answer and the older
        // ones are ignored.
        std::size_t before;
        {
            std::lock_guard<std::mutex> lock(mutex);
            before = raised.size();
        }
        saver->restore();
        EventPtr event;
        // If no event arrives in time the expectation fails and null is returned, which the
        // callers' casts then turn into a failed check.
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            if (raised.size() > before) {
                event = raised[before];
            }
            return bool(event);
        }));
        return event;
    }

    // Calls the handler directly instead of raising an event, so it works whether or not the saver
    // is listening to the bus.
    void save(const NodeIDList& path) { saver->onSaveNavigatePath(AppEvents::SaveNavigatePath(path)); }

    // Moves the clock on and lets every step that fell due run through.
    void advance(Time::SteadyDuration by)
    {
        // Advancing makes the delayed steps due, but they run on the work queues; without the
        // drain a test could look at the state before they have finished.
        scheduler.advance(by);
        ASSERT_TRUE(drainNamedQueues());
    }

    TempDir dir;
    boost::shared_ptr<SavedStateDataStore> dataStore = boost::make_shared<SavedStateDataStore>();
    NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
    ExistingNodes nodes;
    ManualScheduler scheduler;
    // Declared after the store and the scheduler because its initialiser uses both, and members
    // are initialised in order of declaration.
    NavigatePathSaverPtr saver = NavigatePathSaver::make(dataStore, scheduler);
    // Both subscriptions share this id, so the single unsubscribe in TearDown() covers them.
    const HandlerId recorderId = HasEventHandlers::firstHandlerId - 5001;
    std::mutex mutex;
    std::vector<EventPtr> raised;
};

} // namespace

TEST_F(NavigatePathSaverTest, SavesThePersistingIdentitiesInOrder)
{
    // Five entries go in and three are stored: the compound file member and the null pointer are
    // dropped, and the rest keep their order.
    save({ChannelID(1).clone(), MemberID(2).clone(), NodeIDPtr(), ChannelID(3).clone(), LocalID(4).clone()});
    EXPECT_EQ("ChannelNode-1 ChannelNode-3 LocalFile-4", savedPath());
    EXPECT_FALSE(savedVerified());
    // It is in the store's file too, for the next run.
    dataStore->savedUIState->shutdown();
    auto reread = boost::make_shared<SavedUIState>(dataStore);
    reread->init();
    EXPECT_EQ(3u, reread->loadStateObject(NavigatePathSaver::STATE_NAME)
                      ->getArrayOfObjects(NavigatePathSaver::PATH_KEY)
                      .size());
}

TEST_F(NavigatePathSaverTest, OnlyAPathThatStayedFiveSecondsIsRestored)
{
    nodes.existing = {"ChannelNode-1", "LocalFile-4"};
    save({ChannelID(9).clone()});
    advance(1s);
    save({ChannelID(1).clone(), ChannelID(2).clone(), LocalID(4).clone()});

    // The clock now stands at 5s. The check for the first save falls due, but the path has been
    // replaced at 1s and has stayed for only four seconds, so it must not be marked.
    advance(4s); // five seconds after the first save
    EXPECT_FALSE(savedVerified());
    EXPECT_TRUE(boost::dynamic_pointer_cast<AppEvents::NoSavedPath>(restored()));

    advance(1s); // five seconds after the second
    EXPECT_TRUE(savedVerified());
    const auto navigate = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(restored());
    ASSERT_TRUE(navigate);
    EXPECT_EQ(1, static_cast<int>(navigate->getPathMode()));
    EXPECT_EQ(0, navigate->getPageNumber());
    // ChannelNode-2 was saved too but is not in the existing set, so restoring leaves it out and
    // keeps the nodes on either side of it.
    EXPECT_EQ("ChannelNode-1 LocalFile-4", pathText(navigate->getPath()));

    // Nothing on the path exists any more: an empty path.
    nodes.existing.clear();
    // The factory may still hold the nodes found by the previous restore. Unless its cache is
    // flushed, clearing the set would not make them disappear.
    factory->getNodeCache().flush();
    const auto empty = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(restored());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->getPath().empty());
}

TEST_F(NavigatePathSaverTest, AnUploadPutsTheServerIdentityOnThePath)
{
    nodes.existing = {"ChannelNode-1", "LocalFile-4", "LocalFile-5", "ChannelNode-77"};
    saver->startListening();
    // Raises a finished upload of the given local identity. The server identity is ChannelNode-77
    // every time, so that is what should replace the local one.
    const auto upload = [](NodeIDPtr local) {
        UploadQueueItem::Fields fields;
        fields.clientSideNodeID = std::move(local);
        fields.name = "Notes.pdf";
        const EventPtr event = boost::make_shared<AppEvents::UploadSucceeded>(
            boost::make_shared<UploadQueueItem>(fields), ChannelID(77).clone());
        EventBus::sharedInstance().raise(event, DispatchType::WorkerThread);
    };

    // The second argument stores the path as verified at once, without moving the clock.
    saver->save(AppEvents::SaveNavigatePath({ChannelID(1).clone(), LocalID(4).clone()}), true);
    ASSERT_TRUE(savedVerified());
    upload(LocalID(4).clone());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return savedPath() == "ChannelNode-1 ChannelNode-77"; }));
    // Replacing an identity on a verified path keeps the mark, so the path does not have to wait
    // five seconds again.
    EXPECT_TRUE(savedVerified());

    // Items without a client identity, or not on the path, change nothing.
    const std::string before = savedState()->toString();
    upload(NodeIDPtr());
    upload(LocalID(5).clone());
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(before, savedState()->toString());

    // An unverified path gets its delay again.
    save({LocalID(5).clone()});
    upload(LocalID(5).clone());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return savedPath() == "ChannelNode-77"; }));
    EXPECT_FALSE(savedVerified());
    // The path was still unverified when its identity was replaced. The new version takes its own
    // five seconds and is marked only after this step.
    advance(5s);
    EXPECT_TRUE(savedVerified());

    saver->stopListening();
    upload(ChannelID(77).clone());
    save({LocalID(4).clone()});
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ("LocalFile-4", savedPath());
}

TEST_F(NavigatePathSaverTest, WithoutDataStoreNothingIsSavedAndNothingRestored)
{
    // Nothing else here holds this store, and its savedUIState was never set, so there is no state
    // to write to or read from.
    const auto orphan = NavigatePathSaver::make(boost::make_shared<SavedStateDataStore>(), scheduler);
    orphan->save(AppEvents::SaveNavigatePath({ChannelID(1).clone()}), true);
    EXPECT_FALSE(orphan->loadSavedNavigatePathEvent(true));
    // restored() works on the saver member, so the orphan takes its place to go through the same
    // steps.
    saver = orphan;
    EXPECT_TRUE(boost::dynamic_pointer_cast<AppEvents::NoSavedPath>(restored()));
}

TEST(NavigatePathSaverRealTime, TheVerificationLandsAfterFiveSeconds)
{
    WorkQueue::sharedInstance();
    EventBus::sharedInstance();
    installKeyList();
    TempDir dir;
    auto dataStore = boost::make_shared<SavedStateDataStore>();
    dataStore->basePath = dir.path();
    dataStore->savedUIState = boost::make_shared<SavedUIState>(dataStore);
    dataStore->savedUIState->init();
    // No scheduler is passed here, so the delay runs in real time.
    const auto saver = NavigatePathSaver::make(dataStore);
    const auto verified = [&] {
        const JsonWrapperPtr state = dataStore->savedUIState->loadStateObject(NavigatePathSaver::STATE_NAME);
        return state && state->hasKey(NavigatePathSaver::VERIFIED_KEY);
    };

    // Taken before the save, so the measured span includes the whole delay and cannot come out
    // shorter than it. The 60 seconds below are only the limit for a slow machine.
    const auto saved = std::chrono::steady_clock::now();
    saver->save(AppEvents::SaveNavigatePath({ChannelID(1).clone()}), false);
    ASSERT_TRUE(pumpMainLoopUntil(verified, 60s));
    EXPECT_GE(std::chrono::steady_clock::now() - saved, 5s);
    drainNamedQueues();
    dataStore->savedUIState.reset();
}
