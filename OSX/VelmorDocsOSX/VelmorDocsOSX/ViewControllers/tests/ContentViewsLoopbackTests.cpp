// The main window's content views over a login to the loopback server with
// a small channel tree: the column browser reporting clicks as places, the
// history with back, forward and the path bar's crumbs, the placeholders of
// an empty and a failing folder, a double click, an event naming a path
// and a deleted node; and the window in a real X window, saved as
// pictures.

#include "OSX/VelmorDocsOSX/ITPathbar/ITPathbar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/BrowserViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/IconViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoadingNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SearchHeaderViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/WelcomeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ContentCells.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DecorativeViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/IconViewBox.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LeftMenuOutlineView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Application.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>

using namespace std::chrono_literals;

namespace {

using VelmorTest::BrowseModel;
using VelmorTest::pumpQtUntil;
using Item = std::shared_ptr<Pontrel::NodeItem>;
using Names = std::vector<std::string>;

// Both id and nsthread are 1 here, and plans() writes the same 1 into each document's nsthread.
// The two belong together: change one alone and the documents no longer fall under the channel
// policy that lets them be opened elsewhere.
const char* const kOpenInChannels = R"({"channelConfigs": {
    "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowOpenIn": true}}}})";

// The order of set-up matters. The two model members are built on the base's server before SetUp()
// runs, so SetUp() can script listings and policy first, then log in, and create the window last.
// TearDown() goes the other way and drops the window before it waits for transfers and queues.
// Tests reach straight into the window's members, so the history lists and view controllers can be
// compared without going through the screen.
class ContentViewsLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    // The ids appear again as text in the listing keys of SetUp(), for example "ChannelNode/7101"
    // for kProjects, so a changed constant needs its key changed as well. kFirstPlan is the first
    // of three consecutive ids, 7301 to 7303. Some tests add nodes of their own from 7401 on as
    // plain literals.
    static constexpr NodeID::value_t kProjects = 7101;
    static constexpr NodeID::value_t kArchive = 7102;
    static constexpr NodeID::value_t kBroken = 7103;
    static constexpr NodeID::value_t kHarbour = 7201;
    static constexpr NodeID::value_t kFirstPlan = 7301;

    // A failed assertion in here ends SetUp() early and googletest skips the test body, but
    // TearDown() still runs. The window may then still be null, which its reset() accepts.
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        browse.setListing("SourceLocations", {BrowseModel::folder(kProjects, "Projects"),
                                              BrowseModel::folder(kArchive, "Archive"),
                                              BrowseModel::folder(kBroken, "Broken")});
        browse.setListing("ChannelNode/7101", {BrowseModel::folder(kHarbour, "Harbour")});
        browse.setListing("ChannelNode/7201", plans());
        browse.setListing("ChannelNode/7102", {});
        // Broken gets three failing answers and no listing. The tests look for the words "could
        // not be read" in the placeholder, so a new wording has to keep them.
        browse.scriptFailures("ChannelNode/7103", {500, 500, 500}, "The folder could not be read");
        // The policy values are handed over as JSON text, so the switches are the string "true"
        // and the configuration is a whole object. They must be set before the login, because the
        // wait further down ends only once the session's policy carries them.
        serverPolicy.setMember("allowServerBrowse", "true");
        serverPolicy.setMember("allowOpenIn", "true");
        serverPolicy.setMember("extendedConfiguration", kOpenInChannels);
        // This has to come before the window is made, since Qt widgets need an application object.
        // The call is virtual so that the X11 fixture can choose another platform at exactly this
        // point.
        makeApplication();
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // With the maker emptied no library sync runs in these tests. That is why the test on the
        // selected menu entry invalidates the library root by hand before it looks for its row.
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The policy reaches the session some time after the login. The window is made only when
        // both the switch and the channel configuration have arrived, so that it never starts
        // under a policy that lacks them. The local pointer keeps one policy object for all three
        // checks.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowOpenIn() && policy->getExtendedConfiguration();
        }));
        window = std::make_unique<MainWindowController>();
        window->window()->resize(1024, 768);
        // Passing false skips the animation, so the tests start with the login screen gone and
        // need no wait for it.
        window->hideLoginScreenAnimated(false);
        window->showWindow();
    }

    // The default is the shared test application. ContentViewsOnX11 overrides this to start its
    // display first.
    virtual void makeApplication() { VelmorTest::qtApplication(); }

    // Three documents in the channel whose policy lets them go to other
    // programs.
    static std::vector<std::string> plans()
    {
        std::vector<std::string> files;
        for (int i = 0; i < 3; ++i) {
            // The model's document text is parsed and written out again to add two members to it.
            // For i = 0 this gives node 7301, "Plan 1.pdf" with 1000 as the last argument; for i =
            // 2 node 7303, "Plan 3.pdf" with 1002.
            auto json = nlohmann::json::parse(
                BrowseModel::document(kFirstPlan + i, "Plan " + std::to_string(i + 1) + ".pdf", 1000 + i));
            json["nsthread"] = 1;
            json["canOpenIn"] = true;
            files.push_back(json.dump());
        }
        return files;
    }

    // The steps build on each other. The window goes first, so that its views ask for nothing
    // more; then the running transfers end, the work they posted to the two queues is done, and
    // only then are the root's children released and the ended transfers joined. Releasing the
    // children earlier could leave queued work that still refers to them.
    void TearDown() override
    {
        window.reset();
        VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
        // The root item comes from a static accessor and so is not owned by the window. Its
        // children are let go here so that the next test does not start with the ones listed in
        // this test. The accessor may give null, for instance after a failed login.
        if (const Item root = Pontrel::NodeItem::sourceLocationRootItem()) {
            root->releaseChildren();
        }
        TransferRegistry::sharedInstance().joinEnded();
    }

    QVBrowser& browser() { return *window->browseViewController->browser(); }
    // This method hides the base fixture's member of the same name, which is why the two test
    // models below spell out the base class when they need that one. The reference points into the
    // window, so it is good only between SetUp() and TearDown().
    NodeItemTreeDataSource& model() { return *window->browseViewController->datasource(); }

    // The row of the titled child, once listed.
    QModelIndex rowTitled(const QModelIndex& parent, const std::string& title)
    {
        // The call waits while the listing is on its way. If the title does not turn up, the index
        // may be invalid, so tests that depend on the row check isValid() themselves.
        return VelmorTest::waitForRowTitled(model(), parent, title, true);
    }

    // A user's click on the row in the column that lists it.
    void click(const QModelIndex& row, bool twice = false)
    {
        // The column is found by what it lists: its root index must be the row's parent. The row's
        // parent therefore has to be open already, which is why tests click Projects before
        // Harbour. The assertion below only leaves this helper, not the test, so callers wrap
        // click() in ASSERT_NO_FATAL_FAILURE.
        QAbstractItemView* column = nullptr;
        ASSERT_TRUE(pumpQtUntil([&] {
            for (QAbstractItemView* view : browser().columns()) {
                if (view->rootIndex() == row.parent() && view->isVisible()) {
                    column = view;
                }
            }
            return column != nullptr;
        }));
        const QPoint at = column->visualRect(row).center();
        if (twice) {
            // As the window system sends it: a click, then a press that is
            // a double click.
            QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, at);
            QMouseEvent press(QEvent::MouseButtonPress, at, column->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, {});
            // sendEvent delivers at once instead of queueing, so the handlers have run when
            // click() returns. The test that counts the log lines of a double click reads them
            // directly afterwards.
            QApplication::sendEvent(column->viewport(), &press);
            QMouseEvent doubled(QEvent::MouseButtonDblClick, at, column->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(column->viewport(), &doubled);
            QTest::mouseRelease(column->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, at);
        }
    }

    // A null path gives an empty list and a null item gives "(none)", so a comparison fails with
    // readable names instead of crashing the test.
    static Names namesOf(const std::shared_ptr<Pontrel::NodeItemPath>& path)
    {
        Names names;
        for (const Item& item : path ? path->nodeItems() : Pontrel::NodeItem::List()) {
            names.push_back(item ? item->name() : std::string("(none)"));
        }
        return names;
    }
    // The current place without its root.
    Names place() const
    {
        // No history and a history that ends at a root both give an empty list here. Tests that
        // must tell them apart look at previousPaths or at the root's title as well. For a path of
        // root, Projects and Harbour the result is {"Projects", "Harbour"}.
        if (window->previousPaths.empty()) {
            return {};
        }
        Names names = namesOf(window->previousPaths.back());
        // The first name goes without a check, so the path must hold at least one item. A path
        // that does not begin at the root would lose a real place here; the test on navigation
        // events has such a path and uses namesOf() instead.
        names.erase(names.begin());
        return names;
    }
    // The titles come from the bar's cells in their full form. "Home" is the first of them even
    // when the history is empty, so the shortest expected list is {"Home"}.
    Names pathBar() const
    {
        Names titles;
        for (const auto& cell : window->pathBar->mutablePathComponentCells()) {
            titles.push_back(cell->title().toStdString());
        }
        return titles;
    }
    std::string rootTitle() { return model().rootItem()->name(); }

    // The channels' place, as the left menu hands over a chosen row: a new
    // item without a parent.
    void chooseChannels()
    {
        // The item carries the root's node id but is a separate object, so later checks compare
        // items with equals() or by name rather than by pointer.
        const Item channels = Pontrel::NodeItem::create(Pontrel::NodeItem::sourceLocationRootItem()->nodeID(), nullptr);
        window->nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(channels));
        // The history must be empty before this helper is called, because the new place has to be
        // the only entry. Tests that choose the channels a second time clear previousPaths first.
        ASSERT_EQ(window->previousPaths.size(), 1u);
        ASSERT_EQ(window->currentViewController, window->browseViewController.get());
    }

    // Projects, then Harbour, as a user clicks them.
    void openHarbour()
    {
        // Harbour's row can be looked up only below Projects, and its click needs the column that
        // Projects opens, so the order is fixed. From an empty history with the channels chosen,
        // the two clicks add two entries.
        const QModelIndex projects = rowTitled({}, "Projects");
        ASSERT_NO_FATAL_FAILURE(click(projects));
        const QModelIndex harbour = rowTitled(projects, "Harbour");
        ASSERT_NO_FATAL_FAILURE(click(harbour));
        // The wait covers the place and not the rows: Harbour's documents may still be on their
        // way when this returns. Callers fetch them through rowTitled(), which waits again.
        ASSERT_TRUE(pumpQtUntil([&] { return place() == Names{"Projects", "Harbour"}; })) << place().size();
    }

    // The columns the browser lays out in its viewport as the user sees
    // them, left to right: every shown one with a width, the base's own
    // stand-in for a leaf's preview among them.
    std::vector<QRect> shownColumns()
    {
        std::vector<QRect> shown;
        for (const QAbstractItemView* view :
             browser().viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly)) {
            // isVisibleTo() asks whether the view would show if the browser did, so the answer
            // does not depend on the window being on screen. A column of width 0 is laid out but
            // takes no room, and is left out.
            if (view->isVisibleTo(&browser()) && view->width() > 0) {
                shown.push_back(view->geometry());
            }
        }
        // Child order says nothing about position, so the frames are sorted by their left edge.
        // The callers rely on front() being leftmost and back() rightmost.
        std::sort(shown.begin(), shown.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        return shown;
    }
    static std::string describe(const std::vector<QRect>& rects)
    {
        // Each frame becomes its x and width, as in "(0, 250) (250, 250) ", for the messages of
        // failed checks.
        std::string text;
        for (const QRect& rect : rects) {
            text += "(" + std::to_string(rect.x()) + ", " + std::to_string(rect.width()) + ") ";
        }
        return text;
    }

    // Once the columns' scroll has ended, the column listing the parent is
    // the last one shown, nothing empty after it, and wholly in view; the
    // columns start at the view's left edge or scrolled past it.
    void expectLastShownColumnListing(const QModelIndex& parent)
    {
        // When all columns fit, the scroll bar's value and maximum are both 0, so the same
        // condition covers scrolled and unscrolled views. Suppose three columns of 300 in a
        // viewport of 700: the maximum is 200, the first column starts at -200, and the last spans
        // 400 to 699, which is exactly the viewport's right edge.
        const QScrollBar* across = browser().horizontalScrollBar();
        ASSERT_TRUE(pumpQtUntil(
            [&] {
                const auto columns = browser().columns();
                return !columns.empty() && columns.back()->rootIndex() == parent && columns.back()->isVisible()
                       && across->value() == across->maximum();
            },
            10s))
            << describe(shownColumns()) << "of " << browser().viewport()->width() << ", scrolled " << across->value()
            << " of " << across->maximum() << ", " << browser().columns().size() << " columns";
        const QRect last = browser().columns().back()->geometry();
        const std::vector<QRect> shown = shownColumns();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), last) << describe(shown);
        EXPECT_GE(last.left(), 0) << describe(shown);
        EXPECT_LE(last.right(), browser().viewport()->rect().right()) << describe(shown);
        // No blank before the first column either.
        EXPECT_LE(shown.front().left(), 0) << describe(shown);
    }

    // The base class is named in full because model() in this fixture hides the base's member.
    // Both models are ready before SetUp(), since members are initialised when the fixture is
    // constructed.
    BrowseModel browse{server, VelmorTest::LoggedInLoopbackTest::model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, VelmorTest::LoggedInLoopbackTest::model};
    // Null until the end of SetUp(). The helpers dereference it without a check, so none of them
    // may be called earlier.
    std::unique_ptr<MainWindowController> window;
};

