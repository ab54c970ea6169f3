// The cells' layout: rectangles of the browser and menu helpers for one
// frame, the title's vertical inset by supplementary text and menu use, the
// outline's half-size icon, and what the icon drawing does without an image.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

// An item with the two texts the layout reads.
class LayoutItem : public Pontrel::NodeItem {
public:
    using NodeItem::NodeItem;
    std::string supplementaryText() override { return supplementary; }
    bool showsInMenu() const override { return inMenu; }
    bool shouldShowLockIcon() override { return false; }
    std::string supplementary;
    bool inMenu = false;
};

std::shared_ptr<LayoutItem> layoutItem(const std::string& supplementary, bool inMenu)
{
    // Built with a null id and a null parent, so the layout can depend on nothing but the two
    // values set on the item below.
    auto item = Pontrel::NodeItem::construct<LayoutItem>(nullptr, nullptr);
    item->supplementary = supplementary;
    item->inMenu = inMenu;
    return item;
}

// A cell that answers with whatever picture the test puts in it. Its own item is null, so the item
// a helper works with is the one passed to the helper's constructor.
class IconCell : public QVNavigationCell {
public:
    void initialize() override {}
    QImage nodeIcon() override { return icon; }
    std::shared_ptr<Pontrel::NodeItem> item() const override { return nullptr; }
    void setItem(const std::shared_ptr<Pontrel::NodeItem>&) override {}
    QImage icon;
};

TEST(NavigationCellGeometry, TheHelpersPlaceIconTitleSupplementaryLineAndBadge)
{
    struct Row {
        const char* helper;
        QRectF frame;
        QRectF image;
        // The width needing sync is the title's width when room is kept for the badge: 52 less
        // than the plain width for the menu (188 to 136) and 42 less for the browser (138 to 96).
        double titleX, titleWidth, titleWidthNeedingSync, supplementaryTop;
        QRectF badge;
    };
    // Traced for the menu row, whose frame runs from x 10 to 250 and y 20 to 70: the icon starts
    // 14 in, at 24, and is centred in height at 20 + (50 - 30) / 2 = 30. The title starts 4 after
    // the icon, at 24 + 30 + 4 = 58, and ends 4 before the right edge, 58 + 188 = 246. The
    // browser's icon starts 4 in. A frame 41 high would centre its icon at 5.5, and the expected
    // top is the whole number 5.
    const std::vector<Row> rows{
        {"menu", {10, 20, 240, 50}, {24, 30, 30, 30}, 58, 188, 136, 42, {220, 32, 24, 24}},
        {"browser", {10, 0, 180, 41}, {14, 5, 30, 30}, 48, 138, 96, 24, {160, 7.5, 24, 24}},
        {"browser", {0, 0, 200, 44}, {4, 7, 30, 30}, 38, 158, 116, 24, {170, 9, 24, 24}},
    };
    const auto item = layoutItem("", false);
    for (const Row& row : rows) {
        std::unique_ptr<QVNavigationCellHelper> helper;
        if (std::string(row.helper) == "menu") {
            // The cell is null here and in the inset test: rectangles and insets come from the
            // frame and the item, and a cell matters just for the icon.
            helper = std::make_unique<MainMenuCellHelper>(nullptr, item);
        } else {
            helper = std::make_unique<NodeItemBrowserCellHelper>(nullptr, item);
        }
        SCOPED_TRACE(row.helper);
        EXPECT_EQ(helper->imageRectForBounds(row.frame), row.image);
        const QRectF title = helper->titleRectForBounds(row.frame, false);
        EXPECT_EQ(title.x(), row.titleX);
        EXPECT_EQ(title.width(), row.titleWidth);
        // The title's rectangle keeps the frame's full height. The vertical inset is a separate
        // value with its own test below, so it must not shrink this height.
        EXPECT_EQ(title.height(), row.frame.height());
        EXPECT_EQ(helper->titleRectForBounds(row.frame, true).width(), row.titleWidthNeedingSync);
        const QRectF supplementary = helper->supplementaryRectForBounds(row.frame, false);
        EXPECT_EQ(supplementary.y(), row.supplementaryTop);
        EXPECT_EQ(supplementary.x(), row.titleX);
        // The badge is a static rule shared by both kinds of helper: 24 square, ending 6 before
        // the right edge (220 + 24 = 244 of 250), and one point above the exact middle, 20 + (50 -
        // 24) / 2 - 1 = 32 for the menu row.
        EXPECT_EQ(QVNavigationCellHelper::pendingSyncRectForBounds(row.frame), row.badge);
    }
}

