// The tree model in an outline over synced folders of a real store: a
// folder row shown closed costs no listing of its documents.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"

#include "Halvik/Async/WorkQueues.h"
#include "Pontrel/application/EventBusStatics.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtWidgets/QTreeView>

#include <atomic>

using namespace std::chrono_literals;

namespace {

// Puts a QTreeView over a NodeItemTreeDataSource rooted at a stored folder, and counts
// childrenUpdated signals to tell whether documents were listed. The fixture brings up the Qt
// application before the store. The test subscribes to both folder rows before the model exists,
// shows the outline, lets queued work finish, and reads the count before it expands a row.
class TreeDataSourceStoreTest : public VelmorTest::NodeItemStoreTest {
protected:
    void SetUp() override
    {
        VelmorTest::qtApplication();
        ASSERT_NO_FATAL_FAILURE(startStore());
    }
};

TEST_F(TreeDataSourceStoreTest, AClosedSyncedFolderInTheOutlineListsNoDocuments)
{
    folder(8000, "Shelf", std::nullopt);
    folder(8001, "Letters", 8000);
    folder(8002, "Invoices", 8000);
    // Letters gets ids 8100 to 8102 and Invoices 8200 to 8202, so row 0 opens to 3 documents
    // whichever folder sorts first.
    for (int i = 0; i < 3; ++i) {
        document(8100 + i, "Letter " + std::to_string(i) + ".txt", 8001, "letter");
        document(8200 + i, "Invoice " + std::to_string(i) + ".txt", 8002, "invoice");
    }
    const auto shelf = NodeItemCore2::createWithPtr(NodeID::makeChannelNodeID(8000));
    const auto rows = listed(shelf, 2);
    ASSERT_EQ(rows.size(), 2u);
    // A listing of a folder's documents tells its observers.
    std::atomic<int> listings{0};
    for (const auto& row : rows) {
        watchers.subscribe(row->childrenUpdated, [&listings](const std::shared_ptr<Pontrel::NodeItem>&) { ++listings; });
    }

    NodeItemTreeDataSource model;
    model.setRootItem(shelf);
    QTreeView outline;
    outline.resize(760, 300);
    model.setOutlineView(&outline);
    outline.setModel(&model);
    outline.show();
    // Fetching is retried on each pass until both folder rows are in the model.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] {
        if (model.canFetchMore({})) {
            model.fetchMore({});
        }
        return model.rowCount() == 2;
    }));
    // A zero count proves something only once pending work has run, so both queues are drained
    // first; a late listing would otherwise go uncounted.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] {
        return VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
    }));
    EXPECT_EQ(listings.load(), 0);
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(model.hasChildren(model.index(row, 0))) << "a folder shows it can be opened";
    }

    // Opened, it lists its documents.
    outline.expand(model.index(0, 0));
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return model.rowCount(model.index(0, 0)) == 3; }, 30s));
}

} // namespace
