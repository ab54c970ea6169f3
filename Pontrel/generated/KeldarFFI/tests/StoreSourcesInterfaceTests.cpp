// The data store of a login to the loopback server and its sources across
// the C interface: the bridge's node source lists a compound file's members
// under the list node made of them, workspaces made through the static front
// land in the store's workspace source below a root identity that crosses as
// a copy, and searches of UTF-8 text make search nodes of their kind, one of
// which is saved and found again.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;

namespace {

// Collects every box a test receives so that an ASSERT may leave the test at any point without a
// release of its own. A test has to call start() first, because storeBox is null until then.
class StoreSourcesInterfaceTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    // Goes through the boxes in the order they were kept, the store's box first. This runs before
    // the base fixture is destroyed, so the boxes are gone before the login they came from.
    ~StoreSourcesInterfaceTest() override
    {
        for (SomePtr* box : boxes) {
            ffi::Event_delete(box);
        }
    }

    // An ASSERT in here leaves just this function. The tests therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE once more, or they would go on with a null storeBox.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore());
        storeBox = kept(KeldarFFITest::boxOf<DataStore>(boost::shared_ptr<DataStore>(store)));
    }

    // A result box, released with the fixture.
    template <class Box>
    Box* kept(Box* box)
    {
        // Null results are stored too, since the tests check a result after keeping it.
        boxes.push_back(box);
        return box;
    }

    // Resolves each id through the store's node factory and returns the titles in the order of the
    // list. The caller keeps ownership of ids; the boxes made on the way go to the fixture.
    std::vector<std::string> titlesOf(ffi::NodeIDListPtr* ids)
    {
        std::vector<std::string> titles;
        ffi::NodeFactoryPtr* factory = kept(ffi::DataStore_getNodeFactory(storeBox));
        for (int i = 0; i < ffi::NodeIDListPtr_size(ids); ++i) {
            ffi::NodePtr* node = kept(ffi::NodeFactory_getNode(factory, kept(ffi::NodeIDListPtr_at(ids, i))));
            // An absent title becomes a visible placeholder, so an id that cannot be resolved
            // shows up in the comparison and does not shorten the list.
            titles.push_back(taken(ffi::Node_getTitle(node)).value_or("<no node>"));
        }
        return titles;
    }

    // Captures from the construction of the fixture on, so the login is covered as well. The
    // interface turns an exception into a log line and an empty result, which is why each test
    // ends by searching the log.
    VelmorTest::CoreLogCapture log;
    ffi::DataStorePtr* storeBox = nullptr;
    std::vector<SomePtr*> boxes;
};

} // namespace

TEST_F(StoreSourcesInterfaceTest, TheBridgeSourceListsACompoundFilesMembersUnderTheListNodeMadeOfThem)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ffi::BridgeDelegateNodeSourcePtr* source = kept(ffi::DataStore_getBridgeDelegateNodeSource(storeBox));
    ASSERT_NE(source, nullptr);

    ffi::NodeIDListPtr* members = kept(ffi::NodeIDListPtr_make());
    // The second title is not plain ASCII, so it also checks that UTF-8 survives the way in and
    // out.
    for (const char* title : {"Angebot.pdf", "Kündigung.docx"}) {
        ffi::NodePtr* member = kept(ffi::BridgeDelegateNodeSource_makeCompoundFileMember(
            source, title, "application/octet-stream", "attachments/0001.bin", 2048, 1700000000000));
        ASSERT_NE(member, nullptr) << title;
        // The order of appending is the order in which the titles are expected back.
        ffi::NodeIDListPtr_push_back(members, kept(ffi::Node_getID(member)));
    }
    ffi::NodePtr* list = kept(ffi::BridgeDelegateNodeSource_makeCompoundFileList(source, "Attachments", members));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(taken(ffi::Node_getTitle(list)), "Attachments");
    ffi::NodeIDPtr* listId = kept(ffi::Node_getID(list));

    // The store's source holds the very list it was given; the members
    // resolve through the store's node factory.
    ffi::NodeIDListPtr* listed = kept(ffi::BridgeDelegateNodeSource_listChildrenFor(source, listId));
    ASSERT_NE(listed, nullptr);
    // Compares the objects in two different boxes by address; a list with equal ids but its own
    // storage would fail.
    EXPECT_EQ(KeldarFFITest::objectIn<NodeIDList>(listed), KeldarFFITest::objectIn<NodeIDList>(members));
    EXPECT_EQ(titlesOf(listed), (std::vector<std::string>{"Angebot.pdf", "Kündigung.docx"}));
    // The children were given when the list was made, so no listing is under way.
    EXPECT_FALSE(ffi::BridgeDelegateNodeSource_isListing(source, listId));

    // A source of its own knows nothing of the store's lists.
    ffi::BridgeDelegateNodeSourcePtr* separate = kept(ffi::BridgeDelegateNodeSource_make(storeBox));
    ASSERT_NE(separate, nullptr);
    // Compared as void because only the identity of the two objects matters.
    EXPECT_NE(KeldarFFITest::objectIn<void>(separate), KeldarFFITest::objectIn<void>(source));
    // An unknown list node gives null, which differs from an empty list: callers have to check
    // before they ask for the size.
    EXPECT_EQ(ffi::BridgeDelegateNodeSource_listChildrenFor(separate, listId), nullptr);
    EXPECT_TRUE(log.matching("Unexpected Exception").empty());
}

