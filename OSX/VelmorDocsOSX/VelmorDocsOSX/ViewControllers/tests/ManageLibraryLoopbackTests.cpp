// The library editor page over a login to the loopback device-API server,
// under a policy with advanced library management (the list and the edited
// libraries come from the "LibrariesAll" listing): the first library shown,
// cancel, the delete segment by server version, delete with its alerts, a
// failed save, a library made for a folder; and the page, the prompt and
// the create sheet on a private X server, saved as pictures.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryPage.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NetworkBrowserWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ShareTokenField.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/helpers/ModalRunGuard.h"
#include "Pontrel/helpers/NodeIdentity.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/WorkQueues.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/UserDirectoryModel.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeView>

#include <QtCore/QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

using namespace std::chrono_literals;

namespace {

using VelmorTest::BrowseModel;
using VelmorTest::DeviceLibrariesModel;
using VelmorTest::pumpQtUntil;

// Returns one listing row as JSON text. The id and name are written both at the top level and
// inside the nested "library" object. The extra fields are merged last, so a key in extra replaces
// the default of the same name. It must be a JSON object, since update throws for any other type.
std::string manageLibraryNode(std::int64_t id, const std::string& name, nlohmann::json extra = nlohmann::json::object())
{
    nlohmann::json library = {{"id", id}, {"name", name}, {"description", name + " papers"}, {"owner", "Dana Reyes"}};
    library.update(extra);
    return nlohmann::json{{"id", id}, {"name", name}, {"library", library}}.dump();
}

// Makes count share entries with ids from 300 and names from "Member 1", so sharedWith(3) gives
// ids 300, 301 and 302. Starting from json::array() means a count of 0 gives an empty list and not
// null.
nlohmann::json sharedWith(int count)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"id", 300 + i}, {"name", "Member " + std::to_string(i + 1)}});
    }
    return list;
}

// Counts the calls, so that a test can tell "not told yet" from "told exactly once".
class LeaveDelegate : public ManageLibraryViewControllerDelegate {
public:
    void isNowOkayToClose(ManageLibraryViewController*) override { ++calls; }
    int calls = 0;
};

