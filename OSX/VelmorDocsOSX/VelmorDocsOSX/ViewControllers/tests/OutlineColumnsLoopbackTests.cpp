// The main window's outline over the loopback server's channel tree: its
// Date Modified and Size columns as a user sees them, a document's from
// its node record, a folder without a size.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/WorkQueues.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using VelmorTest::BrowseModel;
using VelmorTest::pumpQtUntil;

// Opens the main window on a scripted channel and reads the outline's cells by the text of their
// column headers. SetUp prepares the server's records, logs in and shows the window; openOutline
// must then choose the channels and switch the view before a row can be looked up. record builds
// the JSON for one node, and cell searches the headers for the wanted one, so the order of the
// columns does not matter. TearDown closes the window before it waits for transfers and queues and
// releases the root's children.
class OutlineColumnsLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    // The numbers of the two folders are repeated as text in the listing keys in SetUp, such as
    // "ChannelNode/7601", so both places have to change together.
    static constexpr NodeID::value_t kProjects = 7601;
    static constexpr NodeID::value_t kHarbour = 7602;
    static constexpr NodeID::value_t kPlan = 7603;
    static constexpr NodeID::value_t kNotes = 7604;
    // 5 March 2024, 10:15 UTC.
    static constexpr long long kModified = 1709633700000LL;

    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        // The records as a server sends them: folders with a size of 0.
        browse.setListing("SourceLocations", {record(kProjects, "Projects", "FOLDER", 0)});
        browse.setListing("ChannelNode/7601", {record(kHarbour, "Harbour", "FOLDER", 0),
                                               record(kPlan, "Plan.pdf", "FILE", 2048),
                                               record(kNotes, "Notes.txt", "FILE", 0)});
        browse.setListing("ChannelNode/7602", {});
        // Set before the login, like the listings, so the server's answers are in place before the
        // store asks for anything.
        serverPolicy.setMember("allowServerBrowse", "true");
        VelmorTest::qtApplication();
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        window = std::make_unique<MainWindowController>();
        window->window()->resize(1024, 768);
        // Passing false skips the animation, so the window goes straight to its signed-in state.
        window->hideLoginScreenAnimated(false);
        window->showWindow();
    }

    void TearDown() override
    {
        window.reset();
        VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
        // Null when SetUp stopped before a root existed.
        if (const auto root = Pontrel::NodeItem::sourceLocationRootItem()) {
            root->releaseChildren();
        }
        TransferRegistry::sharedInstance().joinEnded();
    }

    // The size travels as a string while the id and the time are numbers, so 2048 becomes "2048".
    static std::string record(NodeID::value_t id, const std::string& name, const char* type, long long size)
    {
        nlohmann::json json{{"id", id},
                            {"name", name},
                            {"nodeType", type},
                            {"size", std::to_string(size)},
                            {"binaryLastModifiedTime", kModified},
                            {"channelPath", "Projects"}};
        // Folders get no content type. Among files the ending decides: Plan.pdf becomes
        // application/pdf, and Notes.txt falls to text/plain.
        if (std::string(type) == "FILE") {
            json["contentType"] = name.ends_with(".pdf") ? "application/pdf" : "text/plain";
        }
        return json.dump();
    }

    // The channels chosen in the left menu, then the outline view.
    QTreeView& openOutline()
    {
        // A separate item for the root's node, without a parent, serves as the start of the path
        // that the window is sent to.
        const auto channels =
            Pontrel::NodeItem::create(Pontrel::NodeItem::sourceLocationRootItem()->nodeID(), nullptr);
        window->nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(channels));
        // Button 1 of the view switch leads to the outline, which the next check confirms.
        window->viewTypeSegment->button(1)->click();
        EXPECT_EQ(window->currentViewController, window->outlineViewController.get());
        return *window->outlineViewController->outlineView();
    }

    // The text the row shows under the titled column header.
    static QString cell(QTreeView& outline, const QModelIndex& row, const QString& header)
    {
        QAbstractItemModel& model = *outline.model();
        // Columns are counted under the row's parent, because the cells wanted are the row's
        // siblings.
        for (int column = 0; column < model.columnCount(row.parent()); ++column) {
            if (model.headerData(column, Qt::Horizontal).toString() == header) {
                return row.siblingAtColumn(column).data().toString();
            }
        }
        // Recorded as a failure because the empty result alone would look like a folder's missing
        // size and let that check pass.
        ADD_FAILURE() << "no column " << header.toStdString();
        return {};
    }

    VelmorTest::BrowseModel browse{server, model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, model};
    std::unique_ptr<MainWindowController> window;
};

TEST_F(OutlineColumnsLoopbackTest, DocumentsShowTheirDateAndSizeAndFoldersNoSize)
{
    QTreeView& outline = openOutline();
    const QModelIndex projects = VelmorTest::waitForRowTitled(*outline.model(), {}, "Projects", true);
    ASSERT_TRUE(projects.isValid());
    // The channel has to be opened before its children are looked up.
    outline.expand(projects);
    const QModelIndex plan = VelmorTest::waitForRowTitled(*outline.model(), projects, "Plan.pdf", true);
    ASSERT_TRUE(plan.isValid());

    // Each column the user reads is shown, wide enough to read.
    for (const char* header : {"Date Modified", "Size"}) {
        // Starts false, so a header that is missing altogether fails as a hidden one does.
        bool shown = false;
        for (int column = 0; column < outline.model()->columnCount(); ++column) {
            if (outline.model()->headerData(column, Qt::Horizontal).toString() == QLatin1String(header)) {
                // A width of 60 pixels passes and 59 fails.
                shown = !outline.isColumnHidden(column) && outline.header()->sectionSize(column) >= 60;
            }
        }
        EXPECT_TRUE(shown) << header;
    }

    // An empty document has a size all the same; a folder has none.
    struct Row {
        const char* name;
        bool sized;
    };
    // Notes.txt and Harbour are both sent with a size of 0, yet one must show a size and the other
    // none, so the kind of node decides and not the value.
    const Row rows[] = {{"Plan.pdf", true}, {"Notes.txt", true}, {"Harbour", false}, {"Projects", false}};
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.name);
        // Projects is the top-level row already at hand; the other three are looked up beneath it.
        const QModelIndex row = std::string(expected.name) == "Projects"
            ? projects
            : VelmorTest::waitForRowTitled(*outline.model(), projects, expected.name, true);
        ASSERT_TRUE(row.isValid());
        EXPECT_FALSE(cell(outline, row, "Date Modified").isEmpty());
        const std::string size = cell(outline, row, "Size").toStdString();
        if (expected.sized) {
            EXPECT_FALSE(size.empty());
        } else {
            EXPECT_EQ(size, "") << "a folder shows no size";
        }
    }
    EXPECT_EQ(cell(outline, VelmorTest::waitForRowTitled(*outline.model(), projects, "Notes.txt", true), "Size")
                  .toStdString(),
              "0 Bytes");
    // With 2048 bytes on record, Plan.pdf must not read like the empty document.
    EXPECT_NE(cell(outline, plan, "Size").toStdString(), "0 Bytes");
}

} // namespace
