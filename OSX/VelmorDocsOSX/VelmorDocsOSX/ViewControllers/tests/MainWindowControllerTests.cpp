// The main window on the offscreen platform: its start under the login
// overlay, the divider, content switching, full screen, the login-status
// events, and, over a real store logged in to the loopback server, the
// attachment to the store, the recovery of documents left in editing, lock
// and the close guard, each box answered as a user would (or ended with no
// button, as the program quitting while it is open ends it).

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemOpenTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/BrowserViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/WelcomeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/AlignTopCellView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/BlockingView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DecorativeViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/MainSplitView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PropertyWrapper.h"

#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtGui/QAction>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// Drives a MainWindowController and its child views through start, layout, login events, lock,
// close and document recovery, reading their state directly. Events go over the shared bus and
// take effect later on the main thread, so a test raises one and pumps until a state changes or a
// DeliveryMark has counted it. A modal box blocks the call that opened it; its answer is therefore
// armed beforehand, mostly with answerInTurn, which also records what the box said.
// leaveThreeDocumentsInEditing and editOneDocument prepare the stored edits that the recovery and
// guard tests start from. The X11 fixture repeats the window on a real display for geometry checks
// and pictures.
constexpr std::int64_t kCancel = 1001;

// Counts the children a view is given (a rebuilt placeholder gains one).
class ChildAdditions : public QObject {
public:
    // Counting starts here: children the view already has are not included. Qt drops the filter by
    // itself when this object is destroyed.
    explicit ChildAdditions(QWidget* view) { view->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends ChildAdded for every kind of QObject child; only widgets are of interest here.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            ++count;
        }
        // Returning false passes the event on, so the view behaves as it would without the
        // counter.
        return false;
    }
};

// Delivered on the main thread after every earlier main-thread delivery of
// the same raise: once it has run, so have the window's handlers.
class DeliveryMark {
public:
    // Make the mark after the window, so that its subscription, and with it its delivery, comes
    // behind the window's own.
    explicit DeliveryMark(const std::type_info& type)
    {
        EventBusIOS::sharedInstance().subscribe(type, target_, &Target::seen, false, true);
    }
    // Ends the subscription, so an event raised later does not reach the target of a mark that is
    // gone.
    ~DeliveryMark() { EventBusIOS::sharedInstance().unsubscribe(target_); }
    int count() const { return target_->count; }

private:
    struct Target {
        void seen(const EventPtr&) { ++count; }
        int count = 0;
    };
    // The count lives in an object of its own because the bus is handed a shared pointer as the
    // handler's target.
    boost::shared_ptr<Target> target_ = boost::make_shared<Target>();
};

// The edit-count box's cases: a button's position, or -1 for a box ended
// without one; none when no document is being edited and no box may come.
struct EditGuardCase {
    const char* name;
    std::optional<int> position;
    // True when the lock or the close is expected to go through.
    bool goesOn;
};
// The order matters. "nothing edited" has to run before a document has been checked out, and the
// later cases share one checkout. "continue" comes last because in the close test it clears the
// edit count, after which the guard would have nothing to ask about.
const EditGuardCase kEditGuardCases[] = {
    {"nothing edited", std::nullopt, true}, {"cancel", 1, false}, {"no button", -1, false}, {"continue", 0, true}};

class MainWindowControllerTest : public NodeItemOSXOpenTest {
protected:
    static constexpr NodeID::value_t kSecond = 802;
    static constexpr NodeID::value_t kThird = 803;

    explicit MainWindowControllerTest(const char* platform = "offscreen") : NodeItemOSXOpenTest(platform) {}

    ~MainWindowControllerTest() override
    {
        // The alert manager is shared by the whole program, so a prepared dismissal left behind
        // would answer a box in a later test.
        alerts().dismissNextWithButton.reset();
        // Declared before nodes, copies and boxes, the controller would otherwise be destroyed
        // after them; it goes first, while they and the base fixture's session still exist.
        controller.reset();
    }

    static Pontrel::AlertManagerOSX& alerts() { return *Pontrel::AlertManager::instance(); }

    // Replaces any window of an earlier case; the new controller is constructed before the old one
    // is destroyed. When a store with unattached documents is already open, window() runs the
    // recovery boxes before it returns, so their answers must be armed before this call.
    MainWindowController& make()
    {
        controller = std::make_unique<MainWindowController>();
        controller->window();
        return *controller;
    }

    // The handlers have not necessarily run when this returns, so callers pump until they see the
    // effect.
    static void raiseOnTheBus(const EventPtr& event)
    {
        EventBus::sharedInstance().raise(event, DispatchType::WorkerThread);
    }

    // The parts the overlay hides, as their visibility says.
    std::vector<bool> signedInPartsShown() const
    {
        MainWindowController& window = *controller;
        bool lockShown = false;
        for (QAction* action : window.toolBar->actions()) {
            // A widget placed in a toolbar is shown or hidden through its action, so the action's
            // visibility is read for the lock button and not the widget's.
            lockShown = lockShown || (window.toolBar->widgetForAction(action) == window.lockButton && action->isVisible());
        }
        // The order is toolbar, left menu, split view, lock button, footer. isHidden() gives a
        // widget's own state, so this also works before the window has been shown.
        return {!window.toolBar->isHidden(), !window.leftMenuView->isHidden(), !window.splitView->isHidden(), lockShown,
                !window.footerView->isHidden()};
    }
    // The 5 is the number of entries signedInPartsShown returns; the two must change together.
    static std::vector<bool> all(bool shown) { return std::vector<bool>(5, shown); }

    bool overlayUp() const
    {
        QWidget* login = controller->loginViewController->view();
        // isVisibleTo() asks whether the widget would be visible if the window were, so the
        // overlay can be checked before showWindow(). The login view must also sit inside the
        // overlay, not merely be unhidden.
        return controller->loginView->isVisibleTo(controller->window()) && login->parentWidget() == controller->loginView
               && login->isVisibleTo(controller->loginView);
    }

