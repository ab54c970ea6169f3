// The library journeys through the real window: the library manager opened
// from the left menu's edit button shows the synced library ticked with its
// size; unticking it and Apply takes it off the device, ticking another and
// Apply brings that one onto it; the Manage page opens where the user may
// manage libraries, and an edit made there reaches the server.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Journeys/tests/JourneyTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/DeviceLibraryListModel.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryChooserViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryManagerWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LibraryChooserCell.h"

#include "Halvik/Util/Formatter.h"
#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"

#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolBar>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Texts = std::vector<std::string>;

// Whether a row reads the text, at any level of indentation.
bool contains(const Texts& texts, const std::string& text)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& row) {
        const std::size_t start = row.find_first_not_of(' ');
        // A row such as "    Docs" has its first other character at 4 and is compared from there.
        // An empty or all-space row gives npos, and testing that first keeps substr from throwing.
        return start != std::string::npos && row.substr(start) == text;
    });
}

// The row of that text in a list, once listed.
QModelIndex listRow(QAbstractItemView* list, const std::string& text)
{
    // Filled in by the predicate below. It stays invalid if the text is not listed within 60
    // seconds, so callers must test isValid() before using it.
    QModelIndex found;
    pumpQtUntil([&] {
        // The row count is read anew on every poll, since rows may arrive while waiting. A null
        // list runs no loop, so it waits out the whole time and gives an invalid index.
        for (int row = 0; list && row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // A row may show its description below its name.
            const std::string shown = index.data().toString().toStdString();
            // For "Name\nText" the break is at 4 and "Name" is compared. Without a break find
            // gives npos and substr keeps the whole row. The loop does not stop at a match, so of
            // two equal names the later row is taken.
            if (shown.substr(0, shown.find('\n')) == text) {
                found = index;
            }
        }
        return found.isValid();
    }, 60s);
    return found;
}

// A row with no check state reads as 0, which is Qt::Unchecked, and a partially checked row is not
// ticked either.
bool ticked(const QModelIndex& row)
{
    return row.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

} // namespace

namespace VelmorTest {

// The library steps of a journey, over the fixture's window and server.
class LibrarySteps {
public:
    // Only references are kept, so the window, server and tree must outlive this object.
    LibrarySteps(MainWindowController& window, const LoopbackServer& server, DemoSampleTree& tree)
        : window_(window), server_(server), tree_(tree)
    {
    }

    // The server takes a device's library choices as a real one does: the
    // synced set changes, and the device's next change list brings the
    // library's documents or takes them away.
    void serverFollowsChoices()
    {
        // The listener captures this, so the object has to be alive whenever a choice reaches the
        // server.
        tree_.deviceLibraries.setChoicesListener([this](std::int64_t id, bool onDevice) {
            std::vector<std::int64_t> synced = tree_.libraries.synced();
            // The id is taken out first in both cases, then added back if wanted. Choosing a
            // library that is already synced therefore leaves it in the list once, and dropping
            // one that is not synced changes nothing.
            synced.erase(std::remove(synced.begin(), synced.end(), id), synced.end());
            if (onDevice) {
                synced.push_back(id);
            }
            tree_.libraries.setSynced(synced);
            // The device's documents are gathered again from every library still synced, not
            // adjusted by the one that changed. With the last library dropped the list is empty.
            std::vector<std::int64_t> members;
            for (const std::int64_t library : synced) {
                const auto of = tree_.libraryMembers(library);
                members.insert(members.end(), of.begin(), of.end());
            }
            tree_.acks.setSyncedNodes(tree_.device, members);
            // Only the documents of the library just chosen are listed as changes, and only after
            // the synced set and the device's nodes have their new state.
            for (const std::int64_t member : tree_.libraryMembers(id)) {
                tree_.nodes.addListedChange(member, onDevice ? "add" : "delete");
            }
        });
    }

