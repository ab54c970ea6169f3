// The browsing journeys through the real window: the channel's folders
// from the left menu in the columns and the outline, with back, forward and
// the path bar's crumbs; each row's own context menu and its commands; a
// document reached through a library and through Browse Network, previewed
// in the pane and the preview window, opened in another program (and with
// none to take it) and sent by e-mail; and a search, its results and an
// empty result, online and offline.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Journeys/tests/JourneyTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SearchHeaderViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PropertyWrapper.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/QVPreviewAdapter.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/EditingManager.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "TestSupport/Qt/ScratchXdgTree.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <map>
#include <sstream>

using namespace std::chrono_literals;

namespace browse_journeys {

using namespace VelmorTest;
using Texts = std::vector<std::string>;

std::string fileText(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a user reads in the window, gathered from its widgets.
class BrowseSight {
public:
    explicit BrowseSight(MainWindowController& window) : window_(window) {}

    // The current place's names, its root included.
    Texts place() const
    {
        Texts names;
        if (window_.previousPaths.empty()) {
            return names;
        }
        for (const auto& item : window_.previousPaths.back()->nodeItems()) {
            names.push_back(item ? item->name() : std::string("(none)"));
        }
        return names;
    }
    Texts pathBar() const
    {
        Texts titles;
        for (const auto& cell : window_.pathBar->mutablePathComponentCells()) {
            titles.push_back(cell->title().toStdString());
        }
        return titles;
    }
    // The preview pane's property rows, "Title: value".
    std::map<std::string, std::string> previewRows() const
    {
        std::map<std::string, std::string> rows;
        if (const auto& pane = window_.sharedPreviewController) {
            for (const auto& row : pane->properties()) {
                rows[row->propertyTitle()] = row->propertyValue();
            }
        }
        return rows;
    }
    std::string previewName() const
    {
        const auto rows = previewRows();
        const auto found = rows.find("Name");
        return found == rows.end() ? std::string() : found->second;
    }
    bool thumbnailShown() const
    {
        const auto& pane = window_.sharedPreviewController;
        return pane && pane->thumbnailShown();
    }

private:
    MainWindowController& window_;
};

// The outline's cell text of the row in the column headed so.
std::string outlineCell(QTreeView* outline, const QModelIndex& row, const std::string& header)
{
    QAbstractItemModel* model = outline->model();
    for (int column = 0; column < model->columnCount(row.parent()); ++column) {
        if (model->headerData(column, Qt::Horizontal).toString().toStdString() == header) {
            return model->index(row.row(), column, row.parent()).data().toString().toStdString();
        }
    }
    return "(no column " + header + ")";
}

bool contains(const Texts& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<std::string> itemTexts(const std::vector<MenuItem>& items)
{
    std::vector<std::string> texts;
    for (const MenuItem& item : items) {
        texts.push_back(item.text);
    }
    return texts;
}

bool enabledIn(const std::vector<MenuItem>& items, const std::string& text)
{
    return std::any_of(items.begin(), items.end(),
                       [&](const MenuItem& item) { return item.text == text && item.enabled; });
}

// The view's rows at its root.
Texts topRows(QAbstractItemView* view)
{
    Texts texts;
    for (int row = 0; view && view->model() && row < view->model()->rowCount(view->rootIndex()); ++row) {
        texts.push_back(view->model()->index(row, 0, view->rootIndex()).data().toString().toStdString());
    }
    return texts;
}

// The left menu's entry below the section header, opened when closed.
QModelIndex menuEntry(LeftMenuOutlineView* menu, const std::string& section, const std::string& entry)
{
    QModelIndex header;
    EXPECT_TRUE(pumpQtUntil([&] {
        header = {};
        for (int row = 0; row < menu->model()->rowCount(); ++row) {
            const QModelIndex index = menu->model()->index(row, 0);
            if (index.data().toString().toStdString() == section) {
                header = index;
            }
        }
        return header.isValid();
    }, 60s)) << "no section " << section;
    if (!header.isValid()) {
        return {};
    }
    if (!menu->isExpanded(header)) {
        menu->expand(header);
    }
    QModelIndex found;
    EXPECT_TRUE(pumpQtUntil([&] {
        for (int row = 0; row < menu->model()->rowCount(header); ++row) {
            const QModelIndex index = menu->model()->index(row, 0, header);
            if (index.data().toString().toStdString() == entry) {
                found = index;
            }
        }
        return found.isValid();
    }, 60s)) << "no entry " << entry << " below " << section;
    return found;
}

// Local helpers of the browsing journeys.
class BrowseSteps {
public:
    explicit BrowseSteps(QVBrowser* browser) : browser_(browser) {}

    // A click on the row of that title in the column listing the parent;
    // the row.
    QModelIndex open(const QModelIndex& parent, const std::string& title)
    {
        QAbstractItemView* column = columnOf(browser_, parent);
        EXPECT_TRUE(column) << "no column for " << title;
        if (!column) {
            return {};
        }
        QModelIndex row;
        EXPECT_TRUE(pumpQtUntil([&] {
            for (int r = 0; r < column->model()->rowCount(parent); ++r) {
                const QModelIndex index = column->model()->index(r, 0, parent);
                if (index.data().toString().toStdString() == title) {
                    row = index;
                }
            }
            return row.isValid();
        }, 60s)) << "no row " << title << "; " << listingState(browser_);
        if (row.isValid()) {
            clickIndex(column, row);
        }
        return row;
    }

private:
    QVBrowser* browser_;
};

// Libraries › Browse Network in the left menu, clicked.
void openBrowseNetworkIn(LeftMenuOutlineView* menu)
{
    const QModelIndex entry = menuEntry(menu, "Libraries", "Browse Network");
    ASSERT_TRUE(entry.isValid()) << ::testing::PrintToString(topRows(menu));
    clickIndex(menu, entry);
}

// All Files, then the demo's channel, opened in the columns; the channel's
// row.
QModelIndex openChannelIn(QVBrowser* browser)
{
    BrowseSteps steps(browser);
    const QModelIndex allFiles = steps.open({}, "All Files");
    EXPECT_TRUE(allFiles.isValid()) << ::testing::PrintToString(topRows(browser->columns().empty() ? nullptr : browser->columns().front()));
    return allFiles.isValid() ? steps.open(allFiles, DemoSampleTree::ChannelName) : QModelIndex();
}

// Browse Network › All Files › the demo's channel › Reports › Quarterly,
// opened from the left menu; Quarterly's row (its parents are the path).
QModelIndex openQuarterlyIn(LeftMenuOutlineView* menu, QVBrowser* browser)
{
    openBrowseNetworkIn(menu);
    if (::testing::Test::HasFatalFailure()) {
        return {};
    }
    BrowseSteps steps(browser);
    const QModelIndex channel = openChannelIn(browser);
    const QModelIndex reports = channel.isValid() ? steps.open(channel, "Reports") : QModelIndex();
    return reports.isValid() ? steps.open(reports, "Quarterly") : QModelIndex();
}

TEST_F(Journey, BrowsesTheChannelsFoldersFromTheLeftMenuInTheColumnsAndTheOutline)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    BrowseSight sight(mainWindow());
    BrowseSteps steps(browser());

    // The menu's sections as its source gives them: the libraries (Browse
    // Network first, then the synced library), then the recent documents.
    ASSERT_TRUE(menuEntry(leftMenu(), "Libraries", DemoSampleTree::LibraryName).isValid());
    const Texts menu = rowTexts(leftMenu());
    EXPECT_EQ(menu, (Texts{"Libraries", "  Browse Network", "  " + DemoSampleTree::LibraryName, "Recent"}));
    screenshot("left-menu");

    // Browse Network: the channel, then its folders, column after column.
    ASSERT_NO_FATAL_FAILURE(openBrowseNetworkIn(leftMenu()));
    ASSERT_TRUE(waitFor([&] { return sight.place() == Texts{"Browse Network"}; }))
        << ::testing::PrintToString(sight.place());
    screenshot("browse-network");
    const QModelIndex channel = openChannelIn(browser());
    ASSERT_TRUE(channel.isValid());
    const QModelIndex reports = steps.open(channel, "Reports");
    ASSERT_TRUE(reports.isValid());
    const QModelIndex quarterly = steps.open(reports, "Quarterly");
    ASSERT_TRUE(quarterly.isValid());
    QAbstractItemView* quarterColumn = columnOf(browser(), quarterly);
    ASSERT_TRUE(quarterColumn);
    ASSERT_TRUE(waitFor([&] {
        return rowTexts(quarterColumn) == Texts{"Q1 report.txt", "Q2 report.pdf", "Q3 report.txt", "Q4 report.pdf"};
    })) << ::testing::PrintToString(rowTexts(quarterColumn));
    const Texts deepest{"Browse Network", "All Files", DemoSampleTree::ChannelName, "Reports", "Quarterly"};
    ASSERT_TRUE(waitFor([&] { return sight.place() == deepest; })) << ::testing::PrintToString(sight.place());
    EXPECT_EQ(sight.pathBar(), (Texts{"Home", "Browse Network", "All Files", DemoSampleTree::ChannelName, "Reports", "Quarterly"}));
    screenshot("reports-quarterly-in-columns");

    // Back and forward, with the toolbar's buttons.
    QTest::mouseClick(mainWindow().forwardBackSegment->button(0), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return sight.place() == Texts{"Browse Network", "All Files", DemoSampleTree::ChannelName, "Reports"};
    })) << ::testing::PrintToString(sight.place());
    ASSERT_TRUE(waitFor([&] { return browser()->columns().back()->rootIndex() == reports; }));
    screenshot("back-to-reports");
    QTest::mouseClick(mainWindow().forwardBackSegment->button(1), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sight.place() == deepest; })) << ::testing::PrintToString(sight.place());
    ASSERT_TRUE(waitFor([&] { return browser()->columns().back()->rootIndex() == quarterly; }));
    screenshot("forward-to-quarterly");

    // A crumb of the path bar moves the columns to its folder.
    ITPathbar* bar = pathBar();
    const auto frames = bar->segmentFrames();
    ASSERT_EQ(frames.size(), 6u);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, frames[3].center().toPoint());
    ASSERT_TRUE(waitFor([&] {
        return sight.place() == Texts{"Browse Network", "All Files", DemoSampleTree::ChannelName};
    })) << ::testing::PrintToString(sight.place());
    ASSERT_TRUE(waitFor([&] { return browser()->columns().back()->rootIndex() == channel; }))
        << ::testing::PrintToString(rowTexts(browser()->columns().back()));
    EXPECT_TRUE(contains(rowTexts(browser()->columns().back()), "Reports"));
    screenshot("crumb-to-the-channel");

    // The outline shows the same place, its folders and documents with their
    // dates and sizes.
    QAbstractButton* outlineButton = mainWindow().viewTypeSegment->button(1);
    ASSERT_TRUE(outlineButton);
    QTest::mouseClick(outlineButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return mainWindow().currentViewController == mainWindow().outlineViewController.get(); }));
    // The place's folder is the selected row; opened, it lists its folders.
    ASSERT_TRUE(waitFor([&] { return findRow(outline(), DemoSampleTree::ChannelName).isValid(); }))
        << ::testing::PrintToString(rowTexts(outline()));
    outline()->expand(findRow(outline(), DemoSampleTree::ChannelName));
    ASSERT_TRUE(waitFor([&] { return findRow(outline(), "Reports").isValid(); })) << ::testing::PrintToString(rowTexts(outline()));
    const QModelIndex reportsRow = findRow(outline(), "Reports");
    outline()->expand(reportsRow);
    ASSERT_TRUE(waitFor([&] { return findRow(outline(), "Site visit.txt").isValid(); }))
        << ::testing::PrintToString(rowTexts(outline()));
    const QModelIndex visit = findRow(outline(), "Site visit.txt");
    EXPECT_FALSE(outlineCell(outline(), visit, "Date Modified").empty());
    EXPECT_FALSE(outlineCell(outline(), visit, "Size").empty());
    EXPECT_TRUE(outlineCell(outline(), reportsRow, "Size").empty()) << "a folder shows no size";
    screenshot("outline-reports-expanded");

    // A crumb moves the outline too.
    QTest::mouseClick(mainWindow().viewTypeSegment->button(0), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return mainWindow().currentViewController == mainWindow().browseViewController.get(); }));
    screenshot("back-in-columns");
}

