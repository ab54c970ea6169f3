/*
 * Exercises a data store's search factory: how searches get their numeric ids, how an id turns
 * back into a node, which searches stay in the encrypted cache file and what reaches the audit
 * log. A test opens the store, performs searches through factory() and compares the returned ids
 * with the entries that cacheEntries() decrypts from disk. Whether a node was asked for with
 * getNode changes what later searches leave in the cache, so the order of calls inside a test
 * matters. Favourites and Search::perform are checked against files that writeFile puts into the
 * index.
 */
#include "Keldar/Data/NodeSource/tests/NodeIndexTestStore.h"

#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/SearchRunner.h"
#include "Keldar/Data/UserMetadata.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "Keldar/Security/AuditLog.h"

#include <boost/filesystem/fstream.hpp>

#include <iterator>
#include <thread>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::ChannelNodeSpec;
using VelmorTest::idTexts;
using VelmorTest::TestApplication;

class SearchFactoryTest : public VelmorTest::NodeIndexStoreTest {
protected:
    void SetUp() override
    {
        NodeIndexStoreTest::SetUp();
        useRealSearchFactory();
    }

    SearchFactoryPtr factory() const { return store->getSearchFactory(); }
    fs::path cachePath() const { return DataStoreImpl::getBasePath("5e7a1d") / "SearchIDCache.json"; }

    // The cache file's entries as (id, text), decrypted.
    std::vector<std::pair<int64_t, std::string>> cacheEntries() const
    {
        JsonWrapper cache;
        // A failed load is only recorded, because a fatal ASSERT needs a function returning void
        // and this one returns the entries.
        EXPECT_TRUE(cache.load(cachePath(), Zyr::Crypto::KeyType::NodeState));
        std::vector<std::pair<int64_t, std::string>> entries;
        for (const JsonWrapperPtr& entry : cache.getArrayOfObjects("searches")) {
            // Exactly two keys: a field added to the cache format fails here even if id and text
            // still read back correctly.
            EXPECT_EQ(entry->getKeys().size(), 2u);
            entries.emplace_back(entry->getInt64_t("search_node_id"), entry->getString("search_terms"));
        }
        return entries;
    }

    void writeFile(int64_t id, int64_t order, const std::string& name, bool favourite)
    {
        ChannelNodeSpec spec;
        spec.id = id;
        spec.parent = 1;
        spec.order = order;
        spec.name = name;
        spec.path = "/Root/" + name;
        const NodePtr node = makeNode(spec);
        index()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
        if (favourite) {
            Metadata marks(node->getMetadata());
            marks.getUserMetadata().setFavourite(true);
            node->setMetadata(marks, true);
        }
    }
};

