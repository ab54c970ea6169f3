// The node-item tree model in the column browser and an outline over a
// login to the loopback device-API server with a channel tree: columns
// listed as the items give them, the requests showing a folder costs, the
// loading, empty and failure placeholders, exact insertions with the
// selection kept, index paths, the outline's column texts and the stored
// column widths; and both views in a real window, saved as pictures.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemMimeData.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoadingNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/ModalWindowWatch.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/UserActionWindowsStandIn.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LeftMenuOutlineView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/WorkQueues.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Keldar/Application.h"
#include "Keldar/Data/NodeSource/BrowseSourceImpl.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Data/tests/UserActionEventRecorder.h"
#include "Keldar/ServerPreferences.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only where the address sanitizer's macro is defined, since the leak check called at the end
// of the teardown test comes from that sanitizer's runtime.
#define VELMOR_LEAK_CHECKED 1
#else
#define VELMOR_LEAK_CHECKED 0
#endif

using namespace std::chrono_literals;

namespace {

using Item = std::shared_ptr<Pontrel::NodeItem>;

// The channel's nsthread of 1 is what reports() writes into its documents; that number ties them
// to this policy.
const char* const kOpenInChannels = R"({"channelConfigs": {
    "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowOpenIn": true}}}})";
using VelmorTest::BrowseModel;
using VelmorTest::pumpQtUntil;

// Fixture for the tree model over a small scripted server tree: Channel holds Reports with three
// documents, Empty, and Broken whose listing fails. SetUp leaves a logged-in store but no view; a
// test then calls showBrowser() or showOutline(), which also makes the model. Rows arrive
// asynchronously, so tests wait with rowTitled() or pumpQtUntil() before using an index. The
// fixture's own model hides the base class's server model of the same name, hence the qualified
// names further down.
class TreeDataSourceLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    // The server's tree and policy are complete before the login, because the session fetches its
    // policy from then on. Fatal checks here end only this function, so a fixture that extends it
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        browse.setListing("SourceLocations", {BrowseModel::folder(7001, "Channel")});
        browse.setListing("ChannelNode/7001", {BrowseModel::folder(7101, "Reports"), BrowseModel::folder(7102, "Empty"),
                                               BrowseModel::folder(7103, "Broken")});
        browse.setListing("ChannelNode/7101", reports(3));
        browse.setListing("ChannelNode/7102", {});
        // Broken answers with three scripted errors. Their message is what the tests look for in
        // the loading placeholder, by the words "could not be read".
        browse.scriptFailures("ChannelNode/7103", {500, 500, 500}, "The folder could not be read");
        serverPolicy.setMember("allowOpenIn", "true");
        serverPolicy.setMember("extendedConfiguration", kOpenInChannels);
        // Runs after the defaults above, so a derived fixture can replace a listing or a policy
        // member by setting it again, as the rename and upload fixtures do.
        describeServer();
        makeApplication();
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // An empty maker takes the place of the default one, so the default sync controller is not
        // made for this store.
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The concrete type is kept because refresh() drops a folder's cached listing through it.
        source = boost::dynamic_pointer_cast<BrowseSourceImpl>(store->getBrowseSource());
        ASSERT_TRUE(source);
        // A policy may be present before the server's own values are in it, so the wait asks for
        // the two values set above and not just for any policy. A derived fixture that replaces
        // the channel configuration must still leave allowOpenIn on, or this wait runs out.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowOpenIn() && policy->getExtendedConfiguration();
        }));
    }

    virtual void makeApplication() { VelmorTest::qtApplication(); }
    // What a fixture adds to the server's tree and policy before the login.
    virtual void describeServer() {}

    void TearDown() override
    {
        // Views go before the model, since they hold a plain pointer to it. Only then are
        // transfers and queues waited for, so that no new request comes from a view in the
        // meantime.
        outline.reset();
        browser.reset();
        model.reset();
        VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
        // The root item is shared by the whole process. Its children belong to this test's login
        // and would otherwise still be there for the next test.
        if (const Item root = Pontrel::NodeItem::sourceLocationRootItem()) {
            root->releaseChildren();
        }
        TransferRegistry::sharedInstance().joinEnded();
    }

    // Ids and sizes count up from 7201 and 1000 while the titles start at 1: reports(3) gives 7201
    // to 7203 as "Report 1.pdf" to "Report 3.pdf". A larger count keeps the earlier documents as
    // they are and appends, which the insertion test relies on.
    static std::vector<std::string> reports(int count)
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            // In the channel whose policy lets documents go to other programs.
            auto json = nlohmann::json::parse(
                BrowseModel::document(7201 + i, "Report " + std::to_string(i + 1) + ".pdf", 1000 + i));
            json["nsthread"] = 1;
            json["canOpenIn"] = true;
            files.push_back(json.dump());
        }
        return files;
    }

    std::size_t browsesOf(const std::string& listing) const
    {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            // Matches the start of the request target, so parameters after the listing's name do
            // not matter. A listing whose name begins with the given one would be counted too.
            n += request.target.find(std::string(BrowseModel::BrowsePrefix) + listing) == 0 ? 1 : 0;
        }
        return n;
    }

    void showBrowser()
    {
        // Assigning here destroys the previous model, so a test that shows a second browser or an
        // outline resets the first view beforehand.
        model = std::make_unique<NodeItemTreeDataSource>();
        model->setRootItem(Pontrel::NodeItem::sourceLocationRootItem());
        browser = std::make_unique<QVBrowser>();
        browser->resize(900, 420);
        browser->setModel(model.get());
        model->setBrowser(browser.get());
        browser->show();
    }

    void showOutline()
    {
        model = std::make_unique<NodeItemTreeDataSource>();
        model->setRootItem(Pontrel::NodeItem::sourceLocationRootItem());
        outline = std::make_unique<QTreeView>();
        outline->resize(760, 300);
        // The model is told of its outline before the view gets the model, so it already acts for
        // an outline when the view first asks it for rows. The browser above is attached the other
        // way round.
        model->setOutlineView(outline.get());
        outline->setModel(model.get());
        outline->show();
    }

    // The browser opened down to the Reports folder, once the titled row of
    // its column is listed; the Reports index.
    QModelIndex browseToReports(const std::string& shownRow)
    {
        // Goes down one level at a time, because a folder's rows exist only after its own listing
        // has arrived. A row that never comes is a non-fatal failure here, as the function returns
        // a value; callers follow up with HasFailure().
        showBrowser();
        const QModelIndex channel = rowTitled({}, "Channel");
        browser->setSelectionIndexPath(channel);
        const QModelIndex reports = rowTitled(channel, "Reports");
        browser->setSelectionIndexPath(reports);
        EXPECT_TRUE(rowTitled(reports, shownRow).isValid()) << shownRow;
        return reports;
    }

    // The row of the titled child in the browser's column, once listed.
    QModelIndex rowTitled(const QModelIndex& parent, const std::string& title, std::chrono::seconds patience = 30s)
    {
        return VelmorTest::waitForRowTitled(*model, parent, title, true, patience);
    }

    // Reads the rows that are there now and waits for nothing, so it belongs after a wait for the
    // last expected row.
    std::vector<std::string> titlesBelow(const QModelIndex& parent, int column = 0) const
    {
        std::vector<std::string> titles;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            titles.push_back(model->index(row, column, parent).data().toString().toStdString());
        }
        return titles;
    }

    // Lists the folder again from the server, as a refresh does.
    void refresh(const Item& item)
    {
        const NodeIDPtr id = NodeItemCore2::nodeIDPtr(*item);
        // Without dropping the cached list first, the new request could be answered from it and
        // miss what the server has gained. The answer arrives later, so callers wait for the new
        // row count.
        source->clearCacheFor(*id);
        source->listChildrenFor(*id);
    }

    BrowseModel browse{server, VelmorTest::LoggedInLoopbackTest::model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, VelmorTest::LoggedInLoopbackTest::model};
    BrowseSourceImplPtr source;
    // Declared before the two views: members are destroyed in reverse order, so the views would go
    // first even if TearDown had not reset them.
    std::unique_ptr<NodeItemTreeDataSource> model;
    std::unique_ptr<QVBrowser> browser;
    std::unique_ptr<QTreeView> outline;
};

