// The main window's answers to work that runs elsewhere, over a real store
// logged in to the loopback server: a user action's progress and error
// windows with the real action wrappers, and refused uploads of documents
// edited through the real editing and upload queue routed to their sheets,
// one conflict sheet at a time.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "OSX/VelmorDocsOSX/ITPathbar/ITPathbar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemOpenTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ConflictResolverWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MoreInfoRequiredController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionErrorWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionProgressWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SettingsSheet.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/ModalWindowWatch.h"

#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/application/EventBusStatics.h"
#include "TestSupport/Loopback/ServerActionModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Wrapper = NodeActionWrapperOSX;

// The refused uploads as the window's own subscription receives them (main
// thread; each subscriber's delivery is a task of its own, so the window's
// may come before or after): conflicts and requests for answers.
class RefusalsSeen {
public:
    RefusalsSeen()
    {
        EventBusIOS::sharedInstance().subscribe(typeid(AppEvents::UploadFailed), target_, &Target::seen, false, true);
    }
    ~RefusalsSeen() { EventBusIOS::sharedInstance().unsubscribe(target_); }
    int conflicts() const { return target_->conflicts; }
    int requests() const { return target_->requests; }

private:
    struct Target {
        void seen(const EventPtr& event)
        {
            const auto failed = boost::dynamic_pointer_cast<AppEvents::UploadFailed>(event);
            const bool request = failed && failed->getResponse() && failed->getResponse()->isRequestForInfo();
            ++(request ? requests : conflicts);
        }
        int conflicts = 0;
        int requests = 0;
    };
    boost::shared_ptr<Target> target_ = boost::make_shared<Target>();
};

class MainWindowSheetsTest : public NodeItemOSXOpenTest {
protected:
    explicit MainWindowSheetsTest(const char* platform = "offscreen") : NodeItemOSXOpenTest(platform) {}
    ~MainWindowSheetsTest() override
    {
        ServerActionErrorWindowController::releaseCurrent();
        ServerActionProgressWindowController::releaseCurrent();
        if (controller) {
            controller->conflictResolver.reset();
            controller->moreInfoRequiredController.reset();
        }
        controller.reset();
    }

    MainWindowController& make()
    {
        controller = std::make_unique<MainWindowController>();
        controller->window();
        return *controller;
    }

    // A store whose open channel also allows renames and deletes, with a
    // folder and a document in it on both sides.
    void startWithActions()
    {
        for (const char* flag : {"allowOpenIn", "allowTwoWaySync", "allowRenameAction", "allowDeleteAction"}) {
            serverPolicy.setMember(flag, "true");
        }
        serverPolicy.setMember("extendedConfiguration", R"({"channelConfigs": {
            "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowOpenIn": true, "allowTwoWaySync": true,
                "allowRenameAction": true, "allowDeleteAction": true}}}})");
        installNodeActionMakers();
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [](const DataStorePtr&) { return boost::make_shared<SyncControllerRecorder>(); };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        ASSERT_TRUE(pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowRenameAction() && policy->getExtendedConfiguration();
        }));
        config->setServerVersion("9.0.0.0");
        tree.addFolder(kFolder, "Minutes", 0);
        tree.addDocument(kDocument, "Quarter minutes.txt", kFolder);
        folderItem = itemOf(folder(kFolder, "Minutes", std::nullopt));
        item = itemOf(document(kDocument, "Quarter minutes.txt", kFolder, "minutes", Open, "text/plain"));
        ASSERT_TRUE(folderItem && item);
    }

    std::vector<std::string> pathBarTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& cell : controller->pathBar->mutablePathComponentCells()) {
            titles.push_back(cell->title().toStdString());
        }
        return titles;
    }

    // A downloaded document edited in the scratch editor; someone else's
    // version is on the server already, so its upload meets a conflict.
    void editWithConflict(NodeID::value_t id, const std::string& title)
    {
        const NodePtr edited = document(id, title, kFolder, "ours", Open, "text/plain");
        edited->setWritable(true);
        reindex(edited);
        uploads.addDocument(id, kFolder, title, "theirs");
        ASSERT_NO_FATAL_FAILURE(download(edited));
        const std::size_t queued = store->getUploadQueue()->getUploadItems().size();
        NodeItemOSX::openExternally(*itemOf(edited));
        ASSERT_TRUE(pumpUntil([&] { return store->getUploadQueue()->getUploadItems().size() == queued + 1; }, 60s));
    }

    // One upload phase of a sync, until it has reported its failures.
    void runUploadsToFailure()
    {
        const auto recorder = boost::make_shared<SyncControllerRecorder>();
        const auto manager = boost::make_shared<UploadSyncManager>(recorder, store);
        manager->start();
        ASSERT_TRUE(pumpUntil([&] { return recorder->count("uploadsFailed") == 1; }, 60s));
    }

    // The sheets of a class shown over the window now.
    template <class Sheet>
    static int shownSheets()
    {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            shown += dynamic_cast<Sheet*>(widget) && widget->isVisible() ? 1 : 0;
        }
        return shown;
    }

    std::unique_ptr<MainWindowController> controller;
    std::shared_ptr<Pontrel::NodeItem> folderItem;
    ServerActionModel tree{server, model};
};