    // The library manager opened as a user does: the edit button of the
    // left menu's library row.
    LibraryManagerWindowController* open(LeftMenuOutlineView* menu)
    {
        // A fatal gtest assertion needs a function returning void, so this one records the failure
        // with EXPECT and then returns null by hand. Callers must assert on the pointer.
        EXPECT_TRUE(pumpQtUntil([&] { return !menu->editAreas().empty(); }, 60s)) << "no edit button in the menu";
        if (menu->editAreas().empty()) {
            return nullptr;
        }
        const QRect button = menu->editAreas().front().rect;
        // An item view takes its mouse events on its viewport, so the move and the click both go
        // there, at the centre of the first edit area.
        QTest::mouseMove(menu->viewport(), button.center());
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
        MainWindowController& window = window_;
        EXPECT_TRUE(pumpQtUntil([&] { return window.libraryManager && window.libraryManager->isVisible(); }, 30s))
            << "the library manager did not open";
        // The pointer is borrowed from the window's libraryManager and is good only while that
        // holds the manager. One that exists but did not become visible has failed the check above
        // and is still returned.
        LibraryManagerWindowController* manager = window.libraryManager.get();
        if (!manager) {
            return nullptr;
        }
        EXPECT_TRUE(pumpQtUntilExposed(*manager));
        // The chooser's list is worth reading only once its request has been answered, so the
        // manager is handed over after that.
        EXPECT_TRUE(pumpQtUntil([&] { return !manager->chooser()->requestMadeButNoResponseYet(); }, 60s));
        return manager;
    }