// Visits the kinds of folder in turn: unselected, empty, failing and filled. Each selection
// follows straight on the one before, so the test also covers one placeholder giving way to the
// next.
TEST_F(TreeDataSourceLoopbackTest, TheBrowserListsFoldersWithoutBrowsingThemAndShowsTheirPlaceholders)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    ASSERT_TRUE(channel.isValid());
    EXPECT_EQ(model->index(0, 0).data(Qt::SizeHintRole).toSize().height(), 44);
    // A column taking the keyboard focus selects nothing, so opens nothing.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(browser->columns().at(0), &focus);
    EXPECT_FALSE(browser->selectionIndexPath().isValid());
    // The row of Channel is already shown here, so a model that looked for children merely to draw
    // the row would have sent this request by now.
    EXPECT_EQ(browsesOf("ChannelNode/7001"), 0u) << "a folder row shown is not listed";

    browser->setSelectionIndexPath(channel);
    const QModelIndex reports = rowTitled(channel, "Reports");
    ASSERT_TRUE(reports.isValid());
    EXPECT_EQ(titlesBelow(channel), (std::vector<std::string>{"Reports", "Empty", "Broken"}));
    EXPECT_EQ(browsesOf("ChannelNode/7101"), 0u);
    // Columns count from 0: the first shows the root's children and the second those of Channel.
    // Showing Reports as a row does not open a column for it.
    EXPECT_EQ(browser->lastColumn(), 1);
    EXPECT_EQ(browser->parentForItemsInColumn(1), channel);

    // An empty folder: the empty placeholder over the last column.
    browser->setSelectionIndexPath(model->index(1, 0, channel));
    ASSERT_TRUE(pumpQtUntil([&] { return browser->showsEmptyDisplay(); }, 30s));
    EXPECT_FALSE(browser->showsLoadingDisplay());
    // The placeholder covers exactly the frame of the last column, which is the empty folder's
    // own.
    EXPECT_EQ(browser->emptyView()->geometry(), browser->frameOfColumn(browser->lastColumn()));

    // A failed listing: the loading placeholder with the message, which
    // took the empty one's place.
    browser->setSelectionIndexPath(model->index(2, 0, channel));
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            return browser->showsLoadingDisplay()
                   && browser->loadingView()->message()->text().contains("could not be read");
        },
        30s));
    EXPECT_FALSE(browser->showsEmptyDisplay());
    EXPECT_FALSE(browser->loadingView()->warningImage()->isHidden());

    // A full one: no placeholder.
    browser->setSelectionIndexPath(reports);
    ASSERT_TRUE(pumpQtUntil([&] { return model->rowCount(reports) == 3; }, 30s));
    // Rows and placeholders are waited for one after the other, since the rows can be in the model
    // before the placeholder is taken away.
    ASSERT_TRUE(pumpQtUntil([&] { return !browser->showsLoadingDisplay() && !browser->showsEmptyDisplay(); }));
}

// A notice of a folder other than the shown one leaves the shown folder's
// placeholder alone: its failure message stays.
TEST_F(TreeDataSourceLoopbackTest, OtherFoldersNoticesLeaveTheShownFoldersPlaceholder)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    browser->setSelectionIndexPath(channel);
    const QModelIndex broken = rowTitled(channel, "Broken");
    ASSERT_TRUE(broken.isValid());
    browser->setSelectionIndexPath(broken);
    const auto failureShown = [&] {
        return browser->showsLoadingDisplay()
               && browser->loadingView()->message()->text().contains("could not be read");
    };
    ASSERT_TRUE(pumpQtUntil(failureShown, 30s));

    // The channel gains a folder: its notice reaches the model.
    browse.setListing("ChannelNode/7001", {BrowseModel::folder(7101, "Reports"), BrowseModel::folder(7102, "Empty"),
                                           BrowseModel::folder(7103, "Broken"), BrowseModel::folder(7104, "Added")});
    // Broken stays selected while its parent is listed again. The notice therefore concerns a
    // folder on the selected path, but not the one whose column carries the placeholder.
    refresh(model->itemAt(channel));
    ASSERT_TRUE(pumpQtUntil([&] { return model->rowCount(channel) == 4; }, 30s));
    EXPECT_TRUE(failureShown());
    EXPECT_FALSE(browser->showsEmptyDisplay());
}

// A folder that shows its rows keeps them through a new browse: an
// unchanged list brings no notice when the browse ends, so a spinner laid
// over them would stay.
TEST_F(TreeDataSourceLoopbackTest, ABrowseOfAFolderShowingItsRowsLeavesThemUncovered)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    browser->setSelectionIndexPath(channel);
    const QModelIndex reports = rowTitled(channel, "Reports");
    ASSERT_TRUE(reports.isValid());
    browser->setSelectionIndexPath(reports);
    ASSERT_TRUE(rowTitled(reports, "Report 3.pdf").isValid());
    const Item folder = model->itemAt(reports);
    // Runs both the event bus queue and the main queue empty, so that a notice sent before it has
    // been handled when the checks look at the browser.
    const auto quiet = [&] {
        return VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
    };
    // The first listing must be over completely; a late notice from it could otherwise be taken
    // for an effect of the browse simulated below.
    ASSERT_TRUE(pumpQtUntil([&] { return !folder->isLoadingChildren() && !browser->showsLoadingDisplay(); }, 30s));
    ASSERT_TRUE(quiet());

    const auto bus = Pontrel::getApp()->eventBus;
    // The start and the end of the browse are dispatched by hand. No request goes to the server,
    // so the list surely stays unchanged and the model gets nothing but these two events.
    bus->nodeBrowseRequestStarting()->dispatch(Pontrel::NodeBrowseRequestStarting::make(folder->nodeID()));
    // The item noticing the browse is not enough: the queues are drained afterwards, so that a
    // spinner, if one were coming, would already be shown at the check.
    ASSERT_TRUE(pumpQtUntil([&] { return folder->browseIsRunning(); }, 30s));
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(browser->showsLoadingDisplay()) << "the rows stay in sight";
    bus->nodeBrowseRequestFinished()->dispatch(Pontrel::NodeBrowseRequestFinished::make(folder->nodeID()));
    ASSERT_TRUE(pumpQtUntil([&] { return !folder->browseIsRunning(); }, 30s));
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(browser->showsLoadingDisplay());
    EXPECT_FALSE(browser->showsEmptyDisplay());
    EXPECT_EQ(model->rowCount(reports), 3);
}

TEST_F(TreeDataSourceLoopbackTest, AChildAddedOnTheServerIsOneInsertionAndTheSelectionStays)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    browser->setSelectionIndexPath(channel);
    const QModelIndex reportsRow = rowTitled(channel, "Reports");
    ASSERT_TRUE(reportsRow.isValid());
    browser->setSelectionIndexPath(reportsRow);
    ASSERT_TRUE(rowTitled(reportsRow, "Report 3.pdf").isValid());
    // A persistent index follows its row through insertions and removals. It stands for the
    // selected document itself and not for whatever is in row 1 later.
    const QPersistentModelIndex second = model->index(1, 0, reportsRow);
    browser->setSelectionIndexPath(second);

    std::vector<std::pair<int, int>> inserted;
    int removed = 0;
    int resets = 0;
    // Connected after the first listing is complete, so the counters see the changes of the
    // refresh alone.
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    browse.setListing("ChannelNode/7101", reports(4));
    refresh(model->itemAt(reportsRow));
    ASSERT_TRUE(pumpQtUntil([&] { return model->rowCount(reportsRow) == 4; }, 30s));
    // Three rows are numbered 0 to 2, so the fourth document is one insertion from 3 to 3. A model
    // that rebuilt the folder would report removals, a reset or a wider range.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(titlesBelow(reportsRow).back(), "Report 4.pdf");
    EXPECT_EQ(browser->selectionIndexPath(), QModelIndex(second));
}

// The main window's browser and outline are two models over the same
// items: whichever of them asked about a folder last, both follow its
// change.
TEST_F(TreeDataSourceLoopbackTest, TwoModelsOverTheSameItemsBothFollowAFoldersChange)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    browser->setSelectionIndexPath(channel);
    ASSERT_TRUE(rowTitled(channel, "Broken").isValid());

    // A second model built as showOutline() would build it, but local to the test. It is declared
    // before its view, so the view is destroyed first.
    NodeItemTreeDataSource other;
    other.setRootItem(Pontrel::NodeItem::sourceLocationRootItem());
    QTreeView otherOutline;
    otherOutline.resize(760, 300);
    other.setOutlineView(&otherOutline);
    otherOutline.setModel(&other);
    otherOutline.show();
    const QModelIndex otherChannel = VelmorTest::waitForRowTitled(other, {}, "Channel", true);
    ASSERT_TRUE(otherChannel.isValid());
    otherOutline.expand(otherChannel);
    ASSERT_TRUE(VelmorTest::waitForRowTitled(other, otherChannel, "Broken", true).isValid());

    browse.setListing("ChannelNode/7001", {BrowseModel::folder(7101, "Reports"), BrowseModel::folder(7102, "Empty"),
                                           BrowseModel::folder(7103, "Broken"), BrowseModel::folder(7104, "Added")});
    // Only the browser's model supplies the item here. The outline has to learn of the change
    // through the item that both share, and the wait requires four rows in both.
    refresh(model->itemAt(channel));
    EXPECT_TRUE(pumpQtUntil([&] { return model->rowCount(channel) == 4 && other.rowCount(otherChannel) == 4; }, 30s))
        << "browser " << model->rowCount(channel) << " rows, outline " << other.rowCount(otherChannel);
    EXPECT_EQ(titlesBelow(channel).back(), "Added");
}