TEST_F(ContentViewsLoopbackTest, ClicksInTheBrowserMakeTheHistoryThatBackForwardAndHomeFollow)
{
    // After the sign-in the window shows its welcome screen until a place
    // is chosen; the browser lists the root's children.
    EXPECT_TRUE(window->isShowingHomeScreen());
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    EXPECT_FALSE(window->isShowingHomeScreen());
    ASSERT_TRUE(rowTitled({}, "Archive").isValid());

    ASSERT_NO_FATAL_FAILURE(openHarbour());
    // Three entries: the root from chooseChannels(), then one for each of the two clicks. Each
    // entry is a whole path and not just the last step.
    EXPECT_EQ(window->previousPaths.size(), 3u);
    EXPECT_EQ(pathBar(), (Names{"Home", rootTitle(), "Projects", "Harbour"}));
    // Outside a search the header has no height; it grows to 32 while one is shown.
    EXPECT_EQ(window->searchHeaderView->height(), 0);
    EXPECT_EQ(browser().columns().size(), 3u) << "Harbour's documents open in the third column";

    // The argument is the index of the pressed half of the back and forward control: 0 goes back,
    // 1 goes forward. The effect is there when the call returns, so nothing is pumped before the
    // checks.
    window->fwdBack(0);
    EXPECT_EQ(place(), (Names{"Projects"}));
    EXPECT_EQ(browser().columns().size(), 2u);
    EXPECT_EQ(pathBar(), (Names{"Home", rootTitle(), "Projects"}));
    EXPECT_EQ(window->browseViewController->selectedNode()->name(), "Projects");
    window->fwdBack(1);
    EXPECT_EQ(place(), (Names{"Projects", "Harbour"}));
    EXPECT_TRUE(window->forwardPaths.empty());

    // Back, then a new place: the forward list stays.
    window->goBack();
    ASSERT_NO_FATAL_FAILURE(click(rowTitled({}, "Archive")));
    ASSERT_TRUE(pumpQtUntil([&] { return place() == Names{"Archive"}; }));
    // The step forward above had emptied the list, and the goBack() after it put Harbour in. A
    // click on Archive neither clears that entry nor adds one, so exactly one is left.
    EXPECT_EQ(window->forwardPaths.size(), 1u);
    EXPECT_EQ(namesOf(window->forwardPaths.back()).back(), "Harbour");

    // "Home" shows the welcome screen and keeps the history.
    const auto history = window->previousPaths;
    // Segment 0 is "Home". The list is copied before the call, as the check is that the paths
    // themselves are the same and not merely their number.
    window->pathButtonClicked(0);
    EXPECT_TRUE(window->isShowingHomeScreen());
    EXPECT_EQ(window->previousPaths, history);

    // Back past the first place: only "Home" is left.
    while (!window->previousPaths.empty()) {
        // goBack() takes one entry off the history each time, the first place included. The loop
        // depends on that: if a step left the list as it was, the test would never end.
        window->goBack();
    }
    EXPECT_EQ(pathBar(), (Names{"Home"}));
}

TEST_F(ContentViewsLoopbackTest, AltLeftAndAltRightGoBackAndForwardAsTheButtonsDo)
{
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    // Qt reports a focus widget only for the active window, so the keys are sent after the window
    // has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    // Sent where the keys land: the widget that has the focus (the browser).
    const auto press = [&](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        // The key goes to the focused widget and has to find its way to the window's shortcut from
        // there, as it does for a user. The window itself is used only if nothing has the focus.
        QTest::keyClick(focus ? focus : window->window(), key, Qt::AltModifier);
    };
    press(Qt::Key_Left);
    EXPECT_EQ(place(), (Names{"Projects"}));
    EXPECT_EQ(pathBar(), (Names{"Home", rootTitle(), "Projects"}));
    EXPECT_EQ(window->forwardPaths.size(), 1u);
    press(Qt::Key_Right);
    EXPECT_EQ(place(), (Names{"Projects", "Harbour"}));
    EXPECT_TRUE(window->forwardPaths.empty());
}