TEST_F(SearchFactoryTest, TheCacheKeepsTheNewestGlobalSearchAndThoseWhoseNodeWasAskedFor)
{
    open();
    const NodeIDPtr budget = factory()->performGlobalSearch("budget");
    const NodeIDPtr memo = factory()->performGlobalSearch("memo");
    // Nobody called getNode for budget, so performing memo dropped it and the newest search is the
    // one left.
    EXPECT_EQ(cacheEntries(), (std::vector<std::pair<int64_t, std::string>>{{memo->getValue(), "memo"}}));
    // Encrypted on disk.
    fs::ifstream raw(cachePath(), std::ios::binary);
    const std::string rawText((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rawText.find("search_terms"), std::string::npos);

    const NodeIDPtr plans = factory()->performGlobalSearch("plans");
    // This lookup is what keeps plans: without it the search for notes would push it out, as memo
    // pushed out budget.
    ASSERT_TRUE(factory()->getNode(*plans));
    const NodeIDPtr notes = factory()->performGlobalSearch("notes");
    EXPECT_EQ(cacheEntries(), (std::vector<std::pair<int64_t, std::string>>{{plans->getValue(), "plans"},
                                                                           {notes->getValue(), "notes"}}));
    // The same text again is a new search with a new id.
    const NodeIDPtr notesAgain = factory()->performGlobalSearch("notes");
    EXPECT_NE(notesAgain->getValue(), notes->getValue());
    // Still two: the first notes was never looked up, so the second one takes its place beside
    // plans.
    EXPECT_EQ(cacheEntries().size(), 2u);
    EXPECT_EQ(cacheEntries().back().second, "notes");
    EXPECT_NE(budget->getValue(), memo->getValue());
}

TEST_F(SearchFactoryTest, CachedSearchesResolveAfterARestartAndIdsContinueAboveThem)
{
    open();
    // Closed before the file is written by hand, so the entries come in through the load of the
    // next open().
    close();
    JsonWrapper cache;
    std::vector<JsonWrapperPtr> entries;
    // With a gap between 4 and 11, a counter that went by the number of entries would give 2 and
    // not 12.
    for (const auto& [id, text] : std::vector<std::pair<int64_t, std::string>>{{4, "plans"}, {11, "memo"}}) {
        const auto entry = boost::make_shared<JsonWrapper>();
        entry->setInt64_t("search_node_id", id);
        entry->setString("search_terms", text);
        entries.push_back(entry);
    }
    cache.setArrayOfObjects("searches", entries);
    cache.save(cachePath(), Zyr::Crypto::KeyType::NodeState);

    open();
    const NodePtr plans = factory()->getNode(*NodeID::make(NodeClasses::Search, 4));
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->getTitle(), "plans");
    ASSERT_TRUE(plans->getSearch());
    EXPECT_EQ(plans->getSearch()->getUserSearchOrEmpty(), "plans");
    // Search nodes are built anew for each request, so two lookups of id 4 give different objects.
    EXPECT_NE(factory()->getNode(*NodeID::make(NodeClasses::Search, 4)), plans);
    // The highest cached id is 11, so the next is 12. This search gets an id without being
    // performed, so it does not reach the cache file.
    EXPECT_EQ(factory()->getSearchID(boost::make_shared<const Search>(Search::UserGlobal(), L"x")).getValue(), 12);
    // 0 and 5 lie below the counter but belong to no search, and 13 has not been handed out yet.
    for (const int64_t unknown : {0, 5, 13}) {
        EXPECT_FALSE(factory()->getNode(*NodeID::make(NodeClasses::Search, unknown))) << unknown;
    }
    EXPECT_FALSE(factory()->getNode(*NodeID::make(NodeClasses::FavouritesRoot, 1)));
    EXPECT_FALSE(factory()->getNode(*NodeID::make(NodeClasses::SavedSearch, 4)));

    // Plans was asked for, memo not: the next global search keeps plans only.
    const NodeIDPtr next = factory()->performGlobalSearch("next");
    // 12 went to the search for x above, so this one gets 13.
    EXPECT_EQ(next->getValue(), 13);
    EXPECT_EQ(cacheEntries(), (std::vector<std::pair<int64_t, std::string>>{{4, "plans"}, {next->getValue(), "next"}}));
    // Memo has left the file, but that does not take it out of the running factory, which still
    // resolves its id.
    EXPECT_EQ(factory()->getNode(*NodeID::make(NodeClasses::Search, 11))->getTitle(), "memo");
}

// Ids follow the object, not its content: the same pointer gets its id back, while an equal search
// in another object gets the next one.
TEST_F(SearchFactoryTest, OneIdPerSearchObject)
{
    open();
    const SearchConstPtr search = boost::make_shared<const Search>(Search::UserGlobal(), L"alpha");
    const SearchConstPtr equal = boost::make_shared<const Search>(Search::UserGlobal(), L"alpha");
    const int64_t first = factory()->getSearchID(search).getValue();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(factory()->getSearchID(search).getValue(), first);
    EXPECT_EQ(factory()->getSearchID(equal).getValue(), first + 1);
    const NodePtr node = factory()->getNode(*NodeID::make(NodeClasses::Search, first));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getSearch(), search);
}

TEST_F(SearchFactoryTest, ThreadsGettingIdsAtOnceNeverShareOne)
{
    open();
    constexpr int kThreads = 4;
    constexpr int kSearchesEach = 50;
    std::vector<std::vector<SearchConstPtr>> searches(kThreads);
    for (auto& batch : searches) {
        for (int i = 0; i < kSearchesEach; ++i) {
            batch.push_back(boost::make_shared<const Search>(Search::UserGlobal(), L"alpha"));
        }
    }
    std::vector<std::vector<int64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const SearchConstPtr& search : searches[static_cast<std::size_t>(t)]) {
                // The outer vector already has its size and each thread appends to its own inner
                // one, so the results need no lock.
                ids[static_cast<std::size_t>(t)].push_back(factory()->getSearchID(search).getValue());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<int64_t> all;
    for (const auto& batch : ids) {
        all.insert(batch.begin(), batch.end());
    }
    // 4 threads with 50 searches make 200 ids. 200 distinct values with 0 as the smallest and 199
    // as the largest leave no room for a gap or a repeat.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kSearchesEach));
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), kThreads * kSearchesEach - 1);
}

