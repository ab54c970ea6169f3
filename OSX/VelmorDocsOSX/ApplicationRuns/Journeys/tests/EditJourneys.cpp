// The editing journeys through the real window: a new folder, a rename,
// copy, cut and paste within the server and from a local folder, a delete,
// drag and drop inside the column browser and the outline, and a file
// dropped from the desktop onto a folder. Each changes the server's tree
// (checked on the server's own models) and the window follows.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Journeys/tests/JourneyTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/FileOperationConfirmationWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/GetNewNameWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ServerActionErrorWindowController.h"

#include "TestSupport/Loopback/ServerActionModel.h"
#include "TestSupport/Loopback/SyncListModel.h"
#include "TestSupport/Loopback/UploadModel.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>

#include <boost/filesystem/operations.hpp>

#include <fstream>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Texts = std::vector<std::string>;

bool contains(const Texts& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The menu's row texts, the open levels indented.
Texts menuTexts(QTreeView* menu)
{
    // Serves the failure messages: for a closed row titled Libraries it gives just "Libraries",
    // for an open one also "  Browse Network" and its siblings, two more spaces for each level
    // down.
    Texts texts;
    // A std::function rather than a plain lambda variable, because the body calls itself by name.
    const std::function<void(const QModelIndex&, const std::string&)> walk = [&](const QModelIndex& parent,
                                                                                 const std::string& indent) {
        for (int row = 0; row < menu->model()->rowCount(parent); ++row) {
            const QModelIndex index = menu->model()->index(row, 0, parent);
            texts.push_back(indent + index.data().toString().toStdString());
            // Rows below a closed level are left out, so a title missing from this list may still
            // be in the model.
            if (menu->isExpanded(index)) {
                walk(index, indent + "  ");
            }
        }
    };
    walk({}, "");
    return texts;
}

// The left menu's row of that title below a row titled `under` (at any
// level), the levels on the way opened.
QModelIndex menuEntry(LeftMenuOutlineView* menu, const std::string& under, const std::string& entry)
{
    // Depth first, each row tested before the rows below it, so with equal titles the first one
    // from the top of the menu wins.
    const std::function<QModelIndex(const QModelIndex&, const std::string&)> find =
        [&](const QModelIndex& parent, const std::string& title) -> QModelIndex {
        for (int row = 0; row < menu->model()->rowCount(parent); ++row) {
            const QModelIndex index = menu->model()->index(row, 0, parent);
            if (index.data().toString().toStdString() == title) {
                return index;
            }
            // Closed branches are not searched, so the callers below must expand a level before
            // they can find anything in it.
            if (menu->isExpanded(index)) {
                if (const QModelIndex below = find(index, title); below.isValid()) {
                    return below;
                }
            }
        }
        return {};
    };
    QModelIndex header;
    // Every pass opens the top-level rows again and searches from the root, because rows may still
    // be arriving while the events are pumped. A header deeper than the second level is found when
    // the levels above it are already open.
    pumpQtUntil([&] {
        for (int row = 0; row < menu->model()->rowCount(); ++row) {
            menu->expand(menu->model()->index(row, 0));
        }
        // The assignment inside the condition keeps the row for use after the wait; whether the
        // wait timed out is read from the index, not from pumpQtUntil's result.
        return (header = find({}, under)).isValid();
    }, 60s);
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and the invalid index tells the caller to stop.
    if (!header.isValid()) {
        ADD_FAILURE() << "no menu row " << under << " in " << ::testing::PrintToString(menuTexts(menu));
        return {};
    }
    QModelIndex found;
    pumpQtUntil([&] {
        if (!menu->isExpanded(header)) {
            menu->expand(header);
        }
        // The search starts below the header, so an entry of the same title under another header
        // is not taken.
        return (found = find(header, entry)).isValid();
    }, 60s);
    if (!found.isValid()) {
        ADD_FAILURE() << "no menu row " << entry << " below " << under << " in "
                      << ::testing::PrintToString(menuTexts(menu));
    }
    return found;
}

// The child row of that title below the parent, once listed.
QModelIndex childRow(QAbstractItemModel* model, const QModelIndex& parent, const std::string& title,
                     std::chrono::milliseconds patience = 60s)
{
    // Looks the row up afresh on each pass and does not click it. On a timeout the result is an
    // invalid index with no failure recorded, so the caller has to check it. Of several rows with
    // the same title the last one is returned, as the loop does not break.
    QModelIndex row;
    pumpQtUntil([&] {
        row = {};
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            if (index.data().toString().toStdString() == title) {
                row = index;
            }
        }
        return row.isValid();
    }, patience);
    return row;
}

