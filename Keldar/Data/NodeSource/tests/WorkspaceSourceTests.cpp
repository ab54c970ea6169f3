// The workspace source inside a real data store over a scratch data home,
// with encryption on through a loaded key list, written to and read back
// from its real data file.

#include "Keldar/Data/NodeSource/WorkspaceSourceImpl.h"

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/BridgeDelegateNodeSource.h"
#include "Keldar/Data/NodeSource/tests/WorkspaceRootInvalidations.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeServer;
using VelmorTest::TestApplication;
using VelmorTest::TestServer;
using VelmorTest::idTexts;
using VelmorTest::listOf;
namespace fs = boost::filesystem;

namespace {

// Builds an identity without asking whether such a workspace exists, so tests can also name
// deleted or unknown ones.
NodeIDPtr workspaceId(std::int64_t value)
{
    return NodeID::make(NodeClasses::Workspace, value);
}

NodeIDPtr folderId(std::int64_t value)
{
    return NodeID::make(NodeClasses::WorkspaceFolder, value);
}

NodeIDPtr channelId(std::int64_t value)
{
    return NodeID::makeChannelNodeID(value);
}

NodeIDPtr rootId()
{
    return WorkspaceSource::getWorkspaceRootID().clone();
}

// The node events a test watches, as the bus delivers them.
class WorkspaceEvents : private HasEventHandlers {
public:
    WorkspaceEvents()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const auto replaced = boost::dynamic_pointer_cast<NodeEvents::NodeWasReplaced>(event);
                // The bus may call from another thread than the test's, hence the lock here and
                // the copy returned by replaced().
                std::lock_guard<std::mutex> lock(mutex_);
                replaced_.push_back(replaced->getID()->toString() + " -> " + replaced->getNewNode()->toString());
            },
            nextHandlerId(), typeid(NodeEvents::NodeWasReplaced));
    }
    // The handler captures this, so it must be gone before mutex_ and replaced_ are destroyed.
    ~WorkspaceEvents() { VelmorTest::unsubscribeAndSettle(*this); }

    std::vector<std::string> replaced() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return replaced_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> replaced_;
};

// Counts the root's children-invalidated signals: one per written file.
using RootInvalidations = VelmorTest::WorkspaceRootInvalidations;

class WorkspaceSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        app.setKeyList(boost::make_shared<FakeKeyList>(true));
        app.setServer(FakeServer::withDeviceEncryption(true));
        // Makers are static state that outlives a single test; they are set to the defaults on the
        // way in and again in TearDown().
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
    }
    void TearDown() override
    {
        // The store is null when a test stops before its first open().
        if (store) {
            store->shutdown();
        }
        // Queued work runs out before the application loses its data stores, server and key list,
        // which that work may still use.
        VelmorTest::drainNamedQueues();
        app.setDataStore({});
        app.setLocalDataStore({});
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        app.setServer({});
        app.setKeyList({});
    }

    // A new data store over the same folder, as at the next login.
    boost::shared_ptr<WorkspaceSourceImpl> open()
    {
        // The old store shuts down before the new one reads the same files, so the two do not
        // overlap.
        if (store) {
            store->shutdown();
        }
        store = boost::make_shared<DataStoreImpl>(server, "ws-db", boost::signals2::connection());
        store->init();
        // The static functions of WorkspaceSource go through the application's current store, so a
        // test that uses them depends on this line.
        app.setDataStore(store);
        return source();
    }
    boost::shared_ptr<WorkspaceSourceImpl> source() const
    {
        return boost::dynamic_pointer_cast<WorkspaceSourceImpl>(store->getWorkspaceSource());
    }
    // Each call starts a batch of its own. A temporary one passed straight to an edit ends with
    // that statement, so the file is written right after the edit.
    WorkspaceSource::Saver saver() const { return WorkspaceSource::Saver(store->getWorkspaceSource()); }
    fs::path dataFile() const { return store->getBasePath() / "Workspaces.txt"; }

    std::string childTexts(const NodeIDPtr& container) const
    {
        const NodeIDListPtr list = source()->listChildrenFor(*container);
        // Keeps a null list apart from an empty one, which gives an empty text.
        return list ? idTexts(list) : "<null>";
    }

    VelmorTest::TempDir folder;
    TestApplication& app = TestApplication::instance();
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<DataStoreImpl> store;
};

} // namespace