TEST_F(Journey, ARightClickGivesTheRowsOwnMenuAndItsCommandsActOnThatRow)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    BrowseSight sight(mainWindow());
    BrowseSteps steps(browser());
    const QModelIndex quarterly = openQuarterlyIn(leftMenu(), browser());
    ASSERT_TRUE(quarterly.isValid());
    const QModelIndex channel = quarterly.parent().parent();
    QAbstractItemView* quarterColumn = columnOf(browser(), quarterly);
    ASSERT_TRUE(quarterColumn);

    // A document: its own menu, with opening and preview.
    QMenu* menu = rightClickRow(quarterColumn, "Q1 report.txt");
    ASSERT_TRUE(menu);
    std::vector<MenuItem> items = menuItems(menu);
    screenshot("document-menu");
    for (const char* entry : {"Open", "Preview", "Share", "Copy"}) {
        EXPECT_TRUE(enabledIn(items, entry)) << entry << " in " << ::testing::PrintToString(items);
    }
    EXPECT_FALSE(contains(itemTexts(items), "New Folder")) << "a document takes no folder";
    // Its Preview shows that document in the preview window.
    ASSERT_TRUE(triggerMenuItem(menu, "Preview"));
    PreviewWindow* panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = delegate->previewPanelManager->previewPanel();
        return panel && panel->isVisible() && panel->currentPreviewItem() && panel->currentPreviewItem()->currentItem()
               && panel->currentPreviewItem()->currentItem()->name() == "Q1 report.txt";
    })) << "the preview window does not show the row's document";
    screenshotOf(*panel, "preview-of-the-row");
    ASSERT_NO_FATAL_FAILURE(pressEscapeIn(*panel));
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    // Without a window manager too, the window it came over is the one in use again.
    EXPECT_TRUE(waitFor([&] { return mainWindow().window()->isActiveWindow(); }, 10s));

    // A folder in a column to the left: its own menu.
    QAbstractItemView* channelColumn = columnOf(browser(), channel);
    ASSERT_TRUE(channelColumn);
    menu = rightClickRow(channelColumn, "Contracts");
    ASSERT_TRUE(menu);
    items = menuItems(menu);
    screenshot("folder-menu");
    // The folder's own menu: nothing of a document's.
    EXPECT_TRUE(enabledIn(items, "Add to Library")) << ::testing::PrintToString(items);
    EXPECT_FALSE(contains(itemTexts(items), "Open")) << ::testing::PrintToString(items);
    EXPECT_FALSE(contains(itemTexts(items), "Preview")) << ::testing::PrintToString(items);
    menu->close();
    EXPECT_TRUE(waitFor([&] { return mainWindow().window()->isActiveWindow(); }, 10s)) << "a closed menu left no window active";

    // A library of the left menu: its own menu.
    const QModelIndex handbook = menuEntry(leftMenu(), "Libraries", DemoSampleTree::LibraryName);
    ASSERT_TRUE(handbook.isValid());
    // The synced library is one this user may not manage: the right click
    // makes it the place, and a menu, when it has one, is the library's.
    menu = rightClickRow(leftMenu(), DemoSampleTree::LibraryName);
    ASSERT_TRUE(waitFor([&] { return sight.place() == Texts{DemoSampleTree::LibraryName}; }))
        << ::testing::PrintToString(sight.place());
    // The columns follow: the library's own rows.
    ASSERT_TRUE(waitFor([&] { return browserColumn(0) && !rowTexts(browserColumn(0)).empty(); }));
    // In sight: not moved off by the scroll the deeper place before had.
    EXPECT_EQ(browserColumn(0)->x(), 0);
    EXPECT_EQ(browser()->horizontalScrollBar()->value(), 0);
    screenshot("library-right-clicked");
    if (menu) {
        items = menuItems(menu);
        EXPECT_FALSE(contains(itemTexts(items), "Open")) << ::testing::PrintToString(items);
        EXPECT_FALSE(contains(itemTexts(items), "Rename")) << ::testing::PrintToString(items);
        menu->close();
    }
}