Texts childTitles(QAbstractItemModel* model, const QModelIndex& parent)
{
    // Reads what the model holds at this moment without waiting, so callers that expect a change
    // put it inside a wait.
    Texts titles;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        titles.push_back(model->index(r, 0, parent).data().toString().toStdString());
    }
    return titles;
}

// Answers the next confirmation window with OK (or Cancel), from inside its
// own modal loop, after the shot of it; the question it asked.
class ConfirmationAnswer {
public:
    using Shot = std::function<void(QWidget&)>;
    // Has to exist before the command that opens the window: a modal loop holds up the code that
    // started it, and only a timer already running can click from within. It answers one window
    // and then stops, so each expected confirmation needs its own object, and leaving its scope
    // ends the watch.
    explicit ConfirmationAnswer(Shot shot, bool ok = true)
    {
        QObject::connect(&watch_, &QTimer::timeout, &watch_, [this, ok, shot = std::move(shot)] {
            // With no modal window the pointer is null and the cast gives null too; a modal window
            // of another type is left alone, and the timer looks again at the next tick.
            auto* window = dynamic_cast<FileOperationConfirmationWindowController*>(QApplication::activeModalWidget());
            if (!window || !window->isVisible()) {
                return;
            }
            // Stopped before the shot and the click, so that a tick arriving while either of them
            // runs events cannot answer a second time.
            watch_.stop();
            // Read before the click, which closes the window, and before answered is set, so
            // whoever sees answered also finds the question filled in.
            question = window->descriptionField()->text().toStdString();
            if (shot) {
                shot(*window);
            }
            QTest::mouseClick(ok ? window->okButton() : window->cancelButton(), Qt::LeftButton);
            answered = true;
        });
        watch_.start(20);
    }

    bool answered = false;
    std::string question;

private:
    QTimer watch_;
};

} // namespace

namespace VelmorTest {

// The editing steps of a journey, over the fixture's window: places reached
// through Browse Network, rows clicked, menu commands, the name window.
class EditSteps {
public:
    // Borrows the menu, the browser and the delegate without owning them, so the object must not
    // outlive the fixture's window.
    EditSteps(LeftMenuOutlineView* menu, QVBrowser* browser, QVAppDelegate& delegate)
        : menu_(menu), browser_(browser), delegate_(delegate)
    {
    }

    // Browse Network › All Files, then the folders of the path in the columns;
    // the last folder's index.
    QModelIndex browseTo(const Texts& folders)
    {
        // browseTo({"Contracts"}) clicks Browse Network, then All Files if the root shows that
        // group, then the channel, then Contracts. Each click brings up the column in which the
        // next title is looked for.
        const QModelIndex network = menuEntry(menu_, "Libraries", "Browse Network");
        EXPECT_TRUE(network.isValid()) << "no Browse Network in the left menu";
        if (!network.isValid()) {
            return {};
        }
        clickIndex(menu_, network);
        // The network's root lists the channel, or the group that holds it.
        QModelIndex parent;
        QAbstractItemView* first = columnOf(browser_, {});
        EXPECT_TRUE(first) << "no first column";
        if (!first) {
            return {};
        }
        // Waits for either of the two possible roots. A timeout is not reported here: the check
        // below then tries All Files, and open() reports the missing row with the titles that were
        // listed.
        pumpQtUntil([&] {
            const Texts shown = childTitles(first->model(), {});
            return contains(shown, DemoSampleTree::ChannelName) || contains(shown, "All Files");
        }, 60s);
        // When the root lists the channel itself, parent stays invalid, which stands for the root,
        // and the path starts in the first column.
        if (!contains(childTitles(first->model(), {}), DemoSampleTree::ChannelName)) {
            parent = open({}, "All Files");
            if (!parent.isValid()) {
                return {};
            }
        }
        // For {"Contracts"} the path is the channel's name followed by Contracts; for no folders
        // it is the channel alone, whose index is then returned.
        Texts path{DemoSampleTree::ChannelName};
        path.insert(path.end(), folders.begin(), folders.end());
        for (const std::string& title : path) {
            parent = open(parent, title);
            if (!parent.isValid()) {
                return {};
            }
        }
        return parent;
    }

