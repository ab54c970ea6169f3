// The placeholders and small controls of the content views: clicks and
// sizes reported to delegates, the toolbar button's title place, the split
// view's limits, the disabled text colour, the placeholders' states and a
// drop passing through the empty one, and all of them in a real window.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoadingNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SettingsSheet.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/AlignTopCellView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ClickableImage.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DisablingTextField.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DrawnViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HoverButton.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/MainSplitView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PropertyWrapper.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVAlertInfoPanelView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/WhiteToolbarButton.h"

#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Counts the two reports a clickable image can make and notes how long after the click the quick
// look came.
struct ImageClicks : QVClickableImageDelegate {
    void openAction(ClickableImage*) override { ++opened; }
    void showQuickLookAction(QTimer*) override
    {
        ++quickLooks;
        quickLookAfterMs = sinceClick.elapsed();
    }
    int opened = 0;
    int quickLooks = 0;
    // Stays -1 until a quick look is reported, so a missing report cannot pass the check on its
    // delay.
    qint64 quickLookAfterMs = -1;
    QElapsedTimer sinceClick;
};

struct SmallControlsTest : ::testing::Test {
    // Runs before the body of each test built on this fixture, so the application exists before
    // the first widget is made.
    SmallControlsTest() { VelmorTest::qtApplication(); }
};

TEST_F(SmallControlsTest, AClickOpensQuickLookAfterTheDoubleClickIntervalAndADoubleClickOpensInstead)
{
    // Taken from the platform's hints, so the waits below follow the interval that Qt itself uses.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    ClickableImage image;
    image.resize(64, 64);
    const auto clicks = std::make_shared<ImageClicks>();
    image.setDelegate(clicks);
    image.show();

    // Started before the click, so the measured delay covers the whole wait and is never shorter
    // than it.
    clicks->sinceClick.start();
    QTest::mouseClick(&image, Qt::LeftButton);
    // Nothing is reported at once, because a second click may still turn this one into a double
    // click.
    EXPECT_EQ(clicks->quickLooks, 0);
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return clicks->quickLooks == 1; }));
    // One millisecond is allowed for rounding, since the elapsed time is in whole milliseconds.
    EXPECT_GE(clicks->quickLookAfterMs, interval - 1);
    EXPECT_EQ(clicks->opened, 0);

    // Apart from the first click by more than the interval.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return clicks->sinceClick.elapsed() > 2 * interval; }));
    // The first click of a double click, then its second.
    QTest::mouseClick(&image, Qt::LeftButton);
    QTest::mouseDClick(&image, Qt::LeftButton);
    // The opening is reported during the double click itself; no events are pumped in between.
    EXPECT_EQ(clicks->opened, 1);
    // A third press of the same sequence does nothing.
    QTest::mouseClick(&image, Qt::LeftButton);
    clicks->sinceClick.start();
    // The condition is never true, so this pumps for the full time, 300 milliseconds longer than
    // the interval. A quick look still pending would have arrived by then.
    VelmorTest::pumpQtUntil([&] { return false; }, std::chrono::milliseconds(interval + 300));
    EXPECT_EQ(clicks->opened, 1);
    // The one counted is from the single click at the start of the test.
    EXPECT_EQ(clicks->quickLooks, 1) << "the double click cancelled its pending quick look";
}

struct ResizeCount : ReloadOnResizeViewDelegate {
    void resize() override { ++count; }
    int count = 0;
};

// The size is reported when the view is drawn and not when it is resized, so the test pairs every
// later resize with a repaint.
TEST_F(SmallControlsTest, AResizeReportingViewTellsEachNewSizeOnceAtItsNextDrawing)
{
    ReloadOnResizeView view;
    const auto sizes = std::make_shared<ResizeCount>();
    view.setDelegate(sizes);
    view.resize(200, 100);
    view.show();
    // The first report needs the first drawing, which comes through the event loop after show().
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return sizes->count == 1; }));
    // repaint() draws before it returns, so the count can be checked without pumping. Two drawings
    // at the same size must add nothing.
    view.repaint();
    view.repaint();
    EXPECT_EQ(sizes->count, 1);
    // A change of height alone counts as a new size, and so does the change of width alone that
    // follows.
    view.resize(200, 120);
    view.repaint();
    EXPECT_EQ(sizes->count, 2);
    view.resize(240, 120);
    view.repaint();
    EXPECT_EQ(sizes->count, 3);
}