TEST_F(SearchFactoryTest, EverySearchIsAuditedOnceEvenWhenItCannotBeBuilt)
{
    open();
    const NodePtr folder = boost::make_shared<Node>(*NodeID::make(NodeClasses::WorkspaceFolder, 3), "Folder");
    factory()->performGlobalSearch("budget");
    // A workspace folder is no usable context, so building the search throws; the audit entry
    // checked below is there all the same.
    EXPECT_THROW(factory()->performContextSearch("memo", folder), Search::InsufficientDetails);

    const auto entries = server->auditEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, AuditLog::Search);
    EXPECT_EQ(entries[0].message, "budget");
    EXPECT_FALSE(entries[0].channelNode);
    EXPECT_FALSE(entries[0].library);
    EXPECT_EQ(entries[1].type, AuditLog::Search);
    EXPECT_EQ(entries[1].message, "memo");
    ASSERT_TRUE(entries[1].channelNode);
    EXPECT_EQ(entries[1].channelNode->toString(), "WorkspaceFolder-3");
    EXPECT_FALSE(entries[1].library);
    // A contextual search is never cached.
    EXPECT_EQ(cacheEntries().size(), 1u);
}

TEST_F(SearchFactoryTest, ContextualSearchesBelowASearchNodeGetIdsButNoCacheEntry)
{
    open();
    const NodeIDPtr global = factory()->performGlobalSearch("alpha");
    const NodePtr globalNode = factory()->getNode(*global);
    ASSERT_TRUE(globalNode);
    const NodeIDPtr below = factory()->performContextSearch("beta", globalNode);
    EXPECT_GT(below->getValue(), global->getValue());
    const NodePtr belowNode = factory()->getNode(*below);
    ASSERT_TRUE(belowNode);
    EXPECT_TRUE(belowNode->getSearch()->isContextual());
    EXPECT_EQ(cacheEntries(), (std::vector<std::pair<int64_t, std::string>>{{global->getValue(), "alpha"}}));
    ASSERT_EQ(server->auditEntries().size(), 2u);
    // The audit names the context of the search, which here is itself the node of the global
    // search.
    EXPECT_EQ(server->auditEntries()[1].channelNode->toString(), global->toString());
}

TEST_F(SearchFactoryTest, TheFavouritesRootListsTheFavouritesInNodeOrder)
{
    open();
    // Node order runs against the order of writing: 10 is First, 20 Second, 30 Third. Plain shares
    // 20 with Second but is no favourite, so no tie shows in the result.
    writeFile(31, 30, "Third", true);
    writeFile(32, 10, "First", true);
    writeFile(33, 20, "Plain", false);
    writeFile(34, 20, "Second", true);

    const NodePtr favourites = factory()->getNode(*NodeID::make(NodeClasses::FavouritesRoot, 0));
    ASSERT_TRUE(favourites);
    // Unlike a search node, the favourites root is the same object on each request.
    EXPECT_EQ(factory()->getNode(*NodeID::make(NodeClasses::FavouritesRoot, 0)), favourites);
    EXPECT_EQ(favourites->getTitle(), "Favorites");
    const boost::shared_ptr<const Search> search = favourites->getSearch();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->getSortOrder(), Search::NodeOrder);
    EXPECT_EQ(search->getSortDirection(), Search::Ascending);
    EXPECT_EQ(search->getMaxResults(), 10000);

    SearchRunner runner(store);
    EXPECT_EQ(idTexts(runner.listChildrenFor(*NodeID::make(NodeClasses::FavouritesRoot, 0))),
              "ChannelNode-32 ChannelNode-34 ChannelNode-31");
}

TEST_F(SearchFactoryTest, PerformGivesTheHitsOfTheSearchAndAnEmptyListWithoutADataStore)
{
    const auto search = boost::make_shared<Search>(Search::UserGlobal(), L"alpha");
    // No store is open yet: the result is an empty list and not null, so a caller can walk it
    // without a check.
    const NodeIDListPtr none = Search::perform(search);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    open();
    writeFile(41, 1, "alpha one", false);
    writeFile(42, 2, "beta two", false);
    writeFile(43, 3, "alpha three", false);
    const NodeIDListPtr hits = Search::perform(search);
    ASSERT_TRUE(hits);
    EXPECT_EQ(textsOf(hits), (std::set<std::string>{"ChannelNode-41", "ChannelNode-43"}));
}

} // namespace
