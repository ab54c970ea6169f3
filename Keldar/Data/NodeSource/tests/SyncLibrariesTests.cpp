// The synchronised libraries over a real data store and node index, with a
// server double that records what is enqueued and at which priority.
#include "Keldar/Data/NodeSource/tests/NodeIndexTestStore.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"

namespace {

using VelmorTest::ChannelNodeSpec;
using VelmorTest::idTexts;

class SyncLibrariesTest : public VelmorTest::NodeIndexStoreTest {
protected:
    // The factory choice and the online flag are in place before open(), so the store starts with
    // both.
    void SetUp() override
    {
        NodeIndexStoreTest::SetUp();
        useRealSearchFactory();
        server->online = true;
        open();
    }
    void TearDown() override
    {
        // The source was built on the store, so the fixture lets go of it before the base class
        // takes the store down.
        source.reset();
        NodeIndexStoreTest::TearDown();
    }

    // A source over the library file holding these records.
    void load(const std::string& records)
    {
        // The file has to exist before init(), and is written with the NodeState key type through
        // LocalStorage rather than as bare text.
        LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, store->getBasePath() / "Libraries.json",
                                 [&records](OutputStreamPtr stream) { stream->get() << records; });
        source = boost::make_shared<SyncLibrariesImpl>(store);
        source->init();
    }

    // The priority each path was enqueued with, in order.
    std::vector<std::pair<std::string, int>> enqueued() const
    {
        std::vector<std::pair<std::string, int>> found;
        for (const auto& entry : server->enqueued()) {
            const std::string& url = entry.request->getUrl();
            // Cuts off what precedes the path, so the expected values hold whatever server address
            // the double uses. A URL without /device/ would make substr throw std::out_of_range.
            found.emplace_back(url.substr(url.find("/device/")), static_cast<int>(entry.priority));
        }
        return found;
    }

    boost::shared_ptr<SyncLibrariesImpl> source;
};

} // namespace

TEST_F(SyncLibrariesTest, TheLibraryListAndAStatusChangeAreEnqueuedAtTheirPriorities)
{
    load("[]");
    server->deviceLibraryManagementController =
        boost::make_shared<ServerModel::DeviceLibraryManagementController>(server);
    source->requestLibraries();
    source->setSyncLibraryToDevice(31, true);
    // Requests may be queued after the calls return, so the test waits for both before it compares
    // order and priority.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 2; }));
    // The status change goes ahead of the sync's own requests.
    EXPECT_EQ(enqueued(), (std::vector<std::pair<std::string, int>>{
                              {"/device/libraries", 3}, {"/device/devicelibraries/changeLibrarySyncStatus", 4}}));
}

TEST_F(SyncLibrariesTest, AFileIsFoundByItsWholeNameWithinTheLibrarysFolders)
{
    ChannelNodeSpec folder{5, std::nullopt, true, "Plans", 0, 1, 1, 6, "/Plans", {}};
    ChannelNodeSpec inside{51, 5, false, "Plan 2024.pdf", 0, 1, 2, 3, "/Plans/Plan 2024.pdf", {}};
    ChannelNodeSpec sibling{52, 5, false, "Other.pdf", 1, 1, 4, 5, "/Plans/Other.pdf", {}};
    ChannelNodeSpec outside{60, std::nullopt, false, "Plan 2024.pdf", 0, 2, 1, 2, "/Plan 2024.pdf", {}};
    // A fatal failure inside a helper only ends that helper; the macro ends the test as well,
    // before it searches a half-filled index.
    ASSERT_NO_FATAL_FAILURE(writeAll({makeNode(folder), makeNode(inside), makeNode(sibling), makeNode(outside)}));
    index()->commit();
    load(R"([{"id": 1, "name": "Plans", "libraryChannelNodes": [{"channelNodeId": 5}]},
             {"id": 2, "name": "Empty", "libraryType": "FORM", "libraryChannelNodes": []}])");

    // Case is ignored, and of the two files with this name only 51 counts: library 1 holds folder
    // 5, and 60 lies outside it.
    EXPECT_EQ(idTexts(source->findFileInLibrary(NodeID::makeLibraryNodeID(1), "PLAN 2024.pdf")), "ChannelNode-51");
    // The name is one term of the index, never query text.
    for (const char* name : {"Plan*", "*", "Plan 2024.pdf OR Other.pdf", "nameLower:other.pdf"}) {
        SCOPED_TRACE(name);
        const NodeIDListPtr hits = source->findFileInLibrary(NodeID::makeLibraryNodeID(1), name);
        ASSERT_TRUE(hits);
        EXPECT_TRUE(hits->empty());
    }
    // A library without folders finds nothing, even though two files have exactly this name; the
    // limit to its folders must not fall away when there are none.
    const NodeIDListPtr none = source->findFileInLibrary(NodeID::makeFormLibraryNodeID(2), "Plan 2024.pdf");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}