// Each test gets its own login, scripted server answers and page. The page is made but not loaded
// here: a test may still change the answers or the server version before it calls showLoaded() or
// hasBeenShown().
class ManageLibraryLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    // The order matters: listings and policy are scripted before the login, so they are in place
    // when the session asks, and the page is made only after the store is open and the policy has
    // arrived.
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        // The two rows differ on purpose. Library 77 can be edited but is not owned by this user,
        // so its deletion is refused. Library 78 is owned and has three shares, so its deletion
        // asks with a count. "Contracts" sorts before "Finance", which makes 77 the first one
        // shown.
        browse.setListing("LibrariesAll",
                          {manageLibraryNode(77, "Contracts", {{"thisUserIsOwner", false}, {"thisUserCanEdit", true}}),
                           manageLibraryNode(78, "Finance", {{"thisUserIsOwner", true}, {"shares", sharedWith(3)}})});
        browse.setListing("Library/77", {BrowseModel::document(502, "Lease.pdf", 10)});
        browse.setListing("Library/78", {});
        browse.setListing("SourceLocations", {BrowseModel::folder(7001, "Board Papers")});
        serverPolicy.setMember("allowAdvancedLibManagement", "true");
        makeApplication();
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The policy pointer can still be null while the session is loading, hence the check
        // before the setting is read. Without this wait the page could be made before advanced
        // management is known to be on.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowAdvancedLibManagement();
        }));
        // With 4.1.0 the delete segment is enabled, so tests start with deletion available; the
        // version test sets 4.0.9 itself before the page is shown.
        config->setServerVersion("4.1.0");
        page = std::make_unique<ManageLibraryViewController>();
        page->setDelegate(&delegate);
        page->widget()->resize(900, 560);
        page->widget()->show();
    }

    // A subclass can choose another Qt platform here. It is called from SetUp and not from a
    // constructor, so the override does take effect.
    virtual void makeApplication() { VelmorTest::qtApplication(); }

    // Takes the page down first, while the delegate and the server models still exist, and only
    // then waits for the background work it may have started.
    void TearDown() override
    {
        // The alert manager is a shared instance, so an automatic answer left set here would carry
        // over to the next test's alert.
        Pontrel::AlertManager::instance()->dismissNextWithButton.reset();
        // The page is null when a failed assertion ended SetUp early; gtest still runs TearDown in
        // that case.
        if (page) {
            page->willBeHidden();
            page.reset();
        }
        // Running transfers are waited out before the queues are drained, so that work they post
        // on finishing is drained too. The ended ones are joined last.
        VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
        TransferRegistry::sharedInstance().joinEnded();
    }

    // The cast is unchecked and relies on the controller's widget being a ManageLibraryPage. The
    // reference is good only while page is set.
    ManageLibraryPage& view() { return *static_cast<ManageLibraryPage*>(page->widget()); }

    // Shown, and the first library in the editor.
    void showLoaded()
    {
        page->hasBeenShown();
        // Loading is asynchronous, and the name in the editor is the sign that the first library
        // has arrived. A failed assertion returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(pumpQtUntil([&] { return view().nameField()->text() == "Contracts"; }, 30s));
    }

    // Counts the requests so far and never resets, so a test that looks for a repeated request
    // takes the count beforehand and compares.
    std::size_t sent(const char* method, const std::string& path) const { return requestsTo(method, path).size(); }

    // Gives the body of the newest save, or a null JSON value when none was sent. Tests use that
    // null as the "not saved yet" condition in their waits.
    nlohmann::json lastSaveBody() const
    {
        const auto all = requestsTo("POST", DeviceLibrariesModel::SaveLibraryPath);
        return all.empty() ? nlohmann::json() : nlohmann::json::parse(all.back().body);
    }

    void selectRow(int row)
    {
        // Replaces the selection instead of adding to it. The editor follows later, so callers
        // pump until the name field shows the chosen library before they act on it.
        view().libraryList()->selectionModel()->select(view().libraryRows()->index(row, 0),
                                                       QItemSelectionModel::ClearAndSelect);
    }

    BrowseModel browse{server, model};
    DeviceLibrariesModel libraries{server, model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, model};
    VelmorTest::UserDirectoryModel directory{server, model};
    LeaveDelegate delegate;
    // Declared after the delegate it points to and after the server models, so it would be
    // destroyed before them even without the reset in TearDown.
    std::unique_ptr<ManageLibraryViewController> page;
};

TEST_F(ManageLibraryLoopbackTest, TheFirstLibraryIsShownAndCancelRestoresItsValues)
{
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    EXPECT_EQ(view().libraryRows()->rowCount(), 2);
    EXPECT_TRUE(view().libraryList()->selectionModel()->isRowSelected(0, {}));
    EXPECT_FALSE(view().detailTabs()->isHidden());
    EXPECT_EQ(view().ownerLabel()->text(), "Dana Reyes");
    EXPECT_FALSE(view().applyButton()->isEnabled());
    // Segment 0 adds and segment 1 deletes. Delete is enabled although this user does not own
    // "Contracts": ownership is checked after the click, with an alert.
    EXPECT_TRUE(view().addRemoveSegments()->button(1)->isEnabled());
    EXPECT_TRUE(view().loadingSpinner()->isHidden());

    // Two different kinds of edit, a text and a check box, are made so that the single cancel has
    // to restore both.
    QTest::keyClicks(view().nameField(), " draft");
    view().allowControlBox()->click();
    EXPECT_TRUE(view().applyButton()->isEnabled());
    EXPECT_TRUE(page->changesPending());
    view().cancelButton()->click();
    EXPECT_EQ(view().nameField()->text(), "Contracts");
    EXPECT_FALSE(view().allowControlBox()->isChecked());
    EXPECT_FALSE(view().applyButton()->isEnabled());
    EXPECT_FALSE(view().cancelButton()->isEnabled());
    EXPECT_FALSE(page->changesPending());
}