TEST_F(ContentViewsLoopbackTest, ACrumbOfThePathBarMovesTheColumnsAndTheOutlineToItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    const QModelIndex projects = rowTitled({}, "Projects");

    struct Crumb {
        // Index into the bar's segments: with Harbour open, 0 is "Home", 1 the root, 2 Projects
        // and 3 Harbour.
        int segment;
        Names place;
        bool projectsListed;
    };
    // From Harbour, opened through the browser each time: its folder's
    // crumb, then the root's.
    const Crumb crumbs[] = {{2, {"Projects"}, true}, {1, {}, false}};
    for (const Crumb& crumb : crumbs) {
        SCOPED_TRACE(crumb.segment);
        ASSERT_NO_FATAL_FAILURE(openHarbour());
        // The crumb is clicked only after the columns have come to rest on Harbour. Otherwise a
        // late scroll from opening the folder could be mistaken for the movement the crumb causes.
        ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(rowTitled(projects, "Harbour")));
        const auto frames = window->pathBar->segmentFrames();
        ASSERT_GT(frames.size(), static_cast<std::size_t>(crumb.segment));
        QTest::mouseClick(window->pathBar, Qt::LeftButton, {},
                          frames[static_cast<std::size_t>(crumb.segment)].center().toPoint());
        ASSERT_TRUE(pumpQtUntil([&] { return place() == crumb.place; })) << place().size();
        ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(crumb.projectsListed ? projects : QModelIndex()));
        // One column for the root and one for each folder of the place: {"Projects"} gives 2, and
        // the empty place of the root gives 1.
        EXPECT_EQ(browser().columns().size(), crumb.place.size() + 1);
        if (crumb.projectsListed) {
            ASSERT_TRUE(window->browseViewController->selectedNode());
            EXPECT_EQ(window->browseViewController->selectedNode()->name(), "Projects");
        } else {
            // At the root no row is current. Projects must not stay marked, or the selection would
            // name another place than the path bar does.
            EXPECT_FALSE(browser().currentIndex().isValid());
        }
    }

    // The outline follows a crumb the same way.
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    window->viewTypeSegment->button(1)->click();
    ASSERT_EQ(window->currentViewController, window->outlineViewController.get());
    QTreeView* outline = window->outlineViewController->outlineView();
    // The outline takes over the place by itself when the view is switched. Its selection is
    // awaited here, because a crumb clicked before that would prove nothing about the outline.
    ASSERT_TRUE(pumpQtUntil([&] { return outline->currentIndex().data().toString() == "Harbour"; }));
    const auto frames = window->pathBar->segmentFrames();
    ASSERT_GE(frames.size(), 4u);
    QTest::mouseClick(window->pathBar, Qt::LeftButton, {}, frames[2].center().toPoint());
    ASSERT_TRUE(pumpQtUntil([&] { return place() == Names{"Projects"}; })) << place().size();
    EXPECT_EQ(outline->currentIndex().data().toString(), "Projects");
    // The frames are read afresh, since the first crumb has shortened the bar and the earlier list
    // describes segments that are gone.
    QTest::mouseClick(window->pathBar, Qt::LeftButton, {}, window->pathBar->segmentFrames()[1].center().toPoint());
    ASSERT_TRUE(pumpQtUntil([&] { return place().empty(); })) << place().size();
    EXPECT_FALSE(outline->currentIndex().isValid()) << outline->currentIndex().data().toString().toStdString();
}

TEST_F(ContentViewsLoopbackTest, AnEmptyAndAFailingFolderShowTheirPlaceholdersUntilAnotherOpens)
{
    // With both flags false the folder shows its rows. A failed listing counts as loading and not
    // as empty: the loading view stays and carries the error text.
    struct Case {
        const char* folder;
        bool empty;
        bool loading;
    };
    // Archive and Projects come twice, so that each placeholder is seen to give way to rows and to
    // come back after them. Broken is followed by a folder with rows, which checks that its
    // message does not linger.
    const Case cases[] = {{"Archive", true, false}, {"Broken", false, true}, {"Projects", false, false},
                          {"Archive", true, false}, {"Projects", false, false}};
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    for (const Case& at : cases) {
        SCOPED_TRACE(at.folder);
        ASSERT_NO_FATAL_FAILURE(click(rowTitled({}, at.folder)));
        ASSERT_TRUE(pumpQtUntil(
            [&] { return browser().showsEmptyDisplay() == at.empty && browser().showsLoadingDisplay() == at.loading; },
            30s));
        if (at.empty) {
            // The placeholder must cover the empty folder's own column and leave the columns
            // beside it free.
            EXPECT_EQ(browser().emptyView()->geometry(), browser().frameOfColumn(browser().lastColumn()));
        }
        if (at.loading) {
            // The loading view is up before the server has answered, and its text changes only
            // when the failure has come through. Hence a second wait for the words.
            ASSERT_TRUE(pumpQtUntil(
                [&] { return browser().loadingView()->message()->text().contains("could not be read"); }, 30s));
        }
    }
}

// A folder whose rows the server has still to send shows the spinner from
// the click on, also over an empty folder's placeholder, and never says it
// is empty; its rows come once the server answers.
TEST_F(ContentViewsLoopbackTest, AFolderWhoseRowsAreStillToComeShowsTheSpinnerNotTheEmptyPlaceholder)
{
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    const QModelIndex projects = rowTitled({}, "Projects");
    ASSERT_NO_FATAL_FAILURE(click(rowTitled({}, "Archive")));
    ASSERT_TRUE(pumpQtUntil([&] { return browser().showsEmptyDisplay(); }, 30s));

    // From here on the server keeps its answers back until release(). It must be told before the
    // click, or the listing could be answered before the test has looked.
    browse.hold();
    bool saidEmpty = false;
    // The flag stays true once set. A placeholder that flashes up between two passes of the event
    // loop and is gone by the final check would otherwise be missed, so this is called inside the
    // waits too.
    const auto look = [&] { saidEmpty = saidEmpty || browser().showsEmptyDisplay(); };
    ASSERT_NO_FATAL_FAILURE(click(projects));
    look();
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            look();
            // The second condition makes sure that the request has really reached the server and
            // is being held, so that the checks below look at a folder that is waiting and not at
            // one that was never asked for.
            return place() == Names{"Projects"} && browse.waitingHeld();
        },
        30s));
    EXPECT_FALSE(saidEmpty) << "while the listing was asked for";
    EXPECT_TRUE(browser().showsLoadingDisplay());

    browse.release();
    const QModelIndex harbour = rowTitled(projects, "Harbour");
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            look();
            return !browser().showsLoadingDisplay();
        },
        30s));
    EXPECT_TRUE(harbour.isValid());
    EXPECT_FALSE(saidEmpty) << "after the answer";
    EXPECT_FALSE(browser().showsEmptyDisplay());
}

TEST_F(ContentViewsLoopbackTest, TheLastColumnShownListsTheSelectedFolderOrTheDocumentsAndLiesWhollyInView)
{
    // The first and last fields are titles looked up in the map of rows, which fills as the steps
    // are taken. A step may therefore only name folders that an earlier step clicked, or itself.
    struct Step {
        const char* in;
        const char* click;
        const char* lastColumnLists;
    };
    // A document opens no column of its own; an empty folder its empty one.
    const Step steps[] = {{"", "Projects", "Projects"},
                          {"Projects", "Harbour", "Harbour"},
                          {"Harbour", "Plan 3.pdf", "Harbour"},
                          {"Harbour", "Plan 1.pdf", "Harbour"},
                          {"", "Archive", "Archive"}};
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    // The empty title stands for the root, which in Qt's models is the invalid index.
    std::map<std::string, QModelIndex> rows{{"", QModelIndex()}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        const QModelIndex row = rowTitled(rows.at(step.in), step.click);
        ASSERT_TRUE(row.isValid());
        // Stored before the last column is checked, because a folder's step names the folder
        // itself: {"", "Projects", "Projects"} looks up its own row three lines below. at() would
        // throw if it were missing.
        rows[step.click] = row;
        ASSERT_NO_FATAL_FAILURE(click(row));
        ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(rows.at(step.lastColumnLists)));
    }
}

TEST_F(ContentViewsLoopbackTest, TheIconViewShowsTheRootsChildrenTellsOfEachUpdateAndItsFrameLetsAPressThrough)
{
    IconViewController& icons = *window->iconViewController;
    EXPECT_FALSE(icons.view()->isVisible()) << "the window never shows it";
    // The window does not show this view, so the test gives its source a root itself.
    icons.datasource()->setRootItem(Pontrel::NodeItem::sourceLocationRootItem());
    // The spy is connected before the first reload, so the number of signals can be compared with
    // the number of calls.
    QSignalSpy received(&icons, &IconViewController::receivedContent);
    int reloads = 0;
    const auto titles = [&] {
        Names names;
        for (const Item& item : icons.icons()) {
            names.push_back(item->name());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // The root lists its children as the server answers.
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            // A reload takes what the root has listed so far. It is repeated on each pass until
            // the server's answer has arrived, so the number of reloads differs from run to run.
            icons.reloadFromRoot();
            ++reloads;
            return titles() == Names{"Archive", "Broken", "Projects"};
        },
        30s));
    // One signal for each reload, including those that found nothing yet: four passes of the wait
    // above must have given four signals.
    EXPECT_EQ(received.count(), reloads);
    QAbstractItemModel& grid = *icons.iconArrayController();
    ASSERT_EQ(grid.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const QModelIndex at = grid.index(row, 0);
        // The grid and icons() must keep the same order, because a row number from the one is used
        // as an index into the other.
        EXPECT_EQ(grid.data(at).toString().toStdString(), icons.icons()[static_cast<std::size_t>(row)]->name());
        EXPECT_FALSE(grid.data(at, Qt::DecorationRole).value<QIcon>().isNull()) << row;
    }

    // Shown by the test alone: a press on the selected icon's frame is the
    // grid's.
    icons.view()->resize(420, 300);
    icons.view()->show();
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*icons.view()));
    const QModelIndex second = grid.index(1, 0);
    icons.collectionView()->setCurrentIndex(second);
    IconViewBox& box = *icons.selectionBox();
    ASSERT_TRUE(pumpQtUntil([&] {
        const QRect rect = icons.collectionView()->visualRect(second);
        // The box follows the selection after layout. The frame is compared only when the icon has
        // a real rectangle, since two empty ones would also be equal.
        return box.isVisible() && !rect.isEmpty() && box.geometry() == rect;
    }));
    EXPECT_TRUE(box.isSelected());
    const QPoint onBox = box.mapTo(icons.view(), box.rect().center());
    // The frame takes no part in finding the widget under the mouse.
    EXPECT_EQ(icons.view()->childAt(onBox), icons.collectionView()->viewport());
    QSignalSpy pressed(icons.collectionView(), &QAbstractItemView::pressed);
    // The click is sent to the native window and not to a widget. Qt then has to find the widget
    // under the pointer itself, which is the very thing tested; a click sent to the grid would
    // arrive there whatever lay on top.
    QTest::mouseClick(icons.view()->windowHandle(), Qt::LeftButton, {}, onBox);
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].value<QModelIndex>(), second);
    icons.view()->hide();
}