TEST_F(WorkspaceSourceTest, FirstUseStartsEmptyAndIdsAreNeverReusedAcrossReloads)
{
    // The front needs a current data store.
    EXPECT_THROW(WorkspaceSource::addWorkspace("Too early"), Zyr::NullPointerException);

    CoreLogCapture log;
    auto workspaces = open();
    const auto missing = log.matching("The Workspaces data file is missing: ");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].level, "ERROR");
    EXPECT_EQ(missing[0].channel, "WorkspaceSourceImpl");
    EXPECT_NE(missing[0].message.find(dataFile().string()), std::string::npos);

    const NodePtr root = workspaces->getNode(*rootId());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getTitle(), "Workspaces");
    EXPECT_EQ(childTexts(rootId()), "");

    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(*WorkspaceSource::addWorkspace("Workspace " + std::to_string(i)), *workspaceId(i));
    }
    // 4 is the highest id handed out and 1 lies in the middle; neither comes back, and the next
    // workspace is 5.
    WorkspaceSource::deleteWorkspace(workspaceId(4));
    WorkspaceSource::deleteWorkspace(workspaceId(1));
    EXPECT_EQ(childTexts(rootId()), "Workspace-0 Workspace-2 Workspace-3");
    EXPECT_EQ(*workspaces->addWorkspace("Five", saver()), *workspaceId(5));

    workspaces = open();
    EXPECT_EQ(childTexts(rootId()), "Workspace-0 Workspace-2 Workspace-3 Workspace-5");
    EXPECT_EQ(*WorkspaceSource::addWorkspace("Six"), *workspaceId(6));
    // Folders have a counter of their own.
    EXPECT_EQ(*WorkspaceSource::addWorkspaceFolder("First folder", workspaceId(0)), *folderId(0));
}

TEST_F(WorkspaceSourceTest, SavingAndLoadingKeepsOrderRepeatsParentsAndCountersButNotReplacements)
{
    auto workspaces = open();
    NodeIDPtr alpha;
    NodeIDPtr beta;
    NodeIDPtr gamma;
    NodeIDPtr outer;
    NodeIDPtr inner;
    NodeIDPtr orphan;
    {
        // One saver spans the whole set of edits, so the file is written when this block ends,
        // with the model in its final state.
        const WorkspaceSource::Saver batch = saver();
        alpha = workspaces->addWorkspace("Alpha", batch);
        beta = workspaces->addWorkspace("Beta", batch);
        gamma = workspaces->addWorkspace("Gamma", batch);
        workspaces->addChildNode(alpha, channelId(7), batch);
        workspaces->addChildNode(alpha, channelId(8), batch);
        workspaces->addChildNode(alpha, channelId(7), batch);
        outer = workspaces->addWorkspaceFolder("Outer", alpha, batch);
        workspaces->addChildNode(alpha, outer, batch);
        inner = workspaces->addWorkspaceFolder("Inner", outer, batch);
        workspaces->addChildNode(outer, inner, batch);
        workspaces->addChildNode(inner, channelId(9), batch);
        // A deleted workspace leaves its folder in the model.
        orphan = workspaces->addWorkspaceFolder("Orphan", gamma, batch);
        workspaces->addChildNode(gamma, orphan, batch);
        workspaces->addChildNode(orphan, channelId(10), batch);
        workspaces->deleteWorkspace(*gamma, batch);
        // Alpha holds 7, 8, 7 and the outer folder at this point. 8 is taken out and 80 put at the
        // end, which gives 7, 7, folder, 80.
        workspaces->replaceNode(channelId(8), channelId(80), batch);
    }
    EXPECT_EQ(*workspaces->getReplacedNodeID(channelId(80)), *channelId(8));
    EXPECT_EQ(*WorkspaceSource::getReplacedNodeId(channelId(80)), *channelId(8));

    workspaces = open();
    EXPECT_EQ(childTexts(rootId()), "Workspace-0 Workspace-1");
    EXPECT_EQ(workspaces->getNode(*beta)->getTitle(), "Beta");
    EXPECT_EQ(childTexts(alpha), "ChannelNode-7 ChannelNode-7 WorkspaceFolder-0 ChannelNode-80");
    EXPECT_EQ(childTexts(outer), "WorkspaceFolder-1");
    EXPECT_EQ(childTexts(inner), "ChannelNode-9");
    EXPECT_EQ(*workspaces->findParent(*outer), *alpha);
    EXPECT_EQ(*workspaces->findParent(*inner), *outer);
    ASSERT_TRUE(workspaces->getNode(*orphan));
    EXPECT_EQ(workspaces->getNode(*orphan)->getTitle(), "Orphan");
    EXPECT_EQ(childTexts(orphan), "ChannelNode-10");
    // The folder still names its deleted workspace as parent, although getNode no longer finds
    // that workspace.
    EXPECT_EQ(*workspaces->findParent(*orphan), *gamma);
    EXPECT_FALSE(workspaces->getNode(*gamma));
    // Replacements live in memory: the list keeps 80, but what it stood for before is forgotten
    // with the old store.
    EXPECT_FALSE(workspaces->getReplacedNodeID(channelId(80)));

    const WorkspaceSource::Saver batch = saver();
    // Beta, the highest workspace left, is 1 and the deleted Gamma was 2. Getting 3 shows that the
    // counter itself was saved and not derived from the workspaces in the file.
    EXPECT_EQ(*workspaces->addWorkspace("Delta", batch), *workspaceId(3));
    EXPECT_EQ(*workspaces->addWorkspaceFolder("Next", alpha, batch), *folderId(3));
}