TEST_F(ManageLibraryLoopbackTest, WithoutADataStoreTheSpinnerStopsAndTheFailureIsLogged)
{
    closeStore();
    VelmorTest::HalvikLogCapture log;
    // Nothing is pumped between this call and the checks, so the spinner must stop and the error
    // must be logged before hasBeenShown() returns.
    page->hasBeenShown();
    EXPECT_TRUE(view().loadingSpinner()->isHidden());
    const auto lines = log.matching("Could not update the libraries list from the server");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Halvik::ErrorLevel::error);
    EXPECT_EQ(view().libraryRows()->rowCount(), 0);
    EXPECT_TRUE(view().detailTabs()->isHidden());
}

TEST_F(ManageLibraryLoopbackTest, TheDeleteSegmentNeedsServerVersion410)
{
    // Set before the first show: 4.0.9 is just below the 4.1.0 that enables deletion.
    config->setServerVersion("4.0.9");
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    EXPECT_FALSE(view().addRemoveSegments()->button(1)->isEnabled());
    // The version is changed while the page is hidden. Showing it again has to pick up the new
    // version and fetch the list anew.
    page->willBeHidden();
    config->setServerVersion("4.1.0");
    // Taken before the second show, so a larger count afterwards proves a new request and not the
    // one from showLoaded().
    const std::size_t listings = sent("GET", std::string(BrowseModel::BrowsePrefix) + "LibrariesAll");
    page->hasBeenShown();
    ASSERT_TRUE(pumpQtUntil([&] { return view().libraryRows()->rowCount() == 2; }, 30s));
    EXPECT_GT(sent("GET", std::string(BrowseModel::BrowsePrefix) + "LibrariesAll"), listings);
    EXPECT_TRUE(view().addRemoveSegments()->button(1)->isEnabled());
}

TEST_F(ManageLibraryLoopbackTest, DeleteAsksTheOwnerByShareCountAndSendsOnlyWhenConfirmed)
{
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    // Not the owner: told so, nothing sent.
    std::string told;
    // The answer is set up before the click because the box is opened and closed within click(),
    // which returns only after it has been answered.
    VelmorTest::answerModalBox(0, [&](QMessageBox& box) { told = box.text().toStdString(); });
    view().addRemoveSegments()->button(1)->click();
    EXPECT_EQ(told, Pontrel::localized("osx.library.deleteNoPermissionTitle"));
    // Gives a wrongly queued request the chance to go out, so that the count of 0 below means
    // something.
    QApplication::processEvents();
    EXPECT_EQ(sent("GET", std::string(DeviceLibrariesModel::DeleteLibraryPrefix) + "77"), 0u);

    selectRow(1);
    ASSERT_TRUE(pumpQtUntil([&] { return view().nameField()->text() == "Finance"; }, 30s));
    std::string informative;
    bool returnChoseCancel = false;
    VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
        informative = box.informativeText().toStdString();
        // Return presses the box's default button. That no delete request follows shows that the
        // default is the harmless choice.
        QTest::keyClick(&box, Qt::Key_Return);
        returnChoseCancel = true;
    });
    view().addRemoveSegments()->button(1)->click();
    EXPECT_TRUE(returnChoseCancel);
    // The 3 comes from sharedWith(3) in the listing of library 78.
    EXPECT_EQ(informative, "The library is shared with 3 people, who will lose access to it.");
    const std::string deleteFinance = std::string(DeviceLibrariesModel::DeleteLibraryPrefix).append("78");
    EXPECT_EQ(sent("GET", deleteFinance), 0u);

    const std::string listAll = std::string(BrowseModel::BrowsePrefix).append("LibrariesAll");
    const std::size_t listings = sent("GET", listAll);
    // Button 0 confirms. From here on exactly one delete request is expected, then a new listing,
    // then the progress sheet hidden again.
    VelmorTest::answerModalBox(0);
    view().addRemoveSegments()->button(1)->click();
    ASSERT_TRUE(pumpQtUntil([&] { return sent("GET", deleteFinance) == 1; }, 30s));
    ASSERT_TRUE(pumpQtUntil([&] { return sent("GET", listAll) > listings; }, 30s));
    ASSERT_TRUE(pumpQtUntil([&] { return view().saveProgressSheet()->isHidden(); }, 30s));
}

