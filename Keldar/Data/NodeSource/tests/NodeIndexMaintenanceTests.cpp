// The node index's consistency test, rebuild and end of sync, and the
// search runner, over a real data-store folder and the encrypted index.

#include "Keldar/Data/NodeSource/tests/NodeIndexTestStore.h"

#include "Keldar/Data/Search.h"
#include "Keldar/Data/NodeSource/SearchRunner.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/filesystem/operations.hpp>
#include <lucene++/LuceneHeaders.h>
#include <lucene++/SegmentInfos.h>

#include <regex>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::ChannelNodeSpec;
using VelmorTest::CoreLogCapture;
using VelmorTest::TestApplication;

// Runs the real node index through its life: open, write, check, rebuild, end of sync and
// shutdown, judging the result by search hits, log lines, commit generations and the folders left
// on disk. Tests call open() first, write batches through the helpers, then close and open again
// where the files or keys have to change in between. Each open() makes a new store over the same
// folder, so what a later open finds comes from disk. Every file written hangs below folder 1 and
// carries one search word, which lets a test tell its batches apart by query.
class NodeIndexMaintenanceTest : public VelmorTest::NodeIndexStoreTest {
protected:
    // Ids run from first to first + count - 1, so writeFiles(10, 3, "alpha") makes nodes 10, 11
    // and 12. The word goes only into the token stream, not into the name. Five threads do the
    // writing, so the order is not fixed, but the call waits until all are done.
    void writeFiles(int64_t first, int count, const std::string& word, bool committedByCaller = false)
    {
        std::vector<NodePtr> nodes;
        for (int i = 0; i < count; ++i) {
            ChannelNodeSpec spec;
            spec.id = first + i;
            spec.parent = 1;
            spec.name = "File " + std::to_string(first + i);
            spec.path = "/Root/" + spec.name;
            spec.words = {word};
            nodes.push_back(makeNode(spec));
        }
        writeAll(nodes, committedByCaller);
    }

    // The latest commit's generation, from the index's file names alone.
    int64_t commitGeneration() const
    {
        // A commit writes a segments_N file with a higher N, so comparing two results shows
        // whether a commit happened in between. Reading file names needs neither a key nor an open
        // reader.
        return Lucene::SegmentInfos::getCurrentSegmentGeneration(
            Lucene::FSDirectory::listAll(Lucene::StringUtils::toUnicode(indexPath().string())));
    }

    // Stamps folder 1 at 3 s, writes a file below it at 4 s (checking that
    // the file is cached) and gives the folder's stamp then.
    int64_t stampOfRootAfterAWriteBelowIt()
    {
        const NodeIDPtr root = NodeID::makeChannelNodeID(1);
        // Any value but 0 stops the clock at that time; 0 would bring back the real steady clock.
        fixedNanos = 3'000'000'000;
        // The result is dropped on purpose: the call is made so that the folder has its stamp at 3
        // s. The last call then gives 3'000'000'000 if the write left the stamp alone, or
        // 4'000'000'000 if it renewed it.
        index()->getChildListExpiryFor(*root, {});
        fixedNanos = 4'000'000'000;
        writeFiles(30, 1, "gamma");
        EXPECT_TRUE(index()->getNodeFromCacheIfExists(30));
        return index()->getChildListExpiryFor(*root, {}).time_since_epoch().count();
    }

    // A set, because writes from several threads give no dependable order. Ids come back in text
    // form, such as "ChannelNode-50".
    std::set<std::string> hitsFor(const std::wstring& text)
    {
        return textsOf(index()->listResultsFor(Search(Search::UserGlobal(), text)));
    }

