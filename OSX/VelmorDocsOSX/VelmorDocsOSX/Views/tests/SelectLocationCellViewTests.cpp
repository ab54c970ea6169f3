// The destination chooser over a tree of items whose answers the test
// gives: the library root it finds, which rows expand and take the
// selection, the Select button, rows still loading; the location cell's
// colours as painted; and the chooser in a real window, saved as a picture.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LocationOutlineViewCell.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SelectLocationCellView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/tests/ScriptedNodeItem.h"

#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace {

using VelmorTest::ScriptedNodeItem;
using Item = std::shared_ptr<Pontrel::NodeItem>;

// A library with a read-only folder, a writable document, a writable
// folder and one child counted but not made yet.
struct Tree {
    Tree()
    {
        // Facts make an item a writable folder unless told otherwise, so the root and the library
        // turn the folder flag off and the read-only folder turns off writing.
        root = ScriptedNodeItem::make({.name = "Libraries", .count = 1, .folder = false, .libraryRoot = true});
        library = ScriptedNodeItem::make({.name = "Team", .count = 4, .folder = false, .library = true}, root);
        readOnly = ScriptedNodeItem::make({.name = "Published", .count = 2, .writable = false}, library);
        document = ScriptedNodeItem::make({.name = "Plan.docx", .folder = false, .file = true}, library);
        // A writable folder with no children: it can be chosen as a destination but has nothing to
        // expand.
        drafts = ScriptedNodeItem::make({.name = "Drafts", .count = 0}, library);
        root->setChildren({library});
        library->setChildren({readOnly, document, drafts});
        // The count the server reported: one more than made.
        library->setCount(4);
    }
    std::shared_ptr<ScriptedNodeItem> root, library, readOnly, document, drafts;
};

class SelectLocationCellViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        makeApplication();
        // The root item is shared by the whole program, so the earlier one is kept here and put
        // back in TearDown for the tests that follow.
        saved = Pontrel::NodeItem::rootItem();
        top = ScriptedNodeItem::make({.name = "Top", .count = 2});
        other = ScriptedNodeItem::make({.name = "Recents", .folder = false}, top);
        // The library root is the second child, behind an item that is not one, so the chooser has
        // to search for it and cannot just take the first.
        top->setChildren({other, tree.root});
        Pontrel::NodeItem::setRootItem(top);
    }
    void TearDown() override
    {
        // The view goes first, while the items it shows and their lists of children are still
        // whole.
        view.reset();
        Pontrel::NodeItem::setRootItem(saved);
        ScriptedNodeItem::releaseAll();
    }
    // Virtual so that a derived fixture can pick another Qt platform. It is called from SetUp and
    // not from a constructor, where the derived version would not be reached.
    virtual void makeApplication() { VelmorTest::qtApplication(); }

    // Finds a direct child row by its shown text, or gives an invalid index. An invalid index
    // passed as the parent means the top level, which is why the tests can start from an empty
    // one.
    QModelIndex rowTitled(const QModelIndex& parent, const QString& title)
    {
        for (int row = 0; row < view->model()->rowCount(parent); ++row) {
            const QModelIndex index = view->model()->index(row, 0, parent);
            if (index.data().toString() == title) {
                return index;
            }
        }
        return {};
    }

    // Assertions that stop a function return from that function alone, so callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void showExpanded()
    {
        view = std::make_unique<SelectLocationCellView>();
        view->resize(480, 300);
        view->show();
        // The library is looked up at the top level, because the library root itself is not shown
        // as a row.
        const QModelIndex team = rowTitled({}, "Team");
        ASSERT_TRUE(team.isValid());
        view->outlineView()->expand(team);
        QApplication::processEvents();
    }

    void click(const QModelIndex& index)
    {
        QTreeView* outline = view->outlineView();
        // The rows may have changed since the last layout. Laying them out now makes the rectangle
        // below match what the click will meet.
        outline->doItemsLayout();
        const QRect rect = outline->visualRect(index);
        // A row that is not laid out, such as one under a collapsed parent, has an empty
        // rectangle, and a click at its centre would land somewhere else.
        ASSERT_TRUE(rect.isValid()) << index.data().toString().toStdString();
        // The click goes to the viewport, since the rectangle is in its coordinates and it is the
        // widget that takes the tree's mouse events.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, rect.center());
    }

    Item saved;
    Tree tree;
    std::shared_ptr<ScriptedNodeItem> top, other;
    std::unique_ptr<SelectLocationCellView> view;
};

