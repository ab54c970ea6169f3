/*
 * Tests how saved searches are numbered, written to their file and read back. The fixture opens a
 * store, and every source from makeSource uses the same file under its base path, so making
 * another source acts as a restart. The tests add, remove and rename searches through a source,
 * then inspect the file through LocalStorage or as raw bytes, or damage it to see what loading and
 * saving do.
 */
#include "Keldar/Data/NodeSource/tests/NodeIndexTestStore.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeSource/SavedSearchesImpl.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <iterator>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::CoreLogCapture;
using VelmorTest::idTexts;
using SavedSearchID = SavedSearches::SavedSearchID;

class SavedSearchesTest : public VelmorTest::NodeIndexStoreTest {
protected:
    void SetUp() override
    {
        NodeIndexStoreTest::SetUp();
        open();
    }

    boost::shared_ptr<SavedSearchesImpl> makeSource() const { return boost::make_shared<SavedSearchesImpl>(store); }
    fs::path filePath() const { return store->getBasePath() / "Saved Searches.txt"; }

    // Wraps a plain user search in a named one. It gets its id later, from add.
    static SearchPtr saved(const std::wstring& text, const std::string& name)
    {
        return boost::make_shared<Search>(Search::Saved(), Search(Search::UserGlobal(), text), name);
    }

    // Reads with the key type that writePlainFile writes with, so the result is the decrypted
    // archive text.
    std::string plainFile() const
    {
        const InputStreamPtr stream = LocalStorage().openRead(filePath(), Zyr::Crypto::KeyType::NodeState);
        return std::string(std::istreambuf_iterator<char>(stream->get()), std::istreambuf_iterator<char>());
    }
    // Goes through the same encryption as a real save, so a damaged text still decrypts and fails
    // only when it is parsed.
    void writePlainFile(const std::string& text) const
    {
        LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, filePath(),
                                 [&text](OutputStreamPtr stream) { stream->get() << text; });
    }
};

TEST_F(SavedSearchesTest, IdsGrowAcrossRemovalsAndRestartsAndTheFileIsEncrypted)
{
    auto source = makeSource();
    EXPECT_TRUE(source->listChildrenFor(*NodeID::make(NodeClasses::SearchesMenuRoot, 0))->empty());
    std::vector<std::string> classes;
    for (const NodeClass& nodeClass : source->getNodeSourceClasses()) {
        classes.push_back(nodeClass.getModelName());
    }
    EXPECT_EQ(classes, std::vector<std::string>{NodeClasses::SavedSearch.getModelName()});
    EXPECT_TRUE(source->getChildListerClasses().empty());

    const SearchPtr a = saved(L"alpha", "A");
    const SearchPtr b = saved(L"beta", "B");
    const SearchPtr c = saved(L"gamma", "C");
    EXPECT_EQ(source->add(a).getValue(), 0);
    EXPECT_EQ(source->add(b).getValue(), 1);
    EXPECT_EQ(source->add(c).getValue(), 2);
    source->remove(c);
    EXPECT_FALSE(source->getSearch(SavedSearchID(2)));

    const std::string plain = plainFile();
    EXPECT_NE(plain.find("serialization::archive"), std::string::npos);
    // The marker of a Boost archive was found in the decrypted text; its absence from the raw
    // bytes shows that the file is not stored as plain text.
    std::ifstream raw(filePath().string(), std::ios::binary);
    const std::string rawText((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rawText.find("serialization::archive"), std::string::npos);

    source = makeSource();
    // Any parent gets the same ascending list.
    for (const NodeIDPtr& parent : {NodeID::make(NodeClasses::SearchesMenuRoot, 0), NodeID::makeChannelNodeID(9)}) {
        EXPECT_EQ(idTexts(source->listChildrenFor(*parent)), "SavedSearch-0 SavedSearch-1");
    }
    const SearchPtr d = saved(L"delta", "D");
    // Just 0 and 1 are in use, yet the new id is 3: the next id is kept in the file, so the
    // removed 2 is not given out again after a restart.
    EXPECT_EQ(source->add(d).getValue(), 3);

    const NodePtr node = source->getNode(SavedSearchID(1));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getTitle(), "B");
    EXPECT_EQ(node->getTypeDescription(), "beta");
    ASSERT_TRUE(node->getSearch());
    EXPECT_EQ(node->getSearch()->getUserSearchOrEmpty(), "beta");
    // Nodes are built anew on each call, so two calls for one id give different objects.
    EXPECT_NE(source->getNode(SavedSearchID(1)), node);
    EXPECT_FALSE(source->getNode(SavedSearchID(2)));
    // The value 1 is in use, but the class of the id has to match as well.
    EXPECT_FALSE(source->getNode(*NodeID::make(NodeClasses::Search, 1)));
}