TEST_F(StoreSourcesInterfaceTest, AWorkspaceMadeThroughTheStaticFrontLandsBelowTheRootIdentityCopied)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ffi::WorkspaceSourcePtr* workspaces = kept(ffi::DataStore_getWorkspaceSource(storeBox));
    ASSERT_NE(workspaces, nullptr);

    ffi::NodeIDPtr* root = kept(ffi::WorkspaceSource_getWorkspaceRootID());
    ASSERT_NE(root, nullptr);
    // Equality by value here and different addresses next: together they show a copy with the
    // right contents.
    EXPECT_EQ(*KeldarFFITest::objectIn<NodeID>(root), WorkspaceSource::getWorkspaceRootID());
    EXPECT_NE(KeldarFFITest::objectIn<NodeID>(root).get(), &WorkspaceSource::getWorkspaceRootID())
        << "a reference result crosses as a copy";

    // Takes a name and no source, yet the workspace appears in the source obtained from this
    // store, so the static call finds the logged-in store by itself.
    ffi::NodeIDPtr* made = kept(ffi::WorkspaceSource_addWorkspace2("Projekte 2026"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(ffi::WorkspaceSource_containsByName(workspaces, "Projekte 2026", false));
    ffi::NodeIDListPtr* children = kept(ffi::WorkspaceSource_listChildrenFor(workspaces, root));
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(titlesOf(children), std::vector<std::string>{"Projekte 2026"});
    // Compared by value through the interface, since the child's box and the box returned on
    // creation need not share one object.
    EXPECT_TRUE(ffi::NodeID_equals(kept(ffi::NodeIDListPtr_at(children, 0)), made));

    // Deletes by id through the static front as well; the lookup by name then confirms that the
    // store's source has dropped it.
    ffi::WorkspaceSource_deleteWorkspace2(made);
    EXPECT_FALSE(ffi::WorkspaceSource_containsByName(workspaces, "Projekte 2026", false));
    EXPECT_TRUE(log.matching("Unexpected Exception").empty());
}

TEST_F(StoreSourcesInterfaceTest, SearchesOfUtf8TextMakeSearchNodesOfTheirKindAndASavedCopyIsFoundAgain)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ffi::SearchFactoryPtr* searches = kept(ffi::DataStore_getSearchFactory(storeBox));
    ASSERT_NE(searches, nullptr);
    // Follows a result from id to node to search. Null at any stage ends the chain and comes back
    // as null, so the ASSERT after each use catches a failure of the search, the lookup or the
    // conversion.
    const auto searchOf = [&](ffi::NodeIDPtr* id) -> ffi::SearchPtr* {
        if (id == nullptr) {
            return nullptr;
        }
        ffi::NodePtr* node = kept(ffi::SearchFactory_getNode(searches, id));
        return node == nullptr ? nullptr : kept(ffi::Node_getSearch(node));
    };

    ffi::SearchPtr* global = searchOf(kept(ffi::SearchFactory_performGlobalSearch(searches, "Kündigung")));
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(ffi::Search_isGlobal(global));
    EXPECT_FALSE(ffi::Search_isContextual(global));
    EXPECT_TRUE(ffi::Search_hasUserSearch(global));
    EXPECT_EQ(taken(ffi::Search_getUserSearchOrEmpty(global)), "Kündigung");

    // The folder is built from local JSON and not browsed from the server, which keeps the context
    // search independent of any listing.
    const NodePtr folder = boost::make_shared<Node>(
        *NodeID::makeChannelNodeID(7),
        JsonWrapper(R"({"nsthread": 12, "nsleft": 40, "nsright": 90, "channelPath": "/Verträge"})"), nullptr);
    ffi::NodePtr* folderBox = kept(KeldarFFITest::boxOf<Node>(folder));
    ffi::SearchPtr* contextual = searchOf(kept(ffi::SearchFactory_performContextSearch(searches, "Kündigung", folderBox)));
    ASSERT_NE(contextual, nullptr);
    EXPECT_TRUE(ffi::Search_isContextual(contextual));
    EXPECT_FALSE(ffi::Search_isGlobal(contextual));
    EXPECT_EQ(taken(ffi::Search_getUserSearchOrEmpty(contextual)), "Kündigung");

    // A saved copy carries its name; the saved searches give it back by the
    // identity they answer and list it until it is removed.
    ffi::SavedSearchesPtr* saved = kept(ffi::DataStore_getSavedSearches(storeBox));
    ASSERT_NE(saved, nullptr);
    // Made from the global search with a name of its own, and the name is what the saved search is
    // recognised by below.
    ffi::SearchPtr* copy = kept(ffi::Search_make4(global, "Kündigungen"));
    ASSERT_NE(copy, nullptr);
    // The named copy already answers false before it is added, and add still accepts it, so this
    // answer is not a precondition of add.
    EXPECT_FALSE(ffi::Search_isSaveable(copy));
    ffi::NodeIDPtr* savedId = kept(ffi::SavedSearches_add(saved, copy));
    ASSERT_NE(savedId, nullptr);
    ffi::SearchPtr* found = kept(ffi::SavedSearches_getSearch(saved, savedId));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(taken(ffi::Search_getName(found)), "Kündigungen");
    // Gives -1 for a null list, so that a missing list cannot be mistaken for the empty one
    // expected after the removal.
    const auto listedCount = [&] {
        ffi::NodeIDListPtr* listed = kept(ffi::SavedSearches_listChildrenFor(saved, savedId));
        return listed == nullptr ? -1 : ffi::NodeIDListPtr_size(listed);
    };
    EXPECT_EQ(listedCount(), 1);
    // Removes by the search found through the saved id, not by the copy that was added.
    ffi::SavedSearches_remove(saved, found);
    EXPECT_EQ(listedCount(), 0);
    // The id box outlives the entry; looking it up now gives null and, as the next check shows,
    // logs no exception.
    EXPECT_EQ(ffi::SavedSearches_getSearch(saved, savedId), nullptr);
    EXPECT_TRUE(log.matching("Unexpected Exception").empty());
}