// A recording desktop: text documents open in a program that keeps a copy
// of what it was handed; xdg-email keeps its arguments and the attachment;
// the system's own xdg-open finds nothing for any other type (and no web
// browser to fall back on).
struct RecordingDesktop {
    RecordingDesktop()
    {
        writeTo(opener, "#!/bin/sh\ncp \"$1\" \"" + opened.string() + ".tmp\" && mv \"" + opened.string() + ".tmp\" \""
                            + opened.string() + "\"\n");
        boost::filesystem::permissions(opener, boost::filesystem::owner_all);
        xdg.setDefaultApplication("text/plain", "velmor-recorder", opener);
        xdg.addPathShim("xdg-email", "printf '%s\\n' \"$@\" > \"" + mailed.string() + ".tmp\" && cp \"$4\" \""
                                         + attached.string() + "\" && mv \"" + mailed.string() + ".tmp\" \""
                                         + mailed.string() + "\"");
        std::string system;
        for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const boost::filesystem::path candidate = boost::filesystem::path(folder.toStdString()) / "xdg-open";
            boost::system::error_code notThere;
            if (!boost::filesystem::equivalent(folder.toStdString(), xdg.root() / "bin", notThere)
                && boost::filesystem::exists(candidate)) {
                system = candidate.string();
                break;
            }
        }
        EXPECT_FALSE(system.empty()) << "xdg-open is not installed";
        xdg.addPathShim("xdg-open", "BROWSER=velmor-no-such-browser exec '" + system + "' \"$@\"");
    }
    static void writeTo(const boost::filesystem::path& path, const std::string& text)
    {
        std::ofstream out(path.string(), std::ios::binary);
        out << text;
    }
    std::vector<std::string> mailArguments() const
    {
        std::vector<std::string> lines;
        std::istringstream in(fileText(mailed));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    ScratchXdgTree xdg;
    const boost::filesystem::path opener = xdg.root() / "velmor-recorder";
    const boost::filesystem::path opened = xdg.root() / "opened-copy";
    const boost::filesystem::path mailed = xdg.root() / "mail-arguments";
    const boost::filesystem::path attached = xdg.root() / "mail-attachment";
};