    // A click on the titled row of the column listing the parent; the row.
    QModelIndex open(const QModelIndex& parent, const std::string& title)
    {
        // An invalid parent means the first column. For any other parent its column must already
        // be showing, so the parent is opened first.
        QAbstractItemView* column = columnOf(browser_, parent);
        EXPECT_TRUE(column) << "no column for " << title;
        if (!column) {
            return {};
        }
        // Waits until the listing has arrived, up to childRow's default of 60 seconds, so a caller
        // can open a folder and ask for a child right away.
        const QModelIndex row = childRow(column->model(), parent, title);
        EXPECT_TRUE(row.isValid()) << "no row " << title << " in " << ::testing::PrintToString(childTitles(column->model(), parent))
                                   << "; " << listingState(browser_);
        if (row.isValid()) {
            clickIndex(column, row);
        }
        return row;
    }

    // The name window the program shows for a new folder or a rename, with
    // the name typed over its proposal and OK clicked.
    bool answerName(const std::string& name, const std::function<void(QWidget&)>& shot)
    {
        // Called after the menu command has returned, unlike ConfirmationAnswer, which is set up
        // beforehand. The pointer is read from the delegate on each pass, because the window may
        // not exist yet when the wait begins.
        GetNewNameWindowController* window = nullptr;
        if (!pumpQtUntil([&] {
                window = delegate_.getName.get();
                return window && window->isVisible();
            }, 30s)) {
            ADD_FAILURE() << "no name window";
            return false;
        }
        QLineEdit* field = window->userInput();
        // Selects the proposed name so that the typing replaces it; otherwise the new name would
        // be mixed with the old one.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromStdString(name));
        // Not fatal: if OK stays off, the click below has no effect, the window stays open and the
        // function returns false.
        EXPECT_TRUE(pumpQtUntil([&] { return window->okButton()->isEnabled(); }, 10s)) << "OK stays off for " << name;
        // Called without a check for an empty function, so a shot must be passed.
        shot(*window);
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        // True once the window has closed, which says nothing yet about the server; the tests wait
        // for that separately.
        return pumpQtUntil([&] { return !window->isVisible(); }, 10s);
    }

private:
    LeftMenuOutlineView* menu_;
    QVBrowser* browser_;
    QVAppDelegate& delegate_;
};

} // namespace VelmorTest