    // Three writable documents checked out as a run of the program that
    // stopped leaves them, the third's node then no longer writable; the
    // store opened again offers them as unattached documents (left closed
    // when told).
    void leaveThreeDocumentsInEditing(bool reopen = true)
    {
        ASSERT_NO_FATAL_FAILURE(startWithDocument("first"));
        // The index in nodes is used throughout: copies[i] is the file of nodes[i], and idOf(i)
        // its id.
        nodes = {node, document(kSecond, "Second minutes.txt", kFolder, "second", Open, "text/plain"),
                 document(kThird, "Third minutes.txt", kFolder, "third", Open, "text/plain")};
        for (const NodePtr& each : nodes) {
            // All three are writable at checkout; the third loses that afterwards, which leaves a
            // document in editing that its user may no longer write.
            each->setWritable(true);
            reindex(each);
            ASSERT_NO_FATAL_FAILURE(download(each));
            const EditableDocumentPtr checkout = store->getEditingManager()->checkoutDocument(each, false, "");
            ASSERT_TRUE(checkout);
            // The path is noted before shutdown(), which ends the editing object but leaves the
            // copy on disk and the edit on record, as the three unattached documents below
            // confirm.
            copies.push_back(checkout->getFilePath());
            checkout->shutdown();
        }
        nodes[2]->setWritable(false);
        reindex(nodes[2]);
        ASSERT_NO_FATAL_FAILURE(reopenStore());
        // Three at this point: the store lists the unwritable one too, and it is the window's
        // recovery that drops it.
        ASSERT_EQ(unattached().size(), 3u);
        // For a test that wants the window up first and the store available afterwards.
        if (!reopen) {
            closeStore();
        }
    }

    void reopenStore()
    {
        closeStore();
        ASSERT_NO_FATAL_FAILURE(openStore());
    }

    // The ids come in the manager's own order, which the tests compare with the order of checkout.
    std::vector<std::string> unattached() const
    {
        std::vector<std::string> ids;
        for (const EditableDocumentPtr& each : store->getEditingManager()->getUnattachedDocuments()) {
            ids.push_back(each->getNodeID()->toString());
        }
        return ids;
    }
    std::string idOf(std::size_t index) const { return nodes[index]->getIDPtr()->toString(); }

    // What each box said, in order, each answered with the button at its
    // position in turn (-1: ended with no button pressed).
    struct Box {
        std::string title;
        std::string text;
        std::vector<std::string> buttons;
        // True if the editor's output file already existed when the box appeared, meaning that a
        // document had been opened before this question was asked.
        bool reopenedBefore = false;
    };
    // Arms one box at a time and then itself for the rest. With {0, 1} the first box gets button
    // 0; before that click {1} is armed, so the second box gets button 1, and the empty list left
    // after it arms nothing.
    void answerInTurn(std::vector<int> positions, std::function<void(std::size_t)> whileOpen = {})
    {
        if (positions.empty()) {
            return;
        }
        // The positions and the callback are captured by value because the handler runs after this
        // call has returned. Whatever whileOpen itself refers to must still exist when the last
        // box opens.
        whenModalBoxOpens([this, positions, whileOpen](QMessageBox& shown) {
            // The box's number, counting from 0, is the number recorded so far; clearing boxes
            // therefore restarts the count.
            const std::size_t index = boxes.size();
            Box box{shown.text().toStdString(), shown.informativeText().toStdString(), {}, fs::exists(received)};
            for (QAbstractButton* button : shown.buttons()) {
                box.buttons.push_back(button->text().toStdString());
            }
            boxes.push_back(box);
            // Runs with the box recorded but not yet answered, so a test can act or take pictures
            // while it is open.
            if (whileOpen) {
                whileOpen(index);
            }
            // The next box is watched for before this one ends.
            answerInTurn(std::vector<int>(positions.begin() + 1, positions.end()), whileOpen);
            if (positions.front() < 0) {
                shown.done(0);
            } else {
                clickBoxButton(shown, positions.front());
            }
        });
    }

    // The one document of the session checked out for editing.
    void editOneDocument()
    {
        ASSERT_NO_FATAL_FAILURE(startWithDocument("being edited"));
        node->setWritable(true);
        reindex(node);
        ASSERT_NO_FATAL_FAILURE(download(node));
        const EditableDocumentPtr checkout = store->getEditingManager()->checkoutDocument(node, false, "");
        ASSERT_TRUE(checkout);
        // Assigned and not appended: this setup has a single copy, at index 0, and nodes stays
        // empty.
        copies = {checkout->getFilePath()};
        // The lock and close guards depend on this count, so the setup is confirmed before a test
        // relies on a box appearing.
        ASSERT_EQ(store->getEditingManager()->getDocumentEditCount(), 1);
    }

    // A window over the case's session, its box answered as the case says;
    // a box that should not come would be cancelled.
    MainWindowController& makeForEditGuard(const EditGuardCase& c)
    {
        // The checkout is made once, for the first case that needs it, and reused by the cases
        // after it; the case with nothing edited runs without a store.
        if (c.position && !store) {
            // The fatal assertions inside editOneDocument cannot end this method, which returns a
            // value, so callers check HasFatalFailure() after it.
            editOneDocument();
        }
        MainWindowController& window = make();
        // Forgets the previous case's box, so that the size checked afterwards is this case's
        // alone.
        boxes.clear();
        if (c.position) {
            answerInTurn({*c.position});
        } else {
            alerts().dismissNextWithButton = kCancel;
        }
        return window;
    }

    std::unique_ptr<MainWindowController> controller;
    std::vector<NodePtr> nodes;
    std::vector<std::string> copies;
    std::vector<Box> boxes;
};