TEST(NavigationCellGeometry, TheTitleSitsLowerWithoutASupplementaryLine)
{
    struct Row {
        const char* helper;
        const char* supplementary;
        bool inMenu;
        double inset;
    };
    // From the plain inset a supplementary text takes off 7 (15 to 8 in the menu, 13 to 6 in the
    // browser) and showing in the menu takes off 3 (15 to 12, 13 to 10). The outline stays at 0
    // even with both.
    const std::vector<Row> rows{
        {"menu", "", false, 15},        {"menu", "2 items", false, 8}, {"menu", "", true, 12},
        {"browser", "", false, 13},     {"browser", "", true, 10},     {"browser", "PDF", false, 6},
        {"outline", "", false, 0},      {"outline", "PDF", true, 0},
    };
    for (const Row& row : rows) {
        const auto item = layoutItem(row.supplementary, row.inMenu);
        std::unique_ptr<QVNavigationCellHelper> helper;
        const std::string kind = row.helper;
        if (kind == "menu") {
            helper = std::make_unique<MainMenuCellHelper>(nullptr, item);
        } else if (kind == "browser") {
            helper = std::make_unique<NodeItemBrowserCellHelper>(nullptr, item);
        } else {
            helper = std::make_unique<OutlineViewCellHelper>(nullptr, item);
        }
        EXPECT_EQ(helper->titleVerticalInset(), row.inset) << kind << " '" << row.supplementary << "' " << row.inMenu;
        EXPECT_EQ(helper->suppText(), row.supplementary) << "copied from the item";
    }
    // A browser helper with a plain item gives 13, so 0 here shows that a missing item is handled
    // as its own case.
    EXPECT_EQ(NodeItemBrowserCellHelper(nullptr, nullptr).titleVerticalInset(), 0) << "no item";
}

TEST(NavigationCellGeometry, TheOutlineIconIsHalfSizeTenPointsInAndWarnsWithoutAnImage)
{
    VelmorTest::qtApplication();
    const QRectF frame(40, 100, 300, 20);
    const auto item = layoutItem("", false);
    auto cell = std::make_shared<IconCell>();
    OutlineViewCellHelper helper(cell, item);
    // The helper's ordinary 30 by 30 rectangle is halved to 15, set 10 in from the frame's left
    // (40 + 10 = 50) and centred in its height: 100 + (20 - 15) / 2 = 102.5.
    EXPECT_EQ(OutlineViewCellHelper::outlineIconRect(helper.imageRectForBounds(frame), frame),
              QRectF(50, 102.5, 15, 15));

    // Drawn there, upright: a red top half stays on top.
    cell->icon = QImage(30, 30, QImage::Format_ARGB32);
    cell->icon.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so the icon is no longer being
    // painted on when the helper draws it.
    QPainter(&cell->icon).fillRect(QRect(0, 0, 30, 15), Qt::red);
    QImage canvas(400, 140, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is read, so the pixels below are the
        // finished ones.
        QPainter painter(&canvas);
        helper.drawIconWithFrame(painter, frame);
    }
    // The icon covers y 102.5 to 117.5 and changes colour at 110. Row 105 lies in the upper half
    // and row 115 in the lower, so an upside-down icon would swap the two results.
    EXPECT_EQ(QColor(canvas.pixel(57, 105)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.pixel(57, 115)), QColor(Qt::blue));
    // The icon covers x 50 to 65, so 47 and 67 lie just outside it on either side.
    EXPECT_EQ(QColor(canvas.pixel(47, 110)), QColor(Qt::white)) << "nothing left of it";
    EXPECT_EQ(QColor(canvas.pixel(67, 110)), QColor(Qt::white)) << "nothing right of it";

    VelmorTest::CoreLogCapture log;
    // The same helper is used again, so the warning also shows that the icon is asked from the
    // cell at each drawing and not kept from the first one.
    cell->icon = QImage();
    // QImage shares its pixels until one copy is painted on. A stray drawing would change the
    // canvas and leave this copy as it was.
    QImage untouched = canvas;
    {
        QPainter painter(&canvas);
        // This frame lies away from the icon already drawn, on blank canvas, so anything painted
        // for it would show in the comparison.
        helper.drawIconWithFrame(painter, QRectF(200, 0, 100, 20));
    }
    EXPECT_EQ(canvas, untouched);
    const auto warned = log.matching("No image to draw!");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].channel, "OutlineViewCell");
    EXPECT_EQ(warned[0].level, "WARN");
}