namespace {

// A local file as a user's desktop holds it.
std::string localFile(const boost::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    const boost::filesystem::path file = folder / name;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is handed out. Binary mode keeps the line ends as given, and the tests later
    // compare the upload with the same string.
    std::ofstream(file.string(), std::ios::binary) << bytes;
    return file.string();
}

// The data a file manager's drag or copy carries: the files' URLs.
QMimeData* desktopData(const std::string& path)
{
    // The caller owns the result: the clipboard takes it over in setMimeData, while the drop test
    // holds it in a unique_ptr.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    return data;
}

// A drag of the desktop's data over a view's row, as the window system hands
// it to the view: enter, move, and the drop when the view takes it.
bool dropOnRow(QAbstractItemView* view, const QModelIndex& row, const QMimeData& data)
{
    // The row's rectangle is in viewport coordinates, which is why the events are sent to the
    // viewport and not to the view. The row has to be laid out and on screen for its centre to
    // mean anything.
    const QPoint at = view->visualRect(row).center();
    QWidget* viewport = view->viewport();
    // The events keep a pointer to the data and do not take it over, so it has to live until the
    // drop has been handled.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // sendEvent returns after the view has handled the event, so its answer can be read at once.
    // The answer to the move counts, as it depends on the row under the pointer; on a refusal the
    // leave event lets the view end its drag state, and no drop is sent.
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

// A row dragged with the mouse through the view's own drag: the press and
// the moves start the view's drag, and while it runs the pointer goes to the
// target row and lets go there. The number of pointer steps made while the
// drag ran.
int dragWithTheMouse(QAbstractItemView* from, const QModelIndex& source, QAbstractItemView* to,
                     const QModelIndex& target)
{
    // Both points are taken before the press, while no drag has changed the view yet.
    const QPoint start = from->visualRect(source).center();
    const QPoint end = to->visualRect(target).center();
    int step = 0;
    QTimer hand;
    // The drag runs its own event loop inside the last mouseMove below, so the code after that
    // line cannot move the pointer; this timer does it from within the loop.
    QObject::connect(&hand, &QTimer::timeout, &hand, [&] {
        // The item view creates its QDrag as its own child, so finding one shows that the drag has
        // begun. Earlier ticks do nothing and do not count.
        if (!from->findChild<QDrag*>()) {
            return;
        }
        // Steps 0, 1 and 2 move to the target, each one pixel further so that the position really
        // changes. The fourth tick, at step 3, releases the button, and step ends at 4, the number
        // the tests ask for.
        if (step < 3) {
            QTest::mouseMove(to->viewport(), end + QPoint(step, 0));
        } else {
            hand.stop();
            QTest::mouseRelease(to->viewport(), Qt::LeftButton, Qt::NoModifier, end);
        }
        ++step;
    });
    // Started before the press, since nothing after the move that starts the drag runs until the
    // drag is over.
    hand.start(40);
    QTest::mousePress(from->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Two small pixels first, then a move well past the start distance: with a distance of 10 the
    // second one lies 40 pixels to the right of the press, which the view takes for a drag and not
    // for a click.
    QTest::mouseMove(from->viewport(), start + QPoint(2, 0));
    QTest::mouseMove(from->viewport(), start + QPoint(4 * QApplication::startDragDistance(), 2));
    hand.stop();
    // Without a drag the press is still down.
    if (step == 0) {
        QTest::mouseRelease(from->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    }
    return step;
}

// ---------------------------------------------------------------------------

// A child of the folder by name, as the server now holds it.
std::optional<SyncListModel::ServerNode> serverChild(const DemoSampleTree& tree, std::int64_t folder,
                                                     const std::string& name)
{
    // Returns a copy of the node, so it stays usable while the server goes on changing its tree.
    for (const auto& [id, node] : tree.nodes.tree()) {
        // The folder is wrapped in an optional for the comparison, so nodes without a parent do
        // not match any folder id.
        if (node.channelParent == std::optional<std::int64_t>(folder) && node.name == name) {
            return node;
        }
    }
    return std::nullopt;
}

// The names of a folder's children as the server now holds them.
Texts serverChildNames(const DemoSampleTree& tree, std::int64_t folder)
{
    // Direct children only, in the order of the server's records; used in the failure messages to
    // show what did arrive.
    Texts names;
    for (const auto& [id, node] : tree.nodes.tree()) {
        if (node.channelParent == std::optional<std::int64_t>(folder)) {
            names.push_back(node.name);
        }
    }
    return names;
}

std::optional<std::int64_t> serverParentOf(const DemoSampleTree& tree, std::int64_t id)
{
    // Kept in a local variable so that the iterator found below stays valid while it is read.
    const auto records = tree.nodes.tree();
    const auto found = records.find(id);
    // An empty result means either that the id is gone or that the node has no parent; tests
    // comparing with a given folder fail in both cases.
    return found == records.end() ? std::nullopt : found->second.channelParent;
}

// Whether the server holds an upload of these bytes by that name in the folder.
bool uploadedInto(const DemoSampleTree& tree, std::int64_t folder, const std::string& name, const std::string& bytes)
{
    // Looks at the record of uploads, not at the tree that serverChild reads, so the tests check
    // both. Only the newest version counts, and a document without versions is passed over before
    // back() is called on it.
    for (const UploadModel::Document& document : tree.uploads.documents()) {
        if (document.name == name && document.parent == folder && !document.versions.empty()
            && document.versions.back().bytes == bytes) {
            return true;
        }
    }
    return false;
}

// The synced library in the left menu, clicked: its members in the first column.
void openLibrary(LeftMenuOutlineView* menu)
{
    // A failed ASSERT leaves just this function, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    const QModelIndex library = menuEntry(menu, "Libraries", DemoSampleTree::LibraryName);
    ASSERT_TRUE(library.isValid());
    clickIndex(menu, library);
}

TEST_F(Journey, CreatesAFolderAndRenamesADocument)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    EditSteps steps(leftMenu(), browser(), *delegate);
    // The ids are looked up by path before anything changes; afterwards they still find the nodes
    // whose names or parents are different by then.
    const std::int64_t onboardingId = tree.idOf("Handbook/Onboarding");
    const std::int64_t weekId = tree.idOf("Handbook/Onboarding/First week.txt");
    ASSERT_TRUE(onboardingId && weekId);

    // New Folder in the synced library's Onboarding folder.
    ASSERT_NO_FATAL_FAILURE(openLibrary(leftMenu()));
    const QModelIndex onboarding = steps.open({}, "Onboarding");
    ASSERT_TRUE(onboarding.isValid());
    // The folder's content has to be listed before the command, so that the new row is seen to
    // join an existing listing.
    ASSERT_TRUE(childRow(browser()->model(), onboarding, "First week.txt").isValid());
    screenshot("onboarding-selected");
    // The command acts on the row clicked last, here Onboarding, and the check on the server below
    // looks for the folder under that id.
    ASSERT_TRUE(chooseFromMenuBar(MenuCommand::createFolder)) << "File › New Folder is off";
    ASSERT_TRUE(steps.answerName("Mentoring", shotOf("new-folder-named")));
    ASSERT_TRUE(waitFor([&] { return serverChild(tree, onboardingId, "Mentoring").has_value(); }));
    // The assertion above has shown that the child exists, so it can be dereferenced; having no
    // file tells a folder from a document.
    EXPECT_FALSE(serverChild(tree, onboardingId, "Mentoring")->file);
    ASSERT_TRUE(childRow(browser()->model(), onboarding, "Mentoring").isValid())
        << "the column does not show the new folder: "
        << ::testing::PrintToString(childTitles(browser()->model(), onboarding));
    screenshot("new-folder-shown");

    // Rename a document in Onboarding.
    const QModelIndex week = steps.open(onboarding, "First week.txt");
    ASSERT_TRUE(week.isValid());
    screenshot("document-selected");
    ASSERT_TRUE(chooseFromMenuBar(MenuCommand::rename)) << "File › Rename is off";
    ASSERT_TRUE(steps.answerName("First fortnight.txt", shotOf("rename-named")));
    // Looked up by id and not by name, which shows that the same node was renamed rather than
    // replaced by a new one.
    ASSERT_TRUE(waitFor([&] {
        const auto records = tree.nodes.tree();
        const auto found = records.find(weekId);
        return found != records.end() && found->second.name == "First fortnight.txt";
    }));
    EXPECT_EQ(tree.nodes.tree().at(weekId).channelParent, std::optional<std::int64_t>(onboardingId));
    ASSERT_TRUE(childRow(browser()->model(), onboarding, "First fortnight.txt").isValid())
        << ::testing::PrintToString(childTitles(browser()->model(), onboarding));
    // Checked after the new title has appeared: the row must have changed its title, not gained a
    // second row beside it.
    EXPECT_FALSE(contains(childTitles(browser()->model(), onboarding), "First week.txt"));
    EXPECT_FALSE(ServerActionErrorWindowController::current());
    screenshot("renamed-shown");
}

TEST_F(Journey, CopiesCutsAndPastesWithinTheServerAndFromALocalFolder)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    EditSteps steps(leftMenu(), browser(), *delegate);
    const std::int64_t handbookId = tree.idOf("Handbook");
    const std::int64_t onboardingId = tree.idOf("Handbook/Onboarding");
    const std::int64_t welcomeId = tree.idOf("Handbook/Welcome.txt");
    const std::int64_t travelId = tree.idOf("Handbook/Travel policy.txt");
    ASSERT_TRUE(handbookId && onboardingId && welcomeId && travelId);
    ASSERT_NO_FATAL_FAILURE(openLibrary(leftMenu()));
    // One model serves the columns, so the children of Onboarding can be read through it whichever
    // column shows them.
    QAbstractItemModel* model = browser()->model();

    // Copy a document of the library, paste it into Onboarding.
    ASSERT_TRUE(steps.open({}, "Welcome.txt").isValid());
    ASSERT_TRUE(chooseFromMenuBar(MenuCommand::copy)) << "Edit › Copy is off";
    screenshot("welcome-copied");
    // Persistent, because this index is used to the end of the test while documents are pasted and
    // one is moved out of the same list. If a row above Onboarding goes, a plain index would point
    // one row too far down.
    const QPersistentModelIndex onboarding = steps.open({}, "Onboarding");
    ASSERT_TRUE(onboarding.isValid());
    {
        // The block ends the watch with this paste, so the object cannot answer the confirmation
        // of a later step.
        ConfirmationAnswer confirm(shotOf("paste-confirmation"));
        ASSERT_TRUE(chooseFromMenuBar(MenuCommand::paste)) << "Edit › Paste is off";
        ASSERT_TRUE(waitFor([&] { return confirm.answered; })) << "no confirmation";
        EXPECT_NE(confirm.question.find("Welcome.txt"), std::string::npos) << confirm.question;
    }
    ASSERT_TRUE(waitFor([&] { return serverChild(tree, onboardingId, "Welcome.txt").has_value(); }))
        << ::testing::PrintToString(serverChildNames(tree, onboardingId));
    // The original keeps its id and its parent; the Welcome.txt found in Onboarding is therefore
    // another node.
    EXPECT_EQ(serverParentOf(tree, welcomeId), std::optional<std::int64_t>(handbookId)) << "a copy leaves the original";
    ASSERT_TRUE(childRow(model, onboarding, "Welcome.txt").isValid())
        << ::testing::PrintToString(childTitles(model, onboarding));
    screenshot("welcome-pasted-into-onboarding");

    // Cut a document of the library, paste it into Onboarding: it moves.
    ASSERT_TRUE(steps.open({}, "Travel policy.txt").isValid());
    ASSERT_TRUE(chooseFromMenuBar(MenuCommand::cut)) << "Edit › Cut is off";
    ASSERT_TRUE(steps.open({}, "Onboarding").isValid());
    {
        ConfirmationAnswer confirm(shotOf("move-confirmation"));
        ASSERT_TRUE(chooseFromMenuBar(MenuCommand::paste));
        ASSERT_TRUE(waitFor([&] { return confirm.answered; })) << "no confirmation";
        EXPECT_NE(confirm.question.find("Travel policy.txt"), std::string::npos) << confirm.question;
    }
    // Here the same id changes its parent, which tells a move from a copy followed by a delete.
    ASSERT_TRUE(waitFor([&] { return serverParentOf(tree, travelId) == std::optional<std::int64_t>(onboardingId); }));
    EXPECT_FALSE(serverChild(tree, handbookId, "Travel policy.txt").has_value());
    ASSERT_TRUE(childRow(model, onboarding, "Travel policy.txt").isValid())
        << ::testing::PrintToString(childTitles(model, onboarding));
    screenshot("travel-policy-moved-into-onboarding");

    // A file copied in a local folder, pasted into Onboarding: uploaded there.
    TempDir desktop;
    const std::string checklist = "Checklist: badge, laptop, keys.\n";
    // Replaces what the cut left on the clipboard, so the next paste can only mean the local file.
    // The folder desktop lives to the end of the test, so the file is still there while it is
    // being uploaded.
    QGuiApplication::clipboard()->setMimeData(desktopData(localFile(desktop.path(), "Checklist.txt", checklist)));
    ASSERT_TRUE(steps.open({}, "Onboarding").isValid());
    {
        ConfirmationAnswer confirm(shotOf("local-paste-confirmation"));
        ASSERT_TRUE(chooseFromMenuBar(MenuCommand::paste)) << "Edit › Paste is off for a local file";
        // Not fatal, so the test goes on and also reports whether the upload came about without a
        // question.
        EXPECT_TRUE(waitFor([&] { return confirm.answered; }, 10s)) << "no confirmation";
    }
    ASSERT_TRUE(waitFor([&] { return uploadedInto(tree, onboardingId, "Checklist.txt", checklist); }, 120s))
        << "not uploaded: " << ::testing::PrintToString(serverChildNames(tree, onboardingId));
    EXPECT_TRUE(waitFor([&] { return serverChild(tree, onboardingId, "Checklist.txt").has_value(); }))
        << "not in the server's tree: " << ::testing::PrintToString(serverChildNames(tree, onboardingId));
    ASSERT_TRUE(childRow(model, onboarding, "Checklist.txt").isValid())
        << ::testing::PrintToString(childTitles(model, onboarding));
    screenshot("local-file-pasted-into-onboarding");
}

TEST_F(Journey, DeletesADocumentAfterTheConfirmation)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    EditSteps steps(leftMenu(), browser(), *delegate);
    const std::int64_t setupId = tree.idOf("Handbook/Onboarding/IT setup.txt");
    ASSERT_TRUE(setupId);
    // Reads the tree anew on each call and asks by id, so a renamed or moved document would still
    // count as held.
    const auto held = [&] { return tree.nodes.tree().count(setupId) == 1; };

    ASSERT_NO_FATAL_FAILURE(openLibrary(leftMenu()));
    const QModelIndex onboarding = steps.open({}, "Onboarding");
    ASSERT_TRUE(onboarding.isValid());
    ASSERT_TRUE(steps.open(onboarding, "IT setup.txt").isValid());
    screenshot("setup-selected");

    // Cancel first: nothing is sent (the one action the server gets is the
    // confirmed one below).
    {
        // The false makes the helper click Cancel; the question must name the document here as
        // well.
        ConfirmationAnswer cancel(shotOf("delete-confirmation"), false);
        ASSERT_TRUE(chooseFromMenuBar(MenuCommand::deleteItem)) << "File › Delete is off";
        ASSERT_TRUE(waitFor([&] { return cancel.answered; })) << "no confirmation";
        EXPECT_NE(cancel.question.find("IT setup.txt"), std::string::npos) << cancel.question;
    }
    EXPECT_TRUE(held()) << "deleted though cancelled";

    {
        ConfirmationAnswer confirm(shotOf("delete-confirmed"));
        ASSERT_TRUE(chooseFromMenuBar(MenuCommand::deleteItem));
        ASSERT_TRUE(waitFor([&] { return confirm.answered; })) << "no confirmation";
    }
    ASSERT_TRUE(waitFor([&] { return !held(); })) << "the server still holds it";
    QAbstractItemModel* model = browser()->model();
    // childRow waits for a row to appear, so a disappearance needs its own wait on the titles.
    ASSERT_TRUE(waitFor([&] { return !contains(childTitles(model, onboarding), "IT setup.txt"); }))
        << ::testing::PrintToString(childTitles(model, onboarding));
    // The neighbour must still be listed; without this an emptied column would pass the check
    // above.
    EXPECT_TRUE(contains(childTitles(model, onboarding), "First week.txt"));
    // Counts over the whole test. The look at the tree right after Cancel could come too early to
    // see a late delete, but a request sent for it would make this 2.
    EXPECT_EQ(demoRequests("POST", ServerActionModel::PerformActionPath), 1u) << "the cancelled delete was sent";
    EXPECT_FALSE(ServerActionErrorWindowController::current());
    screenshot("setup-deleted");
}

TEST_F(Journey, DragsADocumentOntoAFolderInTheColumnsAndInTheOutline)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    EditSteps steps(leftMenu(), browser(), *delegate);
    const std::int64_t onboardingId = tree.idOf("Handbook/Onboarding");
    ASSERT_TRUE(onboardingId);