TEST_F(MainWindowControllerTest, StartsSignedOutWithTheWelcomeScreenUnderTheOverlay)
{
    // make() would already ask for the window; here the state before that is examined as well.
    controller = std::make_unique<MainWindowController>();
    // Nothing is built before the window is asked for.
    EXPECT_FALSE(controller->loginViewController);
    EXPECT_FALSE(controller->welcomeViewController);
    EXPECT_TRUE(controller->shouldShowPreview);
    EXPECT_FALSE(controller->showingConflict || controller->isPreviewController || controller->dataStoreInitialised);

    controller->window();
    EXPECT_TRUE(overlayUp());
    EXPECT_EQ(signedInPartsShown(), all(false));
    EXPECT_TRUE(controller->isShowingHomeScreen());
    EXPECT_FALSE(controller->isAtLoggedInState());
    EXPECT_FALSE(controller->rightViewRoot());
    EXPECT_FALSE(controller->currentSelectedNode());
    EXPECT_FALSE(controller->getSelectedNode());
    EXPECT_TRUE(controller->currentSelectedNodes().empty());
    EXPECT_EQ(controller->currentViewController, nullptr);
    EXPECT_EQ(controller->alertManager(), Pontrel::AlertManager::instance());
    // The search header bar is folded away above the content.
    EXPECT_EQ(controller->searchHeaderView->height(), 0);
    // With the search header at height 0 the placeholder has the whole centre pane.
    EXPECT_EQ(controller->placeHolderView->geometry(), controller->centrePane->rect());
    EXPECT_EQ(controller->window(), controller->window());
    EXPECT_EQ(controller->window()->windowTitle().toStdString(), Pontrel::localized("osx.main.title"));
}

TEST_F(MainWindowControllerTest, ThePanesStandOnTheirPaintedBackgroundsAndTheWelcomeTextIsEngraved)
{
    controller = std::make_unique<MainWindowController>();
    controller->window()->resize(1024, 768);
    controller->hideLoginScreenAnimated(false);
    controller->showWindow();
    // The members are held as base types, so the cast tells which class was actually built.
    EXPECT_TRUE(dynamic_cast<MainWindowColorBackground*>(controller->leftMenuView.data()));
    EXPECT_TRUE(dynamic_cast<SearchHeaderView*>(controller->searchHeaderView.data()));
    // The content's backdrop fills the centre pane beneath the placeholder
    // and follows its size.
    const QObjectList& layers = controller->centrePane->children();
    std::vector<QVBrowserBackground*> backdrops;
    for (QObject* layer : layers) {
        if (auto* backdrop = dynamic_cast<QVBrowserBackground*>(layer)) {
            backdrops.push_back(backdrop);
        }
    }
    ASSERT_EQ(backdrops.size(), 1u);
    QVBrowserBackground* backdrop = backdrops.front();
    // Qt keeps child widgets in stacking order, the lowest first, so a smaller index means the
    // backdrop lies beneath.
    EXPECT_LT(layers.indexOf(backdrop), layers.indexOf(controller->placeHolderView.data()));
    // The old width is part of the wait because backdrop and pane already match before the resize;
    // comparing just those two would pass before anything had moved.
    int before = controller->centrePane->width();
    for (const int width : {900, 1200}) {
        controller->window()->resize(width, 700);
        EXPECT_TRUE(pumpQtUntil([&] {
            return controller->centrePane->width() != before && backdrop->geometry() == controller->centrePane->rect();
        })) << width << ": " << controller->centrePane->width() << " " << backdrop->width();
        before = controller->centrePane->width();
    }
    const WelcomeViewController& welcome = *controller->welcomeViewController;
    EXPECT_TRUE(dynamic_cast<LightLightShadowLabel*>(welcome.serverLabel));
    EXPECT_TRUE(dynamic_cast<LightShadowLabel*>(welcome.serverURLLabel));
}

TEST_F(MainWindowControllerTest, TheInitialDividerLeavesThePreviewSideItsWidthWhenThereIsRoom)
{
    struct Case {
        int width;
        std::optional<int> previewX; // none: the divider stays where it was
    };
    // The preview side starts at the split's width less 290: 1200 - 290 = 910 and 1500 - 290 =
    // 1210. At 250 the split is narrower than the preview side alone, so the divider has to stay
    // put.
    for (const Case& c : {Case{1200, 910}, Case{1500, 1210}, Case{250, std::nullopt}}) {
        SCOPED_TRACE(c.width);
        MainWindowController& window = make();
        window.splitView->resize(c.width, 500);
        // Starts from an even split, so that a divider which did not move is noticed.
        window.splitView->setSizes({c.width / 2, c.width / 2});
        const QList<int> before = window.splitView->sizes();
        window.placeInitialDivider();
        if (c.previewX) {
            EXPECT_EQ(window.splitView->sizes().at(1), MainWindowController::kPreviewSideWidth);
            EXPECT_EQ(window.splitView->widget(1)->x(), *c.previewX);
            // The handle lies directly left of the preview side, so its left edge is the pane's x
            // less the handle's width.
            EXPECT_EQ(window.splitView->handle(1)->x(), *c.previewX - window.splitView->handleWidth());
        } else {
            EXPECT_EQ(window.splitView->sizes(), before);
        }
    }
}