    // A click on the row's check box.
    static void clickTick(QListView* list, const QModelIndex& row)
    {
        // Scrolling comes first because visualRect depends on the scroll position. A row out of
        // view would put the click outside the viewport.
        list->scrollTo(row);
        // The cell itself works out where its check box lies within the row, so the click follows
        // the layout the cell uses.
        const QPoint at = LibraryChooserCell::checkBoxRect(list->visualRect(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The bodies of the device's saved choices, in order.
    std::vector<nlohmann::json> savedChoices() const
    {
        std::vector<nlohmann::json> bodies;
        for (const RecordedRequest& request : server_.requests()) {
            if (request.method == "POST" && request.target == DeviceLibrariesModel::UpdateLibrariesPath) {
                // With exceptions off, a malformed body becomes a discarded value. It still counts
                // as a saved choice, and choiceFor finds nothing in it.
                bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
            }
        }
        return bodies;
    }

    // The choice a saved body made for the library; null when it made none.
    static nlohmann::json choiceFor(const nlohmann::json& body, std::int64_t library)
    {
        // Anything but an array is walked as an empty one, so an object or a discarded body ends
        // in null.
        for (const nlohmann::json& entry : body.is_array() ? body : nlohmann::json::array()) {
            // Ids in this body are JSON strings: library 42 is matched as "42". An id sent as a
            // number would make value() throw, because its default is a string.
            if (entry.value("id", std::string()) == std::to_string(library)) {
                // An entry without "onDevice" gives null, as a missing entry does. Null equals
                // neither true nor false, so a test for false fails when the library was merely
                // left out.
                return entry.value("onDevice", nlohmann::json());
            }
        }
        return nullptr;
    }

    // Whether the device holds the document (in its index).
    bool onDevice(std::int64_t document) const
    {
        const auto store = Application::sharedInstance().getDataStore();
        const NodeIDPtr id = NodeID::makeChannelNodeID(document);
        // This looks at the index record alone, not at whether the document's file has come. With
        // no data store the answer is false, so a wait for documents to be gone is also met then.
        return store && id && store->getNodeIndex()->getNodeFromIndex(*id);
    }

    // Asking with wanted false means that none of the documents is there, which is not the
    // opposite of asking with true. With two of three documents indexed, both questions answer
    // false.
    bool allOnDevice(std::int64_t library, bool wanted) const
    {
        const auto members = tree_.libraryMembers(library);
        // all_of is true for an empty range, so a library without members is ruled out first and
        // answers false either way.
        return !members.empty() && std::all_of(members.begin(), members.end(), [&](std::int64_t document) {
            return onDevice(document) == wanted;
        });
    }

private:
    MainWindowController& window_;
    const LoopbackServer& server_;
    DemoSampleTree& tree_;
};

} // namespace VelmorTest

namespace {

TEST_F(Journey, TheLibraryManagerShowsTheSyncedLibraryAndApplyTakesItOffOrBringsAnotherOn)
{
    // A fatal failure inside a helper returns only from that helper. The wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    LibrarySteps steps(mainWindow(), demoServer, tree);
    // Set before the first Apply, so that this choice already changes the synced set.
    steps.serverFollowsChoices();
    ASSERT_TRUE(waitFor([&] { return contains(rowTexts(leftMenu()), DemoSampleTree::LibraryName); }))
        << ::testing::PrintToString(rowTexts(leftMenu()));
    // The later check that the documents are gone means something only if they were here first.
    ASSERT_TRUE(waitFor([&] { return steps.allOnDevice(DemoSampleTree::LibraryId, true); }))
        << "the first sync did not bring the synced library";
    screenshot("signed-in-with-the-handbook");

    // The synced library ticked, the other not, the size that of the synced.
    LibraryManagerWindowController* manager = steps.open(leftMenu());
    ASSERT_TRUE(manager);
    LibraryChooserViewController& chooser = *manager->chooser();
    QListView* list = chooser.myLibraries();
    const QModelIndex handbook = listRow(list, DemoSampleTree::LibraryName);
    const QModelIndex projects = listRow(list, DemoSampleTree::SecondLibraryName);
    ASSERT_TRUE(handbook.isValid() && projects.isValid());
    EXPECT_TRUE(ticked(handbook)) << "the synced library shows unticked";
    EXPECT_FALSE(ticked(projects));
    const std::string handbookSize = Halvik::Formatter::formatFileSize(tree.totalBytes(DemoSampleTree::LibraryId));
    // The size is looked for as part of the label's text, so words around it do not matter.
    EXPECT_NE(chooser.sizeLabel()->text().toStdString().find(handbookSize), std::string::npos)
        << chooser.sizeLabel()->text().toStdString() << " / " << handbookSize;
    EXPECT_NE(chooser.sizeLabel()->text().toStdString(), Halvik::Formatter::formatFileSize(0));
    // Nothing has been changed yet. The wait after the click relies on Apply starting out
    // disabled.
    EXPECT_FALSE(chooser.applyButton()->isEnabled());
    EXPECT_TRUE(manager->manageToolbarItem()->isEnabled()) << "the user may manage libraries";
    screenshotOf(*manager, "chooser-handbook-ticked");

    // Unticked and applied: off the device, its documents gone.
    LibrarySteps::clickTick(list, handbook);
    ASSERT_TRUE(waitFor([&] { return !ticked(handbook) && chooser.applyButton()->isEnabled(); }));
    EXPECT_FALSE(manager->manageToolbarItem()->isEnabled()) << "unsaved choices keep the user on Choose";
    EXPECT_NE(chooser.sizeLabel()->text().toStdString().find(Halvik::Formatter::formatFileSize(0)), std::string::npos)
        << chooser.sizeLabel()->text().toStdString();
    screenshotOf(*manager, "handbook-unticked");
    QTest::mouseClick(chooser.applyButton(), Qt::LeftButton);
    // The wait also guards the next line, since back() on an empty vector is undefined.
    ASSERT_TRUE(waitFor([&] { return !steps.savedChoices().empty(); })) << "Apply sent nothing";
    EXPECT_EQ(LibrarySteps::choiceFor(steps.savedChoices().back(), DemoSampleTree::LibraryId), false);
    ASSERT_TRUE(waitFor([&] { return tree.libraries.synced().empty(); }));
    ASSERT_TRUE(waitFor([&] { return !chooser.applyButton()->isEnabled(); }));
    // The menu changes only after the device has synced again, hence the longer limit here and for
    // the documents.
    ASSERT_TRUE(waitFor([&] { return !contains(rowTexts(leftMenu()), DemoSampleTree::LibraryName); }, 120s))
        << "the left menu still lists the library: " << ::testing::PrintToString(rowTexts(leftMenu()));
    ASSERT_TRUE(waitFor([&] { return steps.allOnDevice(DemoSampleTree::LibraryId, false); }, 120s))
        << "the library's documents are still on the device";
    screenshotOf(*manager, "handbook-applied");
    screenshot("window-without-the-handbook");

    // The other ticked and applied: onto the device, its documents fetched.
    LibrarySteps::clickTick(list, projects);
    ASSERT_TRUE(waitFor([&] { return ticked(projects) && chooser.applyButton()->isEnabled(); }));
    const std::string projectsSize = Halvik::Formatter::formatFileSize(tree.totalBytes(DemoSampleTree::SecondLibraryId));
    EXPECT_NE(chooser.sizeLabel()->text().toStdString().find(projectsSize), std::string::npos)
        << chooser.sizeLabel()->text().toStdString();
    screenshotOf(*manager, "team-projects-ticked");
    QTest::mouseClick(chooser.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return steps.savedChoices().size() == 2; }));
    EXPECT_EQ(LibrarySteps::choiceFor(steps.savedChoices().back(), DemoSampleTree::SecondLibraryId), true);
    // The second body names the first library too, still as false: a save carries the standing
    // choices and not just the latest tick.
    EXPECT_EQ(LibrarySteps::choiceFor(steps.savedChoices().back(), DemoSampleTree::LibraryId), false);
    ASSERT_TRUE(waitFor([&] {
        return tree.libraries.synced() == std::vector<std::int64_t>{DemoSampleTree::SecondLibraryId};
    }));
    ASSERT_TRUE(waitFor([&] { return contains(rowTexts(leftMenu()), DemoSampleTree::SecondLibraryName); }, 120s))
        << ::testing::PrintToString(rowTexts(leftMenu()));
    ASSERT_TRUE(waitFor([&] { return steps.allOnDevice(DemoSampleTree::SecondLibraryId, true); }, 120s))
        << "the library's documents did not come";
    // The documents' files follow their records: waited for, each fetched.
    const auto fetched = [&](std::int64_t document) {
        // One 200 among the document's answers is enough, so an earlier answer of another kind
        // does not count against it.
        const std::vector<int> answers = tree.files.answers(document);
        return std::find(answers.begin(), answers.end(), 200) != answers.end();
    };
    EXPECT_TRUE(waitFor(
        [&] {
            const auto members = tree.libraryMembers(DemoSampleTree::SecondLibraryId);
            return std::all_of(members.begin(), members.end(), fetched);
        },
        120s));
    // Repeats the check one document at a time, so that after a timeout the failure names those
    // that did not come.
    for (const std::int64_t document : tree.libraryMembers(DemoSampleTree::SecondLibraryId)) {
        EXPECT_TRUE(fetched(document)) << "not fetched: " << document;
    }
    screenshotOf(*manager, "team-projects-applied");
    manager->close();
    screenshot("window-with-team-projects");
}

TEST_F(Journey, TheManagePageOpensWhereTheUserMayManageAndAnEditReachesTheServer)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    // Used here only to open the manager. No ticks are applied in this test, so the server is not
    // told to follow choices.
    LibrarySteps steps(mainWindow(), demoServer, tree);
    LibraryManagerWindowController* manager = steps.open(leftMenu());
    ASSERT_TRUE(manager);