    // In the columns: Welcome from the library's column onto Onboarding.
    ASSERT_NO_FATAL_FAILURE(openLibrary(leftMenu()));
    QAbstractItemView* members = columnOf(browser(), {});
    ASSERT_TRUE(members);
    // childRow finds the rows without clicking them, so neither is opened before the drag begins.
    const QModelIndex welcome = childRow(browser()->model(), {}, "Welcome.txt");
    const QModelIndex onboarding = childRow(browser()->model(), {}, "Onboarding");
    ASSERT_TRUE(welcome.isValid() && onboarding.isValid());
    screenshot("before-the-drag");
    {
        ConfirmationAnswer confirm(shotOf("drop-confirmation"));
        // Four steps are three moves and the release; fewer mean that the drag ended early or did
        // not start.
        EXPECT_GE(dragWithTheMouse(members, welcome, members, onboarding), 4) << "the drag did not run to its drop";
        ASSERT_TRUE(waitFor([&] { return confirm.answered; }, 30s)) << "the drop asked nothing";
        EXPECT_NE(confirm.question.find("Welcome.txt"), std::string::npos) << confirm.question;
    }
    // Asked by name below the target folder, so it holds whether the drop copies the document or
    // moves it.
    ASSERT_TRUE(waitFor([&] { return serverChild(tree, onboardingId, "Welcome.txt").has_value(); }))
        << ::testing::PrintToString(serverChildNames(tree, onboardingId));
    const QModelIndex opened = steps.open({}, "Onboarding");
    ASSERT_TRUE(opened.isValid());
    ASSERT_TRUE(childRow(browser()->model(), opened, "Welcome.txt").isValid())
        << ::testing::PrintToString(childTitles(browser()->model(), opened));
    screenshot("dropped-in-the-columns");

