// The path bar's segments, hover and painting rules, and the content cells'
// geometry and colours in y-down terms.

#include "OSX/VelmorDocsOSX/ITPathbar/ITPathbar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ContentCells.h"

#include "TestSupport/Qt/QtTestSupport.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

// Covers the edits to the path by position and the lookup of a cell by its address.
TEST(ITPathbarSegments, ThreeLessTheLastLeaveTwoAndTheRemovedOneIsNotFound)
{
    // Qt needs its application object before the first widget is built, so this call comes first
    // in each test that makes a bar.
    VelmorTest::qtApplication();
    ITPathbar bar;
    for (const char* title : {"Home", "Projects", "Harbour"}) {
        bar.addItemWithTitle(QString::fromLatin1(title), nullptr);
    }
    // This is a copy of the list, and it keeps the cells alive: the third one can still be looked
    // up after its removal without a dangling pointer.
    const auto cells = bar.mutablePathComponentCells();
    ASSERT_EQ(bar.pathSize(), 3);
    EXPECT_EQ(bar.indexOfCell(cells[1].get()), 1);
    bar.removeLastItem();
    EXPECT_EQ(bar.pathSize(), 2);
    EXPECT_EQ(bar.indexOfCell(cells[2].get()), -1);
    ITPathbarComponentCell lookalike("Projects", nullptr);
    EXPECT_EQ(bar.indexOfCell(&lookalike), -1) << "by identity, not by title";
    // The path is now Home, Archive, Projects, so removing position 0 below brings Archive to the
    // front.
    bar.insertItemWithTitle("Archive", 1, nullptr);
    EXPECT_EQ(bar.mutablePathComponentCells()[1]->title(), "Archive");
    bar.removeItemAtIndex(0);
    EXPECT_EQ(bar.mutablePathComponentCells()[0]->title(), "Archive");
    bar.clear();
    // Removing from an empty path has to do nothing.
    bar.removeLastItem();
    EXPECT_EQ(bar.pathSize(), 0);
}

// Events are sent straight to the widget, so the bar need not be shown and the real mouse plays no
// part.
TEST(ITPathbarSegments, HoverFollowsTheMouseAndClearsOnLeaving)
{
    VelmorTest::qtApplication();
    ITPathbar bar;
    bar.resize(600, 24);
    for (const char* title : {"Home", "Projects", "Harbour"}) {
        bar.addItemWithTitle(QString::fromLatin1(title), nullptr);
    }
    // Frames depend on the bar's size and titles, so they are read only after both are set.
    const auto frames = bar.segmentFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (int at = 0; at < 3; ++at) {
        // Clear of the overlap with the next segment.
        const QPoint inside(static_cast<int>(frames[static_cast<std::size_t>(at)].x() + 14), 12);
        QMouseEvent moved(QEvent::MouseMove, inside, bar.mapToGlobal(inside), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&bar, &moved);
        EXPECT_EQ(bar.highlightedIndex(), at);
    }
    // The leave handler hovers at a point outside the bar, which is what takes the highlight away.
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(&bar, &left);
    EXPECT_EQ(bar.highlightedIndex(), -1);

    // Starting at -1 tells a click that was never reported from one on segment 0.
    int clicked = -1;
    bar.setOnClick([&](int segment) { clicked = segment; });
    const QPoint second(static_cast<int>(frames[1].x() + 14), 12);
    QMouseEvent press(QEvent::MouseButtonPress, second, bar.mapToGlobal(second), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(clicked, 1);
}

// Counts the frames it is painted.
class PaintCountingPathbar : public ITPathbar
{
public:
    // Compared before and after a change of activation, to show that the change alone led to a
    // repaint.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        ITPathbar::paintEvent(event);
    }
};

TEST(ITPathbarSegments, RepaintsWhenItsWindowIsActivatedAgain)
{
    VelmorTest::qtApplication();
    PaintCountingPathbar bar;
    // Same colours active and inactive: Qt itself then repaints nothing.
    QPalette palette = bar.palette();
    // Copies each active brush over the inactive one. With the two groups alike, a repaint on
    // activation has to come from the bar's own change handler.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Inactive, r, palette.brush(QPalette::Active, r));
    }
    bar.setPalette(palette);
    bar.addItemWithTitle(QStringLiteral("Home"), nullptr);
    bar.resize(400, 24);
    bar.show();
    bar.activateWindow();
    // Activation and painting arrive through the event loop, so the test pumps until both have
    // happened before it goes on.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return bar.isActiveWindow() && bar.paints > 0; }));

    // A second top-level window takes the activation away from the bar.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return other.isActiveWindow() && !bar.isActiveWindow(); }));
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return bar.paints > 1; })) << "not greyed when the window went inactive";

    // Taken while the bar is inactive, so that only a paint after this point can satisfy the last
    // check.
    const int before = bar.paints;
    bar.activateWindow();
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return bar.isActiveWindow(); }));
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return bar.paints > before; }))
        << "stays greyed after its window is active again";
}