TEST(NavigationCellGeometry, TheBrowserIconFillsTheImageRectangle)
{
    VelmorTest::qtApplication();
    const auto item = layoutItem("", false);
    auto cell = std::make_shared<IconCell>();
    // Twice the size of the 30 by 30 image rectangle, so the icon has to be scaled down to pass
    // the pixel checks.
    cell->icon = QImage(60, 60, QImage::Format_ARGB32);
    cell->icon.fill(Qt::green);
    NodeItemBrowserCellHelper helper(cell, item);
    QImage canvas(200, 44, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        helper.drawIconWithFrame(painter, QRectF(0, 0, 200, 44));
    }
    // The rectangle starts at (4, 7) and is 30 each way, so its first pixel is (4, 7) and its last
    // (33, 36). The two white pixels checked next are one column outside those corners.
    EXPECT_EQ(QColor(canvas.pixel(4, 7)), QColor(Qt::green));
    EXPECT_EQ(QColor(canvas.pixel(33, 36)), QColor(Qt::green));
    EXPECT_EQ(QColor(canvas.pixel(3, 7)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(34, 36)), QColor(Qt::white));
    // The helper keeps the icon at the size it was fetched, 60 by 60; the scaling to 30 happens in
    // the drawing alone.
    EXPECT_EQ(helper.image().size(), QSize(60, 60)) << "the icon last fetched";
}

TEST(NavigationCellMenus, SeparatorsNeverLeadDoubleOrTrailAndUnofferedActionsStayOut)
{
    VelmorTest::qtApplication();
    QMenu menu;
    QVNavigationCellHelper::addMenuSeparatorIfRequired(menu);
    EXPECT_TRUE(menu.actions().isEmpty()) << "none at the top";
    // A wrapper around an empty action and a null wrapper are both passed over, so callers can add
    // their items without testing them first.
    QVNavigationCellHelper::addMenuItemIfViable(menu, NodeActionWrapperOSX::modelWithAction({}));
    QVNavigationCellHelper::addMenuItemIfViable(menu, nullptr);
    EXPECT_TRUE(menu.actions().isEmpty()) << "an action not ready to offer is left out";
    menu.addAction("Open");
    QVNavigationCellHelper::addMenuSeparatorIfRequired(menu);
    // The second call finds a separator at the end and adds nothing, which leaves two entries: the
    // action and one separator.
    QVNavigationCellHelper::addMenuSeparatorIfRequired(menu);
    ASSERT_EQ(menu.actions().size(), 2) << "never doubled";
    EXPECT_TRUE(menu.actions().last()->isSeparator());
    QVNavigationCellHelper::removeLastSeparatorIfRequired(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    // Now the last entry is a real action. The call must leave it, so it can be made after
    // building a menu whatever the menu ends with.
    QVNavigationCellHelper::removeLastSeparatorIfRequired(menu);
    EXPECT_EQ(menu.actions().size(), 1) << "only a separator goes";
    EXPECT_EQ(menu.actions().first()->text(), "Open");
}

} // namespace