    // The folders a rebuild set aside beside the index.
    std::vector<std::string> setAsideFolders() const
    {
        // The whole name must match, so neither the live "NodeIndex" folder nor a file such as
        // "NodeIndex-notes.txt" is counted.
        static const std::regex name("NodeIndex-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(indexPath().parent_path())) {
            const std::string file = entry.path().filename().string();
            if (std::regex_match(file, name)) {
                found.push_back(file);
            }
        }
        // Directory iteration has no defined order; sorting makes the result repeatable.
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(NodeIndexMaintenanceTest, HealthyIndexesOfAnySizeAreConsistent)
{
    open();
    CoreLogCapture capture;
    EXPECT_TRUE(index()->isConsistent());
    EXPECT_EQ(index()->getMinimumVersionNumber(), 2);
    EXPECT_EQ(index()->getOpenFailureReason(), NodeIndexImpl::OpenedWithWriter);
    writeFiles(10, 30, "alpha");
    EXPECT_TRUE(index()->isConsistent());
    const auto checking = capture.matching("Checking node index with query " + indexPath().string());
    // One line for each of the two checks, on the empty index and on the one with 30 files. It is
    // an ASSERT because the first entry is read next.
    ASSERT_EQ(checking.size(), 2u);
    EXPECT_EQ(checking[0].channel, "NodeIndexImpl");
    EXPECT_EQ(checking[0].level, "WARN");
    EXPECT_EQ(capture.matching("Done checking node index in ").size(), 2u);
    EXPECT_EQ(index()->getIndexPath(), indexPath().string());
}

TEST_F(NodeIndexMaintenanceTest, AFolderWithoutItsCommitFileIsNotOpenedAndIsInconsistent)
{
    fs::create_directories(indexPath());
    // A segments.gen with no segments_N beside it makes the folder look like an index that has
    // lost its commit. An empty new folder would not show this case.
    VelmorTest::writeFile(indexPath() / "segments.gen", "");
    CoreLogCapture capture;
    open();
    EXPECT_EQ(capture.matching("Index at " + indexPath().string() + " is missing segments_xx file").size(), 1u);
    EXPECT_EQ(index()->getOpenFailureReason(), NodeIndexImpl::MissingSegmentFiles);

    EXPECT_FALSE(index()->isConsistent());
    // The number logged is the value of the failure reason: 1 here for MissingSegmentFiles, 2 for
    // WriterOpenFailed in the next test.
    EXPECT_EQ(capture.matching("Index " + indexPath().string() + " is not consistent as opening failed with 1").size(),
              1u);
    // Nothing is read or written, and nothing fails.
    const NodeIDListPtr hits = index()->listResultsFor(Search(Search::UserGlobal(), L"alpha"));
    ASSERT_TRUE(hits);
    EXPECT_TRUE(hits->empty());
    EXPECT_TRUE(index()->listChildrenFor(*NodeID::makeChannelNodeID(1))->empty());
    EXPECT_FALSE(index()->getNode(*NodeID::makeChannelNodeID(10)));
    EXPECT_EQ(index()->getMinimumVersionNumber(), 2);
    index()->remove(*NodeID::makeChannelNodeID(10));
    index()->commit();
    index()->syncFinished();
    // Without a writer manager a write stops before the parent: only the
    // node is cached.
    EXPECT_EQ(stampOfRootAfterAWriteBelowIt(), 3'000'000'000);

    // The opposite half: a segments_1 is there but segments.gen is not. The capture still runs, so
    // it sees this second open too.
    fs::remove_all(indexPath());
    fs::create_directories(indexPath());
    VelmorTest::writeFile(indexPath() / "segments_1", "");
    close();
    open();
    EXPECT_EQ(capture.matching("Index at " + indexPath().string() + " is missing segments.gen file").size(), 1u);
    EXPECT_FALSE(index()->isConsistent());
}

TEST_F(NodeIndexMaintenanceTest, AnIndexWrittenUnderAnotherKeyOpensTheStoreAndIsInconsistent)
{
    open();
    writeFiles(10, 20, "alpha");
    close();

    // The key list has to change while the store is closed, so that the next open meets files
    // written under seed 1 with the keys of seed 2.
    useKeys(2);
    CoreLogCapture capture;
    ASSERT_NO_THROW(open());
    EXPECT_EQ(index()->getOpenFailureReason(), NodeIndexImpl::WriterOpenFailed);
    EXPECT_FALSE(index()->isConsistent());
    EXPECT_EQ(capture.matching("is not consistent as opening failed with 2").size(), 1u);
    EXPECT_TRUE(hitsFor(L"alpha").empty());

    // What the sync does next: a rebuild gives a usable index under the new key.
    index()->rebuild();
    EXPECT_TRUE(index()->isConsistent());
    writeFiles(50, 2, "beta");
    EXPECT_EQ(hitsFor(L"beta"), (std::set<std::string>{"ChannelNode-50", "ChannelNode-51"}));
}

// The second failed open in a row: the writer manager's recovery has
// deleted the index, and the rebuild starts a new one.
TEST_F(NodeIndexMaintenanceTest, ARefusedIndexAlreadyDeletedByTheRecoveryIsRebuilt)
{
    open();
    writeFiles(10, 2, "alpha");
    close();
    // Stands in for the first failed open. The marker lies beside the index folder, not in it, and
    // with it present the refused open below also deletes the index.
    VelmorTest::writeFile(indexPath().parent_path() / "error_flag", "");

    useKeys(2);
    ASSERT_NO_THROW(open());
    EXPECT_EQ(index()->getOpenFailureReason(), NodeIndexImpl::WriterOpenFailed);
    ASSERT_FALSE(fs::exists(indexPath()));
    EXPECT_FALSE(index()->isConsistent());

    index()->rebuild();
    // With the index already gone, the rebuild has no old folder to move, unlike a rebuild over an
    // existing one.
    EXPECT_TRUE(setAsideFolders().empty());
    EXPECT_TRUE(index()->isConsistent());
    writeFiles(20, 1, "beta");
    EXPECT_EQ(hitsFor(L"beta"), std::set<std::string>{"ChannelNode-20"});
}

// Faults that are not the index's own still fail the open, and the login.
TEST_F(NodeIndexMaintenanceTest, AnUnloadedKeyListOrAnUnreadableFolderStillFailsTheOpen)
{
    TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>(false));
    EXPECT_ANY_THROW(open());
    // open() sets store before init() throws, so a half-initialised store is left here. Dropping
    // it directly keeps the next open(), or TearDown, from calling shutdown() on it through
    // close().
    store.reset();
    EXPECT_FALSE(fs::exists(indexPath() / "segments.gen"));

    useKeys(1);
    fs::remove_all(indexPath());
    VelmorTest::writeFile(indexPath(), "a file where the index folder belongs");
    EXPECT_THROW(open(), fs::filesystem_error);
    store.reset();
}

TEST_F(NodeIndexMaintenanceTest, AGarbledCompoundFileBehindAValidCommitIsInconsistent)
{
    open();
    writeFiles(10, 20, "alpha");
    index()->syncFinished();
    close();

    // The segments' data behind the commit: compound files, or, when a
    // background merge left one segment too big to be compound, its files.
    std::vector<fs::path> compound;
    // Kept apart from the compound files as a fallback, since overwriting nothing would leave a
    // healthy index and prove nothing.
    std::vector<fs::path> data;
    for (const fs::directory_entry& entry : fs::directory_iterator(indexPath())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".cfs") {
            compound.push_back(entry.path());
        } else if (name.rfind("segments", 0) != 0 && name != "write.lock") {
            // The segments files and the lock are left out: the commit must stay readable for the
            // open to succeed and the damage to show up only later.
            data.push_back(entry.path());
        }
    }
    if (compound.empty()) {
        compound = data;
    }
    ASSERT_FALSE(compound.empty());
    for (const fs::path& file : compound) {
        VelmorTest::writeFile(file, "garbled");
    }

    CoreLogCapture capture;
    open();
    // Opening succeeds although the data is garbled, so the open reason alone does not prove an
    // index usable. The query run by isConsistent() is what meets the damage, and the closing log
    // line still appears after the exception.
    EXPECT_EQ(index()->getOpenFailureReason(), NodeIndexImpl::OpenedWithWriter);
    EXPECT_FALSE(index()->isConsistent());
    EXPECT_EQ(capture.matching("LuceneException caught trying to check consistency of index with query").size(), 1u);
    EXPECT_EQ(capture.matching("Done checking node index in ").size(), 1u);
}

// A sync run commits the index once for a batch of applied nodes: its
// writes are found at once but commit nothing of their own, where each
// lone idle write commits.
TEST_F(NodeIndexMaintenanceTest, WritesCommittedByTheCallerAreFoundAtOnceAndCommitOnlyWithItsCommit)
{
    open();
    const int64_t opened = commitGeneration();
    writeFiles(10, 1, "alpha");
    const int64_t afterIdleWrite = commitGeneration();
    EXPECT_GT(afterIdleWrite, opened);

    writeFiles(20, 40, "beta", true);
    EXPECT_EQ(hitsFor(L"beta").size(), 40u);
    EXPECT_EQ(commitGeneration(), afterIdleWrite);
    index()->commit();
    // Exactly one generation more for 40 writes; a commit per write would have raised it much
    // further.
    EXPECT_EQ(commitGeneration(), afterIdleWrite + 1);

    open();
    EXPECT_EQ(hitsFor(L"beta").size(), 40u);
    EXPECT_EQ(hitsFor(L"alpha").size(), 1u);
}

TEST_F(NodeIndexMaintenanceTest, RebuildSetsTheOldIndexAsideUntilTheNextFinishedSync)
{
    open();
    writeFiles(10, 5, "alpha");
    ASSERT_EQ(hitsFor(L"alpha").size(), 5u);

    index()->rebuild();
    const std::vector<std::string> first = setAsideFolders();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(fs::is_directory(indexPath()));
    EXPECT_TRUE(hitsFor(L"alpha").empty());
    EXPECT_FALSE(index()->getNodeFromIndex(*NodeID::makeChannelNodeID(10)));
    EXPECT_TRUE(index()->isConsistent());

    writeFiles(20, 1, "beta");
    EXPECT_EQ(hitsFor(L"beta"), std::set<std::string>{"ChannelNode-20"});
    // No sync has finished since the first rebuild, so its folder must survive this one and a
    // second must join it under another name.
    index()->rebuild();
    const std::vector<std::string> both = setAsideFolders();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0], both[1]);
    EXPECT_TRUE(hitsFor(L"beta").empty());

    // Another file beside the index is not ours to remove.
    VelmorTest::writeFile(indexPath().parent_path() / "NodeIndex-notes.txt", "kept");
    index()->syncFinished();
    EXPECT_TRUE(setAsideFolders().empty());
    EXPECT_TRUE(fs::exists(indexPath().parent_path() / "NodeIndex-notes.txt"));
    EXPECT_TRUE(index()->isConsistent());
}