// Side by side, the handle between: whatever width the split is given, no
// pane lies over the other or the divider.
TEST(MainSplitViewLayout, GivenLessThanItsMinimumsThePanesShareTheRoomAndNeverOverlap)
{
    // A plain TEST has no fixture to make the application, and widgets cannot exist without one.
    qtApplication();
    struct Case {
        int width;
        bool panesKeepTheirMinimums;
    };
    // 581 still has room for both minimums and the handle. 480 and 200 do not, and there the panes
    // may shrink below their minimums but must still lie side by side.
    for (const Case& c : {Case{1200, true}, Case{581, true}, Case{480, false}, Case{200, false}}) {
        SCOPED_TRACE(c.width);
        MainSplitView split;
        auto* first = new QWidget;
        auto* second = new QWidget;
        split.setPanes(first, second);
        split.resize(c.width, 300);
        split.show();
        ASSERT_TRUE(pumpQtUntil([&] { return split.width() == c.width && first->width() > 0; }));
        // The handle's own grab area reaches over the panes, unpainted:
        // the panes lie a handle's width apart.
        EXPECT_GE(first->x(), 0);
        // QRect::right() is left + width - 1, hence the + 1: a first pane at x 0 and 100 wide has
        // right 99, and the second starts at 100 plus the handle's width.
        EXPECT_EQ(second->x(), first->geometry().right() + 1 + split.handleWidth());
        EXPECT_LE(second->geometry().right(), split.width() - 1);
        if (c.panesKeepTheirMinimums) {
            EXPECT_GE(first->width(), MainSplitView::MinimumPaneWidth);
            EXPECT_GE(second->width(), MainSplitView::MinimumPaneWidth);
        }
        // What the window lays out for stays the two side by side.
        EXPECT_EQ(split.minimumSizeHint().width(), 2 * MainSplitView::MinimumPaneWidth + split.handleWidth());
    }
}

TEST_F(MainWindowControllerTest, AClickInTheSearchFieldAsTheLoginScreenSlidesAwayTakesTheKeysTypedNext)
{
    MainWindowController& window = make();
    window.window()->resize(1024, 768);
    window.showWindow();
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    ASSERT_TRUE(overlayUp());
    window.hideLoginScreenAnimated(true);
    QLineEdit& field = *window.searchField;
    ASSERT_TRUE(pumpQtUntil([&] { return field.isVisible() && field.width() > 0; }));
    // Confirms that the click below really falls within the slide; after it, the click would prove
    // nothing about the moving overlay.
    ASSERT_TRUE(window.loginView->isVisible()) << "the login screen is still on its way out";
    // As the window system hands them over: to the window, which finds the
    // widget under the pointer and the one with the keyboard.
    QWindow* handle = window.window()->windowHandle();
    // The click goes to the QWindow, so the field's centre is converted to window coordinates.
    QTest::mouseClick(handle, Qt::LeftButton, {}, field.mapTo(window.window(), field.rect().center()));
    for (const char key : std::string("harbour")) {
        QTest::keyClick(handle, key);
    }
    EXPECT_EQ(field.text().toStdString(), "harbour");
    ASSERT_TRUE(pumpQtUntil([&] { return window.loginView->isHidden(); }));
    // The end of the slide must not take the keyboard away either: one more key has to arrive in
    // the same field, making "harbour" into "harbours".
    QTest::keyClick(handle, 's');
    EXPECT_EQ(field.text().toStdString(), "harbours");
}

TEST_F(MainWindowControllerTest, TheViewTypeSwitchesOnlyBetweenContentControllers)
{
    MainWindowController& window = make();
    QWidget* welcome = window.welcomeViewController->view();
    QWidget* browser = window.browseViewController->view();
    QWidget* outline = window.outlineViewController->view();
    // The placeholder's direct child widgets are the content on show; the comparisons with a
    // one-element list also rule out a second view left beneath.
    const auto shown = [&] { return window.placeHolderView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly); };

    // On the welcome screen, choosing the outline keeps the welcome screen.
    for (QAbstractButton* button : window.viewTypeSegment->buttons()) {
        // Nobody has logged in here, and click() does nothing on a disabled button, so the buttons
        // are enabled by hand.
        button->setEnabled(true);
    }
    window.viewTypeSegment->button(1)->click();
    EXPECT_EQ(shown(), QList<QWidget*>{welcome});
    EXPECT_EQ(window.currentViewController, nullptr);

    struct Step {
        int segment;
        QWidget* view;
        int additions; // children the placeholder gained
    };
    // The segment is chosen first, then changeViewControllerOrClear(false) puts up the controller
    // it stands for, which gives the steps below a content view to start from.
    window.viewTypeSegment->button(0)->setChecked(true);
    window.changeViewControllerOrClear(false);
    ASSERT_EQ(shown(), QList<QWidget*>{browser});
    // Changing the segment swaps the view and adds one child; choosing the same segment again must
    // add none, as that would mean the content had been rebuilt. From the browser the steps give
    // 1, 0, 1 and 0.
    for (const Step& step : {Step{1, outline, 1}, Step{1, outline, 0}, Step{0, browser, 1}, Step{0, browser, 0}}) {
        SCOPED_TRACE(step.segment);
        ChildAdditions additions(window.placeHolderView);
        window.viewTypeSegment->button(step.segment)->click();
        EXPECT_EQ(shown(), QList<QWidget*>{step.view});
        EXPECT_EQ(window.currentViewController->view(), step.view);
        EXPECT_EQ(step.view->geometry(), window.placeHolderView->rect());
        EXPECT_EQ(additions.count, step.additions);
    }

    // Clearing brings the welcome screen back and forgets the controller.
    window.searchField->setText(QStringLiteral("minutes"));
    window.changeViewControllerOrClear(true);
    EXPECT_EQ(shown(), QList<QWidget*>{welcome});
    EXPECT_TRUE(window.isShowingHomeScreen());
    EXPECT_EQ(window.currentViewController, nullptr);
    EXPECT_TRUE(window.searchField->text().isEmpty());
}