TEST_F(WorkspaceSourceTest, TheDataFileIsAPlainArchiveOnlyWhileEncryptionIsOff)
{
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        app.setServer(FakeServer::withDeviceEncryption(encrypted));
        auto workspaces = open();
        // In the first round there is no file and remove() just returns false. In the second it
        // takes away the plain file, so the bytes read below come from the save that follows.
        fs::remove(dataFile());
        workspaces->addWorkspace("Minutes", saver());
        const std::string bytes = VelmorTest::readFile(dataFile());
        const std::string header = "22 serialization::archive 18";
        // A plain file starts with the archive header and compares equal; an encrypted one must
        // not. The result therefore has to be the opposite of the flag.
        EXPECT_EQ(bytes.compare(0, header.size(), header) == 0, !encrypted) << bytes.substr(0, 40);
        open();
        EXPECT_EQ(childTexts(rootId()), "Workspace-0");
    }
}

TEST_F(WorkspaceSourceTest, TheFileIsWrittenOncePerSaverWhateverHappensInsideIt)
{
    auto workspaces = open();
    RootInvalidations invalidations;
    {
        const WorkspaceSource::Saver batch = saver();
        // A copy belongs to the same batch: the file waits for the last of them to go, whichever
        // one an edit was given.
        const WorkspaceSource::Saver copy = batch;
        workspaces->addWorkspace("One", batch);
        workspaces->addWorkspace("Two", copy);
        workspaces->addWorkspace("Three", batch);
        EXPECT_FALSE(fs::exists(dataFile()));
    }
    EXPECT_EQ(invalidations.count.load(), 1);
    EXPECT_TRUE(fs::exists(dataFile()));
    {
        // Two savers made separately are two batches. inner ends first and writes, then outer
        // writes although no edit was given to it, so the count goes from 1 to 3.
        const WorkspaceSource::Saver outer = saver();
        const WorkspaceSource::Saver inner = saver();
        workspaces->addWorkspace("Four", inner);
    }
    EXPECT_EQ(invalidations.count.load(), 3);
}

TEST_F(WorkspaceSourceTest, MovingAChildPutsItBeforeTheIndexOrAtTheEnd)
{
    auto workspaces = open();
    const NodeIDPtr p = channelId(1), q = channelId(2), r = channelId(3), s = channelId(4), x = channelId(5);
    struct Move {
        NodeIDPtr child;
        int index;
        std::string expected;
    };
    // The index applies to the list without the child. Moving 4 to index 1 leaves 1, 2, 3 and puts
    // it before 2; 10 and -1 both mean the end. 5 is not in the list beforehand and is simply
    // inserted before the entry at index 2.
    const std::vector<Move> moves{
        {s, 1, "ChannelNode-1 ChannelNode-4 ChannelNode-2 ChannelNode-3"},
        {q, 10, "ChannelNode-1 ChannelNode-3 ChannelNode-4 ChannelNode-2"},
        {q, -1, "ChannelNode-1 ChannelNode-3 ChannelNode-4 ChannelNode-2"},
        // Equal to the length once the child is out: the end.
        {p, 3, "ChannelNode-2 ChannelNode-3 ChannelNode-4 ChannelNode-1"},
        {r, 0, "ChannelNode-3 ChannelNode-1 ChannelNode-2 ChannelNode-4"},
        {x, 2, "ChannelNode-1 ChannelNode-2 ChannelNode-5 ChannelNode-3 ChannelNode-4"},
    };
    int round = 0;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.child->toString() + " to " + std::to_string(move.index));
        const WorkspaceSource::Saver batch = saver();
        const NodeIDPtr w = workspaces->addWorkspace("W" + std::to_string(round++), batch);
        for (const NodeIDPtr& id : {p, q, r, s}) {
            workspaces->addChildNode(w, id, batch);
        }
        workspaces->moveChildNode(w, move.child, move.index, batch);
        EXPECT_EQ(childTexts(w), move.expected);
    }
}