TEST_F(ManageLibraryLoopbackTest, AnUnknownLibrarysDeleteShowsTheServersErrorText)
{
    libraries.setDeleteUnknown(true);
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    selectRow(1);
    ASSERT_TRUE(pumpQtUntil([&] { return view().nameField()->text() == "Finance"; }, 30s));
    std::string informative;
    // Two boxes follow each other. This answer is for the confirmation, which is over when click()
    // returns. The handler for the error box is set afterwards, and that box appears only when the
    // pump below lets the server's reply in.
    VelmorTest::answerModalBox(0);
    view().addRemoveSegments()->button(1)->click();
    bool shown = false;
    VelmorTest::answerModalBox(0, [&](QMessageBox& box) {
        informative = box.informativeText().toStdString();
        shown = true;
    });
    ASSERT_TRUE(pumpQtUntil([&] { return shown; }, 30s));
    EXPECT_EQ(informative, "The server did not delete the library: You are using an outdated version of VelmorDocs "
                           "Server. Use the web interface to remove libraries.");
}

TEST_F(ManageLibraryLoopbackTest, ARefusedSaveShowsTheServersMessageAndKeepsTheEdits)
{
    libraries.setSaveLibraryAnswer(R"({"succeeded": false, "message": "quota"})");
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    // Typed at the end of the loaded name, so "Contracts" becomes "Contracts 2"; the save body and
    // the field are both compared with that.
    QTest::keyClicks(view().nameField(), " 2");
    bool shown = false;
    std::string informative;
    VelmorTest::answerModalBox(0, [&](QMessageBox& box) {
        informative = box.informativeText().toStdString();
        shown = true;
    });
    view().applyButton()->click();
    ASSERT_TRUE(pumpQtUntil([&] { return shown; }, 30s));
    EXPECT_EQ(informative, "The server did not accept the changes: quota");
    EXPECT_EQ(lastSaveBody()["name"], "Contracts 2");
    // After a refusal the edit must still be pending, so the user can apply again without
    // retyping.
    EXPECT_TRUE(view().applyButton()->isEnabled());
    EXPECT_EQ(view().nameField()->text(), "Contracts 2");
    EXPECT_TRUE(view().saveProgressSheet()->isHidden());
}

TEST_F(ManageLibraryLoopbackTest, LeavingWithEditsAppliesAndSaysSoOnlyAfterTheSave)
{
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    QTest::keyClicks(view().nameField(), " 3");
    // The prompt answers itself with this button, so no box handler is needed. Cancel must leave
    // the edit pending, or the second call would have nothing to apply.
    Pontrel::AlertManager::instance()->dismissNextWithButton = ManageLibraryViewController::promptCancel;
    EXPECT_EQ(page->isOkayToCloseManageController(), ManageLibraryClosability::doNotClose);
    Pontrel::AlertManager::instance()->dismissNextWithButton = ManageLibraryViewController::promptApply;
    EXPECT_EQ(page->isOkayToCloseManageController(), ManageLibraryClosability::closeAfterSave);
    Pontrel::AlertManager::instance()->dismissNextWithButton.reset();
    // No events have run since the answer, so the delegate must not have been told yet. It is
    // called once, after the save has been answered during the pump below.
    EXPECT_EQ(delegate.calls, 0);
    ASSERT_TRUE(pumpQtUntil([&] { return delegate.calls == 1; }, 30s));
    EXPECT_EQ(lastSaveBody()["name"], "Contracts 3");
}

