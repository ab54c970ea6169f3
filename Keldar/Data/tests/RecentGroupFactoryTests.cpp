#include "Keldar/Data/tests/RealSourcesStore.h"

#include "Keldar/Data/HistoryEntrySerialization.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/NodeViewedAction.h"
#include "Keldar/Data/RecentGroupFactoryImpl.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Server/ServerStatus.h"
#include "Ostrum/EventBus.h"
#include "Tarsik/LuceneHelpers.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/shared_ptr.hpp>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::TestGeolocation;

constexpr std::int64_t kRecentDayMs = 86400000;

NodeIDPtr recentChannelID(std::int64_t value)
{
    return NodeID::makeChannelNodeID(value);
}

class RecentGroupsTest : public VelmorTest::RealSourcesStoreTest {
protected:
    void SetUp() override
    {
        RealSourcesStoreTest::SetUp();
        static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({51.5, -0.12, 3.0});
        invalidations_ = Node::nodeInvalidatedChildren.connect([this](NodeIDPtr id) {
            if (id && id->getType() == NodeIDConcreteType<NodeIDTypes::RecentHistory_type>::type()) {
                std::lock_guard<std::mutex> lock(invalidatedMutex_);
                invalidated_.push_back(id->toString());
            }
        });
    }
    void TearDown() override
    {
        invalidations_.disconnect();
        static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({});
        RealSourcesStoreTest::TearDown();
    }

    boost::shared_ptr<RecentGroupFactoryImpl> recent() const
    {
        return boost::dynamic_pointer_cast<RecentGroupFactoryImpl>(store->getRecentGroupFactory());
    }
    fs::path historyPath() const { return DataStoreImpl::getBasePath("5e7a1d") / "RecentGroups.txt"; }

    static void view(const NodeIDPtr& id) { Node::nodeWasViewed(id, NodeViewedAction::View, ""); }

    static NodeIDPtr day(std::size_t index) { return RecentGroupFactoryImpl::historyNodes().at(index)->getIDPtr(); }
    static std::vector<std::string> dayTexts()
    {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < RecentGroupFactoryImpl::historyNodes().size(); ++i) {
            texts.push_back(day(i)->toString());
        }
        return texts;
    }

    // The identities listed under the day node, as text.
    std::vector<std::string> listedUnder(std::size_t dayIndex) const
    {
        std::vector<std::string> texts;
        const NodeIDListPtr listed = recent()->listChildrenFor(*day(dayIndex));
        for (const NodeIDPtr& id : *listed) {
            texts.push_back(id->toString());
        }
        return texts;
    }
    std::vector<std::string> historyTexts() const
    {
        std::vector<std::string> texts;
        for (const HistoryEntryPtr& entry : recent()->getRawHistory()) {
            texts.push_back(entry->getNodeID()->toString());
        }
        return texts;
    }

    std::vector<std::string> takeInvalidated()
    {
        std::lock_guard<std::mutex> lock(invalidatedMutex_);
        return std::exchange(invalidated_, {});
    }

    // A history file as another writer may have left it: one entry per
    // channel id, at the given times, newest first.
    void writeHistory(const std::vector<std::pair<std::int64_t, std::int64_t>>& idsAndMillis) const
    {
        HistoryBuffer buffer;
        for (const auto& [id, millis] : idsAndMillis) {
            buffer.push_back(boost::make_shared<HistoryEntry>(
                recentChannelID(id), Time::UTCTimePoint(std::chrono::milliseconds(millis)), 0.0, 0.0));
        }
        fs::create_directories(historyPath().parent_path());
        LocalStorage().openWriteArchive(Zyr::Crypto::KeyType::NodeState, historyPath(),
                                        [&buffer](boost::archive::text_oarchive& archive) { archive << buffer; });
    }

    void allowLocation(bool allow)
    {
        server->securityPolicy = SecurityPolicy::make(JsonWrapper::make(
            std::string(R"({"allowDeviceEncryption": true, "allowLocationDataCollection": )")
            + (allow ? "true" : "false") + "}"));
    }

private:
    boost::signals2::scoped_connection invalidations_;
    std::mutex invalidatedMutex_;
    std::vector<std::string> invalidated_;
};