TEST_F(NodeIndexMaintenanceTest, AfterShutdownNothingIsWrittenAndTheEndOfSyncIsQuiet)
{
    open();
    writeFiles(10, 2, "alpha");
    index()->rebuild();
    ASSERT_EQ(setAsideFolders().size(), 1u);
    // Shuts down the index alone; the store stays open, so the calls below still reach the index
    // object.
    index()->shutdown();

    CoreLogCapture capture;
    index()->syncFinished();
    EXPECT_TRUE(capture.lines().empty());
    // The folder set aside stays: the end of sync did not commit.
    EXPECT_EQ(setAsideFolders().size(), 1u);
    EXPECT_TRUE(index()->listResultsFor(Search(Search::UserGlobal(), L"alpha"))->empty());
    EXPECT_TRUE(index()->isConsistent());

    // A write is dropped, but the node is cached and its parent's list
    // expires as if it had been written.
    EXPECT_EQ(stampOfRootAfterAWriteBelowIt(), 4'000'000'000);
    EXPECT_TRUE(index()->listResultsFor(Search(Search::UserGlobal(), L"gamma"))->empty());
}

TEST_F(NodeIndexMaintenanceTest, TheSearchRunnerRunsTheNodesSearchAtEveryListing)
{
    open();
    writeFiles(10, 3, "alpha");
    SearchRunner runner(store);
    std::vector<std::string> classes;
    for (const NodeClass& nodeClass : runner.getChildListerClasses()) {
        classes.push_back(nodeClass.getModelName());
    }
    EXPECT_EQ(classes, (std::vector<std::string>{NodeClasses::Search.getModelName(),
                                                 NodeClasses::SavedSearch.getModelName(),
                                                 NodeClasses::FavouritesRoot.getModelName(),
                                                 NodeClasses::PinboardGroup.getModelName()}));

    // The fixture installs a double as search factory, and the cast gives access to putNode(). It
    // would yield null with the real factory, hence the ASSERT.
    const auto searches
        = boost::dynamic_pointer_cast<VelmorTest::ComponentDouble<SearchFactory>>(store->getSearchFactory());
    ASSERT_TRUE(searches);
    const NodeIDPtr searchID = NodeID::make(NodeClasses::Search, 4);
    const auto searchNode = boost::make_shared<Node>(*searchID, "alpha search");
    searchNode->setSearch(boost::make_shared<const Search>(Search::UserGlobal(), L"alpha"));
    searches->putNode(searchNode);

    EXPECT_EQ(textsOf(runner.listChildrenFor(*searchID)).size(), 3u);
    // The fourth file is written after the first listing, so a count of 4 shows that the query ran
    // again and no earlier result was reused.
    writeFiles(20, 1, "alpha");
    EXPECT_EQ(textsOf(runner.listChildrenFor(*searchID)).size(), 4u);

    const Time::SteadyTimePoint before = Time::currentSteadyTime();
    // Even when handed the default time point, the runner answers with a time no earlier than the
    // one just read.
    EXPECT_GE(runner.getChildListExpiryFor(*searchID, Time::SteadyTimePoint()), before);

    CoreLogCapture capture;
    const NodeIDPtr bareID = NodeID::make(NodeClasses::Search, 5);
    searches->putNode(boost::make_shared<Node>(*bareID, "no search"));
    EXPECT_FALSE(runner.listChildrenFor(*bareID));
    const auto errors = capture.matching("has SearchRunner as a child lister, but has no Search object set!");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].channel, "SearchRunner");
    EXPECT_EQ(errors[0].level, "ERROR");
    // Id 6 was never put into the factory, so an unknown node gives null just as a node without a
    // search does. The errors were collected before this call and do not cover it.
    EXPECT_FALSE(runner.listChildrenFor(*NodeID::make(NodeClasses::Search, 6)));
}

} // namespace
