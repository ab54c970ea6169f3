// The path bar's segments, hover and painting rules, and the content cells'
// geometry and colours in y-down terms.

#include "OSX/VelmorDocsOSX/ITPathbar/ITPathbar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ContentCells.h"

#include "TestSupport/Qt/QtTestSupport.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

TEST(ITPathbarSegments, ThreeLessTheLastLeaveTwoAndTheRemovedOneIsNotFound)
{
    VelmorTest::qtApplication();
    ITPathbar bar;
    for (const char* title : {"Home", "Projects", "Harbour"}) {
        bar.addItemWithTitle(QString::fromLatin1(title), nullptr);
    }
    const auto cells = bar.mutablePathComponentCells();
    ASSERT_EQ(bar.pathSize(), 3);
    EXPECT_EQ(bar.indexOfCell(cells[1].get()), 1);
    bar.removeLastItem();
    EXPECT_EQ(bar.pathSize(), 2);
    EXPECT_EQ(bar.indexOfCell(cells[2].get()), -1);
    ITPathbarComponentCell lookalike("Projects", nullptr);
    EXPECT_EQ(bar.indexOfCell(&lookalike), -1) << "by identity, not by title";
    bar.insertItemWithTitle("Archive", 1, nullptr);
    EXPECT_EQ(bar.mutablePathComponentCells()[1]->title(), "Archive");
    bar.removeItemAtIndex(0);
    EXPECT_EQ(bar.mutablePathComponentCells()[0]->title(), "Archive");
    bar.clear();
    bar.removeLastItem();
    EXPECT_EQ(bar.pathSize(), 0);
}

TEST(ITPathbarSegments, HoverFollowsTheMouseAndClearsOnLeaving)
{
    VelmorTest::qtApplication();
    ITPathbar bar;
    bar.resize(600, 24);
    for (const char* title : {"Home", "Projects", "Harbour"}) {
        bar.addItemWithTitle(QString::fromLatin1(title), nullptr);
    }
    const auto frames = bar.segmentFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (int at = 0; at < 3; ++at) {
        // Clear of the overlap with the next segment.
        const QPoint inside(static_cast<int>(frames[static_cast<std::size_t>(at)].x() + 14), 12);
        QMouseEvent moved(QEvent::MouseMove, inside, bar.mapToGlobal(inside), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&bar, &moved);
        EXPECT_EQ(bar.highlightedIndex(), at);
    }
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(&bar, &left);
    EXPECT_EQ(bar.highlightedIndex(), -1);

    int clicked = -1;
    bar.setOnClick([&](int segment) { clicked = segment; });
    const QPoint second(static_cast<int>(frames[1].x() + 14), 12);
    QMouseEvent press(QEvent::MouseButtonPress, second, bar.mapToGlobal(second), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(clicked, 1);
}

TEST(ITPathbarCellGeometry, SegmentsOverlapByTwelveAndTitlesSitTenInCentred)
{
    const auto frames = ITPathbarCell::segmentFrames({30, 50, 20}, 24);
    const std::vector<QRectF> expected{{0, 0, 52, 24}, {40, 0, 72, 24}, {100, 0, 42, 24}};
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(ITPathbarCell::titleRect(QRectF(40, 0, 72, 24), 16), QRectF(50, 4, 62, 16));
    const auto lines = ITPathbarCell::borderLines(QRectF(0, 0, 300, 24));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rect, QRectF(0, 0, 300, 1));
    EXPECT_EQ(lines[1].rect, QRectF(0, 1, 300, 1));
    EXPECT_EQ(lines[2].rect, QRectF(0, 23, 300, 1));
    EXPECT_NEAR(lines[0].colour.alphaF(), 0.25, 1e-3);
    EXPECT_NEAR(lines[1].colour.alphaF(), 0.35, 1e-3);
    EXPECT_NEAR(lines[2].colour.alphaF(), 0.6, 1e-3);
    EXPECT_DOUBLE_EQ(ITPathbarCell::separatorOpacity(true), 1.0);
    EXPECT_DOUBLE_EQ(ITPathbarCell::separatorOpacity(false), 0.6);
}

TEST(ContentCellGeometry, TheEditButtonsAreaAndFrameInARow)
{
    struct Case {
        QRectF row;
        QRectF control;
        QRectF area;
        QRectF button;
    };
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
    const Case cases[] = {
        {false, false, Qt::black, Qt::lightGray},
        {false, true, Qt::black, Qt::lightGray},
        {true, false, Qt::black, Qt::darkGray},
        {true, true, Qt::white, Qt::white},
    };
    for (const Case& at : cases) {
        const auto colours = ContentCells::browserCellColours(at.highlighted, at.rightmost);
        EXPECT_EQ(colours.title, at.title) << at.highlighted << at.rightmost;
        EXPECT_EQ(colours.supplementary, at.supplementary) << at.highlighted << at.rightmost;
    }
}

} // namespace