    // In the outline, at the library: Office map onto Onboarding.
    ASSERT_NO_FATAL_FAILURE(openLibrary(leftMenu()));
    QAbstractButton* outlineButton = mainWindow().viewTypeSegment->button(1);
    ASSERT_TRUE(outlineButton);
    QTest::mouseClick(outlineButton, Qt::LeftButton);
    // The outline is fetched and searched after the switch of view has taken effect.
    ASSERT_TRUE(waitFor([&] { return mainWindow().currentViewController == mainWindow().outlineViewController.get(); }));
    QTreeView* rows = outline();
    QModelIndex map;
    QModelIndex onboardingRow;
    // The rows are looked up on each pass, as the outline may still be filling. The rectangle must
    // be valid too, because the drag takes its start point from it.
    ASSERT_TRUE(waitFor([&] {
        map = findRow(rows, "Office map.png");
        onboardingRow = findRow(rows, "Onboarding");
        return map.isValid() && onboardingRow.isValid() && rows->visualRect(map).isValid();
    })) << ::testing::PrintToString(rowTexts(rows));
    screenshot("outline-before-the-drag");
    {
        ConfirmationAnswer confirm(shotOf("outline-drop-confirmation"));
        EXPECT_GE(dragWithTheMouse(rows, map, rows, onboardingRow), 4) << "the outline's drag did not run";
        ASSERT_TRUE(waitFor([&] { return confirm.answered; }, 30s)) << "the outline's drop asked nothing";
        EXPECT_NE(confirm.question.find("Office map.png"), std::string::npos) << confirm.question;
    }
    ASSERT_TRUE(waitFor([&] { return serverChild(tree, onboardingId, "Office map.png").has_value(); }))
        << ::testing::PrintToString(serverChildNames(tree, onboardingId));
    // Looked up again rather than taken from onboardingRow, since the drop may have changed the
    // rows in between.
    rows->expand(findRow(rows, "Onboarding"));
    ASSERT_TRUE(waitFor([&] {
        const QModelIndex folder = findRow(rows, "Onboarding");
        return folder.isValid() && contains(childTitles(rows->model(), folder), "Office map.png");
    })) << ::testing::PrintToString(rowTexts(rows));
    screenshot("dropped-in-the-outline");
}

