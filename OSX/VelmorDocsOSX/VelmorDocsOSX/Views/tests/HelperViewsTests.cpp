// The separator row's two lines, the scroll area that forwards its wheel,
// the column browser's scroll that brings a column wholly into view, and
// the painted backgrounds and shadowed labels of the window's look.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DecorativeViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HelperViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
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

TEST(DecorativeViewGeometry, StripsAndLinesInTopDownSpace)
{
    struct Case {
        QRectF bounds;
        QRectF shadow;
        QRectF edge;
        QRectF headerLine;
    };
    const Case cases[] = {
        {{0, 0, 300, 200}, {0, 0, 5, 200}, {0, 0, 1, 200}, {0, 199, 300, 1}},
        {{10, 4, 120, 32}, {10, 4, 5, 32}, {10, 4, 1, 32}, {0, 31, 120, 1}},
    };
    for (const Case& at : cases) {
        EXPECT_EQ(QVBrowserBackground::shadowStrip(at.bounds), at.shadow);
        EXPECT_EQ(QVBrowserBackground::edgeLine(at.bounds), at.edge);
        EXPECT_EQ(SearchHeaderView::bottomLine(at.bounds), at.headerLine);
    }
    EXPECT_EQ(ShadowLabel::shadowOffset(), QPointF(1, 1)) << "one right, one below";
    for (const double height : {50.0, 90.0, 400.0}) {
        EXPECT_EQ(MainWindowColorBackground::patternOrigin({0, 0, 200, height}), QPointF(0, 0)) << height;
    }
    VelmorTest::qtApplication();
    EXPECT_EQ(LightShadowLabel().shadowColour(), QColor::fromRgbF(0.9, 0.9, 0.9));
    EXPECT_EQ(LightLightShadowLabel().shadowColour(), QColor(Qt::white));
}

// Painted as the screen shows them.
TEST(DecorativeViewPainting, EdgesLinesPatternAndShadowWhereTheyBelong)
{
    VelmorTest::qtApplication();
    VelmorTest::useShippedResources();
    const auto picture = [](QWidget& view, QSize size) {
        view.resize(size);
        return view.grab().toImage();
    };
    QVBrowserBackground browser;
    const QImage browserLook = picture(browser, {100, 40});
    EXPECT_LT(qGray(browserLook.pixel(0, 20)), 210) << "the left edge's line";
    EXPECT_LT(qGray(browserLook.pixel(2, 20)), 255) << "the shadow beside it";
    EXPECT_EQ(browserLook.pixel(50, 20), qRgb(255, 255, 255));

    SearchHeaderView header;
    const QImage headerLook = picture(header, {100, 32});
    EXPECT_EQ(qGray(headerLook.pixel(50, 31)), 204) << "the bottom line";
    EXPECT_GT(qGray(headerLook.pixel(50, 0)), qGray(headerLook.pixel(50, 29))) << "lighter at the top";

    // Taller, the pattern's top rows are the same.
    MainWindowColorBackground background;
    const QImage shorter = picture(background, {64, 48});
    const QImage taller = picture(background, {64, 80});
    EXPECT_EQ(shorter.copy(0, 0, 64, 16), taller.copy(0, 0, 64, 16));
    const QImage tile = shorter.copy(0, 0, 16, 16);
    bool varies = false;
    for (int x = 0; x < 16 && !varies; ++x) {
        for (int y = 0; y < 16 && !varies; ++y) {
            varies = tile.pixel(x, y) != tile.pixel(0, 0);
        }
    }
    EXPECT_TRUE(varies) << "a pattern, not a plain fill";

    // The shadow's grey shows just below and right of the black text.
    LightShadowLabel label;
    label.setText(QStringLiteral("HH"));
    QFont large = label.font();
    large.setPixelSize(20);
    large.setBold(true);
    label.setFont(large);
    QPalette colours = label.palette();
    colours.setColor(QPalette::Window, Qt::black);
    label.setAutoFillBackground(true);
    label.setPalette(colours);
    const QImage labelLook = picture(label, {80, 24});
    bool shadowSeen = false;
    for (int x = 0; x < labelLook.width() && !shadowSeen; ++x) {
        for (int y = 0; y < labelLook.height(); ++y) {
            if (qGray(labelLook.pixel(x, y)) >= 200) {
                shadowSeen = true;
                break;
            }
        }
    }
    EXPECT_TRUE(shadowSeen);
}

} // namespace