TEST_F(MainWindowSheetsTest, ARenameShowsItsProgressThenTheNewNameWithTheHistoryAsBefore)
{
    ASSERT_NO_FATAL_FAILURE(startWithActions());
    MainWindowController& window = make();
    window.nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(folderItem));
    window.nodeSelected(Pontrel::NodeItemPath::allocWithNodeItems({folderItem, item}));
    ASSERT_EQ(window.previousPaths.size(), 2u);
    ASSERT_EQ(pathBarTitles().back(), "Quarter minutes.txt");

    const auto rename = Wrapper::createRenameAction(item);
    ASSERT_TRUE(rename);
    boost::dynamic_pointer_cast<RenameUserAction>(rename->getUserAction())->setNewName("Final minutes.txt");
    const auto cellsBefore = window.pathBar->mutablePathComponentCells();
    tree.hold();
    rename->execute();
    ASSERT_TRUE(pumpUntil([&] {
        auto* progress = ServerActionProgressWindowController::current();
        return progress && progress->isVisible() && progress->action()->name() == "Rename";
    }));
    // The item's own node event is held until the window has shown the
    // place again, so the bar is rebuilt while the item has the old name.
    const auto& itemEvents = Pontrel::EventBusStatics::workQueue();
    itemEvents->suspend();
    const std::shared_ptr<void> resume(nullptr, [&](void*) { itemEvents->unsuspend(); });
    tree.release();
    ASSERT_TRUE(pumpUntil([&] { return tree.nameOf(kDocument) == std::optional<std::string>("Final minutes.txt"); }));
    EXPECT_TRUE(pumpUntil([&] { return !ServerActionProgressWindowController::current()->isVisible(); }, 30s));
    // The place is shown again: a new path bar, which follows the item once
    // the item takes the new name.
    ASSERT_TRUE(pumpUntil([&] { return window.pathBar->mutablePathComponentCells() != cellsBefore; }, 30s));
    ASSERT_EQ(item->name(), "Quarter minutes.txt");
    itemEvents->unsuspend();
    EXPECT_TRUE(pumpUntil([&] { return item->name() == "Final minutes.txt"; }, 30s));
    EXPECT_TRUE(pumpUntil([&] { return pathBarTitles().back() == "Final minutes.txt"; }, 30s))
        << pathBarTitles().back();
    EXPECT_EQ(pathBarTitles().size(), 3u);
    EXPECT_EQ(window.previousPaths.size(), 2u);
    EXPECT_TRUE(window.forwardPaths.empty());
    EXPECT_FALSE(ServerActionErrorWindowController::current());
}

TEST_F(MainWindowSheetsTest, ARefusedDeleteShowsTheErrorWindowOnceTheProgressWindowHasGone)
{
    ASSERT_NO_FATAL_FAILURE(startWithActions());
    make();
    const auto remove = Wrapper::createDeleteAction({item});
    ASSERT_TRUE(remove);
    remove->getUserAction()->actionRequiringConfirmation()->setConfirmed();
    tree.scriptRefusal("NotSupported", "The minutes are locked");

    bool progressGoneFirst = false;
    QString text;
    whenModalWindowOpens<ServerActionErrorWindowController>([&](ServerActionErrorWindowController& error) {
        progressGoneFirst = pumpQtUntil([] {
            auto* progress = ServerActionProgressWindowController::current();
            return progress && !progress->isVisible();
        });
        text = error.errorText()->text();
        error.okButton()->click();
    });
    remove->execute();
    ASSERT_TRUE(pumpUntil([&] { return !text.isEmpty(); }, 30s));
    EXPECT_TRUE(progressGoneFirst);
    EXPECT_NE(text.toStdString().find("locked"), std::string::npos) << text.toStdString();
    EXPECT_TRUE(tree.has(kDocument));
}