TEST(ITPathbarCellGeometry, SegmentsOverlapByTwelveAndTitlesSitTenInCentred)
{
    // Each frame is its text plus 22 wide and moves the next one on by its text plus 10: 30 gives
    // 52 and x 40, 50 gives 72 and x 100, and the last ends at 142.
    const auto frames = ITPathbarCell::segmentFrames({30, 50, 20}, 24);
    const std::vector<QRectF> expected{{0, 0, 52, 24}, {40, 0, 72, 24}, {100, 0, 42, 24}};
    EXPECT_EQ(frames, expected);
    // A text 16 high in a frame of 24 leaves 8, so the title starts at y 4; in x it starts at 40 +
    // 10 and keeps 72 - 10 = 62.
    EXPECT_EQ(ITPathbarCell::titleRect(QRectF(40, 0, 72, 24), 16), QRectF(50, 4, 62, 16));
    const auto lines = ITPathbarCell::borderLines(QRectF(0, 0, 300, 24));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rect, QRectF(0, 0, 300, 1));
    EXPECT_EQ(lines[1].rect, QRectF(0, 1, 300, 1));
    EXPECT_EQ(lines[2].rect, QRectF(0, 23, 300, 1));
    // A tolerance is needed because the colour stores its channels with less precision than a
    // double.
    EXPECT_NEAR(lines[0].colour.alphaF(), 0.25, 1e-3);
    EXPECT_NEAR(lines[1].colour.alphaF(), 0.35, 1e-3);
    EXPECT_NEAR(lines[2].colour.alphaF(), 0.6, 1e-3);
    EXPECT_DOUBLE_EQ(ITPathbarCell::separatorOpacity(true), 1.0);
    EXPECT_DOUBLE_EQ(ITPathbarCell::separatorOpacity(false), 0.6);
}

TEST(ITPathbarCellGeometry, ALongPathGivesWayInItsEarlierSegmentsBeforeTheLast)
{
    struct Case {
        const char* what;
        std::vector<double> texts;
        double bar;
        std::vector<double> fitted;
    };
    // Frames take the texts plus 10 each and 12 more: three segments need
    // their texts plus 42.
    const Case cases[] = {
        {"all fit", {30, 50, 20}, 142, {30, 50, 20}},
        {"room to spare", {30, 50, 20}, 600, {30, 50, 20}},
        {"the widest earlier one gives way first", {30, 200, 60}, 242, {30, 110, 60}},
        {"both earlier ones cut alike", {100, 200, 60}, 202, {50, 50, 60}},
        {"an earlier one narrower than the cut keeps its width", {20, 300, 300, 60}, 352, {20, 110, 110, 60}},
        {"no earlier one below the shortest that reads", {100, 200, 60}, 142, {20, 20, 60}},
        {"then the last gives way", {100, 200, 300}, 142, {20, 20, 60}},
        {"the last no shorter than the rest can read", {100, 200, 300}, 42, {20, 20, 20}},
        {"one segment alone", {300}, 122, {100}},
        {"none", {}, 100, {}},
    };
    // The minimum is 20 throughout. For 30, 200 and 60 in a bar of 242, the texts have 242 - 42 =
    // 200; the last keeps 60, 30 is under its even share of 70, and the widest gets the remaining
    // 110. In the bar of 42 no room is left at all, yet each title keeps 20, so the segments run
    // past the bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ITPathbarCell::fittedTextWidths(c.texts, c.bar, 20), c.fitted);
    }
}

