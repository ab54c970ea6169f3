// The server-tree chooser over a login to the loopback device-API server:
// the tree before and after login, the Add button's title for the ticks,
// one delegate call for every way a run ends, reuse across runs, rows that
// are still loading and become their items during a modal run; and the
// window on a private X server, saved as a picture.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NetworkBrowserWindowController.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/WorkQueues.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/tests/ScriptedNodeItem.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QPersistentModelIndex>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

using Item = std::shared_ptr<Pontrel::NodeItem>;
using VelmorTest::BrowseModel;
using VelmorTest::ScriptedNodeItem;
using VelmorTest::pumpQtUntil;

// Runs the chooser against scripted server listings and records what it hands to its delegate.
// SetUp prepares the listings and the application but does not log in, so a test picks that moment
// with logIn, builds the chooser with makeChooser and finds rows through rowTitled, which opens
// the parent first. The delegate keeps the handed-over sets in order, so a test can count the ends
// of a run as well as compare their contents. TearDown destroys the chooser before it waits for
// transfers and queues and releases the shared tree. The X11 fixture replaces just the step that
// creates the application.
class CountingChooserDelegate : public NetworkBrowserWindowControllerDelegate {
public:
    void browseFinishedWithSelectedNodeItems(const std::shared_ptr<const NetworkBrowserItemSet>& items) override
    {
        // An empty set is recorded like a full one, so a cancelled run leaves one entry with
        // nothing in it, which differs from no call.
        calls.push_back(items);
    }
    std::vector<std::shared_ptr<const NetworkBrowserItemSet>> calls;
};

class NetworkBrowserLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        // A folder's number returns in the key of its own listing: 7001 is listed here as Channel,
        // and its children come from "ChannelNode/7001".
        browse.setListing("SourceLocations", {BrowseModel::folder(7001, "Channel")});
        browse.setListing("ChannelNode/7001", {BrowseModel::folder(7101, "Reports"), BrowseModel::folder(7102, "Minutes"),
                                               BrowseModel::folder(7103, "Archive")});
        browse.setListing("ChannelNode/7101", {BrowseModel::document(7201, "Report 1.pdf", 1000)});
        // Minutes is a folder whose listing is empty, so it can be ticked but has no rows below
        // it.
        browse.setListing("ChannelNode/7102", {});
        browse.setListing("ChannelNode/7103", {BrowseModel::document(7301, "Old 1.pdf", 10),
                                               BrowseModel::document(7302, "Old 2.pdf", 20)});
        makeApplication();
    }

    // A hook for fixtures that need another Qt platform. SetUp calls it last, before a test can
    // create a widget.
    virtual void makeApplication() { VelmorTest::qtApplication(); }

    // Kept out of SetUp so that a test can look at the chooser while logged out. A fatal failure
    // in here ends just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE again.
    void logIn()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // Empties one maker and leaves the others at their defaults, so the store is opened
        // without a sync controller maker.
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
    }

    void TearDown() override
    {
        // The chooser goes first, so it is no longer there when the tree it shows loses its
        // children below.
        chooser.reset();
        VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
        // The root is reached through a static call and can outlive this fixture, so its children
        // are let go for the next test. It may be null when a test never logged in.
        if (const Item root = Pontrel::NodeItem::sourceLocationRootItem()) {
            root->releaseChildren();
        }
        TransferRegistry::sharedInstance().joinEnded();
        VelmorTest::ScriptedNodeItem::releaseAll();
    }

    // This name hides the base fixture's member model, which is why browse below is given the
    // qualified one. It dereferences the chooser, so makeChooser must have run.
    NetworkBrowserModel& model() { return *chooser->model(); }

    // The row of the titled child, once listed; expands the parent.
    QModelIndex rowTitled(const QModelIndex& parent, const std::string& title)
    {
        // An invalid parent means the top level, which has nothing to expand.
        if (parent.isValid()) {
            chooser->outlineView()->expand(parent);
        }
        return VelmorTest::waitForRowTitled(model(), parent, title, false);
    }

    // Accepts an index in any column of the row and moves to the checkbox column itself. The
    // result is that of setData, so a row that refuses the edit gives false.
    bool tick(const QModelIndex& row, bool on)
    {
        return model().setData(row.siblingAtColumn(NetworkBrowserModel::AddColumn), on ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole);
    }

    bool ticked(const QModelIndex& row) const
    {
        // A row without a check state gives an empty variant, which converts to 0 and so counts as
        // unticked.
        return row.siblingAtColumn(NetworkBrowserModel::AddColumn).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }

    // The three folders of the channel.
    std::vector<QModelIndex> folders()
    {
        // The order is fixed and the tests index by it: 0 is Reports, 1 is Minutes, 2 is Archive.
        // These are plain indexes, good until the model changes its rows.
        const QModelIndex channel = rowTitled({}, "Channel");
        std::vector<QModelIndex> rows;
        for (const char* title : {"Reports", "Minutes", "Archive"}) {
            rows.push_back(rowTitled(channel, title));
        }
        return rows;
    }

    // Signed in, the chooser shown and the channel's three folders listed.
    void showFolders(std::vector<QModelIndex>& rows)
    {
        // The rows come back through the parameter because the ASSERT macros need a function that
        // returns void.
        ASSERT_NO_FATAL_FAILURE(logIn());
        makeChooser();
        chooser->show();
        rows = folders();
        ASSERT_EQ(rows.size(), 3u);
    }

    std::string addTitle() const { return chooser->addToLibraryButton()->text().toStdString(); }

    // Each call starts with a fresh delegate and so with no recorded calls. The fixture shares
    // ownership of it, so the record can still be read after the chooser is gone.
    void makeChooser()
    {
        chooser = std::make_unique<NetworkBrowserWindowController>();
        delegate = std::make_shared<CountingChooserDelegate>();
        chooser->setDelegate(delegate);
    }

    BrowseModel browse{server, VelmorTest::LoggedInLoopbackTest::model};
    std::unique_ptr<NetworkBrowserWindowController> chooser;
    std::shared_ptr<CountingChooserDelegate> delegate;
};