// Each column highlights its row on the selected path, also when the path
// is set by the program, and a shorter path leaves the columns it keeps so.
TEST_F(TreeDataSourceLoopbackTest, EachColumnHighlightsItsRowOnTheSelectedPath)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    browser->setSelectionIndexPath(channel);
    const QModelIndex reports = rowTitled(channel, "Reports");
    browser->setSelectionIndexPath(reports);
    const QModelIndex report = rowTitled(reports, "Report 2.pdf");
    ASSERT_TRUE(report.isValid());
    const auto highlighted = [&] {
        std::vector<QModelIndexList> rows;
        // One list for each column, empty where nothing is highlighted. Comparing the whole vector
        // therefore checks the number of columns as well.
        for (QAbstractItemView* column : browser->columns()) {
            rows.push_back(column->selectionModel()->selectedIndexes());
        }
        return rows;
    };
    // The steps build on each other. Going from the report to Empty keeps three columns, with
    // nothing chosen in the last; going on to Channel leaves two, and the second loses its
    // highlight.
    const struct {
        QModelIndex selected;
        std::vector<QModelIndexList> rows;
    } cases[] = {
        {report, {{channel}, {reports}, {report}}},
        {model->index(1, 0, channel), {{channel}, {model->index(1, 0, channel)}, {}}},
        {channel, {{channel}, {}}},
    };
    for (const auto& step : cases) {
        browser->setSelectionIndexPath(step.selected);
        EXPECT_TRUE(pumpQtUntil([&] { return highlighted() == step.rows; }, 30s))
            << step.selected.data().toString().toStdString();
    }
}

TEST_F(TreeDataSourceLoopbackTest, IndexPathsFollowTheItemsAndStopWhereOneIsGone)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    const QModelIndex empty = rowTitled(channel, "Empty");
    ASSERT_TRUE(empty.isValid());
    const Item root = model->rootItem();
    const Item channelItem = model->itemAt(channel);
    const Item emptyItem = model->itemAt(empty);

    // The root has no row of its own, so a path of three items gives two rows: Channel is row 0 of
    // the root and Empty is row 1 of Channel.
    const auto full = model->indexPathForItem(Pontrel::NodeItemPath({root, channelItem, emptyItem}));
    EXPECT_TRUE(full.found);
    EXPECT_EQ(full.rows, (std::vector<int>{0, 1}));
    EXPECT_EQ(full.index, empty);

    // The root by itself is found, but with no rows and an invalid index, which is how an item
    // model denotes its root. The found flag is what separates this from a path that does not
    // belong to the model.
    const auto rootAlone = model->indexPathForItem(Pontrel::NodeItemPath(Pontrel::NodeItem::List{root}));
    EXPECT_TRUE(rootAlone.found);
    EXPECT_TRUE(rootAlone.rows.empty());
    EXPECT_FALSE(rootAlone.index.isValid());

    // A path has to begin at the model's root. This one is refused although both of its items are
    // in the tree.
    const auto otherRoot = model->indexPathForItem(Pontrel::NodeItemPath({channelItem, emptyItem}));
    EXPECT_FALSE(otherRoot.found);

    // "Empty" gone from the channel: the path stops at the channel.
    browse.setListing("ChannelNode/7001", {BrowseModel::folder(7101, "Reports"), BrowseModel::folder(7103, "Broken")});
    refresh(channelItem);
    ASSERT_TRUE(pumpQtUntil([&] { return model->rowCount(channel) == 2; }, 30s));
    // The flag stays true for a path that is followed only in part. Three items should give two
    // rows, so the single row 0 is what shows that it ended at Channel.
    const auto prefix = model->indexPathForItem(Pontrel::NodeItemPath({root, channelItem, emptyItem}));
    EXPECT_TRUE(prefix.found);
    EXPECT_EQ(prefix.rows, (std::vector<int>{0}));
}

TEST_F(TreeDataSourceLoopbackTest, TheOutlineShowsTheFourColumnTextsAndNothingIsEditable)
{
    showOutline();
    const QModelIndex channel = rowTitled({}, "Channel");
    outline->expand(channel);
    const QModelIndex reports = rowTitled(channel, "Reports");
    outline->expand(reports);
    const QModelIndex report = rowTitled(reports, "Report 2.pdf");
    ASSERT_TRUE(report.isValid());
    const Item item = model->itemAt(report);
    EXPECT_EQ(model->columnCount(), 4);
    // The expected texts are taken from the item itself in column order: name, date, supplementary
    // text and size. The test thus checks which text goes into which column and not how each is
    // formatted.
    const std::vector<std::string> expected{item->displayName(), item->lastModifiedDate(),
                                            item->supplementaryTextNoSize(), item->formattedSize()};
    EXPECT_EQ(titlesBelow(reports, 0)[1], expected[0]);
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(report.siblingAtColumn(column).data().toString().toStdString(), expected[column]) << column;
        EXPECT_FALSE(model->flags(report.siblingAtColumn(column)) & Qt::ItemIsEditable);
    }
    EXPECT_FALSE(expected[3].empty()) << "a document has a size";
    EXPECT_TRUE(model->hasChildren(reports));
    EXPECT_FALSE(model->hasChildren(report));
}

TEST_F(TreeDataSourceLoopbackTest, AFoldersColumnOpensAtItsStoredWidthAndAUserResizeIsStored)
{
    const auto preferences = Application::sharedInstance().getServerPreferences();
    ASSERT_TRUE(preferences);
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    const QModelIndex reports = rowTitled(channel, "Reports");
    const NodePtr reportsNode = NodeItemCore2::nodePtr(*model->itemAt(reports));
    ASSERT_TRUE(reportsNode);
    // Stored before the folder is opened, because the width is looked up when its column is made.
    preferences->setPreferredWidthForParentNode(reportsNode, 176.0);
    browser->setSelectionIndexPath(channel);
    browser->setSelectionIndexPath(reports);
    ASSERT_TRUE(pumpQtUntil([&] { return browser->lastColumn() == 2; }));
    QAbstractItemView* column = browser->columns()[2];
    EXPECT_EQ(column->width(), 176);
    // Column 1 lists the children of Channel, for which nothing was stored. The width belongs to
    // the folder whose children a column shows, not to the column's position.
    EXPECT_EQ(browser->columns()[1]->width(), static_cast<int>(NodeItemTreeDataSource::DefaultColumnWidth))
        << "no stored width: the default";

    // Qt holds back the resize event of a hidden widget until it is shown, so the resize has to
    // wait until the column is visible for the new width to be noticed at once.
    ASSERT_TRUE(pumpQtUntil([&] { return column->isVisible(); }));
    column->resize(356, column->height());
    EXPECT_DOUBLE_EQ(preferences->getPreferredWidthForParentNode(reportsNode), 356.0);

    // Another browser opens the folder at the stored width.
    browser.reset();
    showBrowser();
    const QModelIndex channelAgain = rowTitled({}, "Channel");
    const QModelIndex reportsAgain = rowTitled(channelAgain, "Reports");
    browser->setSelectionIndexPath(channelAgain);
    browser->setSelectionIndexPath(reportsAgain);
    ASSERT_TRUE(pumpQtUntil([&] { return browser->lastColumn() == 2; }));
    EXPECT_EQ(browser->columns()[2]->width(), 356);
}

TEST_F(TreeDataSourceLoopbackTest, DraggedRowsGoInRowOrderAndDropsNeedATarget)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    const QModelIndex reports = rowTitled(channel, "Reports");
    ASSERT_TRUE(rowTitled(reports, "Report 3.pdf").isValid());
    // Handed over as rows 2, 0, 1, the way a selection may list them in the order of clicking. The
    // loop below expects the reports as 1, 2, 3.
    const QModelIndexList rows{model->index(2, 0, reports), model->index(0, 0, reports), model->index(1, 0, reports)};
    std::unique_ptr<QMimeData> data(model->mimeData(rows));
    ASSERT_TRUE(data);
    const auto* nodes = qobject_cast<const NodeItemMimeData*>(data.get());
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->holders().size(), 3u);
    for (int row = 0; row < 3; ++row) {
        const auto& held = nodes->holders()[static_cast<std::size_t>(row)]->nodeItem();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->displayName(), "Report " + std::to_string(row + 1) + ".pdf");
    }

    struct Drop {
        const char* where;
        int row;
        QModelIndex parent;
        Item target;
    };
    // A row of -1 means a drop on the parent itself, and any other row a place between its
    // children. In the browser the free space of the first column stands for the root, while a gap
    // between the first column's rows has no target.
    const std::vector<Drop> drops{
        {"on a folder row", -1, reports, model->itemAt(reports)},
        {"on the first column's free space", -1, {}, model->rootItem()},
        {"between rows of the first column", 0, {}, nullptr},
        {"between rows of the second column", 1, channel, model->itemAt(channel)},
    };
    for (const Drop& drop : drops) {
        EXPECT_EQ(model->dropTarget(drop.row, drop.parent), drop.target) << drop.where;
    }
    EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::CopyAction, 0, 0, {})) << "no target";
}