TEST_F(Journey, DropsAFileFromTheDesktopOntoAFolder)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    EditSteps steps(leftMenu(), browser(), *delegate);
    const std::int64_t contractsId = tree.idOf("Contracts");
    const std::int64_t currentId = tree.idOf("Contracts/2026");
    ASSERT_TRUE(contractsId && currentId);

    const QModelIndex contracts = steps.browseTo({"Contracts"});
    ASSERT_TRUE(contracts.isValid());
    // The column that lists the content of Contracts, where the row 2026 is. That row is not
    // clicked before the drop, so the file lands on a closed folder.
    QAbstractItemView* column = columnOf(browser(), contracts);
    ASSERT_TRUE(column);
    const QModelIndex current = childRow(browser()->model(), contracts, "2026");
    ASSERT_TRUE(current.isValid());
    screenshot("contracts-shown");

    TempDir desktop;
    const std::string bytes = "Parking permit for the new office, valid from March.\n";
    // Dropping does not hand the data over as the clipboard does, so it is owned here and outlives
    // the events that point to it.
    std::unique_ptr<QMimeData> data(desktopData(localFile(desktop.path(), "Parking permit.txt", bytes)));
    {
        ConfirmationAnswer confirm(shotOf("desktop-drop-confirmation"));
        // False if the view refuses the move over the row or does not accept the drop itself.
        ASSERT_TRUE(dropOnRow(column, current, *data)) << "the folder's row refused the file";
        EXPECT_TRUE(waitFor([&] { return confirm.answered; }, 10s)) << "no confirmation";
    }
    ASSERT_TRUE(waitFor([&] { return uploadedInto(tree, currentId, "Parking permit.txt", bytes); }, 120s))
        << "not uploaded: " << ::testing::PrintToString(serverChildNames(tree, currentId));
    EXPECT_TRUE(waitFor([&] { return serverChild(tree, currentId, "Parking permit.txt").has_value(); }))
        << "not in the server's tree: " << ::testing::PrintToString(serverChildNames(tree, currentId));
    // Opened only now, to see that the column lists the file the server already holds.
    const QModelIndex opened = steps.open(contracts, "2026");
    ASSERT_TRUE(opened.isValid());
    ASSERT_TRUE(childRow(browser()->model(), opened, "Parking permit.txt").isValid())
        << ::testing::PrintToString(childTitles(browser()->model(), opened));
    screenshot("dropped-file-shown");
}

} // namespace