    // Manage, from the toolbar.
    QWidget* manageButton = manager->toolBar()->widgetForAction(manager->manageToolbarItem());
    // widgetForAction gives null for an action the toolbar does not hold.
    ASSERT_TRUE(manageButton);
    ASSERT_TRUE(waitFor([&] { return manageButton->isEnabled(); })) << "the Manage tab is disabled";
    QTest::mouseClick(manageButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return manager->selectedPage() == LibraryManagerWindowController::ManagePage; }));
    QWidget* page = manager->manager()->widget();
    // The page's widgets are found by object name. If one is renamed in the page, findChild gives
    // null and the assertion below stops the test before it is used.
    auto* libraries = page->findChild<QListView*>(QStringLiteral("libraryList"));
    auto* name = page->findChild<QLineEdit*>(QStringLiteral("libraryName"));
    auto* description = page->findChild<QPlainTextEdit*>(QStringLiteral("libraryDescription"));
    auto* noPermission = page->findChild<QLabel*>(QStringLiteral("noPermissionToEditLabel"));
    auto* apply = page->findChild<QPushButton*>(QStringLiteral("applyButton"));
    ASSERT_TRUE(libraries && name && description && noPermission && apply);
    screenshotOf(*manager, "manage-opened");

    // The library someone else owns is shown as one the user may not edit.
    const QModelIndex handbook = listRow(libraries, DemoSampleTree::LibraryName);
    ASSERT_TRUE(handbook.isValid()) << ::testing::PrintToString(rowTexts(libraries));
    QTest::mouseClick(libraries->viewport(), Qt::LeftButton, Qt::NoModifier, libraries->visualRect(handbook).center());
    ASSERT_TRUE(waitFor([&] { return noPermission->isVisible(); })) << "the handbook shows as editable";
    screenshotOf(*manager, "manage-handbook-not-editable");

    // The user's own library: its editor, an edit, Apply.
    const QModelIndex projects = listRow(libraries, DemoSampleTree::SecondLibraryName);
    ASSERT_TRUE(projects.isValid());
    QTest::mouseClick(libraries->viewport(), Qt::LeftButton, Qt::NoModifier, libraries->visualRect(projects).center());
    // The name is compared as well as its visibility, so the wait ends only when the editor shows
    // this library and not the one selected before.
    ASSERT_TRUE(waitFor([&] {
        return name->isVisible() && name->text().toStdString() == DemoSampleTree::SecondLibraryName;
    })) << name->text().toStdString();
    EXPECT_FALSE(noPermission->isVisible());
    EXPECT_FALSE(apply->isEnabled());
    screenshotOf(*manager, "manage-team-projects");
    // The description retyped: a click into it, all selected, the new text.
    QTest::mouseClick(description->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Everything is selected so that typing replaces the old description. Without it the new text
    // would be inserted into the old, and the comparison with the saved body would fail.
    QTest::keyClick(description, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(description, QStringLiteral("Working papers of the Phoenix, Harbour and Lighthouse projects"));
    ASSERT_TRUE(waitFor([&] { return apply->isEnabled(); })) << "the edit did not enable Apply";
    EXPECT_FALSE(manager->chooseToolbarItem()->isEnabled()) << "unsaved edits keep the user on Manage";
    screenshotOf(*manager, "manage-description-edited");
    QTest::mouseClick(apply, Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return demoRequests("POST", DeviceLibrariesModel::SaveLibraryPath) == 1; }))
        << "the edit did not reach the server";
    // Starts as null, so if no request matches, the is_object() assertion fails. A body that does
    // not parse fails there too, before value() could throw on it.
    nlohmann::json saved;
    for (const RecordedRequest& request : demoServer.requests()) {
        if (request.method == "POST" && request.target == DeviceLibrariesModel::SaveLibraryPath) {
            saved = nlohmann::json::parse(request.body, nullptr, false);
        }
    }
    ASSERT_TRUE(saved.is_object()) << saved.dump();
    // Here the id is read as a JSON number, unlike the string ids in the saved choices. A missing
    // id reads as 0.
    EXPECT_EQ(saved.value("id", std::int64_t{0}), DemoSampleTree::SecondLibraryId) << saved.dump();
    // The name was not edited, yet it has to arrive unchanged along with the new description.
    EXPECT_EQ(saved.value("name", std::string()), DemoSampleTree::SecondLibraryName) << saved.dump();
    EXPECT_EQ(saved.value("description", std::string()),
              "Working papers of the Phoenix, Harbour and Lighthouse projects")
        << saved.dump();
    // The end of the save undoes both effects of the edit: Apply goes off and the way back to
    // Choose opens again.
    ASSERT_TRUE(waitFor([&] { return !apply->isEnabled() && manager->chooseToolbarItem()->isEnabled(); }))
        << "the save did not end";
    screenshotOf(*manager, "manage-saved");
}

} // namespace