TEST_F(RecentGroupsTest, ViewsListNewestFirstSurviveANewStoreAndAReviewMovesTheEntryWithItsViewState)
{
    openStore();
    for (std::int64_t id : {11, 12, 13}) {
        serveFile(*recentChannelID(id), "Doc " + std::to_string(id));
    }
    view(recentChannelID(11));
    view(recentChannelID(12));
    view(recentChannelID(13));
    EXPECT_EQ(listedUnder(0), (std::vector<std::string>{"ChannelNode-13", "ChannelNode-12", "ChannelNode-11"}));
    EXPECT_TRUE(listedUnder(1).empty());
    // A new document changes only today's list.
    EXPECT_EQ(takeInvalidated(), std::vector<std::string>(3, day(0)->toString()));

    recent()->updateRotation(recentChannelID(11), 90.0);
    recent()->updateScrollPos(recentChannelID(11), 0.25);
    recent()->updateHQMode(recentChannelID(11), true);

    openStore();
    EXPECT_EQ(listedUnder(0), (std::vector<std::string>{"ChannelNode-13", "ChannelNode-12", "ChannelNode-11"}));
    EXPECT_EQ(recent()->getRotation(recentChannelID(11)), 90.0);

    takeInvalidated();
    view(recentChannelID(11));
    EXPECT_EQ(listedUnder(0), (std::vector<std::string>{"ChannelNode-11", "ChannelNode-13", "ChannelNode-12"}));
    EXPECT_EQ(recent()->getRotation(recentChannelID(11)), 90.0);
    EXPECT_EQ(recent()->getScrollPos(recentChannelID(11)), 0.25);
    EXPECT_TRUE(recent()->getHQMode(recentChannelID(11)));
    EXPECT_EQ(recent()->getRawHistory().size(), 3u);
    // A moved entry may have left any day: all six lists are stale.
    EXPECT_EQ(takeInvalidated(), dayTexts());
}

TEST_F(RecentGroupsTest, TheCapDropsOneOldestEntryPerNewDocumentAndNeverShrinksALongerFile)
{
    struct Case {
        std::size_t inFile;
        std::int64_t viewed;
        std::size_t after;
        bool oldestDropped;
    };
    const Case cases[] = {
        {200, 5000, 200, true},  // a new document at the cap
        {200, 1, 200, false},    // one already present moves: 199, then 200 again
        {230, 5000, 230, true},  // a longer file loads whole and keeps its length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inFile);
        closeStore();
        std::vector<std::pair<std::int64_t, std::int64_t>> entries;
        const std::int64_t now = Time::toInt64Millis(Time::currentUTCTime());
        for (std::size_t i = 1; i <= c.inFile; ++i) {
            entries.emplace_back(static_cast<std::int64_t>(i), now - static_cast<std::int64_t>(i) * 1000);
        }
        writeHistory(entries);
        openStore();
        ASSERT_EQ(recent()->getRawHistory().size(), c.inFile);
        serveFile(*recentChannelID(c.viewed), "Viewed");
        view(recentChannelID(c.viewed));

        const std::vector<std::string> history = historyTexts();
        EXPECT_EQ(history.size(), c.after);
        EXPECT_EQ(history.front(), recentChannelID(c.viewed)->toString());
        const std::string oldest = recentChannelID(static_cast<std::int64_t>(c.inFile))->toString();
        EXPECT_EQ(std::find(history.begin(), history.end(), oldest) == history.end(), c.oldestDropped);
    }
}

TEST_F(RecentGroupsTest, OnlyPersistedFilesWithTheirDataAreRecordedAndANotebookCountsAsItsDocument)
{
    openStore();
    const NodePtr folder = serveFile(*recentChannelID(21), "Folder");
    folder->setNodeType(Node::NODE_TYPE_FOLDER);
    const NodeIDPtr browse = boost::make_shared<const NodeIDConcreteType<NodeIDTypes::BrowseChannelNode_type>>(22);
    serveFile(*browse, "Browse only");
    serveFile(*recentChannelID(23), "Pending upload")->setUploadDestination(recentChannelID(1));

    VelmorTest::CoreLogCapture capture;
    for (const NodeIDPtr& id : {recentChannelID(21), browse, recentChannelID(23), recentChannelID(24)}) {
        view(id);
    }
    EXPECT_TRUE(recent()->getRawHistory().empty());
    EXPECT_FALSE(fs::exists(historyPath()));
    const auto unknown = capture.matching("Received a nodeWasViewed message for ChannelNode-24");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].level, "ERROR");
    EXPECT_EQ(unknown[0].channel, "RecentGroupFactory");

    // A notebook made from document 25 is recorded as a view of 25; with
    // location allowed the entry carries the platform's fix.
    serveFile(*recentChannelID(25), "Source");
    const NodeIDPtr notebook = boost::make_shared<const NodeIDConcreteType<NodeIDTypes::NotebookFile_type>>(7);
    serveFile(*notebook, "Notes")->setSourceIDPtr(recentChannelID(25));
    allowLocation(true);
    view(notebook);
    serveFile(*recentChannelID(26), "Elsewhere");
    allowLocation(false);
    view(recentChannelID(26));

    const HistoryBuffer history = recent()->getRawHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1]->getNodeID()->toString(), "ChannelNode-25");
    EXPECT_EQ(history[1]->getLatitude(), 51.5);
    EXPECT_EQ(history[1]->getLongitude(), -0.12);
    EXPECT_EQ(history[0]->getNodeID()->toString(), "ChannelNode-26");
    EXPECT_EQ(history[0]->getLatitude(), 0.0);
    EXPECT_EQ(history[0]->getLongitude(), 0.0);
}