TEST_F(ContentViewsLoopbackTest, ADoubleClickOnADocumentIsLoggedOnceAndOpensIt)
{
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    // After openHarbour() the current row is Harbour, so it serves as the parent for the
    // document's lookup.
    const QModelIndex harbour = browser().currentIndex();
    const QModelIndex plan = rowTitled(harbour, "Plan 2.pdf");
    // Not on the device: the attempt to open it tells the user once.
    int boxes = 0;
    // The handler is set up before the click. A modal box runs its own event loop, and without
    // someone to press its button the test would wait inside it.
    VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
        ++boxes;
        VelmorTest::clickBoxButton(box, 0);
    });
    // Capturing starts after the folders have been opened, so that only the lines of the double
    // click are counted.
    VelmorTest::CoreLogCapture capture;
    ASSERT_NO_FATAL_FAILURE(click(plan, true));
    const auto logged = capture.matching("Got doubleclick on ");
    // The sequence sent by click() holds two plain presses besides the double click. One log line
    // means that the plain presses were not taken for double clicks.
    ASSERT_EQ(logged.size(), 1u);
    ASSERT_TRUE(pumpQtUntil([&] { return boxes == 1; }));
    EXPECT_EQ(logged[0].level, "ERROR");
    EXPECT_EQ(logged[0].channel, "BrowserViewController");
    EXPECT_NE(logged[0].message.find("Plan 2.pdf"), std::string::npos);
    EXPECT_EQ(place(), (Names{"Projects", "Harbour", "Plan 2.pdf"}));
}

TEST_F(ContentViewsLoopbackTest, AnEventNamingAPathSelectsItAndADeletedPlaceGoesBack)
{
    // The nodes are known once listed, as those a link names are.
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    const QModelIndex plan = rowTitled(browser().currentIndex(), "Plan 1.pdf");
    ASSERT_TRUE(plan.isValid());
    NodeIDList ids;
    for (QModelIndex at = plan; at.isValid(); at = at.parent()) {
        // The walk goes from the document up to the first level, and each id is put in front, so
        // the list reads from the top down: Projects, Harbour, Plan 1. The root is the invalid
        // index that ends the loop and is not in the list, hence 3 ids.
        ids.push_front(NodeItemCore2::nodeIDPtr(*model().itemAt(at)));
    }
    ASSERT_EQ(ids.size(), 3u);
    window->pathButtonClicked(0);
    // Going home keeps the history, so it is emptied by hand. The next checks can then tell an
    // ignored event from one that added a place.
    window->previousPaths.clear();
    // An empty path changes nothing.
    window->onNavigatePath(boost::make_shared<AppEvents::NavigatePath>(NodeIDList{}, 0));
    EXPECT_TRUE(window->previousPaths.empty());
    EXPECT_TRUE(window->isShowingHomeScreen());

    window->onNavigatePath(boost::make_shared<AppEvents::NavigatePath>(ids, 0));
    // The entry is there at once, while its items may still lack their names. The path starts at
    // Projects without the root, which is why the check below uses namesOf() and not place().
    ASSERT_EQ(window->previousPaths.size(), 1u);
    // The items learn their names as their nodes arrive.
    EXPECT_TRUE(pumpQtUntil(
        [&] { return namesOf(window->previousPaths.back()) == Names{"Projects", "Harbour", "Plan 1.pdf"}; }))
        << ::testing::PrintToString(namesOf(window->previousPaths.back()));
    // The views' own selection comes after the handler has returned.
    ASSERT_TRUE(pumpQtUntil([&] {
        const Item selected = window->browseViewController->selectedNode();
        return selected && selected->name() == "Plan 1.pdf";
    }));

    // A deletion of another node leaves the place; of the selected one,
    // goes back.
    window->onNodeDeleted(boost::make_shared<NodeEvents::NodeDeleted>(ids[1]));
    // ids[1] is Harbour, the folder that holds the selected document. Even the deletion of this
    // parent leaves the history as it is; the handler compares with the selected node.
    EXPECT_EQ(window->previousPaths.size(), 1u);
    window->onNodeDeleted(boost::make_shared<NodeEvents::NodeDeleted>(ids[2]));
    EXPECT_TRUE(window->previousPaths.empty());
    // Going back from the single place leaves no history, and the path that was left moves to the
    // forward list as it would with the button.
    EXPECT_EQ(window->forwardPaths.size(), 1u);
    EXPECT_EQ(pathBar(), (Names{"Home"}));
}

TEST_F(ContentViewsLoopbackTest, TheOutlineSelectsAlongAPathWarnsOnceForOneItCannotResolveAndEndsWithItsSource)
{
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    OutlineViewController& outline = *window->outlineViewController;
    QTreeView& list = *outline.outlineView();
    // The browser is the current view in this test, so the outline has not been given a size by
    // the window. The test sets one itself before it sends a click to the list.
    list.resize(700, 400);
    list.show();
    // This local hides the fixture's place() and is the path itself, root included: item 0 is the
    // root, item 1 Projects and the last one Harbour.
    const auto place = window->previousPaths.back();
    outline.select(place);
    ASSERT_EQ(outline.selectedNodes().size(), 1u);
    EXPECT_EQ(outline.selectedNodes()[0]->name(), "Harbour");
    EXPECT_TRUE(list.isExpanded(list.currentIndex().parent())) << "Projects is opened to show it";

    // Harbour is no child of the root: the selection stays, one warning.
    VelmorTest::CoreLogCapture capture;
    // The path leaves out Projects on purpose. Each item is looked for among the children of the
    // one before it, so Harbour is sought directly below the root and not found.
    outline.select(Pontrel::NodeItemPath::allocWithNodeItems({place->firstItem(), place->lastItem()}));
    EXPECT_EQ(outline.selectedNodes()[0]->name(), "Harbour");
    const auto warned = capture.matching("Could not select node Harbour as it was not found");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, "WARN");
    EXPECT_EQ(warned[0].channel, "OutlineViewController");

    // Another root is shown first.
    const auto projects = place->nodeItems()[1];
    outline.select(Pontrel::NodeItemPath::allocWithNodeItems({projects, place->lastItem()}));
    // The path's first item was not the root shown, so the source was given Projects as its new
    // root. Harbour is now a direct child, and the same last step that failed above succeeds.
    EXPECT_TRUE(outline.datasource()->rootItem()->equals(projects));
    ASSERT_EQ(outline.selectedNodes().size(), 1u);
    EXPECT_EQ(outline.selectedNodes()[0]->name(), "Harbour");

    // Without a source: no rows, and a click reports nothing.
    const auto history = window->previousPaths;
    // After this the list has no model, and both the click and the question for the selection have
    // to cope with that. The history copied before shows that the click led nowhere.
    outline.setDatasource(nullptr);
    EXPECT_EQ(list.model(), nullptr);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(window->previousPaths, history);
    EXPECT_TRUE(outline.selectedNodes().empty());
}

TEST_F(ContentViewsLoopbackTest, ASearchTakesItsContextFromThePlaceAndLeavingItReturnsToTheLastPlace)
{
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    ASSERT_NO_FATAL_FAILURE(click(rowTitled(browser().currentIndex(), "Plan 1.pdf")));
    ASSERT_TRUE(pumpQtUntil([&] { return place() == Names{"Projects", "Harbour", "Plan 1.pdf"}; }));
    const auto document = window->previousPaths.back();

    // A document searches its folder, a folder itself, no place nothing.
    const Item context = window->determineSearchContext(document);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->name(), "Harbour");
    // Two steps up from the document: the first parent path ends at Harbour, the second at
    // Projects. As that is a folder, it is its own context.
    EXPECT_EQ(window->determineSearchContext(document->parentPath()->parentPath())->name(), "Projects");
    EXPECT_EQ(window->determineSearchContext(nullptr), nullptr);

    window->searchField->setText("harbour");
    window->searchSelected();
    ASSERT_FALSE(window->previousPaths.empty());
    const auto search = window->previousPaths.back();
    ASSERT_TRUE(search->firstItem() && search->firstItem()->isSearch());
    // The search item carries the folder it was started in. The document that was open is not the
    // context; its folder Harbour is, as determined above.
    EXPECT_TRUE(search->firstItem()->context() && search->firstItem()->context()->equals(context));
    // The header slides open to its full height of 32 over several passes of the event loop, so
    // its height is waited for and not read once.
    ASSERT_TRUE(pumpQtUntil([&] { return window->searchHeaderView->height() == 32; }));

    // Leaving it shows the last place that is no search; the history stays.
    const auto history = window->previousPaths;
    window->exitSearch();
    // Leaving a search does not take it out of the history. The place to return to is found by
    // looking past it, so the last entry here is still the search while the browser has Plan 1.pdf
    // selected.
    EXPECT_EQ(window->previousPaths, history);
    EXPECT_EQ(window->browseViewController->selectedNode()->name(), "Plan 1.pdf");
    ASSERT_TRUE(pumpQtUntil([&] { return window->searchHeaderView->height() == 0; }));

    // A history of searches only: the welcome screen.
    window->previousPaths = {search};
    // With no entry other than a search there is no place to return to. The welcome screen is
    // shown, and the search stays in the list.
    window->exitSearch();
    EXPECT_TRUE(window->isShowingHomeScreen());
    EXPECT_EQ(window->previousPaths.size(), 1u);
}

