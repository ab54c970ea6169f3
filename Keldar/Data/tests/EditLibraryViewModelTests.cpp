// The library editor's member list while the browse source invalidates the
// library from its own thread: the list the user interface reads stays
// whole.

#include "Keldar/Data/EditLibraryViewModel.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Lists two members for every library.
class TwoMembersBrowseSource : public VelmorTest::FakeBrowseSource {
public:
    NodeIDListPtr listChildrenFor(const NodeID&) override
    {
        return boost::make_shared<NodeIDList>(NodeIDList{NodeID::make(NodeClasses::BrowseChannelNode, 502),
                                                         NodeID::make(NodeClasses::BrowseChannelNode, 503)});
    }
};

TEST(EditLibraryViewModelTest, InvalidationsFromAnotherThreadLeaveTheEditedListWhole)
{
    // Process-wide objects are made on the main thread before other threads
    // may ask for them.
    WorkQueue::sharedInstance();
    EventBus::sharedInstance();
    const auto server = boost::make_shared<VelmorTest::TestServer>();
    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    store->browseSource = boost::make_shared<TwoMembersBrowseSource>();
    store->server = server;
    server->dataStore = store;
    const NodeIDPtr libraryId = NodeID::make(NodeClasses::BrowseLibrary, 77);
    const NodePtr library = boost::make_shared<Node>(*libraryId, "Legal");
    const EditLibraryViewModelPtr model = EditLibraryViewModel::newEditLibraryViewModel(server, library, library);
    ASSERT_EQ(model->getLibraryContents()->size(), 2u);

    constexpr int edits = 300;
    std::thread invalidator([&] {
        for (int i = 0; i < edits; ++i) {
            Node::sendNodeIDInvalidatedChildren(libraryId);
        }
    });
    for (int i = 0; i < edits; ++i) {
        model->addLibraryChannelNode(NodeID::make(NodeClasses::BrowseChannelNode, 1000 + i));
        ASSERT_EQ(model->getLibraryContents()->size(), static_cast<std::size_t>(3 + i));
    }
    invalidator.join();
    model->removeLibraryChannelNode(0);
    EXPECT_EQ(model->getLibraryContents()->size(), static_cast<std::size_t>(1 + edits));
    // The session and the store hold each other.
    server->dataStore.reset();
}

} // namespace
