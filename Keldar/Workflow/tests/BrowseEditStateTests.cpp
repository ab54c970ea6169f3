// Resuming a remembered library edit when the browse state is entered: the
// EditState record in the data store's folder, as an earlier run left it.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Interface/EditState.h"
#include "Keldar/Workflow/tests/BrowseStoreTest.h"
#include "Ostrum/Serialization.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/optional.hpp>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace VelmorTest;

// Subscribing and unsubscribing have to use the same id, or the handler would outlive the fixture
// it points to.
constexpr HandlerId kResumeRecorderId = 60603;

// Records a description of every NavigatePath raised while the fixture lives. Tests write an edit
// record, then have it resumed either by entering the state or by calling loadEditState()
// themselves.
class BrowseEditStateTest : public BrowseStoreTest {
protected:
    BrowseEditStateTest()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                // The subscription is for this type, so the result of the cast is used without a
                // check.
                const auto navigate = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(event);
                std::lock_guard<std::mutex> lock(raisedMutex_);
                raised_.push_back(RecordingPathWorkflow::describe(*navigate));
            },
            kResumeRecorderId, typeid(AppEvents::NavigatePath));
        openStore();
    }
    ~BrowseEditStateTest() override
    {
        // The handler captures this, so deliveries still queued must run before the mutex and the
        // list are destroyed. The base destructor exits the controller only after the recorder has
        // been taken off.
        drainNamedQueues();
        EventBus::sharedInstance().unsubscribe(kResumeRecorderId);
    }

    // The record as the editing subsystem saves it.
    void rememberEdit(const NodeIDPtr& node, const NodeIDPtr& saveLocation)
    {
        const boost::filesystem::path path = store->getBasePath() / ("EditState" + Serialization::ARCHIVE_EXTENSION);
        // Archived as an optional and not as the bare struct; Boost archives have to be read back
        // with the type they were written with.
        const boost::optional<EditState::EditingInLibrary> state = EditState::EditingInLibrary{node, saveLocation};
        // Truncate replaces an earlier record. The archive is declared after the stream and so is
        // destroyed first, while its stream still exists.
        const OutputStreamPtr stream = LocalStorage().openWrite(path, Zyr::Crypto::NodeState, path, LocalStorage::Truncate);
        boost::archive::text_oarchive archive(stream->get());
        archive << state;
    }

    // Puts the node into the store's index, where resuming looks it up by id. Tests go on to set
    // its parent or source through the returned pointer.
    NodePtr channelNode(std::int64_t id, const std::string& title)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        channelNodes()->putNode(node);
        return node;
    }

    std::vector<std::string> raised()
    {
        // Drained before locking: the handler takes the same mutex, so waiting for it with the
        // lock held would never end.
        drainNamedQueues();
        std::lock_guard<std::mutex> lock(raisedMutex_);
        return raised_;
    }

private:
    std::mutex raisedMutex_;
    std::vector<std::string> raised_;
};

} // namespace

// The folder comes from the source and the document from the edit: node 77 names 76 as its source,
// 76 has channel parent 4321, and the path becomes (4321, 77). The save location, library 5, does
// not appear in it.
TEST_F(BrowseEditStateTest, ARememberedEditIsResumedInItsChannelFolderOnEntry)
{
    const NodePtr source = channelNode(76, "Board pack.pdf");
    source->setChannelParent(4321);
    const NodePtr edited = channelNode(77, "Board pack (edit).pdf");
    edited->setSourceIDPtr(source->getIDPtr());
    rememberEdit(edited->getIDPtr(), NodeID::makeLibraryNodeID(5));

    enter();
    const std::string expected = "(ChannelNode-4321, ChannelNode-77) page 0 path mode 0 display mode 0";
    EXPECT_EQ(raised(), std::vector<std::string>{expected});
    // The display call arrives through the main loop, so draining the queues is not enough to see
    // it.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !workflow->textsStarting("display").empty(); }));
    EXPECT_EQ(workflow->textsStarting("display"), std::vector<std::string>{"display " + expected});

    // Called again it answers true and raises again.
    EXPECT_TRUE(workflow->loadEditState());
    // The recorder keeps earlier events: one from the entry and one from this call.
    EXPECT_EQ(raised().size(), 2u);
}

TEST_F(BrowseEditStateTest, AnEditWithoutSourceLeadsToTheNodeAlone)
{
    const NodePtr edited = channelNode(77, "Notes.docx");
    rememberEdit(edited->getIDPtr(), NodeID::makeLibraryNodeID(5));
    // Binds the controller to the store without entering the state. An entry would resume the edit
    // by itself and add a second event to the list.
    controller->event(ServerStatus::DataStoreAvailable(store));
    EXPECT_TRUE(workflow->loadEditState());
    EXPECT_EQ(raised(), std::vector<std::string>{"(ChannelNode-77) page 0 path mode 0 display mode 0"});
}

// The blocks build on one another: the record written in the second is the one still held in the
// third.
TEST_F(BrowseEditStateTest, NothingToResumeAnswersFalse)
{
    controller->event(ServerStatus::DataStoreAvailable(store));
    {
        SCOPED_TRACE("no file");
        CoreLogCapture log;
        EXPECT_FALSE(workflow->loadEditState());
        EXPECT_TRUE(log.onChannel("BrowseWorkflow").empty());
        // Even without a file an EditState object is made, with no edit in it.
        ASSERT_TRUE(workflow->getEditState());
        EXPECT_FALSE(workflow->getEditState()->getEditingInLibrary());
    }
    {
        SCOPED_TRACE("a node that is gone");
        // Node 78 was never put into the index, so the record is readable but its node cannot be
        // found.
        rememberEdit(NodeID::makeChannelNodeID(78), NodeID::makeLibraryNodeID(5));
        CoreLogCapture log;
        EXPECT_FALSE(workflow->loadEditState());
        EXPECT_EQ(log.matching("Couldn't get ChannelNode-78 to resume editing").size(), 1u);
    }
    {
        SCOPED_TRACE("a store that is not available keeps the record held");
        const boost::shared_ptr<EditState> held = workflow->getEditState();
        // Only the server's reference is dropped; the fixture's own keeps the store alive until it
        // is put back.
        server->dataStore.reset();
        CoreLogCapture log;
        EXPECT_FALSE(workflow->loadEditState());
        EXPECT_EQ(log.matching("DataStore not available from").size(), 1u);
        EXPECT_EQ(workflow->getEditState(), held);
        server->dataStore = store;
    }
    EXPECT_TRUE(raised().empty());
}
