/*
 * Covers the menu of saved searches: adding, removing and listing them, and keeping them in an
 * encrypted file between sessions. Searches go in through menu(), while listed() reads them back
 * through the shared node factory, so the child list held by the root node is tested along with
 * the source. Calling openStore() again acts as a restart, after which the list has to come from
 * the file. Identity goes by search object, so it matters whether a test reuses one or makes
 * another with equal content.
 */
#include "Keldar/Data/tests/RealSourcesStore.h"

#include "Keldar/Data/NodeSource/SavedSearches.h"
#include "Keldar/Data/NodeSource/SearchesMenuSourceImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <iterator>
#include <thread>

namespace {

namespace fs = boost::filesystem;

class SearchesMenuTest : public VelmorTest::RealSourcesStoreTest {
protected:
    SearchesMenuSourcePtr menu() const { return store->getSearchesMenuSource(); }
    fs::path menuPath() const { return DataStoreImpl::getBasePath("5e7a1d") / "Searches Menu.txt"; }

    static SearchPtr search(const std::wstring& text, const std::string& name)
    {
        // Each call makes a new object and with it a new identity; a test that wants the same
        // entry twice has to keep the pointer.
        return boost::make_shared<Search>(Search::Saved(), Search(Search::UserGlobal(), text), name);
    }
    // The menu as the node factory lists it, in order.
    static std::vector<std::string> listed()
    {
        const NodePtr root = NodeFactory::sharedInstance().getNode(SearchesMenuSource::getSearchesMenuRootID());
        std::vector<std::string> texts;
        for (const NodeIDPtr& id : root->getAllChildIDs(Node::RegenerateSync)) {
            texts.push_back(id->toString());
        }
        return texts;
    }
    // remove() takes a node and not an id, so the id is first resolved through the saved searches,
    // which hold searches outside the menu too.
    NodePtr nodeOf(const NodeIDPtr& id) const { return store->getSavedSearches()->getNode(*id); }
    // Child lists keep their stamps in milliseconds: a change within the
    // millisecond of the last listing would not count as newer.
    static void nextMillisecond()
    {
        const std::int64_t now = Time::toInt64Millis(Time::currentSteadyTime());
        // Strictly greater on the truncated value: a listing made at 1000.9 ms counts as 1000, so
        // the change must wait for 1001.
        ASSERT_TRUE(VelmorTest::waitUntil([now] { return Time::toInt64Millis(Time::currentSteadyTime()) > now; }));
    }
};

TEST_F(SearchesMenuTest, ANewStoreHasAnEmptyRootAndTheMenuComesBackInOrderAfterARestart)
{
    const Time::SteadyTimePoint before = Time::currentSteadyTime();
    openStore();
    const NodePtr root = NodeFactory::sharedInstance().getNode(SearchesMenuSource::getSearchesMenuRootID());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getTitle(), "Saved Searches");
    EXPECT_TRUE(root->getID().isMainMenuNode());
    EXPECT_TRUE(root->getID().getShowsChildrenInMainMenu());
    EXPECT_TRUE(root->getID().getHasEditButton());
    EXPECT_TRUE(listed().empty());
    EXPECT_GE(menu()->getChildListExpiryFor(*SearchesMenuSource::getSearchesMenuRootID(), {}), before);
    EXPECT_FALSE(menu()->getNode(NodeIDConcreteType<NodeIDTypes::SavedSearch_type>(0)));

