// The library manager window logged in to the loopback device-API server:
// it opens on Choose with a fetch, its toolbar keeps the user on a page
// with unsaved choices and follows the policy, a new library for a node
// opens Manage, and the main window makes it once and again after a
// logout; under a private X server, pictures of both pages.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/DeviceLibraryListModel.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryChooserViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryManagerWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/LibraryLoopbackTestSupport.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Workflow/ViewEvents.h"

#include <boost/make_shared.hpp>

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using VelmorTest::BrowseModel;
using VelmorTest::pumpQtUntil;

// Opens the library manager window, either directly or through MainWindowController, and follows
// its pages, toolbar and closing against the loopback server. A test calls start to serve the
// listing and log in under a policy; showAndWait then opens a directly made window and returns
// once its Choose page has an answer. From there the tests trigger toolbar actions and edit fields
// as a user would, pumping the Qt loop for whatever the server or the event bus delivers. Tests
// that go through the main window look at the manager it holds in libraryManager.
class LibraryManagerWindowLoopbackTest : public VelmorTest::LibraryLoopbackTest {
protected:
    void TearDown() override
    {
        // Both windows are destroyed before the queues are drained, so no late delivery meets a
        // half-destroyed page.
        window.reset();
        mainWindow.reset();
        settle();
    }

    // Logs in with both library forms served.
    void start(bool advanced)
    {
        // Set before the login so that the first fetch finds it. With advanced false the page
        // lists the three device libraries of SetUp instead.
        browse.setListing("LibrariesAll", {ownLibrary(41, "Policies"), ownLibrary(42, "Tenders")});
        ASSERT_NO_FATAL_FAILURE(logIn(advanced));
    }

    // A library node whose library the user owns.
    static std::string ownLibrary(std::int64_t id, const std::string& name)
    {
        // Ownership is added to the model's JSON; the Manage tests expect the first of these
        // libraries, Policies, in the editor.
        auto object = nlohmann::json::parse(BrowseModel::library(id, name));
        object["library"]["thisUserIsOwner"] = true;
        return object.dump();
    }

    // Shows the window and waits until the Choose page has its answer.
    void showAndWait(LibraryManagerWindowController& shown)
    {
        const int before = events.fetches;
        shown.showWindow();
        ASSERT_TRUE(pumpQtUntil(
            [&] { return events.fetches > before && !shown.chooser()->requestMadeButNoResponseYet(); }, 30s));
    }

    // Works on window's chooser, so a test has to have made window first; the main window's
    // manager is not reached from here.
    bool check(const std::string& name, bool on)
    {
        DeviceLibraryListModel& rows = *window->chooser()->model();
        return rows.setData(VelmorTest::waitForRowTitled(rows, {}, name, false), on ? Qt::Checked : Qt::Unchecked,
                            Qt::CheckStateRole);
    }

    // A folder of the server, as the browser would hand it to a new library.
    NodePtr boardPapersFolder() const
    {
        // Built locally and not fetched. Its name is what the new-library sheet is later expected
        // to offer.
        return boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(7001),
                                        JsonWrapper(R"({"name": "Board Papers"})"), boost::shared_ptr<Server>(session));
    }

    // A manager made directly by a test. The main window makes and owns one of its own, so a test
    // uses one of these two members and not both.
    std::unique_ptr<LibraryManagerWindowController> window;
    std::unique_ptr<MainWindowController> mainWindow;
};

TEST_F(LibraryManagerWindowLoopbackTest, OpeningShowsChooseAndFetchesEveryTime)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    window = std::make_unique<LibraryManagerWindowController>();
    ASSERT_NO_FATAL_FAILURE(showAndWait(*window));
    EXPECT_EQ(window->selectedPage(), LibraryManagerWindowController::ChoosePage);
    EXPECT_TRUE(window->chooseToolbarItem()->isChecked());
    EXPECT_EQ(browseFetchesSent(), 1u);
    EXPECT_TRUE(window->manageToolbarItem()->isEnabled());

    // Entering Manage starts a fetch as well. It is counted from here and waited for, so that it
    // cannot be taken for the reopened window's fetch.
    const int fetchesBeforeManage = events.fetches;
    window->manageToolbarItem()->trigger();
    EXPECT_EQ(window->selectedPage(), LibraryManagerWindowController::ManagePage);
    EXPECT_TRUE(window->manageToolbarItem()->isChecked());
    EXPECT_FALSE(window->chooser()->shown());
    // The editor's own refresh ends before the window is opened again.
    ASSERT_TRUE(pumpQtUntil([&] { return events.fetches > fetchesBeforeManage; }, 30s));

    // Opened again: Choose, with a fetch of its own.
    const auto before = browseFetchesSent();
    // The same window object is shown again, having been left on Manage; it must return to Choose
    // and ask the server anew.
    ASSERT_NO_FATAL_FAILURE(showAndWait(*window));
    EXPECT_EQ(window->selectedPage(), LibraryManagerWindowController::ChoosePage);
    EXPECT_TRUE(window->chooser()->shown());
    EXPECT_GT(browseFetchesSent(), before);
}