TEST_F(SelectLocationCellViewTest, TheRootIsTheFirstLibraryRootWithItsMenuFilterOff)
{
    // Turned on beforehand, so the check below can tell that the chooser turned it off.
    tree.root->setFilterToShowsInMenu(true);
    view = std::make_unique<SelectLocationCellView>();
    EXPECT_EQ(view->rootItem(), tree.root);
    EXPECT_FALSE(tree.root->filterToShowsInMenu());
    EXPECT_EQ(view->model()->rowCount(), 1);

    // Without a library root: an empty tree, asked again on the next call.
    Pontrel::NodeItem::setRootItem(other);
    SelectLocationCellView empty;
    EXPECT_FALSE(empty.rootItem());
    EXPECT_EQ(empty.model()->rowCount(), 0);
    EXPECT_FALSE(empty.selectedLocation());
    Pontrel::NodeItem::setRootItem(top);
    EXPECT_EQ(empty.rootItem(), tree.root);
}

TEST_F(SelectLocationCellViewTest, OnlyWritableFoldersTakeTheSelectionAndEnableSelect)
{
    ASSERT_NO_FATAL_FAILURE(showExpanded());
    const QModelIndex team = rowTitled({}, "Team");
    // Four rows from the reported count, although three children exist.
    ASSERT_EQ(view->model()->rowCount(team), 4);
    struct Case {
        QString title;
        bool expandable;
        bool selectable;
    };
    // "Drafts" has to stay last. The button keeps its state when nothing is selected, so after a
    // selectable row the refused rows would find it still enabled.
    const Case cases[] = {
        {"Published", true, false},  // a folder with children, but read-only
        {"Plan.docx", false, false},
        {"Loading...", false, false},
        {"Drafts", false, true},
    };
    EXPECT_TRUE(view->model()->hasChildren(team)) << "a library with children expands";
    EXPECT_FALSE(view->selectButton()->isEnabled());
    for (const Case& c : cases) {
        const QModelIndex row = rowTitled(team, c.title);
        ASSERT_TRUE(row.isValid()) << c.title.toStdString();
        EXPECT_EQ(view->model()->hasChildren(row), c.expandable) << c.title.toStdString();
        // Drops any selection from an earlier pass, so a selected location afterwards can come
        // from this click alone.
        view->outlineView()->clearSelection();
        click(row);
        const Item selected = view->selectedLocation();
        EXPECT_EQ(static_cast<bool>(selected), c.selectable) << c.title.toStdString();
        // Without a selected row the button keeps its state: off so far.
        EXPECT_EQ(view->selectButton()->isEnabled(), c.selectable) << c.title.toStdString();
        if (selected) {
            EXPECT_EQ(selected, tree.drafts);
        }
    }

    int selects = 0;
    int cancels = 0;
    view->setOnSelect([&] { ++selects; });
    view->setOnCancel([&] { ++cancels; });
    // A disabled button ignores click(), so a row that enables Select is chosen before the button
    // is pressed.
    click(rowTitled(team, "Drafts"));
    view->selectButton()->click();
    view->cancelButton()->click();
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(cancels, 1);
}

TEST_F(SelectLocationCellViewTest, TheLoadingRowBecomesItsItemWhenTheLibraryReportsItsChildren)
{
    ASSERT_NO_FATAL_FAILURE(showExpanded());
    const QModelIndex team = rowTitled({}, "Team");
    ASSERT_TRUE(rowTitled(team, "Loading...").isValid());
    // The new item names the library as its parent but is not yet in the library's list, so the
    // fourth row still reads "Loading...".
    const auto late = ScriptedNodeItem::make({.name = "Late"}, tree.library);
    // The new list has four children and the reported count was already 4, so the number of rows
    // stays the same and what changes is the last row's content. The announcement is posted to the
    // main loop, so nothing shows until events are pumped.
    tree.library->makeChildren({tree.readOnly, tree.document, tree.drafts, late});
    // The library's row is looked up again on each pass, because a model index must not be kept
    // across changes to the model.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return rowTitled(rowTitled({}, "Team"), "Late").isValid(); }));
    EXPECT_FALSE(rowTitled(rowTitled({}, "Team"), "Loading...").isValid());
    EXPECT_EQ(view->displayedNodeItems().back(), late);
}