TEST_F(ContentViewsLoopbackTest, CloseSearchEmptiesTheSearchFieldWhereverItReturnsTo)
{
    struct Case {
        const char* title;
        bool fromAPlace;
    };
    // Back to the place the search started from, or to the welcome screen
    // when no place was open before it.
    const Case cases[] = {{"from a place", true}, {"from no place", false}};
    for (const Case& at : cases) {
        SCOPED_TRACE(at.title);
        // Both lists are emptied before each case: chooseChannels() expects to add the only entry,
        // and the second case must not find the place that the first one opened.
        window->previousPaths.clear();
        window->forwardPaths.clear();
        if (at.fromAPlace) {
            ASSERT_NO_FATAL_FAILURE(chooseChannels());
            ASSERT_NO_FATAL_FAILURE(openHarbour());
        }
        // The text is typed and confirmed with Return, unlike in the test before, which sets it
        // and calls the search directly. This way the field's own handling takes part.
        window->searchField->setFocus();
        window->searchField->clear();
        QTest::keyClicks(window->searchField, "harbour");
        QTest::keyClick(window->searchField, Qt::Key_Return);
        ASSERT_TRUE(pumpQtUntil([&] {
            return !window->previousPaths.empty() && window->previousPaths.back()->firstItem()->isSearch()
                   && window->searchHeaderView->height() == 32;
        }));
        ASSERT_EQ(window->searchField->text(), QStringLiteral("harbour"));

        QPushButton* close = window->searchHeaderViewController->closeButton;
        // The button sits in the header that slides open, so it may exist before it has an area. A
        // click at the centre of an empty rectangle would miss it.
        ASSERT_TRUE(pumpQtUntil([&] { return close->isVisible() && !close->rect().isEmpty(); }));
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        ASSERT_TRUE(pumpQtUntil([&] { return window->searchHeaderView->height() == 0; }));
        EXPECT_TRUE(window->searchField->text().isEmpty()) << window->searchField->text().toStdString();
        // Where a place was open before the search, the browser comes back; where none was, the
        // welcome screen does. The field must be empty in both cases.
        EXPECT_EQ(window->isShowingHomeScreen(), !at.fromAPlace);
        if (at.fromAPlace) {
            EXPECT_EQ(window->browseViewController->selectedNode()->name(), "Harbour");
        }
    }
}

// A search that finds nothing says so, not that a folder is empty; offline
// it adds that the server's search needs a connection. A folder opened
// afterwards has its own words back.
TEST_F(ContentViewsLoopbackTest, ASearchThatFindsNothingSaysSoAndOfflineThatTheServerNeedsAConnection)
{
    const auto shownTexts = [&] {
        const EmptyNodeViewController* empty = browser().emptyView();
        // An empty list is returned while the placeholder is hidden, so a comparison with two
        // expected texts cannot succeed on words left in a view that nobody sees.
        if (!browser().showsEmptyDisplay() || !empty) {
            return Names{};
        }
        return Names{empty->title()->text().toStdString(), empty->hint()->text().toStdString()};
    };
    const auto texts = [](const char* title, const char* hint) {
        return Names{Pontrel::localized(title), Pontrel::localized(hint)};
    };
    // The expected words come from the same string table that the views use, so the test checks
    // which text is chosen and does not depend on its wording.
    const Names emptyFolder = texts("osx.browser.empty.title", "osx.browser.empty.hint");
    struct Case {
        const char* what;
        bool offline;
        Names texts;
    };
    const Case cases[] = {
        {"online", false, texts("osx.search.empty.title", "osx.search.empty.hint")},
        {"offline", true, texts("osx.search.empty.title", "osx.search.empty.offline")},
    };
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    for (const Case& at : cases) {
        SCOPED_TRACE(at.what);
        // Each round starts at the empty folder with its own words. In the second round this also
        // shows that the search's words from the first did not stay in the shared placeholder.
        ASSERT_NO_FATAL_FAILURE(click(rowTitled({}, "Archive")));
        ASSERT_TRUE(pumpQtUntil([&] { return shownTexts() == emptyFolder; }, 30s)) << testing::PrintToString(shownTexts());
        if (at.offline) {
            // Closing the port alone does not change the session's state at once. The token check
            // that follows has to fail before isOnline() turns false, and the search must not
            // start until then.
            server.stopListening();
            session->getMiddlewareTokenController()->tryValidateOnline();
            ASSERT_TRUE(pumpQtUntil([&] { return !session->isOnline(); }, 60s));
        }
        window->searchField->setFocus();
        window->searchField->clear();
        QTest::keyClicks(window->searchField, "quixotic");
        QTest::keyClick(window->searchField, Qt::Key_Return);
        ASSERT_TRUE(pumpQtUntil([&] {
            return !window->previousPaths.empty() && window->previousPaths.back()->firstItem()->isSearch()
                   && window->searchHeaderView->height() == 32;
        }));
        EXPECT_TRUE(pumpQtUntil([&] { return shownTexts() == at.texts; }, 30s)) << testing::PrintToString(shownTexts());
        // A search has a column too, and its placeholder covers that column just as a folder's
        // does.
        EXPECT_EQ(browser().emptyView()->geometry(), browser().frameOfColumn(browser().lastColumn()));
        EXPECT_FALSE(browser().showsLoadingDisplay());
        window->exitSearch();
        ASSERT_TRUE(pumpQtUntil([&] { return window->searchHeaderView->height() == 0; }));
        if (at.offline) {
            // The server is opened again and the session brought back online, because the last
            // part of the test lists Harbour.
            server.resumeListening();
            session->getMiddlewareTokenController()->tryValidateOnline();
            ASSERT_TRUE(pumpQtUntil([&] { return session->isOnline(); }, 60s));
        }
    }

    // Back from an empty result to a folder with rows: no placeholder over
    // them.
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    // The placeholder must be gone before the second search starts, or the wait for it below could
    // be met by the one still showing from Archive.
    ASSERT_TRUE(pumpQtUntil([&] { return !browser().showsEmptyDisplay(); }, 30s));
    window->searchField->setFocus();
    window->searchField->clear();
    QTest::keyClicks(window->searchField, "quixotic");
    QTest::keyClick(window->searchField, Qt::Key_Return);
    ASSERT_TRUE(pumpQtUntil([&] { return browser().showsEmptyDisplay(); }, 30s));
    window->exitSearch();
    ASSERT_TRUE(pumpQtUntil([&] { return window->searchHeaderView->height() == 0; }));
    EXPECT_TRUE(pumpQtUntil([&] { return !browser().showsEmptyDisplay(); }, 30s))
        << testing::PrintToString(shownTexts()) << " over " << testing::PrintToString(place());
}

} // namespace