TEST_F(ManageLibraryLoopbackTest, ALibraryForAFolderIsCreatedWithItAndSelectedAfterTheSave)
{
    // The id 79 in the answer is the one the new listing below uses, which lets the page find and
    // select the library it has just created.
    libraries.setSaveLibraryAnswer(R"({"succeeded": true, "id": 79})");
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    // Node 7001 is the folder of the "SourceLocations" listing. Its id must come back as
    // channelNodeId in the save, and its name prefills the sheet.
    const auto folder = Pontrel::Node::make(Pontrel::NodeID::makeChannelNodeID(7001), "Board Papers", "FOLDER");
    page->createNewLibraryWithNode(folder);
    ASSERT_TRUE(view().createSheet()->isVisible());
    EXPECT_EQ(view().createSheetField()->text(), "Board Papers");
    EXPECT_EQ(view().createSheetLabel()->text().toStdString(),
              "Name the new library for \u201cBoard Papers\u201d:");

    // Replaced before OK is clicked, so the list fetched after the save already contains library
    // 79.
    browse.setListing("LibrariesAll",
                      {manageLibraryNode(77, "Contracts", {{"thisUserIsOwner", false}, {"thisUserCanEdit", true}}),
                       manageLibraryNode(78, "Finance", {{"thisUserIsOwner", true}, {"shares", sharedWith(3)}}),
                       manageLibraryNode(79, "Board Papers", {{"thisUserIsOwner", true}})});
    // Sorted by name, the new library is the first row.
    browse.setListing("Library/79", {BrowseModel::folder(7001, "Board Papers")});
    view().createSheetOK()->click();
    ASSERT_TRUE(pumpQtUntil([&] { return !lastSaveBody().is_null(); }, 30s));
    EXPECT_EQ(lastSaveBody()["name"], "Board Papers");
    EXPECT_EQ(lastSaveBody()["libraryChannelNodeAdds"], nlohmann::json::parse(R"([{"channelNodeId": 7001}])"))
        << lastSaveBody().dump();
    ASSERT_TRUE(pumpQtUntil([&] { return view().nameField()->text() == "Board Papers"; }, 30s));
    EXPECT_EQ(view().libraryRows()->rowCount(), 3);
    // The order is now "Board Papers", "Contracts", "Finance". "Contracts" was selected in row 0
    // and has moved to row 1, so checking both rows shows that the selection moved to the new
    // library and the old one was dropped.
    EXPECT_TRUE(view().libraryList()->selectionModel()->isRowSelected(0, {}));
    EXPECT_FALSE(view().libraryList()->selectionModel()->isRowSelected(1, {}));
}