TEST_F(SmallControlsTest, TheToolbarButtonsTitleIsCentredAcrossAndFivePointsAboveTheBottom)
{
    struct Case {
        QRectF bounds;
        QSizeF title;
        QPointF origin;
    };
    // Across, the origin is half the spare width rounded down: (120 - 50) / 2 = 35, and (100 - 41)
    // / 2 = 29.5 gives 29. Down, it is the height less the title's height less 5: 30 - 17 - 5 = 8
    // and 40 - 16 - 5 = 19.
    const std::vector<Case> cases{
        {QRectF(0, 0, 120, 30), QSizeF(50, 17), QPointF(35, 8)},
        {QRectF(0, 0, 100, 30), QSizeF(41, 17), QPointF(29, 8)},
        {QRectF(0, 0, 101, 40), QSizeF(40, 16), QPointF(30, 19)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhiteToolbarButton::titleOrigin(c.bounds, c.title), c.origin) << c.bounds.width();
    }
    WhiteToolbarButton button;
    button.setText("Sync");
    button.show();
    EXPECT_EQ(button.titleColour(), QColor::fromRgbF(0.9, 0.9, 0.9));
    QEvent enter(QEvent::Enter);
    // sendEvent returns after the button has handled the event, so the highlight can be read at
    // once and no real pointer is needed.
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.highlighted());
    EXPECT_EQ(button.titleColour(), QColor(Qt::white));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.highlighted());
}

// Keeps the calls in order in one list, so a missing, repeated or swapped call fails the single
// comparison.
struct HoverHelp : HoverButtonDelegate {
    void showHoverHelp() override { calls.push_back("show"); }
    void hideHoverHelp() override { calls.push_back("hide"); }
    std::vector<std::string> calls;
};

TEST_F(SmallControlsTest, TheHoverButtonShowsItsHelpWhileThePointerIsOverIt)
{
    HoverButton button;
    const auto help = std::make_shared<HoverHelp>();
    button.setDelegate(help);
    button.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(help->calls, (std::vector<std::string>{"show", "hide"}));
}

TEST_F(SmallControlsTest, AnImageNameGivesTheProgramsImageAndNothingElse)
{
    // A directory of the test's own, so the image found can only be the one saved here.
    const VelmorTest::TempDir resources;
    QImage hint(10, 10, QImage::Format_ARGB32);
    hint.fill(Qt::gray);
    ASSERT_TRUE(hint.save(QString::fromStdString((resources / "pane_splitter_hint.png").string())));
    ::setenv("VELMOR_RESOURCE_DIR", resources.str().c_str(), 1);
    // The name is given without the ".png" that the saved file has; the loader supplies the
    // ending.
    const auto found = ImageLoader::transformedValue(std::string("pane_splitter_hint"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), QSize(10, 10));
    // No name, an unknown name, an empty one, one with a path in it and one starting with a dot
    // all give no image rather than an error.
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(), std::optional<std::string>("missing"), std::optional<std::string>(""),
          std::optional<std::string>("../pane_splitter_hint"), std::optional<std::string>(".hidden")}) {
        EXPECT_FALSE(ImageLoader::transformedValue(name)) << name.value_or("(none)");
    }
    EXPECT_FALSE(ImageLoader::allowsReverseTransformation());
}

// Opens the divider moves the splitter's handle makes.
struct MovableSplitView : MainSplitView {
    using QSplitter::moveSplitter;
};