TEST_F(TreeDataSourceLoopbackTest, TheLeftMenuAndTheOutlineRefuseWhatTheyMust)
{
    showOutline();
    const QModelIndex channel = rowTitled({}, "Channel");
    const QModelIndex reports = rowTitled(channel, "Reports");
    // The same arguments give the root item in a browser, as the test above shows. With an outline
    // attached the top level takes nothing.
    EXPECT_EQ(model->dropTarget(-1, {}), nullptr) << "the top level";
    EXPECT_EQ(model->dropTarget(1, reports), model->itemAt(reports)) << "between two children: the folder";
    EXPECT_EQ(model->dropTarget(-1, reports), model->itemAt(reports));
    // As a main menu the model hands out no drag data and offers no drag action. It is switched
    // last, so the drop checks above see an ordinary outline.
    model->setForMainMenu(true);
    EXPECT_EQ(model->mimeData({reports}), nullptr);
    EXPECT_EQ(model->supportedDragActions(), Qt::IgnoreAction);
}

TEST_F(TreeDataSourceLoopbackTest, AnUploadAskedAboutAndDeclinedUploadsNothing)
{
    showBrowser();
    const QModelIndex channel = rowTitled({}, "Channel");
    const QModelIndex reports = rowTitled(channel, "Reports");
    EXPECT_FALSE(model->uploadFileToServer({"/nowhere/a.txt"}, nullptr, nullptr, false)) << "no target";
    std::string title;
    std::string text;
    // Prepared before the upload call, which asks its question before it returns: title and text
    // are checked right after it, without a wait. Button 1 is the refusal.
    VelmorTest::answerModalBox(1, [&](QMessageBox& box) {
        title = box.text().toStdString();
        text = box.informativeText().toStdString() + box.text().toStdString();
        ASSERT_EQ(box.buttons().size(), 2);
    });
    // Only uploads count: a busy machine may still be finishing a listing.
    const auto uploads = [&] {
        // Counts requests to either upload endpoint by the start of their target. The total before
        // the call is subtracted in effect, as the check compares the two counts.
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            n += request.target.rfind("/device/preupload", 0) == 0 || request.target.rfind("/device/upload", 0) == 0;
        }
        return n;
    };
    const std::size_t before = uploads();
    // The result is true even though the user declines, so it tells that the call had a folder to
    // offer the files to and not that anything was sent. The files need not exist, since they are
    // never taken up.
    EXPECT_TRUE(model->uploadFileToServer({"/somewhere/Plan.docx", "/somewhere/Budget.xlsx"}, model->itemAt(reports),
                                          nullptr, true));
    EXPECT_NE((title + text).find("Verify file upload"), std::string::npos) << title << " / " << text;
    EXPECT_NE(text.find("Would you like to upload 'Plan.docx, Budget.xlsx' to '"), std::string::npos) << text;
    VelmorTest::drainQueues({Halvik::WorkQueues::Main()}, 30s);
    EXPECT_EQ(uploads(), before) << "nothing sent";
}

TEST_F(TreeDataSourceLoopbackTest, TheBrowsersKeysMenusAndPlaceholdersFollowItsColumns)
{
    const QModelIndex reports = browseToReports("Report 2.pdf");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(pumpQtUntil([&] { return browser->columns().size() == 3; }));

    // A right click below a column's rows: none in column 0, in column 2
    // the menu of the folder selected in column 1.
    std::vector<std::string> askedFor;
    // Giving back no menu lets the test see which folder was asked for without a popup opening and
    // taking over the input.
    browser->setMenuProvider([&](const Item& item, QWidget*) -> QMenu* {
        askedFor.push_back(item->displayName());
        return nullptr;
    });
    for (int column : {0, 2}) {
        QAbstractItemView* view = browser->columns()[static_cast<std::size_t>(column)];
        const QModelIndex lastRow = view->model()->index(view->model()->rowCount(view->rootIndex()) - 1, 0,
                                                         view->rootIndex());
        // 20 pixels below and to the right of the last row's lower left corner. The assertion that
        // follows makes sure the point really lies on no row, as a right click on a row would
        // choose it.
        const QPoint below = view->visualRect(lastRow).bottomLeft() + QPoint(20, 20);
        ASSERT_FALSE(view->indexAt(below).isValid()) << column;
        QContextMenuEvent click(QContextMenuEvent::Mouse, below, view->viewport()->mapToGlobal(below));
        QCoreApplication::sendEvent(view->viewport(), &click);
    }
    // A single question for two clicks: column 0 has no folder in a column before it, so its click
    // asks for nothing.
    EXPECT_EQ(askedFor, (std::vector<std::string>{"Reports"}));
    EXPECT_EQ(browser->selectionIndexPath(), reports) << "no row chosen";
    EXPECT_TRUE(browser->isSelectedOrLastColumn(browser->columns()[2]));
    EXPECT_TRUE(browser->isSelectedOrLastColumn(browser->columns()[1])) << "the selected column";
    EXPECT_FALSE(browser->isSelectedOrLastColumn(browser->columns()[0]));

    // Space on a document: one attempt to open it (not on the device, so
    // the user hears that once). Return would ask for a name in a window
    // of its own, which the shell's stand-in opens.
    VelmorTest::UserActionEventRecorder events;
    VelmorTest::UserActionWindowsStandIn prompts;
    const auto openWindows = [] {
        int open = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            open += widget->isVisible() ? 1 : 0;
        }
        return open;
    };
    int boxes = 0;
    VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
        ++boxes;
        VelmorTest::clickBoxButton(box, 0);
    });
    const QModelIndex report = model->index(1, 0, reports);
    browser->setSelectionIndexPath(report);
    QAbstractItemView* column = browser->columns()[2];
    QTest::keyClick(column, Qt::Key_Space);
    // Waits for the box to be gone as well as counted. The number of open windows is taken next
    // and must not include it.
    ASSERT_TRUE(pumpQtUntil([&] { return boxes == 1 && !QApplication::activeModalWidget(); }));
    const int windowsBefore = openWindows();
    QTest::keyClick(column, Qt::Key_Return);
    VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
    // A prompt would come through the core's events: give it a moment to.
    EXPECT_FALSE(pumpQtUntil([&] { return prompts.getName || openWindows() != windowsBefore; }, 3s))
        << "no rename offered in this channel: Return does nothing";
    EXPECT_EQ(openWindows(), windowsBefore);
    EXPECT_FALSE(prompts.getName);
    EXPECT_EQ(events.count("InteractionRequired"), 0u);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(browser->selectionIndexPath(), report);

    // One placeholder at a time.
    browser->setDrawLoadingDisplay(true);
    browser->setDrawEmptyDisplay(true);
    EXPECT_TRUE(browser->showsEmptyDisplay());
    EXPECT_FALSE(browser->showsLoadingDisplay());
    browser->setDrawLoadingDisplay(true);
    EXPECT_FALSE(browser->showsEmptyDisplay());
    EXPECT_TRUE(browser->showsLoadingDisplay());
    EXPECT_EQ(browser->loadingView()->geometry(), browser->frameOfColumn(browser->lastColumn()));
}

// What a model handed out, below the parent, as weak references.
void collectItems(NodeItemTreeDataSource& model, const QModelIndex& parent, std::vector<std::weak_ptr<Pontrel::NodeItem>>& out)
{
    // Lists a row and then everything below it. Only children the model already has are visited,
    // as nothing here waits for a listing.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // The item is held just for this statement. A strong reference kept here would itself make
        // the check for surviving items fail.
        out.push_back(model.itemAt(index));
        collectItems(model, index, out);
    }
}