// One chooser is used for both halves: it is built while there is no root, and a later show must
// pick up the root that the login created.
TEST_F(NetworkBrowserLoopbackTest, LoggedOutTheTreeIsEmptyAndARunAfterLoginShowsIt)
{
    makeChooser();
    chooser->show();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(chooser->rootItem());
    EXPECT_EQ(addTitle(), "Add to Library");
    EXPECT_FALSE(chooser->addToLibraryButton()->isEnabled());
    // Ending a run counts even when the tree is empty, so the delegate is called here too.
    chooser->cancelClicked();
    ASSERT_EQ(delegate->calls.size(), 1u);

    ASSERT_NO_FATAL_FAILURE(logIn());
    // Clearing the ticks and then showing is how a further run begins on a chooser that has
    // already ended one.
    chooser->resetCheckedItems();
    chooser->show();
    ASSERT_TRUE(chooser->rootItem());
    EXPECT_TRUE(rowTitled({}, "Channel").isValid());
    chooser->cancelClicked();
}

TEST_F(NetworkBrowserLoopbackTest, TheAddButtonCountsTheTicksAndEachItemIsTickedOnItsOwn)
{
    std::vector<QModelIndex> rows;
    ASSERT_NO_FATAL_FAILURE(showFolders(rows));
    // The parent is taken from a child's index, so the channel can be ticked as a row of its own.
    const QModelIndex channel = rows[0].parent();

    struct Step {
        QModelIndex row;
        bool on;
        std::string title;
        bool enabled;
    };
    // The title follows the number of ticked rows: 1, 2, 3 while ticking, then 2, 1 and none while
    // unticking. The channel counts as one item, whatever is ticked inside it. At none the number
    // leaves the title and the button is disabled.
    const Step steps[] = {
        {rows[0], true, "Add 1 Item to Library", true},  {channel, true, "Add 2 Items to Library", true},
        {rows[2], true, "Add 3 Items to Library", true}, {rows[0], false, "Add 2 Items to Library", true},
        {channel, false, "Add 1 Item to Library", true}, {rows[2], false, "Add to Library", false},
    };
    for (const Step& step : steps) {
        // Selects Minutes before each edit, so that the empty selection checked afterwards is the
        // work of the edit.
        chooser->outlineView()->setCurrentIndex(rows[1]);
        ASSERT_TRUE(tick(step.row, step.on));
        EXPECT_EQ(ticked(step.row), step.on) << step.title;
        EXPECT_EQ(addTitle(), step.title);
        EXPECT_EQ(chooser->addToLibraryButton()->isEnabled(), step.enabled) << step.title;
        EXPECT_TRUE(chooser->outlineView()->selectionModel()->selectedIndexes().isEmpty()) << "an edit deselects";
    }
    // A ticked folder and a ticked item inside it are both handed over.
    ASSERT_TRUE(tick(channel, true));
    ASSERT_TRUE(tick(rows[1], true));
    // Ticking the channel does not tick its children: Reports stays clear while its parent is
    // ticked.
    EXPECT_FALSE(ticked(rows[0]));
    EXPECT_EQ(*chooser->checkedNodeItems(), (NetworkBrowserItemSet{model().itemAt(channel), model().itemAt(rows[1])}));
    // The columns of an item row.
    EXPECT_EQ(model().columnCount(), 3);
    EXPECT_EQ(rows[1].data().toString(), "Minutes");
    // The checkbox belongs to the Add column, and the title column of the same row is not
    // checkable.
    EXPECT_TRUE(model().flags(rows[1].siblingAtColumn(NetworkBrowserModel::AddColumn)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model().flags(rows[1]) & Qt::ItemIsUserCheckable);
    chooser->cancelClicked();
}

// A list announced again unchanged (a browse's start and end announce
// too) keeps its rows: what the user opened stays open, and a row held
// stays that row.
TEST_F(NetworkBrowserLoopbackTest, AnUnchangedListAnnouncedAgainKeepsItsRowsAndWhatIsOpen)
{
    std::vector<QModelIndex> rows;
    ASSERT_NO_FATAL_FAILURE(showFolders(rows));
    // A persistent index turns invalid when its row is removed or the model is reset, so it can
    // tell a kept row from one that was rebuilt with the same title.
    const QPersistentModelIndex channel(rows[0].parent());
    const QPersistentModelIndex reports(rows[0]);
    ASSERT_TRUE(chooser->outlineView()->isExpanded(channel));
    // The invalid index stands for the top level, for which itemAt gives the root item, so both
    // the channel and the root are announced.
    for (const QPersistentModelIndex& announced : {channel, QPersistentModelIndex()}) {
        const auto item = model().itemAt(announced);
        ASSERT_TRUE(item);
        const auto delegate = item->getWeakDelegate();
        ASSERT_TRUE(delegate);
        // Calls the item's own delegate directly, with the children as they were, in place of a
        // notice from a browse.
        delegate->childrenUpdated(item);
        EXPECT_TRUE(channel.isValid()) << item->title();
        ASSERT_TRUE(reports.isValid()) << item->title();
        EXPECT_EQ(reports.data().toString(), "Reports");
        EXPECT_TRUE(chooser->outlineView()->isExpanded(channel)) << item->title();
        EXPECT_EQ(model().rowCount(channel), 3);
    }
    chooser->cancelClicked();
}

// All endings run on one chooser, one after the other, so each run also checks what the one before
// left behind.
TEST_F(NetworkBrowserLoopbackTest, EveryEndOfARunCallsTheDelegateOnceAndTheNextRunStartsUnticked)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    makeChooser();
    const auto closeControl = [this] { chooser->close(); };
    const auto escape = [this] { QTest::keyClick(chooser.get(), Qt::Key_Escape); };
    struct Ending {
        const char* name;
        std::function<void()> end;
        bool deliversTicks;
    };
    const Ending endings[] = {
        {"add", [this] { chooser->addToLibraryButton()->click(); }, true},
        {"cancel", [this] { chooser->cancelButton()->click(); }, false},
        {"close control", closeControl, false},
        {"escape", escape, false},
    };
    // Zero until the first ending is through, so the row count is compared from the second run on.
    std::size_t shownRows = 0;
    for (const Ending& ending : endings) {
        delegate->calls.clear();
        chooser->resetCheckedItems();
        chooser->show();
        const auto rows = folders();
        if (shownRows) {
            EXPECT_EQ(chooser->displayedNodeItems().size(), shownRows) << "the rows stay across runs: " << ending.name;
        }
        for (const QModelIndex& row : rows) {
            EXPECT_FALSE(ticked(row)) << "a new run starts unticked: " << ending.name;
        }
        ASSERT_TRUE(tick(rows[0], true));
        ASSERT_TRUE(tick(rows[2], true));
        // Taken before the run ends, while the row indexes are known to be good.
        const NetworkBrowserItemSet expected{model().itemAt(rows[0]), model().itemAt(rows[2])};
        ending.end();
        // The window closing afterwards is no second end.
        chooser->close();
        // The count covers the ending and the extra close after it. For the close control that
        // means close ran twice and still made one call.
        ASSERT_EQ(delegate->calls.size(), 1u) << ending.name;
        EXPECT_FALSE(chooser->isVisible()) << ending.name;
        // The endings that deliver nothing still pass a set that can be dereferenced, and it is
        // empty.
        EXPECT_EQ(*delegate->calls[0], ending.deliversTicks ? expected : NetworkBrowserItemSet{}) << ending.name;
        shownRows = chooser->displayedNodeItems().size();
    }
}