TEST_F(SmallControlsTest, TheSplitViewKeeps290FromEachSideAndGivesAWindowsGrowthToTheFirstPane)
{
    MovableSplitView split;
    split.setPanes(new QWidget, new QWidget);
    split.resize(1000, 400);
    // The two sizes and the handle's one pixel fill the width: 600 + 399 + 1 = 1000.
    split.setSizes({600, 399});
    split.show();
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return split.isVisible(); }));
    ASSERT_EQ(split.handleWidth(), 1);
    // Handle 1 is the one between the two panes; QSplitter's handle 0 is always hidden. Asked to
    // go to 10, the divider stops at 290.
    split.moveSplitter(10, 1);
    EXPECT_EQ(split.sizes().at(0), 290);
    split.moveSplitter(990, 1);
    // The far limit leaves 290 for the second pane: 1000 - 1 - 290 = 709.
    EXPECT_EQ(split.sizes().at(0), 709);
    EXPECT_EQ(split.sizes().at(1), 290);

    // Moved off the limit first, so the growth is tested with both panes free to change.
    split.moveSplitter(500, 1);
    const QList<int> before = split.sizes();
    split.resize(1100, 400);
    // The new width less the handle is 1100 - 1 = 1099. The sizes are waited for, since the layout
    // may follow the resize later.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return split.sizes().at(0) + split.sizes().at(1) == 1099; }));
    // The first pane takes all 100 of the growth and the second keeps its width: from 500 and 499
    // to 600 and 499.
    EXPECT_EQ(split.sizes().at(0), before.at(0) + 100);
    EXPECT_EQ(split.sizes().at(1), before.at(1));
    EXPECT_EQ(split.widget(1)->height(), 400);
}

TEST_F(SmallControlsTest, ADisabledTextFieldShowsTheDisabledTextColourAndReturns)
{
    QWidget parent;
    auto* field = new DisablingTextField(&parent);
    field->setText("Server");
    const QPalette standard = QApplication::palette(field);
    const QColor normal = standard.color(QPalette::Active, QPalette::Text);
    const QColor disabled = standard.color(QPalette::Disabled, QPalette::Text);
    // If the theme gave both states the same colour, the checks below could not tell them apart.
    ASSERT_NE(normal, disabled);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), normal);
    field->setEnabled(false);
    // Read from the Active group on purpose. The Disabled group holds this colour in any case, so
    // only the Active one shows that the field switched its own palette.
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), disabled);
    field->setEnabled(true);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), normal);
    // The field is not disabled directly here. Qt passes a parent's state on to its children, and
    // the field has to follow that too.
    parent.setEnabled(false);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), disabled);
    parent.setEnabled(true);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), normal);
}

TEST_F(SmallControlsTest, TheLoadingPlaceholderShownAgainAfterAnErrorSpinsWithAnEmptyMessage)
{
    LoadingNodeViewController loading;
    loading.resize(300, 200);
    loading.show();
    EXPECT_TRUE(loading.progress()->isVisible());
    // The range's maximum is what tells a running indicator from one showing progress, so it is
    // checked again after the error.
    EXPECT_EQ(loading.progress()->maximum(), 0) << "an empty range runs the indicator";
    EXPECT_FALSE(loading.warningImage()->isVisible());

    loading.displayErrorMessage("The folder could not be read.");
    EXPECT_EQ(loading.message()->text(), "The folder could not be read.");
    EXPECT_FALSE(loading.progress()->isVisible());
    EXPECT_TRUE(loading.warningImage()->isVisible());

    // Being shown again is what resets the placeholder; no other call comes between the error and
    // the checks below.
    loading.hide();
    loading.show();
    EXPECT_TRUE(loading.progress()->isVisible());
    EXPECT_EQ(loading.progress()->maximum(), 0);
    // The old error text must go, or it would stand beside a running indicator as if the new
    // loading had failed.
    EXPECT_EQ(loading.message()->text(), "");
    EXPECT_FALSE(loading.warningImage()->isVisible());
}