namespace {

TEST_F(ContentViewsLoopbackTest, ARightClickOnARowMakesItThePlaceAndGivesItsOwnMenu)
{
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    const QModelIndex harbour = rowTitled(rowTitled({}, "Projects"), "Harbour");
    const QModelIndex plan = rowTitled(harbour, "Plan 2.pdf");
    QAbstractItemView* column = nullptr;
    ASSERT_TRUE(pumpQtUntil([&] {
        const auto shown = browser().columns();
        // The pointer is set anew on each pass, to null if the layout does not fit yet, since a
        // column seen earlier may have been replaced. Harbour's documents are in the third column,
        // after the root's and that of Projects.
        column = shown.size() == 3 && shown[2]->rootIndex() == harbour ? shown[2] : nullptr;
        return column && column->isVisible();
    }));
    const QPoint at = column->visualRect(plan).center();
    QTest::mouseClick(column->viewport(), Qt::RightButton, {}, at);
    // The simulated right click brings no context menu event with it, so one is sent by hand after
    // the press, in the order in which a window system would give them.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, column->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(column->viewport(), &menuEvent);
    QMenu* menu = nullptr;
    ASSERT_TRUE(pumpQtUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    Names entries;
    for (const QAction* action : menu->actions()) {
        // The texts are copied before the menu is closed, so the check does not depend on what
        // becomes of the menu and its actions afterwards.
        entries.push_back(action->text().toStdString());
    }
    menu->close();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Preview"), entries.end()) << "the document's own menu";
    // The window's commands take the same row.
    EXPECT_EQ(place(), (Names{"Projects", "Harbour", "Plan 2.pdf"}));
    ASSERT_TRUE(window->browseViewController->selectedNode());
    EXPECT_EQ(window->browseViewController->selectedNode()->name(), "Plan 2.pdf");
}

// The left menu over the same login: the "Libraries" header carries the
// edit button.
class LeftMenuLoopbackTest : public ContentViewsLoopbackTest {
protected:
    LeftMenuOutlineView& menu() { return *window->leftMenuViewController->outlineView(); }
    NodeItemTreeDataSource& menuModel() { return *window->leftMenuViewController->datasource(); }

    // The search goes from row to row with indexBelow(), which steps through the rows of opened
    // branches only. An entry below a closed header is not found until that header is expanded. If
    // the title never appears, the expectation fails and the returned index is invalid.
    QModelIndex menuRow(const std::string& title)
    {
        QModelIndex found;
        EXPECT_TRUE(pumpQtUntil([&] {
            for (QModelIndex at = menuModel().index(0, 0); at.isValid(); at = menu().indexBelow(at)) {
                if (at.data().toString().toStdString() == title) {
                    found = at;
                    return true;
                }
            }
            return false;
        })) << title;
        return found;
    }
    void move(const QPoint& to)
    {
        // The move is sent to the viewport with no button held, so the hover state depends on this
        // event and not on where the machine's real pointer is.
        QMouseEvent moved(QEvent::MouseMove, to, menu().viewport()->mapToGlobal(to), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(menu().viewport(), &moved);
    }
};

TEST_F(LeftMenuLoopbackTest, TheEditAreaOpensTheLibraryManagerAndAHeadersClickTogglesIt)
{
    int editRuns = 0;
    // The counter takes the place of the window's own action, so no library manager opens and the
    // runs can be counted. It is captured by reference and has to outlive the clicks.
    window->leftMenuViewController->setEditLibraries([&] { ++editRuns; });
    const QModelIndex libraries = menuRow("Libraries");
    const QModelIndex recent = menuRow("Recent");
    ASSERT_TRUE(libraries.isValid() && recent.isValid());
    const Item librariesItem = menuModel().itemAt(libraries);
    ASSERT_TRUE(librariesItem->shouldShowEditButton());
    ASSERT_TRUE(pumpQtUntil([&] { return menu().editAreas().size() == 1; }));
    const QRect row = menu().visualRect(libraries);
    const QRect area = menu().editAreas()[0].rect;
    // The cell is taken over the whole width of the viewport from x = 0; only its top and height
    // come from the row. visualRect() of the row itself may start further right because of the
    // tree's indentation, and would then give another area.
    EXPECT_EQ(QRectF(area), ContentCells::activeRectForCellRect(QRectF(0, row.y(), menu().viewport()->width(),
                                                                        row.height())));

    // Into the area: the pointing hand and the hover flag; out: neither.
    move(area.center());
    EXPECT_TRUE(librariesItem->mouseHoverOver());
    EXPECT_EQ(menu().viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The same row, but at its far left. The hover must end although the pointer has not left the
    // header.
    move(QPoint(4, row.center().y()));
    EXPECT_FALSE(librariesItem->mouseHoverOver());
    EXPECT_NE(menu().viewport()->cursor().shape(), Qt::PointingHandCursor);

    // A press in the area: the library manager once, nothing selected.
    QTest::mouseClick(menu().viewport(), Qt::LeftButton, {}, area.center());
    EXPECT_EQ(editRuns, 1);
    EXPECT_FALSE(menu().selectionModel()->hasSelection());

    // A header's click elsewhere toggles it.
    const bool open = menu().isExpanded(recent);
    QTest::mouseClick(menu().viewport(), Qt::LeftButton, {}, menu().visualRect(recent).center());
    // Only the change is checked, not the state, so it does not matter whether the header starts
    // open or closed.
    EXPECT_NE(menu().isExpanded(recent), open);

    // Below the last row: nothing.
    const auto before = window->previousPaths;
    // Two pixels above the viewport's lower edge, which has to lie below the last row. If the menu
    // grew to fill the viewport, this point would hit an entry.
    QTest::mouseClick(menu().viewport(), Qt::LeftButton, {}, QPoint(20, menu().viewport()->height() - 2));
    EXPECT_EQ(window->previousPaths, before);
    EXPECT_EQ(editRuns, 1);
}

TEST_F(LeftMenuLoopbackTest, AClickOnAnEntryBelowAHeaderOpensThatPlace)
{
    const QModelIndex recent = menuRow("Recent");
    ASSERT_TRUE(recent.isValid());
    // A click on a header toggles it, so one that is already open must not be clicked or it would
    // close.
    if (!menu().isExpanded(recent)) {
        QTest::mouseClick(menu().viewport(), Qt::LeftButton, {}, menu().visualRect(recent).center());
    }
    ASSERT_TRUE(pumpQtUntil([&] {
        // The children are asked for explicitly on each pass, so the wait does not depend on the
        // view having fetched them while the header opens.
        if (menuModel().canFetchMore(recent)) {
            menuModel().fetchMore(recent);
        }
        return menu().isExpanded(recent) && menuModel().rowCount(recent) > 0;
    }));
    const QModelIndex entry = menuModel().index(0, 0, recent);
    const Item entryItem = menuModel().itemAt(entry);
    ASSERT_TRUE(entryItem);
    ASSERT_FALSE(entryItem->showsChildrenInMenu());
    ASSERT_TRUE(pumpQtUntil([&] { return !menu().visualRect(entry).isEmpty(); }));
    EXPECT_TRUE(window->isShowingHomeScreen());

    // A press while the header still slides open is dropped, as a user's
    // would be.
    ASSERT_TRUE(pumpQtUntil([&] { return !menu().isSliding(); }));
    // The rectangle is read again after the slide, because the rows have moved since the earlier
    // check.
    QTest::mouseClick(menu().viewport(), Qt::LeftButton, {}, menu().visualRect(entry).center());
    ASSERT_TRUE(pumpQtUntil([&] { return window->previousPaths.size() == 1; }))
        << entryItem->name() << " at " << menu().visualRect(entry).y();
    EXPECT_TRUE(window->previousPaths.back()->firstItem()->equals(entryItem));
    EXPECT_FALSE(window->isShowingHomeScreen());
    EXPECT_EQ(menu().currentIndex(), entry);
}

TEST_F(LeftMenuLoopbackTest, AClickOnTheSelectedEntryAgainTakesTheColumnsBackToItsRoot)
{
    // No library sync runs here: the libraries' list, made before the
    // policy that lets this user browse the server arrived, is made again
    // as a finished sync would have it.
    session->getDataStore()->getSyncLibraries()->invalidateLibraryRoot();
    const QModelIndex libraries = menuRow("Libraries");
    ASSERT_TRUE(libraries.isValid());
    // Expanded first, because menuRow() sees nothing below a closed header.
    menu().expand(libraries);
    const QModelIndex network = menuRow("Browse Network");
    ASSERT_TRUE(network.isValid());
    ASSERT_TRUE(pumpQtUntil([&] { return !menu().isSliding() && !menu().visualRect(network).isEmpty(); }));
    // The rectangle is read at the time of each click, so the second one hits the entry even if
    // the menu has shifted in between.
    const auto clickEntry = [&] {
        QTest::mouseClick(menu().viewport(), Qt::LeftButton, {}, menu().visualRect(network).center());
    };
    clickEntry();
    // An empty place alone would also be true with no history at all, so the root's title is
    // needed to show that the entry has been opened.
    ASSERT_TRUE(pumpQtUntil([&] { return place().empty() && rootTitle() == "Browse Network"; })) << rootTitle();
    ASSERT_EQ(menu().currentIndex(), network);
    // Two levels down: all files, then a channel folder.
    const QModelIndex files = rowTitled({}, "All Files");
    ASSERT_NO_FATAL_FAILURE(click(files));
    const QModelIndex projects = rowTitled(files, "Projects");
    ASSERT_NO_FATAL_FAILURE(click(projects));
    ASSERT_TRUE(pumpQtUntil([&] { return place() == Names{"All Files", "Projects"}; })) << place().size();
    ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(projects));
    ASSERT_EQ(browser().columns().size(), 3u);
    // Taken with the columns two levels down, so that the click on the entry that is already
    // selected can be seen to add one place of its own.
    const std::size_t history = window->previousPaths.size();

    clickEntry();
    ASSERT_TRUE(pumpQtUntil([&] { return place().empty(); })) << place().size();
    EXPECT_EQ(window->previousPaths.size(), history + 1) << "the root again is a place of the history";
    ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(QModelIndex()));
    EXPECT_EQ(browser().columns().size(), 1u);
    EXPECT_FALSE(browser().currentIndex().isValid());
    EXPECT_EQ(pathBar(), (Names{"Home", "Browse Network"}));
    EXPECT_EQ(menu().currentIndex(), network);

    // Back returns to the folder the columns showed before.
    window->goBack();
    EXPECT_EQ(place(), (Names{"All Files", "Projects"}));
    // The rows are looked up again instead of reusing the earlier indexes, as the model has been
    // taken to its root and back in the meantime.
    ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(rowTitled(rowTitled({}, "All Files"), "Projects")));
}

} // namespace