// The submenu of the menu's item, shown as a user's click on it shows it.
QMenu* openSubmenu(QMenu* menu, const std::string& title)
{
    for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
        if (QString(action->text()).remove(QLatin1Char('&')).toStdString() == title && action->menu()) {
            QTest::mouseMove(menu, menu->actionGeometry(action).center());
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            QMenu* sub = action->menu();
            pumpQtUntil([&] { return sub->isVisible(); }, 10s);
            return sub;
        }
    }
    return nullptr;
}

bool documentRows(const std::map<std::string, std::string>& rows)
{
    for (const char* title : {"Name", "Type", "Location", "Size", "Modified"}) {
        const auto found = rows.find(title);
        if (found == rows.end() || found->second.empty()) {
            return false;
        }
    }
    return true;
}

std::string describe(const std::map<std::string, std::string>& rows)
{
    std::string text;
    for (const auto& [title, value] : rows) {
        text += title + "=" + value + "; ";
    }
    return text;
}

TEST_F(Journey, ALibrarysDocumentPreviewsOpensInAnotherProgramAndGoesByEmail)
{
    RecordingDesktop desktop;
    const std::string noApplication = Pontrel::localized("osx.openin.noapplication.title");
    boxAnswer = [&](const SeenBox& box) -> int {
        if (isCertificatePrompt(box) || box.title == noApplication || box.text == noApplication) {
            return 0;
        }
        ADD_FAILURE() << "a box nobody expected: " << box;
        return static_cast<int>(box.buttons.size()) - 1;
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    BrowseSight sight(mainWindow());
    const std::int64_t welcomeId = tree.idOf("Handbook/Welcome.txt");
    ASSERT_NE(welcomeId, 0);

    // The synced library from the left menu; its document selected.
    const QModelIndex handbook = menuEntry(leftMenu(), "Libraries", DemoSampleTree::LibraryName);
    ASSERT_TRUE(handbook.isValid());
    clickIndex(leftMenu(), handbook);
    QAbstractItemView* first = nullptr;
    ASSERT_TRUE(waitFor([&] { return (first = browserColumn(0)) && findRow(first, "Welcome.txt").isValid(); }))
        << ::testing::PrintToString(rowTexts(browserColumn(0)));
    ASSERT_TRUE(clickRow(first, "Welcome.txt"));
    ASSERT_TRUE(waitFor([&] { return sight.previewName() == "Welcome.txt" && documentRows(sight.previewRows()); }))
        << describe(sight.previewRows());
    ASSERT_TRUE(waitFor([&] { return sight.thumbnailShown(); })) << "no thumbnail";
    const auto rows = sight.previewRows();
    EXPECT_EQ(rows.at("Type").find("Folder"), std::string::npos) << describe(rows);
    EXPECT_NE(rows.at("Location").find("Handbook"), std::string::npos) << describe(rows);
    screenshot("welcome-in-the-preview-pane");

    // The preview window shows it.
    // The pane's Preview button opens the preview window.
    ASSERT_TRUE(waitFor([&] {
        return mainWindow().sharedPreviewController && !mainWindow().sharedPreviewController->actionButtons().empty();
    }));
    QTest::mouseClick(mainWindow().sharedPreviewController->actionButtons().front(), Qt::LeftButton);
    PreviewWindow* panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = delegate->previewPanelManager->previewPanel();
        return panel && panel->isVisible() && panel->currentPreviewItem()
               && panel->currentPreviewItem()->currentItem()
               && panel->currentPreviewItem()->currentItem()->name() == "Welcome.txt";
    })) << "the preview window does not show the document";
    EXPECT_TRUE(waitFor([&] { return std::string(panel->shownKind()) == "text"; })) << panel->shownKind();
    screenshotOf(*panel, "preview-window");
    ASSERT_NO_FATAL_FAILURE(pressEscapeIn(*panel));
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    // Without a window manager too, the window it came over is the one in use again.
    EXPECT_TRUE(waitFor([&] { return mainWindow().window()->isActiveWindow(); }, 10s));

    // The outline fills its dates and sizes.
    QTest::mouseClick(mainWindow().viewTypeSegment->button(1), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return findRow(outline(), "Welcome.txt").isValid(); }))
        << ::testing::PrintToString(rowTexts(outline()));
    const QModelIndex welcomeRow = findRow(outline(), "Welcome.txt");
    EXPECT_FALSE(outlineCell(outline(), welcomeRow, "Date Modified").empty());
    EXPECT_FALSE(outlineCell(outline(), welcomeRow, "Size").empty());
    screenshot("library-in-the-outline");

    // Open: the program handed the decrypted document.
    QMenu* menu = rightClickRow(outline(), "Welcome.txt");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(triggerMenuItem(menu, "Open")) << ::testing::PrintToString(menuItems(menu));
    ASSERT_TRUE(waitFor([&] { return boost::filesystem::exists(desktop.opened); }, 60s)) << "nothing was opened";
    EXPECT_EQ(fileText(desktop.opened), tree.contentOf(welcomeId));
    screenshot("opened-in-another-program");

    // A document no program takes: a box says so, and nothing is left
    // being edited.
    const std::size_t boxesBefore = boxes.size();
    menu = rightClickRow(outline(), "Office map.png");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(triggerMenuItem(menu, "Open")) << ::testing::PrintToString(menuItems(menu));
    ASSERT_TRUE(waitFor([&] { return boxes.size() > boxesBefore; }, 60s)) << "no word for a document nothing opens";
    const SeenBox& told = boxes.back();
    EXPECT_TRUE(told.title == noApplication || told.text == noApplication) << told;
    EXPECT_NE((told.text + told.informativeText).find("Office map.png"), std::string::npos) << told;
    const auto store = getApp()->getDataStore();
    ASSERT_TRUE(store);
    const NodePtr map = NodeID::makeChannelNodeID(tree.idOf("Handbook/Office map.png"))->getNode();
    ASSERT_TRUE(map);
    EXPECT_TRUE(waitFor([&] { return !store->getEditingManager()->isDocumentCheckedOut(map); }, 30s));

    // E-mail: the mail program gets the document as its attachment.
    menu = rightClickRow(outline(), "Welcome.txt");
    QMenu* share = openSubmenu(menu, "Share");
    ASSERT_TRUE(share) << ::testing::PrintToString(menuItems(menu));
    screenshot("share-submenu");
    ASSERT_TRUE(triggerMenuItem(share, "Email")) << ::testing::PrintToString(menuItems(share));
    ASSERT_TRUE(waitFor([&] { return boost::filesystem::exists(desktop.mailed); }, 60s)) << "no mail was started";
    const std::vector<std::string> arguments = desktop.mailArguments();
    ASSERT_EQ(arguments.size(), 4u) << ::testing::PrintToString(arguments);
    EXPECT_EQ(arguments[0], "--subject");
    EXPECT_EQ(arguments[1], "Welcome.txt");
    EXPECT_EQ(arguments[2], "--attach");
    EXPECT_EQ(fileText(desktop.attached), tree.contentOf(welcomeId));
}