TEST_F(TreeDataSourceLoopbackTest, TearingTheModelDownLeavesNoItemAlive)
{
    browseToReports("Report 3.pdf");
    ASSERT_FALSE(HasFailure());
    std::vector<std::weak_ptr<Pontrel::NodeItem>> handedOut;
    collectItems(*model, {}, handedOut);
    // Channel, its three folders and the three reports. Empty and Broken add nothing, and the
    // exact total makes sure the later count of zero is not reached by collecting too little.
    ASSERT_EQ(handedOut.size(), 1u + 3u + 3u);

    browser.reset();
    model.reset();
    // The shared root stays for the process; nothing it listed outlives the
    // model. A handler still running on a delivery thread may hold an item
    // a moment longer: waited for, a kept one still fails.
    std::size_t alive = 0;
    const bool released = VelmorTest::pumpQtUntil(
        [&] {
            // Drained on every poll, because a queued handler may own the last reference to an
            // item and gives it up only once it has run.
            VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
            alive = 0;
            for (const auto& item : handedOut) {
                alive += item.expired() ? 0 : 1;
            }
            return alive == 0;
        },
        30s);
    EXPECT_TRUE(released) << alive << " items outlived the model";
#if VELMOR_LEAK_CHECKED
    // An item kept only by a cycle is unreachable: the sanitizer's check
    // finds it now rather than among the process's leaks at exit.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Channels whose policies offer rename and refuse it. The core renames only
// content nodes inside a channel folder, which the browse listing never
// gives: the channel's content is in the store's index, as synchronised.
class TreeDataSourceRenameTest : public TreeDataSourceLoopbackTest {
protected:
    // Replaces the channel configuration of the base fixture: documents with nsthread 1 may be
    // renamed, those with 2 may not, although the general flag allows it. allowOpenIn stays as it
    // was, which the wait in SetUp needs.
    void describeServer() override
    {
        for (const char* flag : {"allowTwoWaySync", "allowRenameAction"}) {
            serverPolicy.setMember(flag, "true");
        }
        serverPolicy.setMember("extendedConfiguration", R"({"channelConfigs": {
            "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowTwoWaySync": true, "allowRenameAction": true}},
            "fixed": {"id": 2, "nsthread": 2, "securityPolicy": {"allowTwoWaySync": true, "allowRenameAction": false}}}})");
    }

    // Writes straight into the node index, so it can be called only once the store is open. The
    // thread number selects the channel policy, and a node without a parent stands at the top of
    // its channel.
    NodePtr channelNode(NodeID::value_t id, const std::string& title, bool folder, int thread,
                        std::optional<long long> channelParent)
    {
        nlohmann::json json{{"name", title}, {"nodeType", folder ? "FOLDER" : "FILE"}, {"nsthread", thread}};
        if (channelParent) {
            json["channelParent"] = *channelParent;
        }
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        store->getNodeIndex()->writeNode(node);
        return node;
    }
};

TEST_F(TreeDataSourceRenameTest, ReturnOrEnterStartsTheNamePromptOnlyWhereRenameApplies)
{
    // The base fixture waits for the open-in flag and the channel configuration only, so the
    // rename flag needs a wait of its own.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
        const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
        return policy && policy->getAllowRenameAction();
    }));
    config->setServerVersion("9.0.0.0");
    const NodePtr projects = channelNode(7400, "Projects", true, 1, std::nullopt);
    channelNode(7401, "Inside.pdf", false, 1, 7400);
    channelNode(7402, "Fixed.pdf", false, 2, 7400);
    channelNode(7403, "Drafts", true, 1, 7400);
    VelmorTest::UserActionEventRecorder events;
    VelmorTest::UserActionWindowsStandIn prompts;
    model = std::make_unique<NodeItemTreeDataSource>();
    // The folder is made the model's root because its content is in the index and not in the
    // browse listing. The documents are then the rows of column 0.
    const Item root = NodeItemCore2::createWithPtr(projects->getIDPtr(), nullptr);
    ASSERT_TRUE(root);
    model->setRootItem(root);
    browser = std::make_unique<QVBrowser>();
    browser->resize(900, 420);
    browser->setModel(model.get());
    model->setBrowser(browser.get());
    browser->show();
    const QModelIndex inside = rowTitled({}, "Inside.pdf");
    const QModelIndex fixed = rowTitled({}, "Fixed.pdf");
    const QModelIndex drafts = rowTitled({}, "Drafts");
    ASSERT_TRUE(inside.isValid() && fixed.isValid() && drafts.isValid());

    // The refusals first: the core's events come in order, so once the last
    // prompt shows, any prompt a refusal had asked for would be seen.
    struct Case {
        const char* what;
        QModelIndex row;
        Qt::Key key;
        const char* prompted;
    };
    const Case cases[] = {
        {"a document whose channel refuses rename", fixed, Qt::Key_Return, nullptr},
        {"a document, Return", inside, Qt::Key_Return, "Inside.pdf"},
        {"a folder, Enter", drafts, Qt::Key_Enter, "Drafts"},
    };
    for (const Case& c : cases) {
        // Drops the prompt of the previous case; the wait below would otherwise be met at once by
        // the old window.
        prompts.getName.reset();
        browser->setSelectionIndexPath(c.row);
        QTest::keyClick(browser->columns()[0], c.key);
        if (c.prompted) {
            ASSERT_TRUE(pumpQtUntil([&] { return prompts.getName && prompts.getName->isVisible(); })) << c.what;
            EXPECT_EQ(prompts.getName->userInput()->text().toStdString(), c.prompted) << c.what;
        }
        EXPECT_EQ(browser->selectionIndexPath(), c.row) << c.what;
    }
    // Two events are expected, so the wait is for at least two and the queue is then drained. A
    // third one, from the document that refuses rename, would still turn up in the list compared
    // below.
    ASSERT_TRUE(pumpQtUntil([&] { return events.count("InteractionRequired") >= 2; }));
    VelmorTest::drainQueues({Halvik::WorkQueues::Main()}, 30s);
    std::vector<std::string> asked;
    for (const auto& entry : events.entries()) {
        const auto rename = boost::dynamic_pointer_cast<RenameUserAction>(entry.action);
        // Anything that is not a rename with a node is written as "?", so an unexpected action
        // shows up as a mismatch and is not skipped.
        asked.push_back(entry.kind + " " + (rename && rename->getNode() ? rename->getNode()->getTitle() : "?"));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"InteractionRequired Inside.pdf", "InteractionRequired Drafts"}));
    EXPECT_TRUE(VelmorTest::performActionBodies(server).empty()) << "nothing renamed without a name";
    prompts.getName.reset();
}

// The titles of a menu's entries, submenus by their title, separators
// left out.
std::vector<std::string> entriesOf(const QMenu& menu)
{
    std::vector<std::string> titles;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            titles.push_back(action->text().toStdString());
        }
    }
    return titles;
}

// A user's right click at the middle of the row in the view that shows it;
// the menu that opens, or none.
QMenu* rightClickRow(QAbstractItemView& view, const QModelIndex& row)
{
    // The rectangle is in the viewport's coordinates, which is where both events are sent; the
    // menu event needs the same point on the screen as well.
    const QPoint at = view.visualRect(row).center();
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, at);
    // The simulated click brings no context menu event with it, so that event is sent by hand,
    // after the click, in the order a user's right click causes them.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &menuEvent);
    QMenu* shown = nullptr;
    // Ends as soon as a popup is up. Where no menu is expected, the full 5 seconds pass before the
    // result is null.
    pumpQtUntil(
        [&] {
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return shown != nullptr;
        },
        5s);
    return shown;
}

// The places a view hands to the window, by their last item's name.
class PlaceRecorder : public NavigateDelegate {
public:
    void nodeSelected(const std::shared_ptr<Pontrel::NodeItemPath>& path) override
    {
        // A missing path or an empty one is recorded as "(none)", so losing the place counts as an
        // entry and cannot pass unnoticed.
        const Item last = path ? path->lastItem() : nullptr;
        names.push_back(last ? last->name() : std::string("(none)"));
    }
    std::vector<std::string> names;
};

// A channel folder "Projects" holding "Inside.pdf" and the folder "Reports"
// with "Q1 report.txt", in the node index and in the server's tree; the
// right clicks on them and the renames their menus start.
class RowMenuTest : public TreeDataSourceRenameTest {
protected:
    // One right click to try. A null folder means that the row is at the top level; the document
    // flag decides whether Preview is expected and which window title the rename prompt has.
    struct Case {
        const char* what;
        const char* folder;
        const char* title;
        bool document;
    };