namespace {

// The signed-in window on a private X server, saved as pictures: the
// browser three columns deep, then the outline over the same place; and
// the icon view in a window of its own.
class ContentViewsOnX11 : public ContentViewsLoopbackTest {
protected:
    void makeApplication() override
    {
        // The display has to be running before the application is made, because Qt's xcb platform
        // connects to it when it starts.
        xvfb = std::make_unique<VelmorTest::XvfbServer>();
        ASSERT_TRUE(xvfb->running());
        VelmorTest::qtApplicationOn("xcb");
    }
    // As a member of the derived class it is destroyed before those of the base fixture. That
    // works because TearDown() has already dropped the window.
    std::unique_ptr<VelmorTest::XvfbServer> xvfb;
};

TEST_F(ContentViewsOnX11, TheBrowserThreeColumnsDeepInTheSignedInWindow)
{
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*window->window()));
    // Signed in, before any place is open: the welcome screen.
    ASSERT_TRUE(window->isShowingHomeScreen());
    // Pending layout and paint events are dealt with first, so that the picture shows the finished
    // state.
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*window->window(), "content-welcome-1024x768").empty());
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    const QModelIndex plan = rowTitled(browser().currentIndex(), "Plan 3.pdf");
    ASSERT_TRUE(plan.isValid());
    ASSERT_NO_FATAL_FAILURE(click(plan));
    for (const QSize size : {QSize(1024, 768), QSize(1440, 900)}) {
        window->window()->resize(size);
        ASSERT_TRUE(pumpQtUntil([&] { return window->window()->size() == size; }, 10s));
        // The window's layout has reached the content view.
        ASSERT_TRUE(pumpQtUntil(
            [&] {
                // The width must be above 0, as two widths of 0 would also be equal before the
                // first layout.
                return window->centrePane->width() > 0
                       && window->browseViewController->view()->width() == window->centrePane->width();
            },
            10s));
        // A slide of the search header started before the resize ends
        // without putting back the frames of the old size.
        ASSERT_TRUE(pumpQtUntil(
            [&] { return window->placeHolderView->findChildren<QPropertyAnimation*>().isEmpty(); }, 10s));
        EXPECT_EQ(window->placeHolderView->geometry(), window->centrePane->rect());
        EXPECT_EQ(browser().size(), window->centrePane->size());
        // The columns fill the browser's height.
        EXPECT_TRUE(pumpQtUntil(
            [&] { return browser().columns().back()->height() == browser().viewport()->height(); }, 10s))
            << browser().columns().back()->height() << " " << browser().viewport()->height();
        // The columns' scroll to the selected one has ended.
        const QScrollBar* across = browser().horizontalScrollBar();
        ASSERT_TRUE(pumpQtUntil([&] { return across->value() == across->maximum(); }, 10s));
        // The parent of the document is Harbour. A selected document opens no further column, so
        // the last one still lists its folder.
        ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(plan.parent()));
        QApplication::processEvents();
        const std::string name = "content-browser-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
        EXPECT_FALSE(VelmorTest::grabTestPng(*window->window(), name).empty());
    }
    EXPECT_EQ(browser().columns().size(), 3u);

    // The list view over the same place, opened down to the document.
    window->window()->resize(1024, 768);
    window->viewTypeSegment->button(1)->click();
    // The switch of views takes effect within the click, so the new controller is compared at
    // once; its selection and width are waited for.
    ASSERT_EQ(window->currentViewController, window->outlineViewController.get());
    ASSERT_TRUE(pumpQtUntil([&] {
        const auto selected = window->outlineViewController->selectedNodes();
        return selected.size() == 1 && selected[0]->name() == "Plan 3.pdf"
               && window->outlineViewController->view()->width() == window->centrePane->width();
    }));
    // Each opened row's name fits its cell beside the icon, at the title's
    // size, and its row is as high as that text.
    QTreeView& outline = *window->outlineViewController->outlineView();
    QFont title = outline.font();
    // The measuring font is the outline's own, set to the 13 points that the titles are drawn
    // with. It has to be changed together with the cells' font, or the widths below are measured
    // for other text.
    title.setPointSizeF(13);
    const QFontMetrics measure(title);
    // Goes from the document up through Harbour to Projects. The 30 is the room kept beside the
    // text for the icon: a name 100 wide needs a cell of at least 130.
    for (QModelIndex at = outline.currentIndex(); at.isValid(); at = at.parent()) {
        const QString name = at.data().toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_GE(outline.visualRect(at).width(), 30 + measure.horizontalAdvance(name));
        EXPECT_GE(outline.visualRect(at).height(), measure.height());
    }
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*window->window(), "content-outline-1024x768").empty());

    // A search from there, with its header over the results.
    window->searchField->setText("harbour");
    window->searchSelected();
    ASSERT_TRUE(pumpQtUntil([&] {
        // The height alone could be read during the last step of the slide. Waiting until no
        // animation is left keeps the picture from showing a half-moved frame.
        return window->searchHeaderView->height() == 32
               && window->placeHolderView->findChildren<QPropertyAnimation*>().isEmpty();
    }));
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*window->window(), "content-search-1024x768").empty());
}

TEST_F(ContentViewsOnX11, AWindowMadeNarrowerKeepsTheLastColumnWhollyInView)
{
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*window->window()));
    // The platform's own word on the window's size comes after the resize:
    // the sizes count once the window, its platform window and the content
    // view all agree.
    const auto resizeWindow = [&](const QSize size) {
        window->window()->resize(size);
        return pumpQtUntil(
            [&] {
                // The native window does not have to exist yet, hence the null check before its
                // size is read.
                const QWindow* platform = window->window()->windowHandle();
                return window->window()->size() == size && platform && platform->size() == size
                       && window->centrePane->width() > 0
                       && window->browseViewController->view()->width() == window->centrePane->width();
            },
            10s);
    };
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    ASSERT_TRUE(resizeWindow(QSize(1440, 900)));
    ASSERT_NO_FATAL_FAILURE(openHarbour());
    // Kept through the resize and compared at the end: a narrower window may scroll the columns
    // but must not change the selection.
    const QModelIndex harbour = browser().currentIndex();
    ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(harbour));
    ASSERT_EQ(browser().columns().size(), 3u);
    const int wideViewport = browser().viewport()->width();

    ASSERT_TRUE(resizeWindow(QSize(1024, 768)));
    // This and the next check make sure that the test has something to show. If the columns still
    // fitted at the smaller size, the last one would be in view without any scrolling.
    ASSERT_LT(browser().viewport()->width(), wideViewport);
    ASSERT_GT(browser().horizontalScrollBar()->maximum(), 0) << "the columns no longer fit";
    ASSERT_NO_FATAL_FAILURE(expectLastShownColumnListing(harbour));
    EXPECT_EQ(window->window()->size(), QSize(1024, 768));
    EXPECT_EQ(browser().currentIndex(), harbour);
}

TEST_F(ContentViewsOnX11, TheDecorativeViewsSideBySide)
{
    // The board lives on the stack and is the parent, directly or through another view, of
    // everything created with new below. Its destructor deletes them all.
    QWidget board;
    board.resize(520, 260);
    auto* pattern = new MainWindowColorBackground(&board);
    pattern->setGeometry(0, 0, 520, 260);
    auto* header = new SearchHeaderView(&board);
    header->setGeometry(20, 20, 480, 32);
    auto* light = new LightShadowLabel(header);
    light->setText(QStringLiteral("Search results for \u201charbour\u201d"));
    // Positions are relative to the parent. The label's x of 10 inside a header at 20 puts it at
    // 30 on the board.
    light->setGeometry(10, 0, 300, 32);
    auto* browserArea = new QVBrowserBackground(&board);
    browserArea->setGeometry(20, 70, 480, 170);
    auto* lighter = new LightLightShadowLabel(browserArea);
    lighter->setText(QStringLiteral("No documents"));
    lighter->setAlignment(Qt::AlignCenter);
    lighter->setGeometry(0, 0, 480, 170);
    board.show();
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(board));
    EXPECT_FALSE(VelmorTest::grabTestPng(board, "decorative-views-520x260").empty());
}

TEST_F(ContentViewsOnX11, TheIconViewInItsOwnWindow)
{
    IconViewController& icons = *window->iconViewController;
    icons.datasource()->setRootItem(Pontrel::NodeItem::sourceLocationRootItem());
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            icons.reloadFromRoot();
            // A count is enough here, as the names and their order are checked by the other test
            // on this view.
            return icons.icons().size() == 3;
        },
        30s));
    icons.view()->resize(420, 300);
    icons.view()->show();
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*icons.view()));
    icons.collectionView()->setCurrentIndex(icons.iconArrayController()->index(1, 0));
    ASSERT_TRUE(pumpQtUntil([&] { return icons.selectionBox()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*icons.view(), "icon-view-420x300").empty());
    icons.view()->hide();
}

} // namespace

namespace {

// What the columns of the browser look like across, once their scroll has
// ended: the first starts at the view's left edge whenever all of them fit,
// and the view scrolls only as far as they overhang it.
void expectColumnsFromTheLeftEdge(QVBrowser& browser)
{
    const QScrollBar* across = browser.horizontalScrollBar();
    std::vector<QRect> shown;
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            // Built anew on each pass, so that the measurements below use the frames of the final
            // layout and none from an earlier step of the scroll.
            shown.clear();
            for (const QAbstractItemView* view : browser.columns()) {
                if (view->isVisible()) {
                    shown.push_back(view->geometry());
                }
            }
            // The base shows the newest column once its own scroll ends.
            const auto columns = browser.columns();
            // All columns must be visible before measuring; with one still hidden, the content
            // would be measured too narrow and might seem to fit.
            return !shown.empty() && shown.size() == columns.size() && columns.back()->isVisible()
                   && browser.findChildren<QPropertyAnimation*>().isEmpty() && across->value() == across->maximum();
        },
        10s))
        << "scrolled " << across->value() << " of " << across->maximum();
    // QRect::right() is the last pixel inside, so 1 is added. Two columns of 300 give 599 + 1 - 0
    // = 600. In a viewport of 500 they are scrolled by 100 and lie from -100 to 499, which gives
    // 600 again: the scroll does not affect the result, and 499 is the width - 1 expected below.
    const int content = shown.back().right() + 1 - shown.front().left();
    const int width = browser.viewport()->width();
    std::string seen;
    for (const QRect& rect : shown) {
        seen += "(" + std::to_string(rect.x()) + ", " + std::to_string(rect.width()) + ") ";
    }
    seen += "in " + std::to_string(width) + ", scrolled " + std::to_string(across->value());
    if (content <= width) {
        EXPECT_EQ(shown.front().left(), 0) << seen;
        EXPECT_EQ(across->value(), 0) << seen;
    } else {
        EXPECT_EQ(across->value(), content - width) << "no further than the columns overhang: " << seen;
        EXPECT_EQ(shown.back().right(), width - 1) << seen;
    }
}