TEST_F(WorkspaceSourceTest, PathToNodeListsTheContainersDownToTheParent)
{
    auto workspaces = open();
    const WorkspaceSource::Saver batch = saver();
    const NodeIDPtr w = workspaces->addWorkspace("W", batch);
    NodeIDPtr parent = w;
    std::vector<NodeIDPtr> folders;
    for (const char* name : {"A", "B", "C"}) {
        const NodeIDPtr created = workspaces->addWorkspaceFolder(name, parent, batch);
        workspaces->addChildNode(parent, created, batch);
        // A document after each folder: the folder is searched first.
        workspaces->addChildNode(parent, channelId(100), batch);
        folders.push_back(created);
        parent = created;
    }
    const NodeIDPtr x = channelId(42);
    workspaces->addChildNode(folders.back(), x, batch);

    // The path starts with the workspace itself and ends with the direct parent; the document is
    // not part of it.
    EXPECT_EQ(idTexts(workspaces->pathToNode(x, w)), "Workspace-0 WorkspaceFolder-0 WorkspaceFolder-1 WorkspaceFolder-2");
    // 100 stands in W, A and B. As folders come before documents, the search reaches B's copy
    // first, hence the path through both outer folders and not W alone.
    EXPECT_EQ(idTexts(workspaces->pathToNode(channelId(100), w)), "Workspace-0 WorkspaceFolder-0 WorkspaceFolder-1");
    EXPECT_TRUE(workspaces->pathToNode(channelId(43), w)->empty());

    CoreLogCapture log;
    // The root is no valid start: the call logs an error and gives an empty list, not null.
    EXPECT_TRUE(workspaces->pathToNode(x, rootId())->empty());
    const auto refused =
        log.matching("Cannot get parent folders for node NodeIDPtr(ChannelNode-42) from non-worspace NodeIDPtr(WorkspaceRoot-0)!");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, "ERROR");
}

TEST_F(WorkspaceSourceTest, RecursiveDeletionTakesOneOccurrenceAtATimeAndReplacementFollowsIt)
{
    WorkspaceEvents events;
    auto workspaces = open();
    const WorkspaceSource::Saver batch = saver();
    const NodeIDPtr a = workspaces->addWorkspace("A", batch);
    const NodeIDPtr b = workspaces->addWorkspace("B", batch);
    const NodeIDPtr f = workspaces->addWorkspaceFolder("F", a, batch);
    const NodeIDPtr x = channelId(5);
    workspaces->addChildNode(a, f, batch);
    workspaces->addChildNode(f, x, batch);
    workspaces->addChildNode(a, x, batch);
    workspaces->addChildNode(b, channelId(6), batch);
    workspaces->addChildNode(b, x, batch);

    // The copy in the earlier folder goes first, then A's own, then B's.
    EXPECT_TRUE(workspaces->deleteChildNodeRecursive(rootId(), x, batch));
    // A lists the folder before its own copy, so the deeper one is met first.
    EXPECT_EQ(childTexts(f), "");
    EXPECT_EQ(childTexts(a), "WorkspaceFolder-0 ChannelNode-5");
    EXPECT_TRUE(workspaces->deleteChildNodeRecursive(rootId(), x, batch));
    EXPECT_EQ(childTexts(a), "WorkspaceFolder-0");
    EXPECT_TRUE(workspaces->deleteChildNodeRecursive(rootId(), x, batch));
    EXPECT_EQ(childTexts(b), "ChannelNode-6");
    // Three copies took three calls; a fourth finds nothing and says so.
    EXPECT_FALSE(workspaces->deleteChildNodeRecursive(rootId(), x, batch));

    // A workspace is no child the root can lose this way.
    {
        CoreLogCapture log;
        EXPECT_FALSE(workspaces->deleteChildNodeRecursive(rootId(), b, batch));
        EXPECT_EQ(log.matching("Tried to delete child NodeIDPtr(Workspace-1) from a Node not contained by WorkspaceSource!").size(),
                  1u);
        EXPECT_EQ(childTexts(rootId()), "Workspace-0 Workspace-1");
    }

    // The new identity goes to the end of each list that held the old one.
    const NodeIDPtr oldId = channelId(6);
    const NodeIDPtr newId = channelId(60);
    // F now gets 6, 7 and B holds 6, 8, so in both lists the old id stands first and its
    // replacement visibly moves to the end.
    workspaces->addChildNode(f, oldId, batch);
    workspaces->addChildNode(f, channelId(7), batch);
    workspaces->addChildNode(b, channelId(8), batch);
    workspaces->replaceNode(oldId, newId, batch);
    EXPECT_EQ(childTexts(f), "ChannelNode-7 ChannelNode-60");
    EXPECT_EQ(childTexts(b), "ChannelNode-8 ChannelNode-60");
    EXPECT_EQ(*workspaces->getReplacedNodeID(newId), *oldId);
    // Events arrive through queues, which must be empty before the list is read. One replacement
    // gives one event, even with two lists changed.
    VelmorTest::drainNamedQueues();
    EXPECT_EQ(events.replaced(), std::vector<std::string>{"ChannelNode-6 -> ChannelNode-60"});
}