TEST_F(NetworkBrowserLoopbackTest, ALoadingRowIgnoresEditsAndBecomesItsItemDuringAModalRun)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    // Kept so that the last line can put the shared root back.
    const Item shared = Pontrel::NodeItem::sourceLocationRootItem();
    // The scripted root reports two children before either exists, which is what gives the two
    // loading rows.
    const auto root = ScriptedNodeItem::make({"Sources", 2});
    // Has to come before makeChooser, so that the chooser is built on the scripted root.
    Pontrel::NodeItem::setSourceLocationRootItem(root);
    makeChooser();
    chooser->setWindowModality(Qt::ApplicationModal);
    ASSERT_EQ(model().rowCount(), 2);
    const QModelIndex loading = model().index(0, 0);
    EXPECT_EQ(loading.data().toString(), "Loading...");
    EXPECT_TRUE(model().isPlaceholder(loading));
    EXPECT_FALSE(model().hasChildren(loading));
    EXPECT_FALSE(model().flags(loading.siblingAtColumn(NetworkBrowserModel::AddColumn)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(tick(loading, true));
    EXPECT_TRUE(chooser->checkedNodeItems()->empty());
    EXPECT_EQ(chooser->addToLibraryButton()->isEnabled(), false);
    // The two loading rows are represented by one placeholder in this list.
    ASSERT_EQ(chooser->displayedNodeItems().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<NetworkBrowserPlaceholder>>(chooser->displayedNodeItems()[0]));

    const auto first = ScriptedNodeItem::make({"Reports"}, root);
    const auto second = ScriptedNodeItem::make({"Minutes"}, root);
    bool replaced = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // There are two rows before and after the change, so the title of row 1 is what tells that
        // the items have replaced the placeholders.
        if (model().rowCount() == 2 && model().index(1, 0).data().toString() == "Minutes") {
            replaced = true;
            chooser->cancelClicked();
        }
    });
    // The children arrive once the modal run has begun.
    QTimer::singleShot(0, chooser.get(), [&] {
        root->makeChildren({first, second});
        watch.start();
    });
    // If the children never show up, the run is cancelled after 30 seconds and replaced stays
    // false, so the test fails instead of hanging.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] { chooser->cancelClicked(); });
    giveUp.start(30000);
    execLiveModal(*chooser);
    // Stopped before anything pumps events again, since another timeout would cancel a second time
    // and the delegate is expected to have one call.
    watch.stop();
    EXPECT_TRUE(replaced) << "the children's notice reached the modal window";
    EXPECT_EQ(model().index(0, 0).data().toString(), "Reports");
    // The same position refused a tick while it was loading and accepts it now.
    EXPECT_TRUE(tick(model().index(0, 0), true));
    EXPECT_EQ(*chooser->checkedNodeItems(), NetworkBrowserItemSet{first});
    EXPECT_EQ(delegate->calls.size(), 1u);
    // The chooser is destroyed before the root is exchanged, so it does not live through the
    // change.
    chooser.reset();
    Pontrel::NodeItem::setSourceLocationRootItem(shared);
}

// XvfbFirst is the first base, so the X server is started before the rest of the fixture is built
// and is torn down after it.
class NetworkBrowserOnX11 : protected VelmorTest::XvfbFirst, public NetworkBrowserLoopbackTest {
protected:
    void makeApplication() override
    {
        ASSERT_TRUE(xvfb.running());
        VelmorTest::qtApplicationOn("xcb");
    }
};

TEST_F(NetworkBrowserOnX11, TheChooserInARealWindow)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    makeChooser();
    chooser->show();
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*chooser));
    const auto rows = folders();
    // Opens Reports as well, so the picture shows a document nested two levels below the top.
    ASSERT_TRUE(rowTitled(rows[0], "Report 1.pdf").isValid());
    ASSERT_TRUE(tick(rows[0], true));
    ASSERT_TRUE(tick(rows[1], true));
    // Lets pending layout and paint events run before the window is grabbed. The picture has to be
    // non-empty, but its content is not compared.
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*chooser, "network-browser").empty());
    chooser->cancelClicked();
}

} // namespace