TEST_F(LibraryManagerWindowLoopbackTest, ManageIsOfferedOnlyUnderThePolicyAndWithoutPendingChoices)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    window = std::make_unique<LibraryManagerWindowController>();
    ASSERT_NO_FATAL_FAILURE(showAndWait(*window));
    EXPECT_FALSE(window->manageToolbarItem()->isEnabled()) << "the policy does not allow it";
    EXPECT_TRUE(window->chooseToolbarItem()->isEnabled());
    // The window is released before its store and session are closed; the second half then logs in
    // under the policy that allows Manage.
    window.reset();

    closeStore();
    stopSession();
    ASSERT_NO_FATAL_FAILURE(start(true));
    window = std::make_unique<LibraryManagerWindowController>();
    ASSERT_NO_FATAL_FAILURE(showAndWait(*window));
    ASSERT_TRUE(window->manageToolbarItem()->isEnabled());

    // The policy now allows Manage, so the pending choice alone can disable it. Clearing the box
    // again restores the server's state, and Manage comes back without Apply or Discard.
    ASSERT_TRUE(check("Policies", true));
    EXPECT_FALSE(window->manageToolbarItem()->isEnabled()) << "a pending choice keeps the user on Choose";
    EXPECT_TRUE(window->chooser()->applyButton()->isEnabled());
    ASSERT_TRUE(check("Policies", false));
    EXPECT_TRUE(window->manageToolbarItem()->isEnabled());
}

TEST_F(LibraryManagerWindowLoopbackTest, TheMainWindowMakesTheManagerOnceAndAnewAfterALogout)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    mainWindow = std::make_unique<MainWindowController>();
    // Called for its effect: the main window builds its parts when the window is first asked for.
    mainWindow->window();

    mainWindow->showLibraryManager();
    // A QPointer turns null when its object is destroyed, so the check after the logout can tell
    // that the window is gone without touching a dead pointer.
    const QPointer<LibraryManagerWindowController> first = mainWindow->libraryManager.get();
    ASSERT_TRUE(first);
    mainWindow->showLibraryManager();
    EXPECT_EQ(mainWindow->libraryManager.get(), first.data());
    ASSERT_TRUE(pumpQtUntil([&] { return first->isVisible(); }));
    // Counts the visible managers among the top-level windows; a second one that was made but not
    // kept in libraryManager would show up here.
    int shownManagers = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        shownManagers += qobject_cast<LibraryManagerWindowController*>(top) && top->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shownManagers, 1);

    // Called directly and not over the bus, so the release can be checked on the next line.
    mainWindow->onLogout(EventPtr());
    EXPECT_FALSE(first) << "the logout releases the window";
    mainWindow->showLibraryManager();
    ASSERT_TRUE(mainWindow->libraryManager);
    EXPECT_TRUE(mainWindow->libraryManager->isVisible());
}