TEST_F(WorkspaceSourceTest, SearchesByNameAndByIdentityAnswerOnlyForWorkspaces)
{
    auto workspaces = open();
    const WorkspaceSource::Saver batch = saver();
    const NodeIDPtr minutes = workspaces->addWorkspace("Minutes", batch);
    const NodeIDPtr other = workspaces->addWorkspace("Other", batch);
    const NodeIDPtr folder = workspaces->addWorkspaceFolder("Drafts", minutes, batch);
    workspaces->addChildNode(minutes, folder, batch);
    workspaces->addChildNode(folder, channelId(3), batch);

    EXPECT_TRUE(workspaces->containsByName("Minutes", false));
    EXPECT_FALSE(workspaces->containsByName("MINUTES", false));
    // Folders are inside workspaces, not at the root.
    EXPECT_FALSE(workspaces->containsByName("Drafts", true));
    EXPECT_TRUE(workspaces->containsByName(minutes, "Drafts", false));

    // The document sits one folder down, so the last argument decides: true goes into folders,
    // false stays with the direct children.
    EXPECT_TRUE(workspaces->contains(minutes, channelId(3), true));
    EXPECT_FALSE(workspaces->contains(minutes, channelId(3), false));
    EXPECT_EQ(idTexts(workspaces->workspacesContainingNode(channelId(3))), "Workspace-0");
    EXPECT_EQ(idTexts(workspaces->workspacesNotContainingNode(channelId(3))), "Workspace-1");

    {
        CoreLogCapture log;
        EXPECT_FALSE(workspaces->contains(rootId(), channelId(3), true));
        EXPECT_EQ(log.matching("Cannot search non-WorkspaceSource node NodeIDPtr(WorkspaceRoot-0) for node NodeIDPtr(ChannelNode-3)!").size(),
                  1u);
    }

    const NodeIDPtr unknown = workspaceId(99);
    // A try block and not EXPECT_THROW, because the exception is also inspected for the identity
    // attached to it.
    try {
        workspaces->contains(unknown, channelId(3), true);
        ADD_FAILURE() << "no WorkspaceNotFound";
    } catch (const WorkspaceSourceImpl::WorkspaceNotFound& notFound) {
        const NodeIDPtr* carried = boost::get_error_info<WorkspaceSourceImpl::errinfo_workspace>(notFound);
        // get_error_info gives a null pointer when nothing is attached. What it points to is
        // itself a NodeIDPtr, hence the two dereferences.
        ASSERT_TRUE(carried);
        EXPECT_EQ(**carried, *unknown);
    }

    // A deleted folder stays listed in its workspace and cannot be
    // searched: the collecting scan logs it and keeps what it had, the
    // other passes it on.
    const NodeIDPtr gone = workspaces->addWorkspaceFolder("Gone", other, batch);
    workspaces->addChildNode(other, gone, batch);
    // The folder's node goes but its entry in Other stays, and that stale entry is what the scans
    // below run into.
    workspaces->deleteWorkspaceFolder(*gone, batch);
    {
        CoreLogCapture log;
        // Minutes is scanned before Other, so Workspace-0 is already collected when the folder in
        // Other fails.
        EXPECT_EQ(idTexts(workspaces->workspacesContainingNode(channelId(3))), "Workspace-0");
        EXPECT_EQ(log.matching("Unexpected error finding workpsaces").size(), 1u);
    }
    EXPECT_THROW(workspaces->workspacesNotContainingNode(channelId(3)), WorkspaceSourceImpl::WorkspaceNotFound);
}