TEST_F(MainWindowControllerTest, TheLoginEventsMoveTheOverlay)
{
    MainWindowController& window = make();
    window.showWindow();
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    LoginViewController& login = *window.loginViewController;

    raiseOnTheBus(boost::make_shared<LoginStatus::AttemptLogin>(nullptr));
    // The login button going disabled is the visible sign that the attempt has reached the login
    // screen.
    ASSERT_TRUE(pumpUntil([&] { return !login.loginButton->isEnabled(); }));

    // A text of the test's own, so that the comparison further down can succeed only if the login
    // rewrote the label.
    window.welcomeViewController->serverLabel->setText(QStringLiteral("before the login"));
    raiseOnTheBus(boost::make_shared<LoginStatus::LoginSuccess>(nullptr));
    // The parts come at once; the login screen slides away upwards.
    ASSERT_TRUE(pumpUntil([&] { return signedInPartsShown() == all(true); }));
    // Accepts the slide either caught under way, with the view above the top edge, or already
    // finished, since a slow turn of the loop may skip the frames between.
    EXPECT_TRUE(pumpUntil([&] { return login.view()->y() < 0 || window.isAtLoggedInState(); }));
    ASSERT_TRUE(pumpUntil([&] { return window.isAtLoggedInState(); }));
    EXPECT_FALSE(window.loginView->isVisible());
    // The welcome screen names the server again.
    EXPECT_FALSE(window.welcomeViewController->serverName().empty());
    EXPECT_EQ(window.welcomeViewController->serverLabel->text().toStdString(),
              QString::fromStdString(Pontrel::localized("osx.Welcome.server"))
                  .arg(QString::fromStdString(window.welcomeViewController->serverName()))
                  .toStdString());

    // A failure brings it back at once, without a slide, with its text.
    DeliveryMark failed(typeid(LoginStatus::LoginFailure));
    raiseOnTheBus(boost::make_shared<LoginStatus::LoginFailure>(LoginStatus::LoginFailure::AUTHENTICATION_FAILED,
                                                               "The password is wrong"));
    ASSERT_TRUE(pumpUntil([&] { return failed.count() == 1; }));
    // Looked at as soon as the event has been delivered, with no further pumping, so an overlay
    // still sliding in would fail the geometry checks.
    EXPECT_TRUE(overlayUp());
    EXPECT_EQ(login.view()->geometry(), window.loginView->rect());
    EXPECT_EQ(window.loginView->rect(), window.window()->rect());
    EXPECT_EQ(login.errors->text().toStdString(), "The password is wrong");
    EXPECT_EQ(signedInPartsShown(), all(false));
    EXPECT_FALSE(window.isAtLoggedInState());
}

TEST_F(MainWindowControllerTest, InFullScreenTheToolbarShowsOnlyWithThePanes)
{
    MainWindowController& window = make();
    window.showWindow();
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    window.window()->showFullScreen();
    ASSERT_TRUE(pumpUntil([&] { return window.window()->isFullScreen(); }));
    // Full screen is entered while signed out, so the toolbar stays hidden with the other parts.
    EXPECT_TRUE(window.toolBar->isHidden());

    raiseOnTheBus(boost::make_shared<LoginStatus::LoginSuccess>(nullptr));
    ASSERT_TRUE(pumpUntil([&] { return !window.leftMenuView->isHidden(); }));
    EXPECT_FALSE(window.toolBar->isHidden());
    // The login still stands, so leaving full screen must not take the toolbar away.
    window.window()->showNormal();
    ASSERT_TRUE(pumpUntil([&] { return !window.window()->isFullScreen(); }));
    EXPECT_FALSE(window.toolBar->isHidden());
}

TEST_F(MainWindowControllerTest, RecoveryAsksForWritableDocumentsInOrderAndReopensOnlyAfterTheLastAnswer)
{
    ASSERT_NO_FATAL_FAILURE(leaveThreeDocumentsInEditing());
    editorDoes("exit 0");
    // Recover for the first document, Forget for the second. No third answer is armed, since the
    // unwritable third is dropped without a question.
    answerInTurn({0, 1});
    make();

    // No pumping is needed: the boxes ran one after the other inside make().
    ASSERT_EQ(boxes.size(), 2u);
    const QString prompt = QString::fromStdString(Pontrel::localized("kvq.reattach.prompt"));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].title, Pontrel::localized("kvq.reattach.title"));
        EXPECT_EQ(boxes[i].text, prompt.arg(QString::fromStdString(nodes[i]->getTitle())).toStdString());
        EXPECT_EQ(boxes[i].buttons, (std::vector<std::string>{"Recover", "Forget"}));
        // Holds for the second box as well: the first document was already answered with Recover,
        // yet its editor must not start until the last question is closed.
        EXPECT_FALSE(boxes[i].reopenedBefore);
    }
    EXPECT_TRUE(controller->dataStoreInitialised);

    // The first is back in editing and opens again; the second's copy and
    // the third (not writable any more) are discarded.
    EXPECT_TRUE(unattached().empty());
    const EditingManagerPtr editing = store->getEditingManager();
    EXPECT_EQ((std::vector<bool>{editing->isDocumentCheckedOut(nodes[0]), editing->isDocumentCheckedOut(nodes[1]),
                                 editing->isDocumentCheckedOut(nodes[2])}),
              (std::vector<bool>{true, false, false}));
    EXPECT_EQ((std::vector<bool>{fs::exists(copies[0]), fs::exists(copies[1]), fs::exists(copies[2])}),
              (std::vector<bool>{true, false, false}));
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(received); }));
    // The output names the first copy alone, so the forgotten second was not opened.
    EXPECT_EQ(readFile(received), "1\n" + copies[0] + "\n");
}

TEST_F(MainWindowControllerTest, ARecoveryBoxEndedWithoutAButtonKeepsTheDocumentForTheNextSignIn)
{
    ASSERT_NO_FATAL_FAILURE(leaveThreeDocumentsInEditing());
    // A box closed without a button counts neither as Recover nor as Forget, so nothing may be
    // opened or deleted for these two.
    answerInTurn({-1, -1});
    make();
    ASSERT_EQ(boxes.size(), 2u);
    // Both copies stay and both are offered again; only the unwritable
    // third is gone.
    EXPECT_EQ(unattached(), (std::vector<std::string>{idOf(0), idOf(1)}));
    EXPECT_TRUE(fs::exists(copies[0]) && fs::exists(copies[1]));
    EXPECT_FALSE(fs::exists(copies[2]));

    // Closing and opening the store shows that the two documents are on record there and not
    // merely held in memory.
    ASSERT_NO_FATAL_FAILURE(reopenStore());
    EXPECT_EQ(unattached(), (std::vector<std::string>{idOf(0), idOf(1)}));
}