TEST_F(RecentGroupsTest, DayWindowsAreHalfOpenAndIdentityChangesNeverMergeTwoEntries)
{
    const std::int64_t today = Time::startOfTodayAsGMTMillis();
    writeHistory({{31, today},                          // exactly at the start of today
                  {32, today - 30 * 3600 * 1000},       // 30 hours before it
                  {33, today - 4 * kRecentDayMs - 1},   // just before the start of the day 4 days ago
                  {34, today - 4 * kRecentDayMs},       // at that start
                  {35, today - kRecentDayMs}});         // gone from the node factory
    openStore();
    for (std::int64_t id : {31, 32, 33, 34}) {
        serveFile(*recentChannelID(id), "Doc");
    }
    EXPECT_EQ(listedUnder(0), std::vector<std::string>{"ChannelNode-31"});
    EXPECT_TRUE(listedUnder(1).empty()); // 35 has no node
    EXPECT_EQ(listedUnder(2), std::vector<std::string>{"ChannelNode-32"});
    EXPECT_EQ(listedUnder(4), std::vector<std::string>{"ChannelNode-34"});
    EXPECT_EQ(listedUnder(5), std::vector<std::string>{"ChannelNode-33"});
    EXPECT_EQ(RecentGroupFactoryImpl::historyNodes()[2]->getTitle(), "2 days ago");
    EXPECT_EQ(RecentGroupFactoryImpl::historyNodes()[5]->getTitle(), "More than 4 days ago");

    // 32 onto 31, which has an entry: both stay as they are, nothing written.
    const std::string before = VelmorTest::readFile(historyPath());
    recent()->updateNodeID(recentChannelID(32), recentChannelID(31));
    recent()->updateNodeID(recentChannelID(40), recentChannelID(41));
    EXPECT_EQ(historyTexts(), (std::vector<std::string>{"ChannelNode-31", "ChannelNode-32", "ChannelNode-33",
                                                         "ChannelNode-34", "ChannelNode-35"}));
    EXPECT_EQ(VelmorTest::readFile(historyPath()), before);

    // Onto a free identity the entry follows and the file is written.
    recent()->updateNodeID(recentChannelID(32), recentChannelID(42));
    EXPECT_EQ(historyTexts()[1], "ChannelNode-42");
    EXPECT_NE(VelmorTest::readFile(historyPath()), before);

    recent()->removeFromHistory(*recentChannelID(35));
    EXPECT_EQ(historyTexts().size(), 4u);
}