TEST_F(WorkspaceSourceTest, AFailedSaveKeepsThePreviousFileAndRaisesNoInvalidation)
{
    auto workspaces = open();
    workspaces->addWorkspace("Kept", saver());
    const std::string before = VelmorTest::readFile(dataFile());
    RootInvalidations invalidations;
    CoreLogCapture log;
    {
        VelmorTest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        // Declared after the limit and so destroyed before it: the save runs while the limit still
        // holds. Declared the other way round, the save would come after the limit had ended.
        const WorkspaceSource::Saver batch = saver();
        for (int i = 0; i < 20; ++i) {
            workspaces->addWorkspace("A longer name that needs more room " + std::to_string(i), batch);
        }
    }
    const auto failures = log.onChannel("Persistent");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, "ERROR");
    EXPECT_EQ(failures[0].message.rfind("std::exception when trying to save ", 0), 0u) << failures[0].message;
    EXPECT_NE(failures[0].message.find("persistPath: " + dataFile().string()), std::string::npos);
    // The signal stands for a written file, so a save that failed must not send it.
    EXPECT_EQ(invalidations.count.load(), 0);
    EXPECT_EQ(VelmorTest::readFile(dataFile()), before);

    // The twenty workspaces were in memory only; the reopened store reads the old file with Kept
    // as its one entry.
    open();
    EXPECT_EQ(childTexts(rootId()), "Workspace-0");
}

TEST_F(WorkspaceSourceTest, AnUnreadableFileIsMovedAsideBeforeTheFirstSave)
{
    // Opened once to learn the path, then shut down and released before the garbage is written, so
    // the next open() finds no store to close and reads the file as it was left.
    open();
    const fs::path file = dataFile();
    store->shutdown();
    store.reset();
    const std::string garbage = "this is not an archive of workspaces\n\x01\x02\x03";
    VelmorTest::writeFile(file, garbage);

    CoreLogCapture log;
    auto workspaces = open();
    const auto failed = log.matching("Error loading Workspaces from " + file.string());
    EXPECT_EQ(failed.size(), 1u);
    // Loading leaves the bad file where it is; the copy appears only with the first save.
    EXPECT_FALSE(fs::exists(file.string() + ".unreadable"));

    // The save would replace the file, so its old bytes first move to the .unreadable name and
    // remain there unchanged.
    workspaces->addWorkspace("After", saver());
    EXPECT_EQ(VelmorTest::readFile(file.string() + ".unreadable"), garbage);
    workspaces = open();
    EXPECT_EQ(childTexts(rootId()), "Workspace-0");
    EXPECT_EQ(workspaces->getNode(*workspaceId(0))->getTitle(), "After");
}