TEST_F(SavedSearchesTest, OnlyChangesAreWrittenButEveryRemoveAndRenameRewritesTheFile)
{
    const auto source = makeSource();
    const SearchPtr a = saved(L"alpha", "A");
    EXPECT_EQ(source->add(a).getValue(), 0);
    // Deleting the file makes writes visible: it is there again only if the source has saved
    // since.
    fs::remove(filePath());
    // The source knows this very object, so it returns the existing id and has nothing to write.
    EXPECT_EQ(source->add(a).getValue(), 0);
    EXPECT_FALSE(fs::exists(filePath()));
    // An equal but separate copy is a second saved search.
    EXPECT_EQ(source->add(saved(L"alpha", "A")).getValue(), 1);
    ASSERT_TRUE(fs::exists(filePath()));

    fs::remove(filePath());
    // Nothing is removed here, as the search was never added, but the file is written all the
    // same.
    source->remove(saved(L"never", "Never saved"));
    EXPECT_TRUE(fs::exists(filePath()));

    fs::remove(filePath());
    // The value 0 is also the id of saved search "A", but this is a channel node: its title
    // changes and the saved search keeps its name.
    const auto other = boost::make_shared<Node>(*NodeID::makeChannelNodeID(0), "Old");
    source->rename(other, "New");
    EXPECT_EQ(other->getTitle(), "New");
    EXPECT_TRUE(fs::exists(filePath()));
    EXPECT_EQ(source->getSearch(SavedSearchID(0))->getNameOrEmpty(), "A");

    const NodePtr node = source->getNode(SavedSearchID(0));
    source->rename(node, "Renamed");
    EXPECT_EQ(node->getTitle(), "Renamed");
    // A new source has nothing but the file to go by, so the new name must have been saved.
    EXPECT_EQ(makeSource()->getNode(SavedSearchID(0))->getTitle(), "Renamed");
}

TEST_F(SavedSearchesTest, AFileGarbledAfterItsFirstEntryKeepsWhatWasRead)
{
    {
        // The block ends the life of the writing source before its file is altered.
        const auto source = makeSource();
        source->add(saved(L"alpha", "first-name"));
        source->add(saved(L"beta", "second-name"));
        source->add(saved(L"gamma", "third-name"));
    }
    const std::string plain = plainFile();
    // The cut falls inside the second entry, so the first is the only one left whole.
    const std::size_t cut = plain.find("second-name");
    ASSERT_NE(cut, std::string::npos);
    writePlainFile(plain.substr(0, cut) + "@@ garbled @@");

    // Loading takes place while the source is made, so the capture has to be there first.
    CoreLogCapture capture;
    const auto source = makeSource();
    const auto errors = capture.matching("Error loading saved searches from " + filePath().string());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].channel, "SyncLibraries");
    EXPECT_EQ(errors[0].level, "ERROR");
    const NodeIDListPtr kept = source->listChildrenFor(*NodeID::make(NodeClasses::SearchesMenuRoot, 0));
    // The test looks at the first entry and not at the number of entries, which leaves open
    // whether a half-read second one is kept.
    ASSERT_FALSE(kept->empty());
    EXPECT_EQ(kept->front()->toString(), "SavedSearch-0");
    EXPECT_EQ(source->getNode(SavedSearchID(0))->getTitle(), "first-name");
    // The next id was lost with the tail: a new search still gets a free id.
    const int64_t next = source->add(saved(L"delta", "D")).getValue();
    for (const NodeIDPtr& id : *kept) {
        EXPECT_NE(id->getValue(), next);
    }
}

TEST_F(SavedSearchesTest, AFailedSaveIsLoggedKeepsTheChangeAndMovesTheStamp)
{
    const auto source = makeSource();
    // A directory with something in it stands where the file should go, so the save can neither
    // open it for writing nor replace it with a file.
    fs::create_directories(filePath() / "blocker");
    const Time::SteadyTimePoint before = source->getChildListExpiryFor(*NodeID::makeChannelNodeID(1), {});
    // The clock has to move past the old stamp first; on a coarse clock the new stamp could
    // otherwise equal it and the last comparison would fail.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return Time::currentSteadyTime() > before; }));

    CoreLogCapture capture;
    const SearchPtr a = saved(L"alpha", "A");
    EXPECT_EQ(source->add(a).getValue(), 0);
    const auto errors = capture.onChannel("Persistent");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_NE(errors[0].message.find("std::exception when trying to save "), std::string::npos);
    EXPECT_NE(errors[0].message.find("\n\tpersistPath: " + filePath().string()), std::string::npos);
    // The failed write is not rolled back: the same object stays available under its id in memory.
    EXPECT_EQ(source->getSearch(SavedSearchID(0)), a);
    EXPECT_GT(source->getChildListExpiryFor(*NodeID::makeChannelNodeID(1), {}), before);
}

} // namespace