    // The same nodes with the same ids go into the index and into the server's tree: the views
    // read the first, and a confirmed rename is carried out on the second. An id that differed
    // would leave the rename without its document.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TreeDataSourceRenameTest::SetUp());
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowRenameAction();
        }));
        config->setServerVersion("9.0.0.0");
        projects = channelNode(7400, "Projects", true, 1, std::nullopt);
        channelNode(7401, "Inside.pdf", false, 1, 7400);
        channelNode(7403, "Reports", true, 1, 7400);
        channelNode(7404, "Q1 report.txt", false, 1, 7403);
        tree.addFolder(7400, "Projects", 0);
        tree.addDocument(7401, "Inside.pdf", 7400);
        tree.addFolder(7403, "Reports", 7400);
        tree.addDocument(7404, "Q1 report.txt", 7403);
    }

    void TearDown() override
    {
        prompts.reset();
        // A rename's progress window goes before the application.
        ServerActionErrorWindowController::releaseCurrent();
        ServerActionProgressWindowController::releaseCurrent();
        TreeDataSourceRenameTest::TearDown();
    }

    Item projectsItem() const { return NodeItemCore2::createWithPtr(projects->getIDPtr(), nullptr); }

    // The row's menu: the row chosen, Preview offered only for a document,
    // and its Rename names the row; the first case's rename is confirmed
    // and renames the document on the server, not its folder.
    void expectRowMenu(const Case& c, QAbstractItemView& view, const QModelIndex& row, bool confirm)
    {
        // Fatal checks return from this helper alone, so both callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to end their own test.
        const std::string title = c.title;
        ASSERT_TRUE(row.isValid()) << c.what;
        QMenu* menu = rightClickRow(view, row);
        ASSERT_TRUE(menu) << c.what << ": no menu";
        const auto titles = entriesOf(*menu);
        std::string listed;
        for (const auto& entry : titles) {
            listed += entry + "; ";
        }
        EXPECT_EQ(view.currentIndex(), row) << c.what << ": the row is chosen first";
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "Preview"), c.document ? 1 : 0) << c.what << ": " << listed;
        QAction* rename = nullptr;
        for (QAction* action : menu->actions()) {
            rename = action->text() == QStringLiteral("Rename") ? action : rename;
        }
        ASSERT_TRUE(rename) << c.what << ": " << listed;
        prompts->getName.reset();
        // The menu is closed first so that the popup does not stay in front of the prompt. The
        // action belongs to the menu, and it is triggered without running the event loop in
        // between, so it is still there.
        menu->close();
        rename->trigger();
        ASSERT_TRUE(pumpQtUntil([&] { return prompts->getName && prompts->getName->isVisible(); })) << c.what;
        EXPECT_EQ(prompts->getName->userInput()->text().toStdString(), title) << c.what;
        EXPECT_EQ(prompts->getName->windowTitle().toStdString(), c.document ? "Rename Document" : "Rename Folder")
            << c.what;
        // The ids are fixed to "Q1 report.txt" and its folder, so confirm may be true only for the
        // case of that document. The folder's name is checked too, since the folder is the
        // selected row one column to the left.
        if (confirm) {
            prompts->getName->userInput()->setText(QStringLiteral("Q1 summary.txt"));
            prompts->getName->okButton()->click();
            ASSERT_TRUE(pumpQtUntil([&] { return prompts->finished == 1; }, 30s)) << c.what;
            EXPECT_EQ(tree.nameOf(7404), std::optional<std::string>("Q1 summary.txt")) << c.what;
            EXPECT_EQ(tree.nameOf(7403), std::optional<std::string>("Reports")) << c.what;
        }
        prompts->getName.reset();
    }

    NodePtr projects;
    VelmorTest::ServerActionModel tree{server, VelmorTest::LoggedInLoopbackTest::model};
    VelmorTest::SyncLibrariesModel libraries{server, VelmorTest::LoggedInLoopbackTest::model};
    // Held by pointer so that TearDown can remove it ahead of the windows and the store.
    std::unique_ptr<VelmorTest::UserActionWindowsStandIn> prompts =
        std::make_unique<VelmorTest::UserActionWindowsStandIn>();
};

TEST_F(RowMenuTest, ARightClickInTheBrowserGivesTheMenuOfTheRowUnderThePointer)
{
    model = std::make_unique<NodeItemTreeDataSource>();
    model->setRootItem(projectsItem());
    browser = std::make_unique<QVBrowser>();
    browser->resize(900, 420);
    browser->setModel(model.get());
    model->setBrowser(browser.get());
    browser->show();
    // Each with Reports open in the second column, so the rows of the
    // first lie in a column to the left.
    const Case cases[] = {
        {"a document in the last column", "Reports", "Q1 report.txt", true},
        {"a document in a column to the left", nullptr, "Inside.pdf", true},
        {"a folder in a column to the left", nullptr, "Reports", false},
    };
    for (const Case& c : cases) {
        const QModelIndex folder = rowTitled({}, "Reports");
        // The right click of the case before moved the browser's path, so Reports is opened again
        // each time. Without this the second column might not show its content.
        browser->setSelectionIndexPath(folder);
        ASSERT_TRUE(pumpQtUntil([&] { return browser->columns().size() == 2; })) << c.what;
        const QModelIndex row = rowTitled(c.folder ? folder : QModelIndex(), c.title);
        QAbstractItemView* column = browser->columns()[c.folder ? 1 : 0];
        ASSERT_EQ(column->rootIndex(), row.parent()) << c.what;
        // The address comparison is true for the first case alone. It renames "Q1 report.txt", a
        // title the later cases no longer look for.
        ASSERT_NO_FATAL_FAILURE(expectRowMenu(c, *column, row, &c == &cases[0]));
        EXPECT_EQ(browser->selectionIndexPath(), row) << c.what << ": the browser's place";
    }
}

TEST_F(RowMenuTest, ARightClickInTheOutlineGivesTheMenuOfTheRowUnderThePointer)
{
    // Declared before the controller, which keeps a plain pointer to it, and so destroyed after
    // it.
    PlaceRecorder places;
    OutlineViewController controller;
    controller.setNavigate(&places);
    // Hides the fixture's member of the same name. The controller shares this model, while the
    // fixture's own model and browser stay unused in this test.
    auto source = std::make_shared<NodeItemTreeDataSource>();
    source->setRootItem(projectsItem());
    controller.setDatasource(source);
    controller.view()->resize(900, 420);
    controller.view()->show();
    QTreeView& view = *controller.outlineView();
    const QModelIndex reports = VelmorTest::waitForRowTitled(*source, {}, "Reports", true);
    ASSERT_TRUE(reports.isValid());
    view.expand(reports);
    ASSERT_TRUE(VelmorTest::waitForRowTitled(*source, reports, "Q1 report.txt", true).isValid());
    const Case cases[] = {
        {"a document in an opened folder", "Reports", "Q1 report.txt", true},
        {"a document at the top", nullptr, "Inside.pdf", true},
        {"a folder", nullptr, "Reports", false},
    };
    for (const Case& c : cases) {
        // Looked up afresh for each case, because the rename in the first case can change the list
        // and with it the indexes.
        const QModelIndex parent = c.folder ? VelmorTest::waitForRowTitled(*source, {}, c.folder, true) : QModelIndex();
        const QModelIndex row = VelmorTest::waitForRowTitled(*source, parent, c.title, true);
        ASSERT_NO_FATAL_FAILURE(expectRowMenu(c, view, row, &c == &cases[0]));
        EXPECT_EQ(controller.selectedNodes().size(), 1u) << c.what;
        EXPECT_EQ(places.names.empty() ? std::string() : places.names.back(), c.title) << c.what << ": the place";
    }
    // Three cases, three places: neither opening the folder nor renaming a document may report a
    // place of its own.
    EXPECT_EQ(places.names.size(), 3u) << "once each";
    controller.setDatasource(nullptr);
}

TEST_F(RowMenuTest, ARightClickOnALibraryInTheLeftMenuChoosesThatLibraryAndAHeaderGivesNothing)
{
    libraries.setLibrary(VelmorTest::SyncLibrariesModel::record(31, "Handbooks", {7401}));
    libraries.setSynced({31});
    const auto synced = boost::dynamic_pointer_cast<SyncLibrariesImpl>(store->getSyncLibraries());
    ASSERT_TRUE(synced);
    const auto phase = boost::make_shared<SyncControllerRecorder>();
    // The sync has to run on the main worker thread. The lambda holds its own references, so both
    // objects last until it has run.
    WorkQueue::sharedInstance().performOnMainWorkerThread([synced, phase] { synced->sync(phase); });
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return phase->count("librariesDone") == 1; }, 30s));

    PlaceRecorder places;
    LeftMenuViewController controller;
    controller.setNavigate(&places);
    // Set up only after the library sync has reported that it is done, so the library is already
    // in the store when the menu's tree is built.
    controller.setupDatasource();
    controller.view()->resize(260, 600);
    controller.view()->show();
    NodeItemTreeDataSource& source = *controller.datasource();
    LeftMenuOutlineView& view = *controller.outlineView();
    const QModelIndex header = VelmorTest::waitForRowTitled(source, {}, "Libraries", true);
    ASSERT_TRUE(header.isValid());
    view.expand(header);
    const QModelIndex library = VelmorTest::waitForRowTitled(source, header, "Handbooks", true);
    ASSERT_TRUE(library.isValid());
    // While the outline slides open its rows are still moving, and a click aimed at a row's
    // rectangle could land on another one. The wait is for a visible row and for the end of the
    // movement.
    ASSERT_TRUE(pumpQtUntil([&] { return !view.visualRect(library).isEmpty() && !view.isSliding(); }));

    // A header is no place: no menu, nothing chosen, still open.
    EXPECT_FALSE(rightClickRow(view, header));
    EXPECT_TRUE(places.names.empty());
    EXPECT_TRUE(view.isExpanded(header));

    // The library is chosen as a click would choose it; the core offers no
    // node action on a library itself, so its menu has nothing to show.
    QMenu* menu = rightClickRow(view, library);
    EXPECT_EQ(view.currentIndex(), library);
    EXPECT_EQ(places.names, std::vector<std::string>{"Handbooks"});
    // An empty menu must not open as a popup. If one does, it is reported and closed, so that it
    // does not hold the input for the tests that follow.
    if (menu) {
        ADD_FAILURE() << "a menu of " << menu->actions().size() << " entries";
        menu->close();
    }
    controller.setDatasource(nullptr);
}