// The title's colour as painted: the colour of some pixel of the title.
bool paintedWith(LocationOutlineViewCell& cell, const QModelIndex& index, bool selected, QColor colour)
{
    QImage picture(320, 28, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 320, 28);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    // A highlight unlike white, black and the light grey, so the selected row's background cannot
    // pass for a title colour. White is searched for on selected rows alone, since an unselected
    // row leaves the picture's white ground in view.
    option.palette.setColor(QPalette::Highlight, QColor(40, 90, 200));
    {
        QPainter painter(&picture);
        cell.paint(&painter, option, index);
    }
    for (int y = 0; y < picture.height(); ++y) {
        // Starts at column 40, so whatever is painted at the left end of the cell is not taken for
        // the title.
        for (int x = 40; x < picture.width(); ++x) {
            // The match is exact. Blended pixels at the edges of letters do not count, so one
            // pixel in the full text colour is enough and is needed.
            if (QColor(picture.pixel(x, y)) == colour) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(SelectLocationCellViewTest, TheLocationCellGreysUnwritablePlacesOnlyWithTheIndicator)
{
    ASSERT_NO_FATAL_FAILURE(showExpanded());
    const QModelIndex team = rowTitled({}, "Team");
    // The cell gets no item of its own; it asks this function for the item behind an index, here
    // through the chooser's model.
    LocationOutlineViewCell cell([this](const QModelIndex& index) { return view->model()->itemAt(index); });
    EXPECT_TRUE(cell.indicateNonWritable()) << "on as made";
    struct Case {
        QString title;
        bool indicator;
        bool selected;
        QColor colour;
    };
    const QColor grey(Qt::lightGray);
    // The document is writable but is no folder, and it greys like the read-only folder. Grey wins
    // over the selection; otherwise the title is white when selected and black when not. With the
    // indicator off the same two rows fall back to white and black.
    const Case cases[] = {
        {"Published", true, false, grey},        {"Published", true, true, grey},
        {"Plan.docx", true, false, grey},        {"Plan.docx", true, true, grey},
        {"Drafts", true, false, Qt::black},      {"Drafts", true, true, Qt::white},
        {"Published", false, false, Qt::black},  {"Published", false, true, Qt::white},
        {"Plan.docx", false, false, Qt::black},  {"Plan.docx", false, true, Qt::white},
    };
    for (const Case& c : cases) {
        // One cell serves all the cases, so the indicator is set anew for each and must take
        // effect at the next painting.
        cell.setIndicateNonWritable(c.indicator);
        const QModelIndex row = rowTitled(team, c.title);
        const std::string what = c.title.toStdString() + (c.indicator ? " indicated" : "") + (c.selected ? " selected" : "");
        EXPECT_TRUE(paintedWith(cell, row, c.selected, c.colour)) << what;
        // Never the other state's colour.
        const QColor unexpected = c.colour == grey ? (c.selected ? QColor(Qt::white) : QColor(Qt::black)) : grey;
        EXPECT_FALSE(paintedWith(cell, row, c.selected, unexpected)) << what;
    }
}

// Bases are built in the order listed and destroyed in reverse, so the X server runs before the
// chooser's fixture exists and outlasts it.
class SelectLocationCellViewOnX11 : protected VelmorTest::XvfbFirst, public SelectLocationCellViewTest {
protected:
    void makeApplication() override
    {
        ASSERT_TRUE(xvfb.running());
        VelmorTest::qtApplicationOn("xcb");
    }
};

TEST_F(SelectLocationCellViewOnX11, TheChooserInARealWindow)
{
    ASSERT_NO_FATAL_FAILURE(showExpanded());
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*view));
    // Clicked once the window is on screen, so the picture shows a chosen row with Select enabled.
    click(rowTitled(rowTitled({}, "Team"), "Drafts"));
    ASSERT_TRUE(view->selectButton()->isEnabled());
    // Lets the repainting caused by the click happen before the picture is taken.
    QApplication::processEvents();
    // The check is that a picture was made; what it shows is not compared with anything.
    EXPECT_FALSE(VelmorTest::grabTestPng(*view, "select-location").empty());
}

} // namespace