// The browser beneath the placeholder: it takes file drops.
class DropTakingBrowser : public QWidget {
public:
    // Without this Qt would pass the widget over when it looks for one that takes the drag.
    DropTakingBrowser() { setAcceptDrops(true); }
    QList<QUrl> dropped;

protected:
    // A drop follows only when the drag was accepted on entering, so this has to come before
    // dropEvent can be reached.
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        // The addresses are copied out, because the mime data belongs to the drag and not to this
        // widget.
        dropped = event->mimeData()->urls();
        event->acceptProposedAction();
    }
};

TEST_F(SmallControlsTest, AFileDroppedOnTheEmptyPlaceholderReachesTheBrowserBeneath)
{
    DropTakingBrowser browser;
    browser.resize(400, 300);
    auto* empty = new EmptyNodeViewController(&browser);
    // The placeholder covers the right half of the browser, so its centre is a point where both
    // lie under the pointer.
    empty->setGeometry(200, 0, 200, 300);
    browser.show();
    const QPoint centre = empty->geometry().center();
    // childAt passes over hidden widgets, which is why the browser is shown first. It gives the
    // innermost child at the point, which may be a part of the placeholder and not the placeholder
    // itself.
    QWidget* under = browser.childAt(centre);
    ASSERT_TRUE(under);
    ASSERT_TRUE(under == empty || empty->isAncestorOf(under));
    // Delivered where the pointer is; the application passes it up to the
    // first widget that takes drops.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/home/alice/Minutes.docx")});
    // A drag event's position is in the coordinates of the widget it is sent to, so the point is
    // converted from the browser's.
    const QPoint at = under->mapFrom(&browser, centre);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event has to go before the drop: Qt delivers the drop to the widget that accepted
    // the drag.
    QApplication::sendEvent(under, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &drop);
    ASSERT_EQ(browser.dropped.size(), 1);
    EXPECT_EQ(browser.dropped.front().toLocalFile(), "/home/alice/Minutes.docx");
}

