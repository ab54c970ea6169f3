// The separator row's two lines, the scroll area that forwards its wheel,
// and the column browser's scroll that brings a column wholly into view.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HelperViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

TEST(SeparatorCellLines, TwoPixelLinesAboutTheMiddleOfTheFrame)
{
    struct Case {
        QRectF frame;
        double first;
    };
    const Case cases[] = {{{0, 30, 200, 20}, 39.5}, {{5, 0, 100, 10}, 4.5}};
    for (const Case& at : cases) {
        const auto lines = SeparatorCell::lines(at.frame);
        EXPECT_EQ(lines[0].rect, QRectF(at.frame.x(), at.first, at.frame.width(), 1));
        EXPECT_EQ(lines[1].rect, QRectF(at.frame.x(), at.first + 1, at.frame.width(), 1));
    }
    const auto lines = SeparatorCell::lines({0, 30, 200, 20});
    EXPECT_NEAR(lines[0].colour.alphaF(), 0.6, 1e-3);
    EXPECT_NEAR(lines[1].colour.alphaF(), 1.0, 1e-3);
    VelmorTest::qtApplication();
    SeparatorCell cell;
    EXPECT_EQ(cell.createEditor(nullptr, {}, {}), nullptr);
}

TEST(BrowserColumnReveal, ScrollsByTheOverhangOrToTheLeftEdge)
{
    struct Case {
        QRect column;
        int offset;
    };
    // In a view 500 wide.
    const Case cases[] = {
        {{0, 0, 300, 600}, 0},      // in view
        {{200, 0, 300, 600}, 0},    // ends at the right edge
        {{300, 0, 300, 600}, 100},  // cut at the right
        {{-89, 0, 300, 600}, -89},  // cut at the left
        {{100, 0, 700, 600}, 100},  // wider than the view: its left edge
        {{-50, 0, 700, 600}, -50},
    };
    for (const Case& at : cases) {
        EXPECT_EQ(QVBrowser::revealOffset(at.column, 500), at.offset) << at.column.x() << " " << at.column.width();
    }
}

TEST(ForwardingScrollView, TheWheelScrollsTheReceiverOrNothing)
{
    VelmorTest::qtApplication();
    const auto tall = [] {
        auto* content = new QWidget;
        content->resize(200, 2000);
        return content;
    };
    QScrollArea receiver;
    receiver.resize(200, 200);
    receiver.setWidget(tall());
    QVForwardingScrollView forwarding;
    forwarding.resize(200, 200);
    forwarding.setWidget(tall());
    receiver.show();
    forwarding.show();

    const auto wheel = [&] {
        QWheelEvent down(QPointF(50, 50), forwarding.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(forwarding.viewport(), &down);
    };
    wheel();
    EXPECT_EQ(forwarding.verticalScrollBar()->value(), 0);
    EXPECT_EQ(receiver.verticalScrollBar()->value(), 0);

    forwarding.setReceivingScrollView(&receiver);
    wheel();
    EXPECT_EQ(forwarding.verticalScrollBar()->value(), 0);
    EXPECT_GT(receiver.verticalScrollBar()->value(), 0);
}

} // namespace