TEST_F(WorkspaceSourceTest, EditsOnTwoThreadsWhileAThirdListsThroughTheNodeModelAllSurvive)
{
    auto workspaces = open();
    NodeIDPtr left;
    NodeIDPtr right;
    {
        const WorkspaceSource::Saver batch = saver();
        left = workspaces->addWorkspace("Left", batch);
        right = workspaces->addWorkspace("Right", batch);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::atomic<bool> listerFailed{false};
    std::atomic<int> lists{0};
    // Each round adds two documents and removes one. From base 1000000 the first round keeps
    // 1000000 and drops 1000001, the second keeps 1000002, so a finished workspace holds the even
    // ids in order. The two ranges would meet only after 500,000 rounds on the left.
    const auto edit = [&](const NodeIDPtr& workspace, std::int64_t base, int& made) {
        while (std::chrono::steady_clock::now() < until) {
            // A saver per round, so one thread's batch can be written while the other is still
            // editing.
            const WorkspaceSource::Saver batch = saver();
            const NodeIDPtr kept = channelId(base + 2 * made);
            const NodeIDPtr dropped = channelId(base + 2 * made + 1);
            workspaces->addChildNode(workspace, dropped, batch);
            workspaces->addChildNode(workspace, kept, batch);
            workspaces->moveChildNode(workspace, dropped, 0, batch);
            workspaces->deleteChildNodeRecursive(workspace, dropped, batch);
            ++made;
        }
    };
    // Plain integers are enough: each is changed by one thread and read after that thread was
    // joined.
    int leftMade = 0;
    int rightMade = 0;
    std::thread lister([&] {
        try {
            while (std::chrono::steady_clock::now() < until) {
                for (const NodeIDPtr& id : {rootId(), left, right}) {
                    const NodePtr node = NodeFactory::sharedPtr()->getNode(id);
                    node->getAllChildIDs(Node::RegenerateSync);
                }
                ++lists;
            }
        } catch (...) {
            // An exception leaving a thread's function would end the whole program through
            // std::terminate, so it becomes a flag that the test checks after the join.
            listerFailed = true;
        }
    });
    std::thread first([&] { edit(left, 1000000, leftMade); });
    std::thread second([&] { edit(right, 2000000, rightMade); });
    first.join();
    second.join();
    lister.join();
    EXPECT_FALSE(listerFailed.load());
    EXPECT_GT(lists.load(), 0);
    ASSERT_GT(leftMade, 0);
    ASSERT_GT(rightMade, 0);

    // Checked after a reload, so edits missing from the file would show as well as edits lost in
    // memory.
    workspaces = open();
    for (const auto& [workspace, base, made] : {std::tuple{left, 1000000, leftMade}, std::tuple{right, 2000000, rightMade}}) {
        const NodeIDListPtr children = workspaces->listChildrenFor(*workspace);
        ASSERT_TRUE(children);
        ASSERT_EQ(children->size(), static_cast<std::size_t>(made));
        for (int i = 0; i < made; ++i) {
            EXPECT_EQ(*(*children)[i], *channelId(base + 2 * i));
        }
    }
}

TEST_F(WorkspaceSourceTest, ChildListsAreTheStoredOnesAndTheirStampsMoveOnlyWithAChange)
{
    auto workspaces = open();
    const WorkspaceSource::Saver batch = saver();
    const NodeIDPtr w = workspaces->addWorkspace("W", batch);
    workspaces->addChildNode(w, channelId(1), batch);
    // Compares the pointers: two calls give the same list object, not two equal copies.
    EXPECT_EQ(workspaces->listChildrenFor(*w), workspaces->listChildrenFor(*w));
    // Other classes, and workspaces the source does not hold, list nothing.
    EXPECT_FALSE(workspaces->listChildrenFor(*channelId(1)));
    EXPECT_FALSE(workspaces->listChildrenFor(*workspaceId(50)));

    const Time::SteadyTimePoint stamp = workspaces->getChildListExpiryFor(*w, {});
    // 2 was never in the list, so nothing is removed and the stamp stays.
    workspaces->deleteChildNode(w, channelId(2), batch);
    EXPECT_EQ(workspaces->getChildListExpiryFor(*w, {}), stamp);
    // A removal marks the list changed at the time it was made.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return Time::currentSteadyTime() > stamp; }));
    // Taken after the clock has passed the old stamp. The new one must lie between this moment and
    // the check that follows, so an unchanged stamp fails.
    const Time::SteadyTimePoint beforeRemoval = Time::currentSteadyTime();
    workspaces->deleteChildNode(w, channelId(1), batch);
    EXPECT_GE(workspaces->getChildListExpiryFor(*w, {}), stamp);
    EXPECT_GE(workspaces->getChildListExpiryFor(*w, {}), beforeRemoval);
    EXPECT_LE(workspaces->getChildListExpiryFor(*w, {}), Time::currentSteadyTime());
    EXPECT_EQ(childTexts(w), "");

    // An unknown workspace gets the largest signed 64-bit count, which no real change time can
    // exceed.
    EXPECT_EQ(workspaces->getChildListExpiryFor(*workspaceId(50), {}).time_since_epoch().count(),
              9223372036854775807LL);
    const Time::SteadyTimePoint rootStamp = workspaces->getChildListExpiryFor(*rootId(), {});
    EXPECT_EQ(workspaces->getChildListExpiryFor(*NodeID::make(NodeClasses::WorkspaceRoot, 7), {}), rootStamp);
}

TEST_F(WorkspaceSourceTest, RenamingRetitlesTheHeldNodeAndAnnouncesAFolderToItsParent)
{
    auto workspaces = open();
    const WorkspaceSource::Saver batch = saver();
    const NodeIDPtr w = workspaces->addWorkspace("Old", batch);
    const NodePtr held = workspaces->getNode(*w);
    WorkspaceSource::renameWorkspace(w, "New");
    // The node was fetched before the rename, so the title changes in the object others already
    // hold and no new lookup is needed.
    EXPECT_EQ(held->getTitle(), "New");

    CoreLogCapture log;
    workspaces->renameWorkspace(*workspaceId(9), "Nobody", batch);
    EXPECT_EQ(log.matching("Workspace for ID Workspace-9 cannot be found - aborting workspace rename").size(), 1u);

    const NodeIDPtr folder = WorkspaceSource::addWorkspaceFolder("Drafts", w);
    std::vector<std::string> announced;
    // Connected after the folder was made, so its creation cannot add to the list. Declared after
    // announced, the connection also ends before the vector it writes to.
    const boost::signals2::scoped_connection watch = WorkspaceSource::workspaceChildrenChanged.connect(
        [&announced](const NodeIDPtr& id) { announced.push_back(id->toString()); });
    EXPECT_EQ(*workspaces->renameWorkspaceFolder(*folder, "Final", batch), *folder);
    EXPECT_EQ(workspaces->getNode(*folder)->getTitle(), "Final");
    // The folder was never added to W's children; the parent given to addWorkspaceFolder() is
    // enough to find whom to tell.
    EXPECT_EQ(announced, std::vector<std::string>{"Workspace-0"});
    const auto called = log.matching("Rename workspace folder called. Node: WorkspaceFolder-0 Requested Name: Final");
    ASSERT_EQ(called.size(), 1u);
    EXPECT_EQ(called[0].level, "ERROR");
}

TEST_F(WorkspaceSourceTest, NameSearchesSeeTitlesOfEveryClassButTheLocalTwinOnlyAmongDirectLocalFiles)
{
    const auto local = boost::make_shared<VelmorTest::LocalNodesDouble>();
    // Both local files have the same title, so a match can be told apart only by its place: one
    // directly in Both, the other in a folder.
    const NodeIDPtr direct = NodeID::make(NodeClasses::LocalFile, 1);
    const NodeIDPtr nested = NodeID::make(NodeClasses::LocalFile, 2);
    local->nodes = {boost::make_shared<Node>(*direct, "Notes.txt"), boost::make_shared<Node>(*nested, "Notes.txt")};
    app.setLocalDataStore(local);
    auto workspaces = open();
    // Gives the server document a title that name searches can find; without a node for it there
    // would be just an id.
    store->getBridgeDelegateNodeSource()->addNode(boost::make_shared<Node>(*channelId(3), "Notes.txt"));

    const WorkspaceSource::Saver batch = saver();
    const NodeIDPtr both = workspaces->addWorkspace("Both", batch);
    const NodeIDPtr deep = workspaces->addWorkspace("Deep", batch);
    const NodeIDPtr folder = workspaces->addWorkspaceFolder("Sub", deep, batch);
    workspaces->addChildNode(both, channelId(3), batch);
    workspaces->addChildNode(both, direct, batch);
    workspaces->addChildNode(deep, channelId(3), batch);
    workspaces->addChildNode(deep, folder, batch);
    workspaces->addChildNode(folder, nested, batch);

    // Both also lists a server document of that name ahead of the local file; it is passed over
    // because it is not local.
    EXPECT_EQ(*workspaces->localNodeOfSameName(both, "Notes.txt"), *direct);
    // Deep has the name twice, but the direct one is the server document and the local one lies in
    // a folder.
    EXPECT_FALSE(workspaces->localNodeOfSameName(deep, "Notes.txt"));
    EXPECT_FALSE(workspaces->localNodeOfSameName(both, "notes.txt"));

    // The server document counts for the name; the folder's file only
    // when the search goes down.
    workspaces->deleteChildNode(deep, channelId(3), batch);
    // With the document gone, the name is left in the folder only, so the flag decides.
    EXPECT_FALSE(workspaces->containsByName(deep, "Notes.txt", false));
    EXPECT_TRUE(workspaces->containsByName(deep, "Notes.txt", true));
    EXPECT_TRUE(workspaces->containsByName(both, "Notes.txt", false));
}