TEST_F(Journey, ADocumentReachedThroughBrowseNetworkPreviewsInThePaneAndTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    BrowseSight sight(mainWindow());
    BrowseSteps steps(browser());
    const QModelIndex quarterly = openQuarterlyIn(leftMenu(), browser());
    ASSERT_TRUE(quarterly.isValid());
    ASSERT_TRUE(steps.open(quarterly, "Q1 report.txt").isValid());
    ASSERT_TRUE(waitFor([&] { return sight.previewName() == "Q1 report.txt" && documentRows(sight.previewRows()); }))
        << describe(sight.previewRows());
    ASSERT_TRUE(waitFor([&] { return sight.thumbnailShown(); })) << "no thumbnail";
    EXPECT_NE(sight.previewRows().at("Location").find("Reports"), std::string::npos) << describe(sight.previewRows());
    screenshot("q1-report-in-the-preview-pane");

    // The pane's Preview button opens the preview window.
    ASSERT_TRUE(waitFor([&] {
        return mainWindow().sharedPreviewController && !mainWindow().sharedPreviewController->actionButtons().empty();
    }));
    QTest::mouseClick(mainWindow().sharedPreviewController->actionButtons().front(), Qt::LeftButton);
    PreviewWindow* panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = delegate->previewPanelManager->previewPanel();
        return panel && panel->isVisible() && panel->currentPreviewItem()
               && !panel->currentPreviewItem()->previewItemURL().empty();
    })) << "the preview window holds no copy";
    EXPECT_EQ(panel->currentPreviewItem()->currentItem()->name(), "Q1 report.txt");
    EXPECT_TRUE(waitFor([&] { return std::string(panel->shownKind()) == "text"; })) << panel->shownKind();
    EXPECT_EQ(fileText(panel->currentPreviewItem()->previewItemURL()), tree.contentOf(tree.idOf("Reports/Quarterly/Q1 report.txt")));
    screenshotOf(*panel, "preview-window");
    ASSERT_NO_FATAL_FAILURE(pressEscapeIn(*panel));
    ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    // Without a window manager too, the window it came over is the one in use again.
    EXPECT_TRUE(waitFor([&] { return mainWindow().window()->isActiveWindow(); }, 10s));
}