TEST_F(LibraryManagerWindowLoopbackTest, ACreateNewLibraryEventOpensTheManagerOnManage)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    mainWindow = std::make_unique<MainWindowController>();
    mainWindow->window();
    // No manager exists yet, so the event itself must make one.
    ASSERT_FALSE(mainWindow->libraryManager);
    const NodePtr folder = boardPapersFolder();
    ASSERT_TRUE(folder);

    EventBus::sharedInstance().raise(boost::make_shared<ViewEvents::CreateNewLibrary>(folder),
                                     DispatchType::WorkerThread);
    // Raised for a worker thread, the event has not been handled when raise() returns. The pointer
    // is tested first because it stays null until the handler has run.
    ASSERT_TRUE(pumpQtUntil([&] { return mainWindow->libraryManager && mainWindow->libraryManager->isVisible(); }, 30s));
    EXPECT_EQ(mainWindow->libraryManager->selectedPage(), LibraryManagerWindowController::ManagePage);
    EXPECT_TRUE(mainWindow->libraryManager->manageToolbarItem()->isChecked());
    // The editor starts the new library with the folder.
    QWidget* page = mainWindow->libraryManager->manager()->widget();
    // The search starts at the page's top-level window, since the sheet need not be a child of the
    // page itself.
    auto* sheet = page->window()->findChild<QDialog*>(QStringLiteral("createNewLibraryWindow"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpQtUntil([&] { return sheet->isVisible(); }));
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("createNewLibraryTextField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text().toStdString(), "Board Papers");
    // Dismissed without creating anything, so the sheet is not left open when the main window is
    // destroyed.
    sheet->reject();
}

TEST_F(LibraryManagerWindowLoopbackTest, ClosingWithUnsavedEditsWaitsForTheSaveAndCancelKeepsTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    window = std::make_unique<LibraryManagerWindowController>();
    ASSERT_NO_FATAL_FAILURE(showAndWait(*window));
    window->manageToolbarItem()->trigger();
    auto* name = window->manager()->widget()->findChild<QLineEdit*>(QStringLiteral("libraryName"));
    ASSERT_TRUE(name);
    // Typing waits until the library's name is in the field; otherwise the keys would not be
    // appended to it. "Policies" followed by " 2027" is the name looked for in the save request.
    ASSERT_TRUE(pumpQtUntil([&] { return name->isVisible() && name->text() == QStringLiteral("Policies"); }, 30s));

    name->setFocus();
    // Moves the cursor to the end without selecting; with the text selected, typing would replace
    // the name.
    name->end(false);
    QTest::keyClicks(name, QStringLiteral(" 2027"));
    ASSERT_TRUE(pumpQtUntil([&] { return !window->chooseToolbarItem()->isEnabled(); }))
        << "pending edits keep the user on Manage";

    // Cancel in the prompt: the window stays, nothing is sent.
    VelmorTest::answerModalBox(2);
    // close() opens the prompt and returns after it is answered, which is why the answer is armed
    // beforehand.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(requestsTo("POST", VelmorTest::DeviceLibrariesModel::SaveLibraryPath).empty());

    // Apply: the window waits for the save's success, then closes.
    VelmorTest::answerModalBox(0);
    // Even with Apply chosen, close() returns false, because the save has not been answered yet;
    // the window closes by itself once the save succeeds.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible()) << "closed before the save succeeded";
    ASSERT_TRUE(pumpQtUntil([&] { return !window->isVisible(); }, 30s));
    const auto saves = requestsTo("POST", VelmorTest::DeviceLibrariesModel::SaveLibraryPath);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NE(saves.front().body.find("Policies 2027"), std::string::npos) << saves.front().body;
    EXPECT_FALSE(window->chooser()->shown());
}

// The window on a private X server, as a person sees it.
class LibraryManagerWindowOnX11 : protected VelmorTest::XvfbFirst, public LibraryManagerWindowLoopbackTest {
protected:
    // Called from SetUp, by which time the XvfbFirst base, constructed first, has the X server
    // running.
    void makeApplication() override { VelmorTest::qtApplicationOn("xcb"); }
};

TEST_F(LibraryManagerWindowOnX11, TheChoosePageWithAChoiceMade)
{
    ASSERT_TRUE(xvfb.running());
    // Under this policy the page takes the device form, so its rows are the Board, Contracts and
    // Minutes of SetUp.
    ASSERT_NO_FATAL_FAILURE(start(false));
    window = std::make_unique<LibraryManagerWindowController>();
    ASSERT_NO_FATAL_FAILURE(showAndWait(*window));
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*window));
    ASSERT_TRUE(check("Board", true));
    ASSERT_TRUE(check("Contracts", true));
    window->chooser()->myLibraries()->setCurrentIndex(window->chooser()->model()->index(1));
    QApplication::processEvents();

    EXPECT_FALSE(VelmorTest::grabTestPng(*window, "LibraryManagerWindowChoose").empty());
    EXPECT_FALSE(VelmorTest::grabTestPng(*window->chooser()->view(), "LibraryChooserPage").empty());
}

TEST_F(LibraryManagerWindowOnX11, TheManagePageInTheWindow)
{
    ASSERT_TRUE(xvfb.running());
    ASSERT_NO_FATAL_FAILURE(start(true));
    window = std::make_unique<LibraryManagerWindowController>();
    ASSERT_NO_FATAL_FAILURE(showAndWait(*window));
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*window));
    window->manageToolbarItem()->trigger();
    auto* name = window->manager()->widget()->findChild<QLineEdit*>(QStringLiteral("libraryName"));
    ASSERT_TRUE(name);
    // Waiting for the library's name keeps the picture from being taken of an editor not yet
    // filled.
    ASSERT_TRUE(pumpQtUntil([&] { return name->isVisible() && name->text() == QStringLiteral("Policies"); }, 30s));
    QApplication::processEvents();

    EXPECT_FALSE(VelmorTest::grabTestPng(*window, "LibraryManagerWindowManage").empty());
}

} // namespace