// Uploads into a listed folder: the application's local store takes the
// files, the upload queue keeps them, and one upload phase of a sync sends
// them to the server's upload endpoints.
class TreeDataSourceUploadTest : public TreeDataSourceLoopbackTest {
protected:
    // Replaces the base tree by one whose folders are writable. Report 1 is entered twice under id
    // 7201, in the listing for the views and in the upload model with the content "v1", so a new
    // version has a document to attach to; the listed size of 2 fits those two bytes.
    void describeServer() override
    {
        serverPolicy.setMember("allowTwoWaySync", "true");
        // Writable folders take dropped files.
        browse.setListing("SourceLocations", {writableFolder(7001, "Channel")});
        browse.setListing("ChannelNode/7001", {writableFolder(7101, "Reports"), writableFolder(7102, "Empty")});
        auto first = nlohmann::json::parse(BrowseModel::document(7201, "Report 1.pdf", 2));
        first["writable"] = true;
        browse.setListing("ChannelNode/7101", {first.dump()});
        uploads.addDocument(7201, 7101, "Report 1.pdf", "v1");
    }

    // The browser and the two indexes are made here for all upload tests. The local store has to
    // be in place before any upload, as the application takes the files through it.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TreeDataSourceLoopbackTest::SetUp());
        localStore = boost::make_shared<LocalDataStoreImpl>();
        localStore->init();
        app.setLocalDataStore(localStore);
        showBrowser();
        channel = rowTitled({}, "Channel");
        browser->setSelectionIndexPath(channel);
        reports = rowTitled(channel, "Reports");
        ASSERT_TRUE(reports.isValid());
    }

    void TearDown() override
    {
        // A drop's paste shows its progress window through the stand-in.
        ServerActionErrorWindowController::releaseCurrent();
        ServerActionProgressWindowController::releaseCurrent();
        TreeDataSourceLoopbackTest::TearDown();
        // The pointer is empty if SetUp ended early. The store is shut down only after the base
        // class has drained the queues that may still use it.
        if (localStore) {
            localStore->shutdown();
        }
        app.setLocalDataStore({});
    }

    std::string localFile(const std::string& name, const std::string& bytes)
    {
        const boost::filesystem::path file = files.path() / name;
        VelmorTest::writeFile(file, bytes);
        return file.string();
    }

    std::size_t queued() const { return store->getUploadQueue()->getUploadItems().size(); }

    static std::string writableFolder(std::int64_t id, const std::string& name)
    {
        auto json = nlohmann::json::parse(BrowseModel::folder(id, name));
        json["writable"] = true;
        return json.dump();
    }

    // One upload phase of a sync, until it has reported its outcome.
    boost::shared_ptr<SyncControllerRecorder> runUploads()
    {
        const auto recorder = boost::make_shared<SyncControllerRecorder>();
        const auto manager = boost::make_shared<UploadSyncManager>(recorder, store);
        manager->start();
        // Ends on success or failure alike, so a failed phase does not cost the full minute. The
        // caller reads from the recorder which of the two it was.
        EXPECT_TRUE(pumpQtUntil(
            [&] { return recorder->count("uploadsDone") + recorder->count("uploadsFailed") > 0; }, 60s));
        return recorder;
    }

    VelmorTest::ScopedDataHome dataHome;
    VelmorTest::TempDir files;
    VelmorTest::UploadModel uploads{server, VelmorTest::LoggedInLoopbackTest::model};
    boost::shared_ptr<LocalDataStoreImpl> localStore;
    // Plain indexes into the fixture's model: they hold as long as that model lives and the rows
    // above them do not move.
    QModelIndex channel;
    QModelIndex reports;
};

TEST_F(TreeDataSourceUploadTest, TwoFilesGoIntoTheFolderInTheirOrderAndANoLeavesTheQueueEmpty)
{
    const std::string plan = localFile("Plan.docx", "plan text");
    const std::string budget = localFile("Budget.xlsx", "budget figures");
    VelmorTest::answerModalBox(1, [](QMessageBox&) {});
    EXPECT_TRUE(model->uploadFileToServer({plan, budget}, model->itemAt(reports), nullptr, true));
    VelmorTest::drainQueues({Halvik::WorkQueues::Main()}, 30s);
    EXPECT_EQ(queued(), 0u) << "declined: nothing queued";

    // With the last argument false nobody is asked, so the same files go straight into the queue.
    EXPECT_TRUE(model->uploadFileToServer({plan, budget}, model->itemAt(reports), nullptr, false));
    ASSERT_TRUE(pumpQtUntil([&] { return queued() == 2; }));
    ASSERT_EQ(runUploads()->count("uploadsDone"), 1);
    std::vector<std::string> sent;
    for (const auto& document : uploads.documents()) {
        // Report 1 was on the server from the start, so it is left out and the list holds only
        // what this phase sent. Its order must be that of the paths given, Plan before Budget.
        if (document.id != 7201) {
            EXPECT_EQ(document.parent, 7101) << document.name;
            ASSERT_EQ(document.versions.size(), 1u) << document.name;
            sent.push_back(document.name + ": " + document.versions[0].bytes);
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"Plan.docx: plan text", "Budget.xlsx: budget figures"}));
}

TEST_F(TreeDataSourceUploadTest, ANewVersionThroughTheRowKeepsTheDocumentAsItsAncestor)
{
    const QModelIndex report = rowTitled(reports, "Report 1.pdf");
    ASSERT_TRUE(report.isValid());
    const Item item = model->itemAt(report);
    ASSERT_TRUE(item && item->isWritable());
    // Called on the document's item and not on its folder; that is what makes the file a version
    // of the document.
    NodeItemOSX::uploadFile(*item, localFile("Report 1.pdf", "v2"));
    ASSERT_TRUE(pumpQtUntil([&] { return queued() == 1; }));
    runUploads();
    // The file goes as the document's next version, not as a new document:
    // the existing node is named in the upload, in its folder.
    const auto posts = uploads.posts();
    ASSERT_FALSE(posts.empty());
    // The first post's description must name the existing node as well as its folder. With the
    // folder alone, the same name would stand for a new document.
    const auto info = nlohmann::json::parse(posts[0].fileInfo);
    EXPECT_EQ(info["nodeId"]["id"], 7201) << posts[0].fileInfo;
    EXPECT_EQ(info["parentNodeId"]["id"], 7101) << posts[0].fileInfo;
    EXPECT_EQ(info["name"], "Report 1.pdf");
    ASSERT_EQ(uploads.documents().size(), 1u) << "no new document";
}

// A drag of local files over a column's rows, as the window system sends it.
struct DragOver {
    QAbstractItemView* view;
    QPoint at;
    const QMimeData* data;

    // Whether the view takes the drag there; the drop follows when it does.
    bool accepted(bool drop)
    {
        // A view settles whether it takes a drag in the move event, but expects an enter event
        // before it. Both carry the same point and data.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        // A probe or a refused drag ends with a leave event, so the view is ready for the next
        // drag. With drop set and the move accepted, the drop event follows in its place.
        if (!move.isAccepted() || !drop) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(view->viewport(), &leave);
            return move.isAccepted();
        }
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &dropped);
        return dropped.isAccepted();
    }
};

TEST_F(TreeDataSourceUploadTest, ALocalFileDroppedOnAFolderRowIsUploadedIntoThatFolder)
{
    VelmorTest::UserActionWindowsStandIn confirmations;
    ASSERT_TRUE(pumpQtUntil([&] { return browser->columns().size() >= 2; }));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(localFile("Dropped.txt", "dropped words")))});

    QAbstractItemView* first = browser->columns()[0];
    const QRect channelRow = first->visualRect(channel);
    EXPECT_TRUE((DragOver{first, channelRow.center(), &data}.accepted(false))) << "on a row of the first column";
    // The upper edge of the row counts as the gap above it. In the first column such a gap has no
    // target, while the row's centre has.
    EXPECT_FALSE((DragOver{first, channelRow.topLeft() + QPoint(20, 0), &data}.accepted(false)))
        << "between rows of the first column";

    QAbstractItemView* second = browser->columns()[1];
    const QRect reportsRow = second->visualRect(reports);
    ASSERT_TRUE(reportsRow.isValid());
    // Registered before the drop, because the confirmation opens as a modal window and needs
    // someone to answer it.
    VelmorTest::whenModalWindowOpens<FileOperationConfirmationWindowController>(
        [](FileOperationConfirmationWindowController& window) { window.okButton()->click(); });
    EXPECT_TRUE((DragOver{second, reportsRow.center(), &data}.accepted(true))) << "on the folder's row";
    // Both conditions are needed: the file in the queue and the window's result recorded, which
    // the next line reads.
    ASSERT_TRUE(pumpQtUntil([&] { return queued() == 1 && confirmations.finished == 1; }));
    EXPECT_EQ(confirmations.lastConfirmationResult, FileOperationConfirmationWindowController::OkResult);
    ASSERT_EQ(runUploads()->count("uploadsDone"), 1);
    std::vector<std::string> sent;
    for (const auto& document : uploads.documents()) {
        // Leaves out the report that was there before and any document without content, so that
        // only finished uploads are compared.
        if (document.id != 7201 && !document.versions.empty()) {
            sent.push_back(document.name + " in " + std::to_string(document.parent) + ": "
                           + document.versions.back().bytes);
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"Dropped.txt in 7101: dropped words"}));
}