TEST_F(Journey, SearchesShowResultsWithTheirLocationAndSayWhenNothingIsFoundOnlineAndOffline)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(syncEnded());
    BrowseSight sight(mainWindow());
    const auto search = [&](const std::string& text) {
        typeInto(searchField(), text);
        QTest::keyClick(searchField(), Qt::Key_Return);
        return waitFor([&] {
            return !mainWindow().previousPaths.empty() && mainWindow().previousPaths.back()->firstItem()->isSearch()
                   && mainWindow().searchHeaderView->height() == 32;
        });
    };
    const auto emptyTexts = [&] {
        const EmptyNodeViewController* empty = browser()->emptyView();
        if (!browser()->showsEmptyDisplay() || !empty || !empty->isVisible()) {
            return Texts{};
        }
        return Texts{empty->title()->text().toStdString(), empty->hint()->text().toStdString()};
    };

    // A word of the synced library's documents: each result with where it is.
    ASSERT_TRUE(search("Welcome"));
    QAbstractItemView* results = nullptr;
    ASSERT_TRUE(waitFor([&] { return (results = browserColumn(0)) && contains(rowTexts(results), "Welcome.txt"); }))
        << ::testing::PrintToString(rowTexts(browserColumn(0)));
    ASSERT_TRUE(clickRow(results, "Welcome.txt"));
    ASSERT_TRUE(waitFor([&] { return sight.previewName() == "Welcome.txt" && documentRows(sight.previewRows()); }))
        << describe(sight.previewRows());
    EXPECT_NE(sight.previewRows().at("Location").find("Handbook"), std::string::npos) << describe(sight.previewRows());
    screenshot("search-results");

    // Nothing found: said as such.
    ASSERT_TRUE(search("quixotic"));
    EXPECT_TRUE(waitFor([&] { return emptyTexts() == Texts{"No results", "No document matches your search."}; }))
        << ::testing::PrintToString(emptyTexts());
    screenshot("search-finds-nothing");

    // Offline: the device's documents are still searched, and an empty
    // result says the server's search needs a connection.
    demoServer.stopListening();
    getApp()->getServer()->getMiddlewareTokenController()->tryValidateOnline();
    ASSERT_TRUE(waitFor([&] { return !getApp()->getServer()->isOnline() && stripOffline(); }, 120s));
    ASSERT_TRUE(search("Welcome"));
    ASSERT_TRUE(waitFor([&] { return (results = browserColumn(0)) && contains(rowTexts(results), "Welcome.txt"); }))
        << ::testing::PrintToString(rowTexts(browserColumn(0)));
    screenshot("offline-search-results");
    ASSERT_TRUE(search("quixotic"));
    EXPECT_TRUE(waitFor([&] {
        return emptyTexts()
               == Texts{"No results",
                        "No document on this device matches your search. Searching the server needs a connection."};
    })) << ::testing::PrintToString(emptyTexts());
    screenshot("offline-search-finds-nothing");
    demoServer.resumeListening();
}

} // namespace browse_journeys