TEST(ITPathbarSegments, ALongSegmentIsElidedInTheMiddleAndTheLastStaysWhole)
{
    VelmorTest::qtApplication();
    ITPathbar bar;
    // Four segments take 4 * 10 + 12 = 52 beside their texts, which leaves 368 for the titles.
    bar.resize(420, 24);
    const QString longName = QStringLiteral("Quarterly harbour authority planning minutes and decisions for the "
                                            "eastern quay extension, draft for review");
    const std::vector<QString> titles{QStringLiteral("Home"), QStringLiteral("Projects"), longName,
                                      QStringLiteral("Plan 3.pdf")};
    for (const QString& title : titles) {
        bar.addItemWithTitle(title, nullptr);
    }
    const QFontMetricsF metrics(bar.font());
    // The long title alone is wider than the bar, so something must be elided whatever font is in
    // use.
    ASSERT_GT(metrics.horizontalAdvance(longName), 420) << "the path is longer than the bar";

    const auto shown = bar.shownTitles();
    ASSERT_EQ(shown.size(), titles.size());
    EXPECT_EQ(shown[0], titles[0]);
    EXPECT_EQ(shown[1], titles[1]);
    EXPECT_EQ(shown[3], titles[3]) << "the last segment is whole";
    // The long one keeps its start and its end around the ellipsis.
    const QString elided = shown[2];
    const auto ellipsis = elided.indexOf(QChar(0x2026));
    // A missing ellipsis gives -1 and fails here too; with the next check this asks for text on
    // both sides of it.
    ASSERT_GT(ellipsis, 0) << elided.toStdString();
    ASSERT_LT(ellipsis, elided.size() - 1) << elided.toStdString();
    EXPECT_TRUE(longName.startsWith(elided.left(ellipsis))) << elided.toStdString();
    EXPECT_TRUE(longName.endsWith(elided.mid(ellipsis + 1))) << elided.toStdString();

    // Every segment inside the bar, each title within its frame.
    const auto frames = bar.segmentFrames();
    ASSERT_EQ(frames.size(), titles.size());
    // For a QRectF, right() is x plus width, so a last segment that ends exactly at the bar's edge
    // passes.
    EXPECT_LE(frames.back().right(), bar.width());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(shown[i].toStdString());
        const QRectF title = ITPathbarCell::titleRect(frames[i], metrics.height());
        // The title's rectangle is the fitted text width plus the 12 of overlap, so the elided
        // text has some slack.
        EXPECT_LE(metrics.horizontalAdvance(shown[i]), title.width());
    }
    // The hover and the click go by the segments as drawn.
    const QPoint last(static_cast<int>(frames.back().x() + 14), 12);
    QMouseEvent moved(QEvent::MouseMove, last, bar.mapToGlobal(last), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&bar, &moved);
    EXPECT_EQ(bar.highlightedIndex(), 3);

    // Wide enough again, nothing is cut.
    bar.resize(2000, 24);
    // The full titles come back without adding the items again, because eliding works on a copy
    // and the cells keep the whole text.
    EXPECT_EQ(bar.shownTitles(), titles);
}

TEST(ContentCellGeometry, TheEditButtonsAreaAndFrameInARow)
{
    struct Case {
        QRectF row;
        QRectF control;
        QRectF area;
        QRectF button;
    };
    // The first row starts at x 10 in a control that starts at 0, which tells the two apart: the
    // area ends at 302, 8 short of the row's right edge at 310, while the button ends at 290, 10
    // short of the control's at 300. In y both follow the row, 11 and 13 below its top.
    const Case cases[] = {
        {{10, 88, 300, 44}, {0, 0, 300, 600}, {258, 99, 44, 22}, {250, 101, 40, 18}},
        {{0, 0, 220, 44}, {0, 0, 220, 400}, {168, 11, 44, 22}, {170, 13, 40, 18}},
    };
    for (const Case& at : cases) {
        EXPECT_EQ(ContentCells::activeRectForCellRect(at.row), at.area);
        EXPECT_EQ(ContentCells::editButtonRect(at.row, at.control), at.button);
    }
    // The button fits below the row's top in a menu row.
    EXPECT_GE(ContentCells::kMainMenuRowHeight, 13 + 18);
    // A shadow given up and to the left is drawn up and to the left.
    EXPECT_EQ(ContentCells::shadowOffsetDown({-1, 1}), QPointF(-1, -1));
    // The origin stays and the height drops by 20, from 44 to 24.
    EXPECT_EQ(ContentCells::shortenedForSupplementary({0, 10, 300, 44}), QRectF(0, 10, 300, 24));
}

TEST(ContentCellColours, TheBrowserCellsTextByHighlightAndColumn)
{
    struct Case {
        bool highlighted;
        bool rightmost;
        QColor title;
        QColor supplementary;
    };
    // The column matters only under a highlight: the title turns white just for the highlighted
    // rightmost cell, while the supplementary text goes from light grey to dark grey or to white.
    const Case cases[] = {
        {false, false, Qt::black, Qt::lightGray},
        {false, true, Qt::black, Qt::lightGray},
        {true, false, Qt::black, Qt::darkGray},
        {true, true, Qt::white, Qt::white},
    };
    for (const Case& at : cases) {
        const auto colours = ContentCells::browserCellColours(at.highlighted, at.rightmost);
        // The two flags are added to the message so that a failure names its case, for instance 10
        // for highlighted but not rightmost.
        EXPECT_EQ(colours.title, at.title) << at.highlighted << at.rightmost;
        EXPECT_EQ(colours.supplementary, at.supplementary) << at.highlighted << at.rightmost;
    }
}

} // namespace