TEST_F(ManageLibraryLoopbackTest, TheCreateSheetsCancelChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    view().addRemoveSegments()->button(0)->click();
    ASSERT_TRUE(view().createSheet()->isVisible());
    // Opened from the add segment there is no folder to take a name from, so the field starts
    // empty.
    EXPECT_EQ(view().createSheetField()->text(), "");
    view().createSheetCancel()->click();
    EXPECT_FALSE(view().createSheet()->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(sent("POST", DeviceLibrariesModel::SaveLibraryPath), 0u);
    EXPECT_EQ(view().nameField()->text(), "Contracts");
}

TEST_F(ManageLibraryLoopbackTest, AUserOfADirectoryTooLargeToListIsOfferedOnceTheSearchAnswersAndAddedById)
{
    directory.setSections({{"Q", {VelmorTest::UserDirectoryModel::entry(451, "Quinn Ames", "quinn@example.com"),
                                  VelmorTest::UserDirectoryModel::entry(452, "Ravi Quon", "ravi@example.com")}},
                           {"S", {VelmorTest::UserDirectoryModel::entry(453, "Sam Ito", "sam@example.com")}}});
    // The directory refuses to list everyone, so completions can come only from a search request,
    // which is counted below.
    directory.setTooManyToReturnAll(true);
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    view().detailTabs()->setCurrentIndex(1);
    QLineEdit* edit = view().shareField()->lineEdit();
    edit->setFocus();
    // Of the three entries only 451 contains this text, so exactly one completion is expected.
    QTest::keyClicks(edit, "Quinn");
    QCompleter* completer = view().shareField()->completer();
    // Waits for the row's text as well as the count, so that a single row of another kind does not
    // end the wait early.
    ASSERT_TRUE(pumpQtUntil(
        [&] {
            return completer->model()->rowCount() == 1
                   && completer->model()->index(0, 0).data().toString() == QStringLiteral("Quinn Ames");
        },
        30s));
    EXPECT_EQ(completer->popup()->currentIndex().row(), 0) << "the one completion is preselected";
    EXPECT_GE(requestsTo("POST", VelmorTest::UserDirectoryModel::SearchPath).size(), 1u);

    // The key goes to the popup, not to the line edit, because the popup holds the preselected
    // completion.
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    ASSERT_TRUE(pumpQtUntil([&] { return view().shareField()->chipCount() == 1; }, 30s));
    // Runs events still queued after the first chip, so that a second chip made by the same choice
    // would show up in the next check.
    QApplication::processEvents();
    EXPECT_EQ(view().shareField()->chipCount(), 1) << "one choice, one chip";
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(view().applyButton()->isEnabled());

    // Text that resolves to nobody stays text and adds no id.
    QTest::keyClicks(edit, "zzz|");
    EXPECT_EQ(view().shareField()->chipCount(), 1);
    view().applyButton()->click();
    ASSERT_TRUE(pumpQtUntil([&] { return !lastSaveBody().is_null(); }, 30s));
    // "Contracts" had no shares, so the list must hold just the chosen id; the unresolved text
    // adds nothing to it.
    EXPECT_EQ(lastSaveBody()["shares"], nlohmann::json::parse(R"([{"id": 451}])")) << lastSaveBody().dump();
}

TEST_F(ManageLibraryLoopbackTest, ContentsChosenFromTheServerTreeMarkChangesAndACancelledChoiceNone)
{
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    view().detailTabs()->setCurrentIndex(2);
    ASSERT_TRUE(pumpQtUntil([&] { return view().contentsList()->model()->rowCount() == 1; }, 30s));

    // Cancel: nothing added, nothing pending.
    bool cancelled = false;
    // The click below does not return until the chooser has closed. This zero timer therefore
    // fires inside the chooser's own event loop and works it from there; the flag shows that it
    // got to the end.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(pumpQtUntil([&] { return view().contentsChooser() && view().contentsChooser()->isVisible(); }));
        view().contentsChooser()->cancelClicked();
        cancelled = true;
    });
    view().contentsSegments()->button(0)->click();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(view().applyButton()->isEnabled());
    EXPECT_EQ(view().contentsList()->model()->rowCount(), 1);

    // Add: the ticked folder joins the contents and the edit is pending.
    bool added = false;
    QTimer::singleShot(0, [&] {
        NetworkBrowserWindowController& chooser = *view().contentsChooser();
        ASSERT_TRUE(pumpQtUntil([&] { return chooser.isVisible(); }));
        // The tree's rows come from the server, so the folder's row has to be waited for before it
        // can be ticked.
        const QModelIndex row = VelmorTest::waitForRowTitled(*chooser.model(), {}, "Board Papers", false);
        ASSERT_TRUE(row.isValid());
        // The tick belongs to the add column, so the index is moved from the title to that column
        // of the same row.
        ASSERT_TRUE(chooser.model()->setData(row.siblingAtColumn(NetworkBrowserModel::AddColumn), Qt::Checked,
                                             Qt::CheckStateRole));
        chooser.addToLibraryClicked();
        added = true;
    });
    view().contentsSegments()->button(0)->click();
    EXPECT_TRUE(added);
    EXPECT_TRUE(view().applyButton()->isEnabled());
    // One document from the "Library/77" listing plus the added folder makes 2.
    ASSERT_TRUE(pumpQtUntil([&] { return view().contentsList()->model()->rowCount() == 2; }, 30s));
}