// A run's start and end are each delivered by their own task on the worker
// pool, so a quick action's end can come first; delivered here in that
// order, at once, on this thread.
TEST_F(MainWindowSheetsTest, AnEndDeliveredBeforeItsStartLeavesNoProgressUpNorClosesAnothersProgress)
{
    ASSERT_NO_FATAL_FAILURE(startWithActions());
    make();
    const auto renaming = Wrapper::createRenameAction(item);
    const auto deleting = Wrapper::createDeleteAction({item});
    ASSERT_TRUE(renaming && deleting);
    using namespace UserActionEvents;
    const auto report = [](const EventPtr& event) { EventBus::sharedInstance().raise(event, DispatchType::Now); };
    const auto answerError = [](bool& answered, const std::function<void()>& whileShown) {
        whenModalWindowOpens<ServerActionErrorWindowController>([&answered, whileShown](auto& error) {
            whileShown();
            answered = true;
            error.okButton()->click();
        });
    };

    // The delete's end, then its start, while the rename's progress shows.
    report(boost::make_shared<UserActionStarted>(renaming->getUserAction()));
    auto* renameProgress = ServerActionProgressWindowController::current();
    ASSERT_TRUE(renameProgress && renameProgress->isVisible());
    bool answered = false;
    bool renameShownAtTheError = false;
    answerError(answered, [&] {
        renameShownAtTheError = ServerActionProgressWindowController::current() == renameProgress &&
                                renameProgress->isVisible();
    });
    report(boost::make_shared<UserActionFinished>(deleting->getUserAction()));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(renameShownAtTheError);
    report(boost::make_shared<UserActionStarted>(deleting->getUserAction()));
    ASSERT_EQ(ServerActionProgressWindowController::current(), renameProgress);
    EXPECT_TRUE(renameProgress->isVisible());
    EXPECT_EQ(renameProgress->action()->name(), "Rename");

    // The rename's own end closes it.
    answered = false;
    answerError(answered, [] {});
    report(boost::make_shared<UserActionFinished>(renaming->getUserAction()));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(pumpUntil([&] { return !renameProgress->isVisible(); }, 30s));

    // A second run of the rename, its end first, with nothing else showing.
    answered = false;
    answerError(answered, [] {});
    report(boost::make_shared<UserActionFinished>(renaming->getUserAction()));
    EXPECT_TRUE(answered);
    report(boost::make_shared<UserActionStarted>(renaming->getUserAction()));
    auto* progress = ServerActionProgressWindowController::current();
    EXPECT_TRUE(!progress || !progress->isVisible());
}

TEST_F(MainWindowSheetsTest, OneConflictSheetAtATimeWhileARequestForInformationStillGetsItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("minutes"));
    editorDoes("printf 'and more\\n' >> \"$1\"");
    MainWindowController& window = make();
    RefusalsSeen seen;
    ASSERT_NO_FATAL_FAILURE(editWithConflict(811, "Budget.txt"));
    ASSERT_NO_FATAL_FAILURE(editWithConflict(812, "Agenda.txt"));

    // A run stops at its first refusal; the next run, at once, meets the
    // other conflict while the first sheet is open.
    ASSERT_NO_FATAL_FAILURE(runUploadsToFailure());
    ASSERT_TRUE(pumpUntil([&] { return seen.conflicts() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return window.conflictResolver && window.conflictResolver->isVisible(); }));
    EXPECT_TRUE(window.showingConflict);
    const auto first = window.conflictResolver;
    ASSERT_NO_FATAL_FAILURE(runUploadsToFailure());
    ASSERT_TRUE(pumpUntil([&] { return seen.conflicts() == 2; })) << seen.conflicts() << " " << seen.requests();
    // The window's own delivery of the second has run too.
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(window.conflictResolver, first);
    EXPECT_EQ(shownSheets<ConflictResolverWindowController>(), 1);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->parentWidget(), window.window());

    // A request for check-in answers while the conflict sheet is open.
    uploads.askForUserInput(true);
    const NodePtr minutes = document(813, "Notes.txt", kFolder, "notes", Open, "text/plain");
    minutes->setWritable(true);
    reindex(minutes);
    uploads.addDocument(813, kFolder, "Notes.txt", "notes");
    ASSERT_NO_FATAL_FAILURE(download(minutes));
    NodeItemOSX::openExternally(*itemOf(minutes));
    ASSERT_TRUE(pumpUntil([&] { return store->getUploadQueue()->getUploadItems().size() == 3; }, 60s));
    // Each dropped conflict is set aside, so a later run reaches the new edit.
    for (int run = 0; run < 4 && seen.requests() == 0; ++run) {
        const int before = seen.conflicts();
        ASSERT_NO_FATAL_FAILURE(runUploadsToFailure());
        ASSERT_TRUE(pumpUntil([&] { return seen.conflicts() > before || seen.requests() == 1; }));
    }
    ASSERT_EQ(seen.requests(), 1) << seen.conflicts() << " conflicts";
    // The request is heard before its sheet is shown.
    ASSERT_TRUE(pumpUntil([&] { return window.moreInfoRequiredController && window.moreInfoRequiredController->isVisible(); }));
    EXPECT_TRUE(window.showingConflict) << "the request leaves the flag alone";
    EXPECT_TRUE(first->isVisible());

    window.moreInfoRequiredController->cancelOperation();
    EXPECT_TRUE(pumpUntil([&] { return !window.showingConflict; }));
}