TEST_F(MainWindowControllerTest, AStoreAvailableBeforeTheWindowIsAttachedOnce)
{
    ASSERT_NO_FATAL_FAILURE(leaveThreeDocumentsInEditing());
    // The copies stay unattached, so any second recovery would ask again.
    answerInTurn({-1, -1, -1, -1});
    make();
    EXPECT_TRUE(controller->dataStoreInitialised);
    // Two of the four answers have been used. The spare ones would let a second recovery run
    // through and be counted below, where an unanswered box would hold the test up.
    EXPECT_EQ(boxes.size(), 2u);
    ASSERT_EQ(unattached().size(), 2u);

    // The mark is made after the window, so once it has counted the event the window's handler has
    // run too, and an unchanged number of boxes means something.
    DeliveryMark available(typeid(ServerStatus::DataStoreAvailable));
    raiseOnTheBus(boost::make_shared<ServerStatus::DataStoreAvailable>(store));
    ASSERT_TRUE(pumpUntil([&] { return available.count() == 1; }));
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(MainWindowControllerTest, ALogoutFromAnotherThreadWaitsForTheOpenRecoveryBox)
{
    ASSERT_NO_FATAL_FAILURE(leaveThreeDocumentsInEditing());
    std::vector<bool> attachedWhileOpen;
    answerInTurn({1, 1}, [&](std::size_t index) {
        if (index == 0) {
            // Joined at once, so the logout has been raised in full before the first box is
            // answered.
            std::thread([] {
                EventBus::sharedInstance().raise(boost::make_shared<AppEvents::Logout>(), DispatchType::Now);
            }).join();
        }
        // The delivery is posted: the box's own loop turns, the main loop's
        // tasks wait for the boxes.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        // make() stores the controller before it asks for the window, so it is already set while
        // the boxes are open.
        attachedWhileOpen.push_back(controller && controller->dataStoreInitialised);
    });
    make();
    ASSERT_EQ(boxes.size(), 2u);
    // The store stays attached through the second box too: a logout taking effect between the two
    // would detach it halfway through the recovery.
    EXPECT_EQ(attachedWhileOpen, (std::vector<bool>{true, true}));
    // The logout is put off and not lost; it takes effect once the main loop turns again.
    ASSERT_TRUE(pumpUntil([&] { return !controller->dataStoreInitialised; }));
    EXPECT_TRUE(overlayUp());
}

TEST_F(MainWindowControllerTest, LockAsksOnlyWhileDocumentsAreBeingEdited)
{
    for (const EditGuardCase& c : kEditGuardCases) {
        SCOPED_TRACE(c.name);
        MainWindowController& window = makeForEditGuard(c);
        ASSERT_FALSE(HasFatalFailure());
        // Cleared after the window has been made, so that the events examined are those of
        // lockTheApp() alone.
        app.clearRecords();
        window.lockTheApp();
        // In the case with nothing edited no box uses up the prepared dismissal; left in place it
        // could answer the next case's box.
        alerts().dismissNextWithButton.reset();
        const std::vector<EventPtr> processed = app.processedEvents();
        // The logout event is the sign that the lock went ahead; cancelling, or ending the box
        // without a button, must raise none.
        const bool loggedOut = std::any_of(processed.begin(), processed.end(), [](const EventPtr& event) {
            return boost::dynamic_pointer_cast<AppEvents::Logout>(event) != nullptr;
        });
        EXPECT_EQ(loggedOut, c.goesOn);
        ASSERT_EQ(boxes.size(), c.position ? 1u : 0u);
        if (c.position) {
            EXPECT_EQ(boxes[0].title, Pontrel::localized("kvq.edit.logout.title"));
            EXPECT_EQ(boxes[0].text,
                      QString::fromStdString(Pontrel::localized("kvq.edit.logout.message")).arg(1).toStdString());
            EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"Continue", "Cancel"}));
            // Locking keeps the copy for the next sign-in.
            EXPECT_EQ(store->getEditingManager()->getDocumentEditCount(), 1);
            EXPECT_TRUE(fs::exists(copies[0]));
        }
    }
}

TEST_F(MainWindowControllerTest, TheLogoutThatFollowsALockDetachesTheViewsAndKeepsTheCopy)
{
    ASSERT_NO_FATAL_FAILURE(editOneDocument());
    MainWindowController& window = make();
    EXPECT_TRUE(window.dataStoreInitialised);
    PreviewPanelManager previews;
    window.setPreviewPanelManager(&previews);
    // Shown so that the logout has a panel to close.
    previews.previewPanel(true)->show();
    window.showWindow();
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    raiseOnTheBus(boost::make_shared<LoginStatus::LoginSuccess>(nullptr));
    ASSERT_TRUE(pumpUntil([&] { return window.isAtLoggedInState(); }));
    // Leaves the welcome screen for the outline, so that the return to it after the logout can be
    // seen.
    window.viewTypeSegment->button(1)->setChecked(true);
    window.changeViewControllerOrClear(false);
    ASSERT_FALSE(window.isShowingHomeScreen());

    raiseOnTheBus(boost::make_shared<AppEvents::Logout>());
    ASSERT_TRUE(pumpUntil([&] { return !window.dataStoreInitialised; }));
    EXPECT_TRUE(window.isShowingHomeScreen());
    EXPECT_EQ(window.currentViewController, nullptr);
    EXPECT_FALSE(window.libraryManager);
    EXPECT_FALSE(previews.previewPanel()->isVisible());
    // The three views must let go of their data sources, or they would keep offering documents of
    // a session that has ended.
    EXPECT_FALSE(window.leftMenuViewController->datasource());
    EXPECT_FALSE(window.outlineViewController->datasource());
    EXPECT_FALSE(window.browseViewController->datasource());
    // The overlay slides back down over the window.
    ASSERT_TRUE(pumpUntil([&] { return overlayUp() && window.loginViewController->view()->pos() == QPoint(0, 0); }));
    EXPECT_EQ(signedInPartsShown(), all(false));
    EXPECT_TRUE(fs::exists(copies[0]));
    // The logout drops neither the file nor its record, so the edit is still there for the next
    // sign-in.
    EXPECT_EQ(store->getEditingManager()->getDocumentEditCount(), 1);
}