// The chooser shows rows as they load: while it runs, main-loop tasks and
// common timers go on and only the core scheduler's timers wait, to run
// once it has closed.
TEST_F(ManageLibraryLoopbackTest, TheContentsChooserHoldsOnlyTheSchedulersTimersWhileItRuns)
{
    using Halvik::MainRunLoop;
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    view().detailTabs()->setCurrentIndex(2);
    ASSERT_TRUE(pumpQtUntil([&] { return view().contentsList()->model()->rowCount() == 1; }, 30s));

    // Empty until the callback has run, so a callback that never ran cannot pass for a held
    // strength. For the same reason schedulerRanWhileOpen starts as true, the failing value.
    std::optional<Pontrel::ModalRunGuard::Strength> held;
    bool common = false;
    bool scheduler = false;
    bool schedulerRanWhileOpen = true;
    bool answered = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(pumpQtUntil([&] { return view().contentsChooser() && view().contentsChooser()->isVisible(); }));
        held = Pontrel::ModalRunGuard::held();
        auto& loop = MainRunLoop::shared();
        // Both timers are due at the same moment, so their mode is the only difference between
        // them. The first stands for the scheduler's timers, the second uses the default mode.
        const auto now = MainRunLoop::Clock::now();
        loop.addTimer(now, 0ns, [&] { scheduler = true; }, MainRunLoop::TimerMode::DefaultOnly);
        loop.addTimer(now, 0ns, [&] { common = true; });
        // The common timer firing proves that the main loop turns while the chooser is open;
        // otherwise the silent scheduler timer would prove nothing.
        EXPECT_TRUE(pumpQtUntil([&] { return common; }, 30s));
        // Turns enough for a due timer of either kind.
        pumpQtUntil([&] { return scheduler; }, 500ms);
        // Recorded before the chooser is cancelled, because the held timer is expected to fire
        // once it has closed.
        schedulerRanWhileOpen = scheduler;
        view().contentsChooser()->cancelClicked();
        answered = true;
    });
    view().contentsSegments()->button(0)->click();
    ASSERT_TRUE(answered);
    EXPECT_EQ(held, Pontrel::ModalRunGuard::Strength::LiveWindow);
    EXPECT_TRUE(common);
    EXPECT_FALSE(schedulerRanWhileOpen);
    // The timer was only put off, not dropped: it must still fire after the chooser has closed.
    EXPECT_TRUE(pumpQtUntil([&] { return scheduler; }, 30s));
}

// XvfbFirst is the first base because bases are constructed in the order listed and destroyed in
// reverse. The X server is thus up before the fixture starts and goes away after it.
class ManageLibraryOnX11 : protected VelmorTest::XvfbFirst, public ManageLibraryLoopbackTest {
protected:
    void makeApplication() override
    {
        ASSERT_TRUE(xvfb.running());
        VelmorTest::qtApplicationOn("xcb");
    }
};

TEST_F(ManageLibraryOnX11, ThePageThePromptAndTheCreateSheetInARealWindow)
{
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    // A window on a real X server appears some time after show(), so the test waits for exposure
    // before it takes pictures.
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*page->widget()));
    selectRow(1);
    ASSERT_TRUE(pumpQtUntil([&] { return view().nameField()->text() == "Finance"; }, 30s));
    EXPECT_EQ(view().shareField()->chipCount(), 3);
    view().detailTabs()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*page->widget(), "manage-library-sharing").empty());
    view().detailTabs()->setCurrentIndex(0);
    // Leaves an edit pending; without it, creating a library below would have no reason to prompt.
    QTest::keyClicks(view().nameField(), " (draft)");
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*page->widget(), "manage-library-page").empty());


    bool prompted = false;
    // Set before createNewLibraryWithNode(), which runs the prompt and returns after it is
    // answered. Button 1 lets the creation go on, as the visible sheet shows.
    VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
        VelmorTest::pumpQtUntilExposed(box);
        EXPECT_FALSE(VelmorTest::grabTestPng(box, "manage-library-unsaved-prompt").empty());
        prompted = true;
        VelmorTest::clickBoxButton(box, 1);
    });
    page->createNewLibraryWithNode(
        Pontrel::Node::make(Pontrel::NodeID::makeChannelNodeID(7001), "Board Papers", "FOLDER"));
    EXPECT_TRUE(prompted);
    ASSERT_TRUE(view().createSheet()->isVisible());
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*view().createSheet()));
    EXPECT_FALSE(VelmorTest::grabTestPng(*view().createSheet(), "manage-library-create-sheet").empty());
    view().createSheetCancel()->click();
}

} // namespace