TEST_F(MainWindowSheetsTest, AConflictWhoseSheetCannotBeMadeLeavesTheFlagClearForTheNext)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("minutes"));
    editorDoes("printf 'and more\\n' >> \"$1\"");
    MainWindowController& window = make();

    // A refusal without its queue item: no sheet can name the document.
    EventBus::sharedInstance().raise(
        boost::make_shared<AppEvents::UploadFailed>(nullptr, nullptr, nullptr, nullptr, nullptr),
        DispatchType::WorkerThread);
    ASSERT_TRUE(pumpUntil([&] { return !capture.matching("The conflict sheet could not be made").empty(); }));
    EXPECT_FALSE(window.showingConflict);
    EXPECT_FALSE(window.conflictResolver);

    ASSERT_NO_FATAL_FAILURE(editWithConflict(811, "Budget.txt"));
    ASSERT_NO_FATAL_FAILURE(runUploadsToFailure());
    ASSERT_TRUE(pumpUntil([&] { return window.conflictResolver && window.conflictResolver->isVisible(); }));
    EXPECT_TRUE(window.showingConflict);

    window.conflictResolver->closeDialog(0);
    EXPECT_TRUE(pumpUntil([&] { return !window.showingConflict; }));
}

TEST_F(MainWindowSheetsTest, TheSettingsSheetIsOneSheetShownAgainAndItsEndClearsTheConflictFlag)
{
    MainWindowController& window = make();
    window.showWindow();
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    window.manageSettings();
    SettingsSheet* sheet = window.settingsManager.get();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window.window());

    // Whatever sheet ends, the conflict flag goes.
    window.showingConflict = true;
    sheet->doneButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return !sheet->isVisible(); }));
    EXPECT_FALSE(window.showingConflict);

    window.manageSettings();
    EXPECT_EQ(window.settingsManager.get(), sheet);
    EXPECT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
    sheet->doneButton()->click();
}

// The main window on a private X server (started before the application),
// the progress window of a rename the server holds over it, saved as
// pictures.
class MainWindowSheetsOnX11 : protected XvfbFirst, public MainWindowSheetsTest {
protected:
    MainWindowSheetsOnX11() : MainWindowSheetsTest("xcb") {}
};

TEST_F(MainWindowSheetsOnX11, TheProgressWindowOfARenameOverTheWindow)
{
    ASSERT_TRUE(xvfb.running());
    ASSERT_NO_FATAL_FAILURE(startWithActions());
    MainWindowController& window = make();
    window.showWindow();
    window.window()->resize(1024, 768);
    ASSERT_TRUE(pumpQtUntilExposed(*window.window()));
    EventBus::sharedInstance().raise(boost::make_shared<LoginStatus::LoginSuccess>(nullptr), DispatchType::WorkerThread);
    ASSERT_TRUE(pumpUntil([&] { return window.isAtLoggedInState(); }));
    window.nodeSelected(Pontrel::NodeItemPath::allocWithNodeItems({folderItem, item}));

    const auto rename = Wrapper::createRenameAction(item);
    ASSERT_TRUE(rename);
    boost::dynamic_pointer_cast<RenameUserAction>(rename->getUserAction())->setNewName("Final minutes.txt");
    tree.hold();
    rename->execute();
    ASSERT_TRUE(pumpUntil([&] {
        auto* progress = ServerActionProgressWindowController::current();
        return progress && progress->isVisible() && pumpQtUntilExposed(*progress);
    }));
    auto& progress = *ServerActionProgressWindowController::current();
    EXPECT_FALSE(progress.actionDetailsLabel()->text().isEmpty());
    EXPECT_FALSE(grabTestPng(progress, "main-window-rename-progress").empty());
    EXPECT_FALSE(saveTestPng(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                             "main-window-rename-progress-over-window")
                     .empty());
    tree.release();
    EXPECT_TRUE(pumpUntil([&] { return !progress.isVisible(); }, 30s));
}

} // namespace