TEST_F(RecentGroupsTest, NewAndUpdatedListDaySearchesOfTheIndexAndTheBadgesCountToday)
{
    openStore();
    const std::int64_t today = Time::startOfTodayAsGMTMillis();
    std::vector<NodePtr> nodes;
    const auto document = [&](std::int64_t id, std::int64_t added, std::int64_t synced, bool firstAdd) {
        const NodePtr node = boost::make_shared<Node>(
            *recentChannelID(id),
            JsonWrapper(fmt::format(R"({{"name": "Doc {0}", "nodeType": "FILE", "channelParent": 1, "syncTime": {1}}})",
                                    id, synced)),
            server);
        node->setAddedTime(added);
        node->setIsFirstAdd(firstAdd);
        nodes.push_back(node);
    };
    document(101, today + 1000, today + 1000, true);
    document(102, today + 2000, today + 2000, true);
    for (std::int64_t id = 201; id <= 205; ++id) {
        document(id, today - 3 * kRecentDayMs + 10, today + 3000, false);
    }
    // Exactly at the start of yesterday: in the closed ranges of yesterday
    // and the day before.
    document(301, today - kRecentDayMs, today - kRecentDayMs, true);
    writeAll(nodes);
    index()->commit();

    const auto hits = [](const NodeIDPtr& search) {
        std::set<std::string> texts;
        for (const NodeIDPtr& id : NodeFactory::sharedInstance().getNode(search)->getAllChildIDs(Node::RegenerateSync)) {
            texts.insert(id->toString());
        }
        return texts;
    };
    const NodeIDPtr newGroup = recent()->getNode(NodeIDConcreteType<NodeIDTypes::RecentGroup_type>(1))->getIDPtr();
    const NodeIDPtr updatedGroup = recent()->getNode(NodeIDConcreteType<NodeIDTypes::RecentGroup_type>(2))->getIDPtr();
    const NodeIDListPtr newSearches = recent()->listChildrenFor(*newGroup);
    const NodeIDListPtr updatedSearches = recent()->listChildrenFor(*updatedGroup);
    ASSERT_EQ(newSearches->size(), 5u);
    ASSERT_EQ(updatedSearches->size(), 5u);
    for (std::size_t d = 0; d < 5; ++d) {
        EXPECT_EQ(NodeFactory::sharedInstance().getNode(newSearches->at(d))->getTitle(),
                  RecentGroupFactoryImpl::sectionTitles()[d]);
        EXPECT_EQ(NodeFactory::sharedInstance().getNode(updatedSearches->at(d))->getTitle(),
                  RecentGroupFactoryImpl::sectionTitles()[d]);
    }
    EXPECT_EQ(hits(newSearches->at(0)), (std::set<std::string>{"ChannelNode-101", "ChannelNode-102"}));
    EXPECT_EQ(hits(newSearches->at(1)), std::set<std::string>{"ChannelNode-301"});
    EXPECT_EQ(hits(newSearches->at(2)), std::set<std::string>{"ChannelNode-301"});
    EXPECT_EQ(hits(newSearches->at(3)).size(), 5u);
    EXPECT_EQ(hits(updatedSearches->at(0)).size(), 5u); // 101 and 102 were first added today
    EXPECT_TRUE(hits(updatedSearches->at(2)).empty());
    // Each listing registers new searches.
    EXPECT_NE(recent()->listChildrenFor(*newGroup)->front()->getValue(), newSearches->front()->getValue());

    // A status change while no sync runs publishes today's counts.
    const NodePtr newNode = recent()->getNode(*newGroup);
    const NodePtr updatedNode = recent()->getNode(*updatedGroup);
    EXPECT_EQ(RecentGroupFactoryImpl::recentRoot()->getBadgeCount(), 0);
    const auto controller = boost::make_shared<SyncControllerRecorder>();
    EventBus::sharedInstance().raise(boost::make_shared<ServerStatus::SyncStatusChanged>(controller), DispatchType::Now);
    EXPECT_EQ(recent()->calculateNewUpdatedCountsForToday(), 21474836482);
    EXPECT_EQ(RecentGroupFactoryImpl::recentRoot()->getBadgeCount(), 7);
    EXPECT_EQ(newNode->getBadgeCount(), 2);
    EXPECT_EQ(updatedNode->getBadgeCount(), 5);

    // Counting again registers no further searches with the factory.
    const auto nextSearchNumber = [this] {
        return store->getSearchFactory()
            ->getSearchID(boost::make_shared<const Search>(Search::Programmatic(),
                                                           Lucene::newTermQuery(Lucene::newTerm(L"name", L"probe")),
                                                           Search::Relevance, Search::Descending, 1))
            .getValue();
    };
    const std::int64_t first = nextSearchNumber();
    recent()->updateNewUpdatedCountsForToday();
    recent()->calculateNewUpdatedCountsForToday();
    EXPECT_EQ(nextSearchNumber(), first + 1);
}

TEST_F(RecentGroupsTest, ACorruptFileStartsEmptyAndAFailedWriteKeepsTheHistoryInMemory)
{
    fs::create_directories(historyPath().parent_path());
    {
        fs::ofstream corrupt(historyPath());
        corrupt << "not an archive at all";
    }
    VelmorTest::CoreLogCapture capture;
    openStore();
    const auto loadErrors = capture.matching("Error loading recents from " + historyPath().string());
    ASSERT_EQ(loadErrors.size(), 1u);
    EXPECT_EQ(loadErrors[0].level, "ERROR");
    EXPECT_TRUE(recent()->getRawHistory().empty());

    // A folder where the file goes: the rename over it fails.
    fs::remove(historyPath());
    fs::create_directories(historyPath() / "blocker");
    serveFile(*recentChannelID(51), "Doc");
    view(recentChannelID(51));
    const auto saveErrors = capture.onChannel("Persistent");
    ASSERT_EQ(saveErrors.size(), 1u);
    EXPECT_EQ(saveErrors[0].message.rfind("std::exception when trying to save ", 0), 0u);
    EXPECT_NE(saveErrors[0].message.find("\n\tpersistPath: " + historyPath().string()), std::string::npos);
    EXPECT_EQ(historyTexts(), std::vector<std::string>{"ChannelNode-51"});
}

} // namespace