TEST_F(MainWindowControllerTest, TheCloseGuardAsksOnlyWhileDocumentsAreBeingEdited)
{
    for (const EditGuardCase& c : kEditGuardCases) {
        SCOPED_TRACE(c.name);
        MainWindowController& window = makeForEditGuard(c);
        ASSERT_FALSE(HasFatalFailure());
        window.showWindow();
        ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
        // close() runs the guard's box before it returns, and its result says whether the window
        // accepted the close.
        EXPECT_EQ(window.window()->close(), c.goesOn);
        alerts().dismissNextWithButton.reset();
        // A refused close must leave the window on screen, not just return false.
        EXPECT_EQ(window.window()->isVisible(), !c.goesOn);
        ASSERT_EQ(boxes.size(), c.position ? 1u : 0u);
        if (c.position) {
            EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"Continue", "Cancel"}));
            // Continuing forgets every tracked copy; the files stay.
            EXPECT_EQ(store->getEditingManager()->getDocumentEditCount(), c.goesOn ? 0 : 1);
            EXPECT_TRUE(fs::exists(copies[0]));
        }
    }
    // The emptied edit index offers nothing at the next sign-in.
    ASSERT_NO_FATAL_FAILURE(reopenStore());
    EXPECT_TRUE(unattached().empty());
}

// The window on a private X server (started before the application): the
// recovery box over the signed-in window, saved as pictures.
class MainWindowOnX11 : protected XvfbFirst, public MainWindowControllerTest {
protected:
    // The base order matters: XvfbFirst is constructed first, so the X server is running when the
    // fixture's constructor is given the "xcb" platform.
    MainWindowOnX11() : MainWindowControllerTest("xcb") {}
};

// The text of the label fits inside it as it is laid out there, wrapped
// when it wraps; and the label lies within every widget around it up to
// the window.
void expectLabelWhole(const QLabel& label)
{
    SCOPED_TRACE(label.text().toStdString());
    // Leaves out the label's frame and margins, where no text is drawn.
    const QRect inside = label.contentsRect();
    const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    // Measures the text laid out in that rectangle with the label's own alignment and wrapping. In
    // an area 100 wide and 20 high, text that wraps to a height of 32 gives a rectangle which is
    // not contained, and the check fails.
    const QRect needed = label.fontMetrics().boundingRect(inside, flags, label.text());
    EXPECT_TRUE(inside.contains(needed)) << needed.width() << "x" << needed.height() << " in " << inside.width() << "x"
                                         << inside.height();
    const QWidget* window = label.window();
    // A label with room for its text can still be cut by a narrower parent, so its rectangle is
    // mapped into each ancestor in turn; the window itself is left out.
    for (const QWidget* around = label.parentWidget(); around && around != window; around = around->parentWidget()) {
        const QRect seen(label.mapTo(around, QPoint(0, 0)), label.size());
        EXPECT_TRUE(around->rect().contains(seen))
            << around->objectName().toStdString() << " " << around->metaObject()->className();
    }
}