TEST_F(TreeDataSourceUploadTest, TheOutlineRefusesItsTopLevelAndTakesADropBetweenChildrenIntoTheirFolder)
{
    VelmorTest::UserActionWindowsStandIn confirmations;
    NodeItemTreeDataSource outlineModel;
    outlineModel.setRootItem(Pontrel::NodeItem::sourceLocationRootItem());
    QTreeView tree;
    tree.resize(760, 300);
    outlineModel.setOutlineView(&tree);
    tree.setModel(&outlineModel);
    // Set here because a plain QTreeView takes no drops by default.
    tree.setDragDropMode(QAbstractItemView::DragDrop);
    tree.show();
    const QModelIndex top = VelmorTest::waitForRowTitled(outlineModel, {}, "Channel", true, 30s);
    ASSERT_TRUE(top.isValid());
    tree.expand(top);
    ASSERT_TRUE(VelmorTest::waitForRowTitled(outlineModel, top, "Empty", true, 30s).isValid());
    ASSERT_TRUE(pumpQtUntil([&] { return tree.visualRect(outlineModel.index(1, 0, top)).isValid(); }));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(localFile("Between.txt", "between words")))});

    const QRect topRow = tree.visualRect(top);
    EXPECT_FALSE((DragOver{&tree, topRow.topLeft() + QPoint(30, 0), &data}.accepted(false))) << "above the top row";
    // Five pixels above the lower edge of the 300-pixel window there is no row, so the drop would
    // go to the top level, which an outline refuses.
    EXPECT_FALSE((DragOver{&tree, QPoint(30, tree.viewport()->height() - 5), &data}.accepted(false)))
        << "below every row";

    // The line between the two children: the file goes into their folder.
    const QRect second = tree.visualRect(outlineModel.index(1, 0, top));
    VelmorTest::whenModalWindowOpens<FileOperationConfirmationWindowController>(
        [](FileOperationConfirmationWindowController& window) { window.okButton()->click(); });
    // The upper edge of Empty's row is the gap between Reports and Empty. The drop is thus at row
    // 1 of Channel, and the file goes into Channel, 7001, not into the folder it touches.
    EXPECT_TRUE((DragOver{&tree, second.topLeft() + QPoint(30, 0), &data}.accepted(true)));
    ASSERT_TRUE(pumpQtUntil([&] { return queued() == 1 && confirmations.finished == 1; }));
    ASSERT_EQ(runUploads()->count("uploadsDone"), 1);
    std::vector<std::string> sent;
    for (const auto& document : uploads.documents()) {
        if (document.id != 7201 && !document.versions.empty()) {
            sent.push_back(document.name + " in " + std::to_string(document.parent));
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"Between.txt in 7001"}));
}

TEST(TreeDataSourceDragPicture, SeveralRowsGetACaptionAboveTheStandardImage)
{
    // A pixmap and the font measurements below need an application object, and this test has no
    // fixture to make one.
    VelmorTest::qtApplication();
    QPixmap standard(120, 44);
    standard.fill(Qt::blue);
    QPoint hotSpot(10, 20);
    const QPixmap one = NodeItemTreeDataSource::composedDragPixmap(standard, 1, &hotSpot);
    // Equal cache keys mean that the very same image came back: a single row gets no caption and
    // the hot spot stays.
    EXPECT_EQ(one.cacheKey(), standard.cacheKey());
    EXPECT_EQ(hotSpot, QPoint(10, 20));

    const QFontMetrics metrics(QApplication::font());
    const int captionHeight = metrics.height();
    const int captionWidth = metrics.horizontalAdvance("3 items being dragged");
    const QPixmap three = NodeItemTreeDataSource::composedDragPixmap(standard, 3, &hotSpot);
    // The caption is one text line set on top of the image. With a line of 15 pixels the result is
    // 59 high and the hot spot moves from (10, 20) to (10, 35), so the pointer keeps its place on
    // the image. The width grows only when the caption and its 3 extra pixels exceed 120.
    EXPECT_EQ(three.height(), 44 + captionHeight);
    EXPECT_EQ(three.width(), std::max(120, captionWidth + 3));
    EXPECT_EQ(hotSpot, QPoint(10, 20 + captionHeight)) << "still on the standard image";
    const QImage picture = three.toImage();
    EXPECT_EQ(QColor(picture.pixel(5, captionHeight + 5)), QColor(Qt::blue)) << "the standard image below";
    bool white = false;
    // Letters have smoothed edges, so no particular pixel can be relied on. One fully opaque white
    // pixel anywhere in the caption's area is enough, and the loops stop there.
    for (int x = 0; x < captionWidth && !white; ++x) {
        for (int y = 0; y < captionHeight && !white; ++y) {
            white = QColor(picture.pixel(x, y)) == QColor(Qt::white) && qAlpha(picture.pixel(x, y)) == 255;
        }
    }
    EXPECT_TRUE(white) << "the caption in white on top";
}

// The same views on a private X server, saved as pictures.
class TreeDataSourceOnX11 : public TreeDataSourceLoopbackTest {
protected:
    // The display server has to run before the application connects to it. A failed check returns
    // from this function only and leaves the application unmade.
    void makeApplication() override
    {
        xvfb = std::make_unique<VelmorTest::XvfbServer>();
        ASSERT_TRUE(xvfb->running());
        VelmorTest::qtApplicationOn("xcb");
    }
    std::unique_ptr<VelmorTest::XvfbServer> xvfb;
};

TEST_F(TreeDataSourceOnX11, TheBrowserAndTheOutlineInRealWindows)
{
    showBrowser();
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*browser));
    const QModelIndex channel = rowTitled({}, "Channel");
    browser->setSelectionIndexPath(channel);
    const QModelIndex reports = rowTitled(channel, "Reports");
    browser->setSelectionIndexPath(reports);
    ASSERT_TRUE(rowTitled(reports, "Report 3.pdf").isValid());
    const QModelIndex report = model->index(0, 0, reports);
    browser->setSelectionIndexPath(report);
    ASSERT_TRUE(pumpQtUntil([&] { return browser->columns().size() == 3; }));
    // Painting is done by events, so they are processed before the picture is taken.
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*browser, "tree-browser").empty());
    // The path's row of each column is painted highlighted, the others white.
    const QModelIndex path[] = {channel, reports, report};
    for (std::size_t at = 0; at < 3; ++at) {
        QAbstractItemView* column = browser->columns()[at];
        const QImage picture = column->viewport()->grab().toImage();
        // 12 pixels below the row's centre is still inside a row 44 high, yet away from its middle
        // line, where text could be hit in place of the background.
        const QPoint inRow = column->visualRect(path[at]).center() + QPoint(0, 12);
        EXPECT_NE(QColor(picture.pixel(inRow)), QColor(Qt::white)) << at;
        // 60 pixels below the row skips the next one and lands two rows down, or on free space
        // where the column is shorter. Neither is selected, so both are white.
        const QPoint below = column->visualRect(path[at]).bottomLeft() + QPoint(4, 60);
        EXPECT_EQ(QColor(picture.pixel(below)), QColor(Qt::white)) << at;
    }
    browser->setSelectionIndexPath(model->index(1, 0, channel));
    ASSERT_TRUE(pumpQtUntil([&] { return browser->showsEmptyDisplay(); }, 30s));
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*browser, "tree-browser-empty").empty());
    // The browser is dropped before the model it shows; showOutline() then makes a new model for
    // the second view.
    browser.reset();
    model.reset();

    showOutline();
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*outline));
    const QModelIndex outlineChannel = rowTitled({}, "Channel");
    outline->expand(outlineChannel);
    const QModelIndex outlineReports = rowTitled(outlineChannel, "Reports");
    outline->expand(outlineReports);
    ASSERT_TRUE(rowTitled(outlineReports, "Report 3.pdf").isValid());
    outline->header()->resizeSection(0, 260);
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*outline, "tree-outline").empty());
}

TEST_F(TreeDataSourceOnX11, ADocumentsOwnMenuOverTheBrowserInARealWindow)
{
    const QModelIndex reports = browseToReports("Report 2.pdf");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*browser));
    // The third column may exist before it is shown, and the click needs a visible row to aim at.
    ASSERT_TRUE(pumpQtUntil([&] { return browser->columns().size() == 3 && browser->columns()[2]->isVisible(); }));
    const QModelIndex report = model->index(1, 0, reports);
    QMenu* menu = rightClickRow(*browser->columns()[2], report);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*menu));
    const auto titles = entriesOf(*menu);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Preview"), titles.end());
    EXPECT_EQ(browser->selectionIndexPath(), report);
    QApplication::processEvents();
    // The menu is a window of its own, so a picture of the browser would not contain it. The whole
    // screen is grabbed to show the menu over the browser.
    EXPECT_FALSE(
        VelmorTest::saveTestPng(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "tree-browser-row-menu")
            .empty());
    menu->close();
}

} // namespace
