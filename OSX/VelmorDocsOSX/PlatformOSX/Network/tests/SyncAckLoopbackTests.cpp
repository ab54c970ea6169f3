// Acknowledgements end to end: a real session logged in to the loopback
// device-API server sends the acknowledgement batches over the platform's
// transport; the server's change journal shows what was acknowledged.

#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/InstallID.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "TestSupport/Loopback/SyncAckModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using ChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;

const std::string kAckPassword = "Ledger-Falcon-73";

// Fixture for both tests. Each test builds the queue itself, after startOnline(), because the
// queue needs the store and the base path set there.
class SyncAckLoopbackTest : public LoggedInStoreTest {
protected:
    SyncAckLoopbackTest() : LoggedInStoreTest(kAckPassword) {}
    ~SyncAckLoopbackTest() override
    {
        // The queue was built on the session's store, so it is released before the session stops.
        queue.reset();
        stopSession();
    }

    void startOnline()
    {
        LoggedInStoreTest::startOnline("acks");
        base = store->getBasePath() / "SyncAck";
    }

    // Counts every entry in the Queue folder. The iterator throws if the folder is missing, so
    // call this only once a queue has written there.
    std::size_t batchCount() const
    {
        std::size_t count = 0;
        for (boost::filesystem::directory_iterator it(base / "Queue"), end; it != end; ++it) {
            ++count;
        }
        return count;
    }

    SyncAckModel acks{server, model};
    // The device this process logs in from, and others of the server.
    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    // Each of these two shares one half of its identity with the logged-in device, so matching on
    // user or device part alone would touch a wrong journal.
    const SyncAckModel::Device otherDevice{"alice", "another-device"};
    const SyncAckModel::Device otherUser{"bob", InstallID::sharedInstance().getDevicePart()};
    boost::filesystem::path base;
    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    boost::shared_ptr<SyncAckQueue> queue;
};

} // namespace

TEST_F(SyncAckLoopbackTest, AcknowledgedChangesShowInTheServersJournal)
{
    // A fatal failure inside the helper only returns from the helper; this macro also stops the
    // test before it uses the store.
    ASSERT_NO_FATAL_FAILURE(startOnline());
    acks.addChange(device, 7, "delete", 1700);
    for (std::int64_t id : {11, 12, 13, 14}) {
        acks.addChange(device, id, "update", 1800 + id);
    }
    // This change is never put in the batch, so it must stay unacknowledged.
    acks.addChange(device, 99, "add", 1);
    // The same change sent to other devices is theirs to acknowledge.
    const std::vector<SyncAckModel::Change> othersJournal{{7, "delete", 1700, false}};
    for (const SyncAckModel::Device& other : {otherDevice, otherUser}) {
        acks.addChange(other, 7, "delete", 1700);
        // Were the full acknowledgement below to reset these journals too, node 31 would replace
        // the delete of 7 and the last checks would fail.
        acks.setSyncedNodes(other, {31});
    }
    queue = boost::make_shared<SyncAckQueue>(controller, store, base);

    const SyncAckPtr ack = queue->makeSyncAck();
    ack->insert(ChannelNodeID(7), "delete", 1700);
    for (std::int64_t id : {11, 12, 13, 14}) {
        ack->insert(ChannelNodeID(id), "update", 1800 + id);
    }
    ack->enqueue(false);
    ASSERT_EQ(batchCount(), 1u);

    queue->sendQueue();
    // The recorder's counts add up over the whole test, so the second send below waits for 2.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("ackQueueEmptied") == 1; }, 30s));
    EXPECT_EQ(batchCount(), 0u);
    std::vector<SyncAckModel::Change> expected{{7, "delete", 1700, true}};
    for (std::int64_t id : {11, 12, 13, 14}) {
        expected.push_back({id, "update", 1800 + id, true});
    }
    expected.push_back({99, "add", 1, false});
    EXPECT_EQ(acks.journal(device), expected);
    EXPECT_EQ(acks.journal(otherDevice), othersJournal);
    EXPECT_EQ(acks.journal(otherUser), othersJournal);
    // One post carried all five changes. The prefix match on its type leaves room for parameters
    // such as a charset.
    ASSERT_EQ(acks.contentTypes().size(), 1u);
    EXPECT_EQ(acks.contentTypes()[0].rfind("application/json", 0), 0u);

    // A full acknowledgement resets the device's journal to its synced
    // nodes, and no other device's.
    acks.setSyncedNodes(device, {21, 22});
    const SyncAckPtr full = queue->makeSyncAck();
    full->insert(ChannelNodeID(21), "add", 0);
    full->enqueue(true);
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("ackQueueEmptied") == 2; }, 30s));
    // The earlier entries (7, 11 to 14 and 99) are gone. Of the synced nodes 21 and 22 the batch
    // named only 21, so 22 is listed as unacknowledged.
    EXPECT_EQ(acks.journal(device),
              (std::vector<SyncAckModel::Change>{{21, "add", 0, true}, {22, "add", 0, false}}));
    EXPECT_EQ(acks.journal(otherDevice), othersJournal);
    EXPECT_EQ(acks.journal(otherUser), othersJournal);
}

TEST_F(SyncAckLoopbackTest, ARefusedBatchIsDroppedAndAnUnavailableServerKeepsIt)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    acks.addChange(device, 5, "add", 50);
    queue = boost::make_shared<SyncAckQueue>(controller, store, base);
    queue->invalidateNodes(boost::make_shared<NodeIDList>(NodeIDList{NodeID::makeChannelNodeID(5)}));
    const SyncAckPtr ack = queue->makeSyncAck();
    ack->insert(ChannelNodeID(5), "add", 50);
    ack->enqueue(false);
    // invalidateNodes() queued a batch of its own, and enqueue() added the second.
    ASSERT_EQ(batchCount(), 2u);

    // Each batch: first unavailable, then too large.
    acks.scriptStatuses({503, 413, 413});
    // Each send ends at its first failure and uses one scripted status: 503 leaves 2 batches, the
    // first 413 leaves 1, the second 413 leaves 0.
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("ackQueueFailed") == 1; }, 30s));
    EXPECT_EQ(batchCount(), 2u);
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("ackQueueFailed") == 2; }, 30s));
    EXPECT_EQ(batchCount(), 1u);
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("ackQueueFailed") == 3; }, 30s));
    EXPECT_EQ(batchCount(), 0u);
    // Dropping a batch acknowledges nothing: the server accepted none of the three posts.
    EXPECT_EQ(acks.journal(device), (std::vector<SyncAckModel::Change>{{5, "add", 50, false}}));
    // With no batch left, no request is needed: the count is checked without pumping the main
    // loop. A total of 1 also shows that no failed send reported an emptied queue.
    queue->sendQueue();
    EXPECT_EQ(controller->count("ackQueueEmptied"), 1u);
}