// Each part of the window in its place, none over another or cut: the left
// menu, then the content, the divider and the preview side; every toolbar
// control in the bar; the content view inside its pane; every text shown
// in the content, the preview pane and the footer whole.
void expectNothingOverlapsOrIsCut(MainWindowController& window)
{
    QWidget* central = window.window()->centralWidget();
    const QRect menu = window.leftMenuView->geometry();
    const QRect split = window.splitView->geometry();
    EXPECT_EQ(menu.left(), 0);
    // right() is the last column inside the menu, so strictly less than the split's left means
    // that they share no column.
    EXPECT_LT(menu.right(), split.left());
    EXPECT_LE(split.right(), central->width() - 1);
    MainSplitView& splitter = *window.splitView;
    // The panes' coordinates are relative to the splitter, while those of the menu and the split
    // above are relative to the window's central area; the two sets are not compared with each
    // other.
    const QRect centre = splitter.widget(0)->geometry();
    const QRect preview = splitter.widget(1)->geometry();
    EXPECT_EQ(centre.left(), 0);
    EXPECT_EQ(preview.left(), centre.right() + 1 + splitter.handleWidth()) << "the divider between, over neither";
    EXPECT_LE(preview.right(), splitter.width() - 1);
    EXPECT_GE(preview.width(), MainWindowController::kPreviewSideWidth);

    QToolBar& bar = *window.toolBar;
    for (QAction* action : bar.actions()) {
        QWidget* control = bar.widgetForAction(action);
        // Hidden actions, and actions without a widget, have nothing to place and are skipped.
        if (control && action->isVisible()) {
            EXPECT_TRUE(control->isVisible() && bar.rect().contains(control->geometry()))
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    // This is Qt's own name for the button that appears when a toolbar is too narrow for its
    // contents.
    for (const QToolButton* extension : bar.findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        EXPECT_FALSE(extension->isVisible()) << "no control put away in the toolbar's menu";
    }

    for (const QWidget* shown : window.placeHolderView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (shown->isVisible()) {
            EXPECT_TRUE(window.placeHolderView->rect().contains(shown->geometry()))
                << shown->objectName().toStdString() << " " << shown->width() << "x" << shown->height() << " in "
                << window.placeHolderView->width() << "x" << window.placeHolderView->height();
        }
    }
    for (QWidget* part : std::initializer_list<QWidget*>{window.placeHolderView, window.previewHolder, window.footerView}) {
        for (const QLabel* label : part->findChildren<QLabel*>()) {
            // Labels hidden or without text are passed over, as they have nothing that could be
            // cut.
            if (label->isVisibleTo(window.window()) && !label->text().isEmpty()) {
                expectLabelWhole(*label);
            }
        }
    }
    // The pane exists once a document has been previewed; over the welcome screen this part is
    // skipped.
    if (const auto& pane = window.sharedPreviewController) {
        // The viewport is the scroll area without its scroll bars, so a pane no wider than this
        // does not reach beneath them.
        const QWidget* viewport = window.previewScrollView->viewport();
        EXPECT_LE(pane->view()->width(), viewport->width()) << "the pane runs under the side's scroll bar";
        for (std::size_t row = 0; row < pane->valueCells().size(); ++row) {
            const auto* value = static_cast<const AlignTopCellView*>(pane->valueCells()[row]);
            // A row folded to no height shows nothing, so its text needs no room.
            if (value->height() == 0) {
                continue;
            }
            // Width fixed to the cell's and a height of 100000, in effect unlimited, make the
            // result's height the room that the wrapped text needs. The property at the same index
            // says whether words may be broken anywhere, which changes where the lines end.
            const QRect needed = value->fontMetrics().boundingRect(
                QRect(0, 0, value->width(), 100000),
                int(Qt::TextWordWrap) | (pane->properties()[row]->breakWords() ? int(Qt::TextWrapAnywhere) : 0),
                value->text());
            EXPECT_LE(needed.height(), value->height()) << value->text().toStdString();
            EXPECT_LE(value->geometry().right(), value->parentWidget()->width() - 1) << value->text().toStdString();
        }
    }
}

// At its minimum, at 1024 x 768 and at 1920 x 1080, over the welcome
// screen and then over the column browser with a document's pane.
TEST_F(MainWindowOnX11, TheWindowAtItsMinimumAndTheUsualSizesWithNothingOverOrCut)
{
    ASSERT_TRUE(xvfb.running());
    const std::string minutes = "The harbour board met on the third of the month to settle the budget for the "
                                "eastern quay extension and the timetable of the works.\n";
    ASSERT_NO_FATAL_FAILURE(startWithDocument(minutes + minutes + minutes));
    MainWindowController& window = make();
    window.showWindow();
    window.hideLoginScreenAnimated(false);
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    // The layout's minimum must itself fit the smaller usual size; otherwise a 1024 x 768 window
    // could not be had at all.
    const QSize least = window.window()->minimumSize();
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 768);
    struct Size {
        QSize asked;
        std::string name;
    };
    // Asking for 1 x 1 yields the minimum: expandedTo() takes the larger of each dimension, so the
    // expected size becomes least. For 1024 x 768, which least does not exceed, the asked size
    // stands.
    const Size sizes[] = {{QSize(1, 1), "minimum"}, {QSize(1024, 768), "1024x768"}, {QSize(1920, 1080), "1920x1080"}};
    // The welcome screen comes first, because the preview opened in the second round stays for the
    // rest of the test.
    for (const bool browsing : {false, true}) {
        if (browsing) {
            window.previewItem(item);
            ASSERT_TRUE(window.sharedPreviewController);
        }
        for (const Size& size : sizes) {
            SCOPED_TRACE(size.name + (browsing ? " with a preview" : " welcome"));
            window.window()->resize(size.asked);
            const QSize expected = size.asked.expandedTo(least);
            // Waits until the widget, the platform's window, the placeholder and any preview pane
            // have all taken the new size; measured earlier, a layout half done would look like an
            // overlap.
            ASSERT_TRUE(pumpUntil([&] {
                const QWindow* platform = window.window()->windowHandle();
                return window.window()->size() == expected && platform && platform->size() == expected
                       && window.placeHolderView->width() == window.centrePane->width()
                       && (!window.sharedPreviewController
                           || window.sharedPreviewController->parentFrameSize() == window.previewScrollView->size());
            }));
            QApplication::processEvents();
            ASSERT_NO_FATAL_FAILURE(expectNothingOverlapsOrIsCut(window));
            EXPECT_FALSE(grabTestPng(*window.window(), "main-window-" + std::string(browsing ? "preview-" : "welcome-")
                                                           + size.name)
                             .empty());
        }
    }
}

TEST_F(MainWindowOnX11, TheRecoveryBoxOverTheSignedInWindow)
{
    ASSERT_TRUE(xvfb.running());
    // The store is left closed, so the window comes up with nothing to recover and no box opens
    // during make().
    ASSERT_NO_FATAL_FAILURE(leaveThreeDocumentsInEditing(false));
    editorDoes("exit 0");
    MainWindowController& window = make();
    window.showWindow();
    window.window()->resize(1024, 768);
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    raiseOnTheBus(boost::make_shared<LoginStatus::LoginSuccess>(nullptr));
    ASSERT_TRUE(pumpUntil([&] { return window.isAtLoggedInState() && window.window()->size() == QSize(1024, 768); }));

    ASSERT_NO_FATAL_FAILURE(openStore());
    std::vector<std::string> pictures;
    answerInTurn({0, 1}, [&](std::size_t index) {
        if (index == 0) {
            // Found as the active modal widget because the callback receives only the box's
            // number.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            ASSERT_TRUE(pumpQtUntilExposed(*box));
            pictures.push_back(grabTestPng(*box, "main-window-recovery-box"));
            // Grabs the whole screen, so this picture shows the box where it lies over the window;
            // the one before it holds the box alone.
            pictures.push_back(saveTestPng(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                           "main-window-recovery-over-window"));
        }
    });
    // Raised after the answers are armed, since the recovery boxes open as soon as the window
    // handles this event.
    raiseOnTheBus(boost::make_shared<ServerStatus::DataStoreAvailable>(store));
    // The second condition waits for the editor, which starts after the last box has been
    // answered.
    ASSERT_TRUE(pumpUntil([&] { return boxes.size() == 2 && fs::exists(received); }));
    ASSERT_EQ(pictures.size(), 2u);
    for (const std::string& picture : pictures) {
        EXPECT_FALSE(picture.empty());
    }
    EXPECT_TRUE(window.dataStoreInitialised);
}

} // namespace