    const NodeIDPtr a = menu()->add(search(L"alpha", "A"));
    const NodeIDPtr b = menu()->add(search(L"beta", "B"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->getValue(), b->getValue());

    // Encrypted at rest; inside, the identities under their export key.
    EXPECT_EQ(VelmorTest::readFile(menuPath()).find("SavedSearch_type"), std::string::npos);
    // Read through LocalStorage with the matching key type, so the class name that is absent from
    // the raw bytes can be found after decryption.
    const InputStreamPtr plain = LocalStorage().openRead(menuPath(), Zyr::Crypto::KeyType::NodeState);
    const std::string text((std::istreambuf_iterator<char>(plain->get())), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("NodeIDConcreteType<NodeIDTypes::SavedSearch_type>"), std::string::npos) << text;

    openStore();
    EXPECT_EQ(listed(), (std::vector<std::string>{a->toString(), b->toString()}));
}

TEST_F(SearchesMenuTest, TheSameSearchIsListedTwiceOneRemoveTakesOneAndEveryRemoveRenewsTheChangeTime)
{
    openStore();
    const SearchPtr a = search(L"alpha", "A");
    const NodeIDPtr first = menu()->add(a);
    const NodeIDPtr second = menu()->add(a);
    EXPECT_EQ(first->toString(), second->toString());
    // Equal content, another object: another saved search.
    const NodeIDPtr other = menu()->add(search(L"alpha", "A"));
    EXPECT_NE(other->getValue(), first->getValue());
    EXPECT_EQ(listed(), (std::vector<std::string>{first->toString(), first->toString(), other->toString()}));

    nextMillisecond();
    // The same id stands in the list twice and one occurrence goes; the other keeps its place
    // before the third entry.
    menu()->remove(nodeOf(first));
    EXPECT_EQ(listed(), (std::vector<std::string>{first->toString(), other->toString()}));

    // A node that is not in the menu changes nothing but the change time.
    const NodeIDPtr outside = boost::make_shared<const SavedSearches::SavedSearchID>(
        store->getSavedSearches()->add(search(L"gamma", "G")));
    const Time::SteadyTimePoint stamp = menu()->getChildListExpiryFor(*first, {});
    // The clock has to pass the old stamp first, or a renewed time could equal it and the strict
    // comparison below would fail.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return Time::currentSteadyTime() > stamp; }));
    menu()->remove(nodeOf(outside));
    EXPECT_GT(menu()->getChildListExpiryFor(*first, {}), stamp);
    EXPECT_EQ(listed(), (std::vector<std::string>{first->toString(), other->toString()}));
}

TEST_F(SearchesMenuTest, AddAfterShutdownIsRefusedAndACorruptFileStartsEmptyUntilTheFirstAdd)
{
    openStore();
    menu()->add(search(L"alpha", "A"));
    const SearchesMenuSourcePtr kept = menu();
    const std::string file = VelmorTest::readFile(menuPath());
    closeStore();
    {
        VelmorTest::CoreLogCapture capture;
        // The shared pointer keeps the source alive past the store; add() then logs one error,
        // returns null and leaves both the list and the file as they were.
        EXPECT_FALSE(kept->add(search(L"beta", "B")));
        const auto errors = capture.onChannel("SearchesMenuSource");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].level, "ERROR");
        EXPECT_EQ(errors[0].message.rfind("Could not get a datastore in add(0x", 0), 0u) << errors[0].message;
    }
    EXPECT_EQ(kept->listChildrenFor(*SearchesMenuSource::getSearchesMenuRootID())->size(), 1u);
    EXPECT_EQ(VelmorTest::readFile(menuPath()), file);

    {
        fs::ofstream corrupt(menuPath(), std::ios::trunc);
        corrupt << "22 serialization::archive 19 0 0 2";
    }
    // Capturing starts before openStore(), because the load and its error happen in there.
    VelmorTest::CoreLogCapture capture;
    openStore();
    EXPECT_EQ(capture.matching("Error loading searches from " + menuPath().string()).size(), 1u);
    EXPECT_TRUE(listed().empty());
    const NodeIDPtr added = menu()->add(search(L"gamma", "G"));
    // Reopening shows that the add wrote a readable file over the corrupt one.
    openStore();
    EXPECT_EQ(listed(), std::vector<std::string>{added->toString()});
}

TEST_F(SearchesMenuTest, ListingWhileAddingNeverWalksAChangingList)
{
    openStore();
    const SearchesMenuSourcePtr source = menu();
    const SearchPtr a = search(L"alpha", "A");
    constexpr int kRounds = 1000;
    std::atomic<bool> wrongEntry{false};
    std::thread lister([&] {
        for (int i = 0; i < kRounds; ++i) {
            const NodeIDListPtr ids = source->listChildrenFor(*SearchesMenuSource::getSearchesMenuRootID());
            // Walks the returned list while the other thread adds, so a list shared with the
            // source and changed in place could show up as a broken entry or a crash.
            for (const NodeIDPtr& id : *ids) {
                if (!id) {
                    wrongEntry = true;
                }
            }
        }
    });
    std::thread adder([&] {
        for (int i = 0; i < kRounds; ++i) {
            // One search throughout, so the list ends with 1000 entries of the same id; a smaller
            // number would mean a lost add.
            source->add(a);
        }
    });
    lister.join();
    adder.join();
    EXPECT_FALSE(wrongEntry.load());
    EXPECT_EQ(source->listChildrenFor(*SearchesMenuSource::getSearchesMenuRootID())->size(),
              static_cast<std::size_t>(kRounds));
}

} // namespace