// Each folder's column opens at its own stored width, or the default one,
// whichever column opened at that position before.
TEST_F(ContentViewsLoopbackTest, AFoldersColumnOpensAtItsOwnWidthWhereverItStands)
{
    // Archive is given a child, so that its column has a list to open instead of the empty
    // folder's placeholder.
    browse.setListing("ChannelNode/7102", {BrowseModel::folder(7401, "Old plans")});
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    const QModelIndex projects = rowTitled({}, "Projects");
    const QModelIndex archive = rowTitled({}, "Archive");
    // Stored before the folder is first opened, as if a user had dragged the column to this width
    // earlier.
    model().userResizedFolder(model().itemAt(projects), 412);
    const auto columnWidthFor = [&](const QModelIndex& folder) {
        int width = -1;
        EXPECT_TRUE(pumpQtUntil([&] {
            const auto shown = browser().columns();
            // Exactly two columns are expected, the root's and the folder's. The check on the root
            // index keeps the previous folder's column from being measured, as it stood at the
            // same position. If the wait fails, -1 is returned and matches no expected width.
            width = shown.size() == 2 && shown[1]->rootIndex() == folder && shown[1]->isVisible() ? shown[1]->width()
                                                                                                  : -1;
            return width > 0;
        }));
        return width;
    };
    struct Step {
        const char* folder;
        QModelIndex row;
        int width;
    };
    const int standard = static_cast<int>(NodeItemTreeDataSource::DefaultColumnWidth);
    // Archive comes both before and after Projects. The last step is the telling one: its column
    // follows one of 412 at the same position and must still open at the default.
    const Step steps[] = {{"Archive", archive, standard}, {"Projects", projects, 412}, {"Archive", archive, standard}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.folder);
        ASSERT_NO_FATAL_FAILURE(click(step.row));
        EXPECT_EQ(columnWidthFor(step.row), step.width);
    }
    // The model, and not just the screen, is asked here. A programmatic change of width must not
    // be recorded as if the user had resized the column.
    EXPECT_EQ(model().initialWidthForFolder(model().itemAt(archive)), NodeItemTreeDataSource::DefaultColumnWidth)
        << "a column placed at another's width stores nothing";
}

// Across places deeper and shallower, at a width where two columns fit and
// one where only one does.
TEST_F(ContentViewsOnX11, TheColumnsStartAtTheLeftEdgeWheneverTheyFit)
{
    // Archive becomes as deep as the other branch, so the test can move between two places with
    // several columns each.
    browse.setListing("ChannelNode/7102", {BrowseModel::folder(7401, "Old plans")});
    browse.setListing("ChannelNode/7401", {BrowseModel::document(7402, "Old plan.pdf", 10)});
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*window->window()));
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        window->window()->resize(size);
        ASSERT_TRUE(pumpQtUntil([&] {
            return window->window()->size() == size
                   && window->browseViewController->view()->width() == window->centrePane->width();
        }));
        ASSERT_NO_FATAL_FAILURE(openHarbour());
        ASSERT_NO_FATAL_FAILURE(click(rowTitled(browser().currentIndex(), "Plan 3.pdf")));
        ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
        // Another folder of the first column, then back along the history
        // and into the first column again.
        ASSERT_NO_FATAL_FAILURE(click(rowTitled({}, "Archive")));
        ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
        ASSERT_NO_FATAL_FAILURE(click(rowTitled(rowTitled({}, "Archive"), "Old plans")));
        ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
        // The three steps go from Old plans over Archive and Plan 3.pdf to Harbour, so the number
        // of columns changes on the way. Each stop is checked, as a leftover scroll offset would
        // show at a shallower place.
        for (int back = 0; back < 3; ++back) {
            SCOPED_TRACE(back);
            window->goBack();
            ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
        }
        ASSERT_NO_FATAL_FAILURE(click(rowTitled({}, "Projects")));
        ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
        // A window this wide has room to spare. Any offset kept from the narrower size would now
        // appear as a gap or a cut at the left.
        window->window()->resize(1920, 1080);
        ASSERT_TRUE(pumpQtUntil([&] { return window->window()->size() == QSize(1920, 1080); }));
        ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
        // The channels afresh for the next width.
        window->previousPaths.clear();
        // chooseChannels() expects to leave exactly one entry, so both lists are emptied before it
        // is called again for the next size.
        window->forwardPaths.clear();
        ASSERT_NO_FATAL_FAILURE(chooseChannels());
    }
}

// The window at the issue's size with long names: the first column whole
// at the left, the last in view, the path bar's long segment elided and the
// last one whole; a failing folder's message inside its column.
TEST_F(ContentViewsOnX11, LongNamesInTheBrowserAndThePathBarAt1024x768)
{
    const std::string longFolder = "Minutes of the harbour board meetings from 2019 to 2026 with every appendix, "
                                   "the votes and the letters";
    // The ids stay those of SetUp() and only the names grow, so the listings keyed by id still
    // belong to the same folders.
    browse.setListing("SourceLocations", {BrowseModel::folder(kProjects, "Projects"),
                                          BrowseModel::folder(kArchive, "Archive of the eastern quay extension works and the harbour wall"),
                                          BrowseModel::folder(kBroken, "Broken")});
    browse.setListing("ChannelNode/7102", {BrowseModel::folder(7401, longFolder)});
    browse.setListing("ChannelNode/7401",
                      {BrowseModel::document(7402, "Quarterly report on the eastern quay extension, final.pdf", 10),
                       BrowseModel::document(7403, "Budget.pdf", 10)});
    // The new text keeps the words "could not be read", which the wait further down looks for, and
    // is long enough to wrap within a column.
    browse.scriptFailures("ChannelNode/7103", {500, 500, 500, 500, 500, 500},
                          "The folder could not be read: the server's store for this channel is not reachable");
    window->window()->resize(1024, 768);
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*window->window()));
    ASSERT_TRUE(pumpQtUntil([&] { return window->window()->size() == QSize(1024, 768); }));
    ASSERT_NO_FATAL_FAILURE(chooseChannels());
    const QModelIndex archive = rowTitled({}, "Archive of the eastern quay extension works and the harbour wall");
    ASSERT_NO_FATAL_FAILURE(click(archive));
    ASSERT_NO_FATAL_FAILURE(click(rowTitled(archive, longFolder)));
    ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));

    // The path bar: every segment in the bar, the long one elided in the
    // middle, the last whole.
    ITPathbar& bar = *window->pathBar;
    const auto titles = bar.shownTitles();
    // Home, the root, the archive and the long folder. The archive is therefore titles[2], the one
    // expected to be elided.
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles.back().toStdString(), longFolder);
    // The last title is whole and the bar still does not run over its right edge, so the room has
    // to come from the segments before it.
    EXPECT_LE(bar.segmentFrames().back().right(), bar.width());
    EXPECT_TRUE(titles[2].contains(QChar(0x2026))) << titles[2].toStdString();
    // The folder's picture in the preview side, for the screenshot.
    pumpQtUntil([&] { return window->sharedPreviewController && window->sharedPreviewController->thumbnailShown(); });
    // The wait above has no assertion: the thumbnail only makes the picture fuller, and the test
    // goes on if it does not arrive.
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*window->window(), "content-browser-long-names-1024x768").empty());

    // Back at the first column alone: it starts at the left edge.
    window->goBack();
    // Two steps, from the long folder to the archive and from there to the root, where one column
    // is left.
    window->goBack();
    ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
    EXPECT_EQ(browser().columns().front()->x(), 0);

    // A failing folder's message lies in its column, in view, and its text
    // fits the label.
    ASSERT_NO_FATAL_FAILURE(click(rowTitled({}, "Broken")));
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            return browser().showsLoadingDisplay()
                   && browser().loadingView()->message()->text().contains("could not be read");
        },
        30s));
    ASSERT_NO_FATAL_FAILURE(expectColumnsFromTheLeftEdge(browser()));
    const LoadingNodeViewController& loading = *browser().loadingView();
    EXPECT_EQ(loading.geometry(), browser().frameOfColumn(browser().lastColumn()));
    const QLabel& message = *loading.message();
    // The label's own position is relative to the view that holds it, so its corner is mapped into
    // the viewport before it is compared with the viewport's edges.
    const QRect inView(message.mapTo(browser().viewport(), QPoint(0, 0)), message.size());
    EXPECT_GE(inView.left(), 0);
    EXPECT_LE(inView.right(), browser().viewport()->width() - 1);
    // The text is measured with the label's own alignment and with word wrap, so the rectangle is
    // the one that the wrapped text needs. If it were larger than the contents, some lines would
    // be cut off.
    const QRect needed = message.fontMetrics().boundingRect(message.contentsRect(),
                                                            Qt::TextWordWrap | int(message.alignment()), message.text());
    EXPECT_TRUE(message.contentsRect().contains(needed)) << needed.width() << "x" << needed.height() << " in "
                                                          << message.width() << "x" << message.height();
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*window->window(), "content-browser-failed-folder-1024x768").empty());
}

} // namespace