TEST_F(SmallControlsTest, TheValueStyleBreaksAnywhereForAWordBreakingRowAndAtWordsOtherwise)
{
    // A path like this has no spaces, so wrapping at words would find no place to break it. The
    // row's flag asks for a break at any character instead.
    const auto path = PropertyWrapper::wrapperWithWordBreakingTitle("Location", "/Projects/Q3/Reports");
    const auto size = PropertyWrapper::wrapperWithTitle("Size", "12 KB");
    EXPECT_TRUE(path->breakWords());
    EXPECT_FALSE(size->breakWords());
    QFont font;
    font.setPointSize(11);
    // The last argument picks the wrapping and is the one difference between the two styles; the
    // font and the colour pass through unchanged.
    const auto anywhere = AlignTopCellView::createTextStyleWithFont(font, Qt::black, true);
    const auto atWords = AlignTopCellView::createTextStyleWithFont(font, Qt::black, false);
    EXPECT_EQ(anywhere.paragraph.wrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(atWords.paragraph.wrapMode(), QTextOption::WordWrap);
    EXPECT_EQ(anywhere.font, font);
    EXPECT_EQ(anywhere.foreground, QColor(Qt::black));
}

// Does not use the fixture above, whose constructor would make the application before the X11
// platform is chosen.
TEST(SmallControlsOnX11, EveryControlInARealWindow)
{
    VelmorTest::useShippedResources();
    // Declared before the window and the sheet, so it is destroyed after them and they never lose
    // their display.
    VelmorTest::XvfbServer server;
    ASSERT_TRUE(server.running());
    VelmorTest::qtApplicationOn("xcb");

    QWidget window;
    window.setWindowTitle("Controls");
    auto* grid = new QGridLayout(&window);
    // Gives the widget back after setting its least size, so a control can be made, sized and
    // placed in one line.
    const auto sized = [](QWidget* widget, int w, int h) {
        widget->setMinimumSize(w, h);
        return widget;
    };
    // The controls meant for a dark ground are put inside this panel, with a layout of its own,
    // and the others stand on the window.
    auto* dark = new PanelView;
    auto* darkGrid = new QGridLayout(dark);
    auto* toolbarButton = new WhiteToolbarButton;
    toolbarButton->setText("Sync now");
    darkGrid->addWidget(sized(toolbarButton, 120, 30), 0, 0);
    auto* action = new ActionButtonButton;
    action->setText("Open");
    action->setIcon(window.style()->standardIcon(QStyle::SP_DialogOpenButton));
    darkGrid->addWidget(sized(action, 160, 32), 0, 1);
    auto* darkLabel = new DarkShadowLabel;
    darkLabel->setText("Dark shadow label");
    darkLabel->setStyleSheet("color: white");
    darkGrid->addWidget(darkLabel, 1, 0);
    auto* strip = new ActionButton(dark);
    // One row high and two columns wide, so the strip runs under both controls above it.
    darkGrid->addWidget(sized(strip, 100, 12), 2, 0, 1, 2);
    grid->addWidget(sized(dark, 360, 110), 0, 0, 1, 2);

    auto* shadow = new ShadowLabel;
    shadow->setText("Shadow label");
    grid->addWidget(shadow, 1, 0);
    auto* field = new DisablingTextField;
    field->setText("Disabled field");
    field->setEnabled(false);
    grid->addWidget(field, 1, 1);
    grid->addWidget(sized(new WarningView, 160, 60), 2, 0);
    auto* server2 = new ServerSectionView;
    auto* serverLabel = new QLabel("Server section", server2);
    // The view has no layout, so the label is its plain child and is placed by hand. The
    // information panel and the table cell below are filled in the same way.
    serverLabel->move(8, 8);
    grid->addWidget(sized(server2, 160, 40), 2, 1);
    auto* info = new QVAlertInfoPanelView;
    auto* infoText = new QLabel("Information panel", info);
    infoText->move(12, 10);
    grid->addWidget(sized(info, 160, 50), 3, 0);
    auto* cell = new ButtonTableCellView;
    auto* cellText = new QLabel("Button table cell", cell);
    cellText->move(8, 6);
    grid->addWidget(sized(cell, 160, 30), 3, 1);
    auto* menu = new LeftMenuView;
    grid->addWidget(sized(menu, 160, 20), 4, 0);
    auto* value = new AlignTopCellView;
    value->setObjectValue(PropertyWrapper::wrapperWithWordBreakingTitle("Location", "/Projects/Q3/Reports/Annual"));
    grid->addWidget(sized(value, 160, 40), 4, 1);
    auto* loading = new LoadingNodeViewController;
    grid->addWidget(sized(loading, 160, 110), 5, 0);
    // A second placeholder, so the picture shows the loading state and the error state side by
    // side.
    auto* failed = new LoadingNodeViewController;
    grid->addWidget(sized(failed, 160, 110), 5, 1);
    grid->addWidget(sized(new EmptyNodeViewController, 160, 90), 6, 0);
    auto* split = new MainSplitView;
    auto* left = new QLabel("First pane");
    auto* right = new QLabel("Second pane");
    split->setPanes(left, right);
    auto* splitHolder = new QWidget;
    auto* splitLayout = new QGridLayout(splitHolder);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->addWidget(split);
    // 600 is wider than the 290 + 1 + 290 = 581 that the split view's limits ask for, so both
    // panes fit.
    grid->addWidget(sized(splitHolder, 600, 60), 7, 0, 1, 2);
    window.show();
    // Has to come after the window is shown: showing the placeholder puts it back to loading with
    // an empty message, which would wipe an error set earlier.
    failed->displayErrorMessage("The folder could not be read.");
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(window));
    EXPECT_FALSE(VelmorTest::grabTestPng(window, "small-controls").empty());

    SettingsSheet sheet(&window);
    // show() returns at once, unlike exec(), so the test can go on to photograph the sheet and
    // press its button.
    sheet.show();
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(sheet));
    EXPECT_FALSE(VelmorTest::grabTestPng(sheet, "settings-sheet").empty());
    // Window-modal means that the sheet blocks its parent window and not the program's other
    // windows.
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    sheet.doneButton()->click();
    // 1 is the value of QDialog::Accepted, so Done both accepts the sheet and closes it.
    EXPECT_EQ(sheet.result(), 1);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
